// A newcomer's walk through the tutorial in the real game, headless, from a fresh data folder,
// played with a finger only, each checkpoint checked in the state dump and at known pixels of a
// screenshot: the splash leads into match 1, the coach's welcome and its page of numbers, the
// hand over the one swap with the highlighted opening, a stray swipe ignored and the hinted one
// taken, match 2, the booster lesson at home (three pages, then the hand on a play button),
// match 3 with its booster lesson, and the home screen past the tutorial. The frame-numbered
// script the finger wrote, replayed by the game binary, walks the same road. A lost match 3
// leads back to the booster lesson; a restart after each match resumes where it stood; the
// searching pop-up's road into a match sends its loading id once.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/GameRun.h"
#include "app/tests/TutorialWalk.h"
#include "app/tests/TutorialWalkthrough.h"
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
        fs::create_directories(Shots());
        ASSERT_NO_FATAL_FAILURE(road.Plan());
    }
    void TearDown() override {
        engine::Screen::Reset();
        // GAME_TEST_SHOTS names a folder that keeps a copy of the screenshots (for a look by eye).
        if (const char* keep = std::getenv("GAME_TEST_SHOTS"))
            for (const auto& f : fs::directory_iterator(Shots()))
                fs::copy_file(f.path(), fs::path(keep) / ("tutorial-" + f.path().filename().string()),
                              fs::copy_options::overwrite_existing);
    }
    std::string Data() const { return (dir.Path() / "data").string(); }
    fs::path Shots() const { return dir.Path() / "shots"; }

    // Runs the game in this process from the data folder with the walk's finger on it.
    int RunWalk(Walk& walk, std::vector<std::string> extra = {}) {
        return tutorialwalk::RunWalk(walk, Data(), std::move(extra), {}, 40000);
    }

    TempDir dir;
    Road road;
};

TEST_F(TutorialRoad, ANewcomerWalksThroughTheTutorialToTheHomeScreen) {
    ScriptFinger finger;
    Walk walk(finger, {.frameBudget = 3000, .shots = Shots()});
    Walkthrough checks(road);
    checks.Add(walk);
    const int rc = RunWalk(walk);
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(walk.failure, "") << "reached: " << (walk.reached.empty() ? "nothing" : walk.reached.back());
    ASSERT_TRUE(walk.Finished());
    checks.ExpectAfterwards();

    // The script the finger wrote, replayed by the game binary from a fresh data folder: the
    // same road, seen in the dumps of the checkpoints' frames.
    dir.Write("road.txt", finger.Script());
    const fs::path replay = dir.Path() / "replay";
    // A few seconds past the home screen's arrival: the home start-up has run and the avatar tip,
    // which a player past the tutorial matches has not seen yet, shows.
    std::vector<std::string> args{"--headless", "--frames", std::to_string(walk.reachedFrame.back() + 420), "--data-dir",
                                  (replay / "data").string(), "--input", (dir.Path() / "road.txt").string(),
                                  "--dump-state", (replay / "state.json").string()};
    for (const auto& [what, frame] : checks.Frames(walk)) args.insert(args.end(), {"--snapshot-at", std::to_string(frame)});
    args.insert(args.end(), {"--screenshot", (replay / "home.png").string()});
    ASSERT_EQ(gametest::ExecGame(GAME_BINARY, args, {.log = dir.Path() / "replay.log"}), 0)
        << gametest::ReadText(dir.Path() / "replay.log");
    for (const auto& [what, frame] : checks.Frames(walk)) {
        SCOPED_TRACE("the replay at " + what);
        checks.ExpectInReplay(what, gametest::LoadDump(replay / ("state-" + std::to_string(frame) + ".json")));
    }
    const nlohmann::json end = gametest::LoadDump(replay / "state.json");
    EXPECT_EQ(end["activeScene"], "Menu");
    EXPECT_EQ(gametest::RequireComponent(end, "GameFlow_Template").value("tutorialStep", -1), 4);
    EXPECT_TRUE(gametest::RequireComponent(end, "AvatarTipController").value("showing", false));
    // The home screen's bars after the won matches: the arenas bar at the player's rank, the
    // x2 bar counting the tutorial's wins (three switch the mode on: a full bar, sparkles).
    const nlohmann::json arenas = gametest::RequireComponent(end, "ArenasUIController");
    const nlohmann::json progress = gametest::RequireComponent(end, "UIProgressionSystem");
    const int rank = arenas.value("rank", 0);
    EXPECT_GE(rank, 1);
    EXPECT_EQ(arenas.value("title", std::string()).rfind(std::to_string(rank) + ". ", 0), 0u) << arenas;
    EXPECT_EQ(progress.value("level", std::string()), std::to_string(rank));
    const nlohmann::json x2 = gametest::RequireComponent(end, "SugarTimeUIController");
    EXPECT_EQ(x2.value("shown", std::string()), "switchedOn") << x2;
    EXPECT_FLOAT_EQ(x2.value("width", 0.0f), 420);
    EXPECT_TRUE(x2.value("particles", false));
    EXPECT_TRUE(x2.value("activation", false));
    EXPECT_EQ(x2.value("gamesLeft", std::string()), "3 games left");
    const gametest::Shot home((replay / "home.png").string());
    ASSERT_TRUE(home.Loaded());
    // The x2 fill's left end, pink under the shade of the avatar tip that shows meanwhile (the
    // frame's dark would read a few steps from grey).
    const gametest::Pixel fill = home.AtUp(540 - 235, 585);
    EXPECT_TRUE(fill.r > 40 && fill.r > fill.g + 15 && fill.b > fill.g + 15) << fill.r << "," << fill.g << "," << fill.b;
    if (const char* keep = std::getenv("GAME_TEST_SHOTS"))
        fs::copy_file(replay / "home.png", fs::path(keep) / "tutorial-home-bars.png", fs::copy_options::overwrite_existing);
}

// Match 3 lost (the player keeps away from its green goal and gives up the extra moves): the
// step stays at the booster lesson's, and the home screen gives the lesson again.
TEST_F(TutorialRoad, ALostThirdMatchLeadsBackToTheBoosterLesson) {
    ScriptFinger finger;
    Walk walk(finger, {.frameBudget = 3000, .shots = Shots()});
    road.AddMatch(walk, 0);
    road.AddMatch(walk, 1);
    road.AddBoosterLesson(walk);
    road.AddMatch(walk, 2, {.played = &road.lostThird});
    road.AddBoosterLesson(walk);
    road.AddMatchStart(walk, 2);
    ASSERT_EQ(RunWalk(walk), 0);
    ASSERT_EQ(walk.failure, "") << "reached: " << (walk.reached.empty() ? "nothing" : walk.reached.back());
    EXPECT_EQ(road.Loadings(),
              (std::vector<std::string>{"GAMEANAL3_1_1", "GAMEANAL3_2_1", "GAMEANAL3_3_1", "GAMEANAL3_3_1"}));
}

// The same road with the game closed on each result panel: each start resumes at the step kept,
// and a start at the booster lesson's step ends at the home screen with --stop-at-menu.
TEST_F(TutorialRoad, ARestartAfterEachMatchResumesTheRoadWhereItStood) {
    for (std::size_t k : {0u, 1u}) {
        SCOPED_TRACE("match " + std::to_string(k + 1) + (k ? " after a restart" : " from a fresh start"));
        ScriptFinger finger;
        Walk walk(finger, {.frameBudget = 3000});
        road.AddMatch(walk, k, {.onward = false});
        ASSERT_EQ(RunWalk(walk), 0);
        ASSERT_EQ(walk.failure, "") << "reached: " << (walk.reached.empty() ? "nothing" : walk.reached.back());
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
        SCOPED_TRACE("the booster lesson, then match 3, after a restart");
        ScriptFinger finger;
        Walk walk(finger, {.frameBudget = 3000});
        road.AddBoosterLesson(walk);
        road.AddMatch(walk, 2, {.onward = false});
        ASSERT_EQ(RunWalk(walk), 0);
        ASSERT_EQ(walk.failure, "") << "reached: " << (walk.reached.empty() ? "nothing" : walk.reached.back());
    }
    {
        SCOPED_TRACE("the home screen past the tutorial after a restart");
        const int rc = gametest::RunWith({"--headless", "--frames", "40000", "--stop-at-menu", "--data-dir", Data(),
                                          "--dump-state", (dir.Path() / "home.json").string()});
        engine::Screen::Reset();
        EXPECT_EQ(rc, 0);
        const nlohmann::json dump = gametest::LoadDump(dir.Path() / "home.json");
        EXPECT_EQ(dump["activeScene"], "Menu");
        const nlohmann::json menu = gametest::RequireComponent(dump, "MenuController");
        // The tutorial's wins reached the challenge's first step: the start-up shows the track,
        // and the play buttons wait until the player closes it (the walks close it and play on).
        const nlohmann::json track = gametest::RequireComponent(dump, "ChallengesPopUp");
        const nlohmann::json* trackObject = nullptr;
        for (const auto& [path, c] : gametest::Components(dump, "ChallengesPopUp")) trackObject = gametest::FindObject(dump, path);
        const bool trackShown = trackObject && trackObject->value("activeInHierarchy", false);
        EXPECT_TRUE(trackShown || menu.value("play", false)) << track;
        EXPECT_EQ(menu.value("play", false), !trackShown);
        EXPECT_EQ(menu.value("multiPlayer", false), !trackShown);
        EXPECT_EQ(gametest::RequireComponent(dump, "GameFlow_Template").value("tutorialStep", -1), 4);
    }
    EXPECT_EQ(road.Loadings(), (std::vector<std::string>{"GAMEANAL3_1_1", "GAMEANAL3_2_1", "GAMEANAL3_3_1"}));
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
