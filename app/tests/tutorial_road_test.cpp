// A newcomer's road through the tutorial in the real game, headless, from a fresh data folder,
// played with a finger only: the splash leads into tutorial match 1, each match is played as
// the rules' headless driver plans it, Continue and the ad after each lead on, and the step
// moves on and is kept: match 2 after match 1, the home screen with the booster lesson after
// match 2, match 3 from the lesson's play button. The same road with a restart after each
// match resumes where it stood; the back key does nothing during a tutorial match; the
// frame-numbered script the finger wrote, replayed by the game binary, walks the same road.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/GameRun.h"
#include "app/tests/TutorialWalk.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Screen.h"
#include "engine/tests/TempDir.h"
#include "framework/GEvents.h"

namespace fs = std::filesystem;

namespace {

using namespace tutorialwalk;
class TutorialRoad : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir.Path() / "shots");
        ASSERT_NO_FATAL_FAILURE(road.Plan());
    }
    void TearDown() override { engine::Screen::Reset(); }
    std::string Data() const { return (dir.Path() / "data").string(); }

    // Runs the game in this process from the data folder with the walk's finger on it.
    int RunWalk(Walk& walk, std::vector<std::string> extra = {}) {
        int hook = 0, token = 0;
        GEvent_GF_SceneChange::RegisterListener(
            [&](GEvent_GF_SceneChange&) {
                if (hook == 0)
                    hook = engine::Engine::Current().AddPhaseHook(engine::FramePhase::EndOfFrame,
                                                                  [&walk] { walk.Frame(); });
            },
            &token);
        std::vector<std::string> args{"--headless", "--frames", "40000", "--data-dir", Data()};
        args.insert(args.end(), extra.begin(), extra.end());
        const int rc = gametest::RunWith(args);
        GEvent_GF_SceneChange::UnregisterListener(&token);
        engine::Screen::Reset();
        return rc;
    }

    TempDir dir;
    Road road{UnscriptedMatches()};
};

// The road without a stop: match 1, Continue, the ad, match 2, Continue, the ad, the booster
// lesson at home, its play button, match 3.
TEST_F(TutorialRoad, ANewcomerPlaysMatchOneThenMatchTwoThenMeetsTheBoosterLessonThenMatchThree) {
    ScriptFinger finger;
    Walk walk(finger, {.frameBudget = 3000, .shots = dir.Path() / "shots"});
    std::vector<std::string> scenes;
    GEvent_GF_SceneChange::RegisterListener([&](GEvent_GF_SceneChange& e) { scenes.push_back(e.sceneName); }, this);
    road.AddMatch(walk, 0, true);
    road.AddMatch(walk, 1, false);
    road.AddBoosterLesson(walk);
    road.AddMatchStart(walk, 2);
    const int rc = RunWalk(walk);
    GEvent_GF_SceneChange::UnregisterListener(this);
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(walk.failure, "") << "reached: " << (walk.reached.empty() ? "nothing" : walk.reached.back());
    ASSERT_TRUE(walk.Finished());
    // Straight from the splash into match 1, no home screen before match 2 is done.
    ASSERT_GE(scenes.size(), 3u);
    EXPECT_EQ(scenes[0], "Game");
    EXPECT_EQ(scenes[1], "Game");
    EXPECT_EQ(scenes[2], "Menu");
    EXPECT_EQ(scenes.back(), "Game");
    EXPECT_EQ(road.Loadings(), (std::vector<std::string>{"GAMEANAL3_1_1", "GAMEANAL3_2_1", "GAMEANAL3_3_1"}));

    // The script the finger wrote, replayed by the game binary from a fresh data folder up to
    // match 3's first quiet frame: the same road.
    dir.Write("road.txt", finger.Script());
    const fs::path replay = dir.Path() / "replay";
    const long frames = walk.reachedFrame.back();
    ASSERT_EQ(gametest::ExecGame(GAME_BINARY,
                                 {"--headless", "--frames", std::to_string(frames), "--data-dir",
                                  (replay / "data").string(), "--input", (dir.Path() / "road.txt").string(),
                                  "--dump-state", (replay / "state.json").string()},
                                 {.log = dir.Path() / "replay.log"}),
              0)
        << gametest::ReadText(dir.Path() / "replay.log");
    const nlohmann::json dump = gametest::LoadDump(replay / "state.json");
    EXPECT_EQ(dump["activeScene"], "Game");
    const nlohmann::json screen = gametest::RequireComponent(dump, "InGameUIController");
    EXPECT_EQ(screen.value("board", std::string()), road.plans[2].start.board);
    EXPECT_EQ(gametest::RequireComponent(dump, "GameFlow_Template").value("tutorialStep", -1), 3);
}

// The same road with the game closed after each match: each start resumes at the step kept,
// and a start at the booster lesson's step ends at the home screen with --stop-at-menu.
TEST_F(TutorialRoad, ARestartAfterEachMatchResumesTheRoadWhereItStood) {
    {
        SCOPED_TRACE("match 1 from a fresh start");
        ScriptFinger finger;
        Walk walk(finger, {.frameBudget = 3000});
        road.AddMatch(walk, 0, false, false);
        ASSERT_EQ(RunWalk(walk), 0);
        ASSERT_EQ(walk.failure, "");
    }
    {
        SCOPED_TRACE("match 2 after a restart");
        ScriptFinger finger;
        Walk walk(finger, {.frameBudget = 3000});
        road.AddMatch(walk, 1, false, false);
        ASSERT_EQ(RunWalk(walk), 0);
        ASSERT_EQ(walk.failure, "");
    }
    {
        SCOPED_TRACE("the home screen after a restart");
        std::vector<std::string> scenes;
        GEvent_GF_SceneChange::RegisterListener([&](GEvent_GF_SceneChange& e) { scenes.push_back(e.sceneName); }, this);
        const int rc = gametest::RunWith({"--headless", "--frames", "40000", "--stop-at-menu", "--data-dir", Data(),
                                          "--dump-state", (dir.Path() / "home.json").string()});
        GEvent_GF_SceneChange::UnregisterListener(this);
        engine::Screen::Reset();
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(scenes, std::vector<std::string>{"Menu"});
        const nlohmann::json dump = gametest::LoadDump(dir.Path() / "home.json");
        EXPECT_EQ(dump["activeScene"], "Menu");
        EXPECT_TRUE(gametest::RequireComponent(dump, "BoostersPopUp").value("tutorial", false));
    }
    {
        SCOPED_TRACE("the booster lesson, then match 3");
        ScriptFinger finger;
        Walk walk(finger, {.frameBudget = 3000});
        road.AddBoosterLesson(walk);
        road.AddMatchStart(walk, 2);
        ASSERT_EQ(RunWalk(walk), 0);
        ASSERT_EQ(walk.failure, "");
    }
    EXPECT_EQ(road.Loadings(), (std::vector<std::string>{"GAMEANAL3_1_1", "GAMEANAL3_2_1", "GAMEANAL3_3_1"}));
}

// A lost match leaves the step where it was: a newcomer who wins match 1, then keeps away from
// match 2's first goal and refuses the extra moves, meets match 2 again, never the home screen.
TEST_F(TutorialRoad, ALostMatchComesAgain) {
    tm::Plan loss;
    {
        tm::Driver driver(road.matches[1]);
        ASSERT_NO_FATAL_FAILURE(tm::PlanLoss(road.matches[1], driver, &loss));
    }
    Boosters::ClearEffects();
    Boosters::SetSettingsSource(nullptr);
    ASSERT_FALSE(loss.won);
    ScriptFinger finger;
    Walk walk(finger, {.frameBudget = 3000});
    std::vector<std::string> scenes;
    GEvent_GF_SceneChange::RegisterListener([&](GEvent_GF_SceneChange& e) { scenes.push_back(e.sceneName); }, this);
    road.AddMatch(walk, 0, false);
    road.AddMatch(walk, 1, false, true, &loss);
    road.AddMatchStart(walk, 1);
    const int rc = RunWalk(walk);
    GEvent_GF_SceneChange::UnregisterListener(this);
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(walk.failure, "") << "reached: " << (walk.reached.empty() ? "nothing" : walk.reached.back());
    EXPECT_EQ(scenes, (std::vector<std::string>{"Game", "Game", "Game"}));
    EXPECT_EQ(road.Loadings(), (std::vector<std::string>{"GAMEANAL3_1_1", "GAMEANAL3_2_1", "GAMEANAL3_2_1"}));
    EXPECT_EQ(SavedStep(), 1);
}

// The searching pop-up's road into a match sends the loading id too: a newcomer on the home
// screen (the developer start's) whose play button searches meets the coach in tutorial match 1,
// whose id goes out once.
TEST_F(TutorialRoad, TheSearchingPopUpsRoadIntoTheFirstMatchSendsItsLoadingIdOnce) {
    // A first run makes the guest account (and goes on into match 1 by the flow's own road).
    ASSERT_EQ(gametest::RunAndReset({"--headless", "--frames", "500", "--data-dir", Data()}), 0);
    road.sink->calls.clear();
    dir.Write("input.txt", "300 tap 540 440\n");
    ASSERT_EQ(gametest::RunAndReset({"--headless", "--frames", "1300", "--scene", "Menu", "--data-dir", Data(),
                                     "--input", (dir.Path() / "input.txt").string(), "--dump-state",
                                     (dir.Path() / "state.json").string()}),
              0);
    const nlohmann::json dump = gametest::LoadDump(dir.Path() / "state.json");
    EXPECT_EQ(dump["activeScene"], "Game");
    EXPECT_EQ(gametest::RequireComponent(dump, "InGameUIController").value("board", std::string()),
              road.plans[0].start.board);
    EXPECT_EQ(road.Loadings(), std::vector<std::string>{"GAMEANAL3_1_1"});
}

}  // namespace
