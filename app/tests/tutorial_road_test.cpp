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
#include "engine/Scene.h"
#include "engine/Screen.h"
#include "engine/tests/TempDir.h"
#include "framework/GEvents.h"
#include "gameflow/flow/GameFlow.h"
#include "matchscreen/BoostersPopUp.h"
#include "matchscreen/GameEndScreen.h"
#include "matchscreen/MatchServices.h"
#include "menus/MenuController.h"
#include "player/profile/CurrencyManager.h"
#include "player/profile/Profile.h"
#include "ui/widgets/TButton.h"

namespace fs = std::filesystem;

namespace {

using namespace tutorialwalk;
namespace tm = tutorialmatches;

int LiveStep() {
    CurrencyManager* m = CurrencyManager::i();
    return m ? m->GetCurrency(CurrencyManager::TUTORIAL) : -1;
}

// The step in the profile file, read as the game reads it at start-up.
int SavedStep() {
    Profile p(1);
    p = p.Load();
    int step = -1;
    if (p.Currency) p.Currency->TryGetValue(CurrencyManager::TUTORIAL, step);
    return step;
}

bool Ready(const TButton* b) {
    return b && b->gameObject() && b->gameObject()->ActiveInHierarchy() && b->Interactable();
}

std::string ActiveScene() {
    engine::Scene* s = engine::SceneManager::GetActiveScene();
    return s ? s->Name() : std::string();
}

const BoosterUI* FirstNormalCard() {
    const auto* popUp = engine::FindObjectOfType<BoostersPopUp>();
    if (!popUp || !popUp->gameObject()->ActiveInHierarchy() || !popUp->Interactable() ||
        popUp->normalBoosters.empty())
        return nullptr;
    return popUp->normalBoosters.front();
}

// The matches as the game plays them today, before the tutorial's scripts paint cells or show
// a hand: the level and the seed of the step, moved by nothing but the duel's own end.
tm::Match Unscripted(tm::Match m) {
    m.cells.clear();
    m.hinted.clear();
    m.playStep = m.loadStep;
    return m;
}

class TutorialRoad : public ::testing::Test {
  protected:
    void SetUp() override {
        sink = std::make_shared<RecordingAnalyticsSink>();
        MatchAnalytics::Get().SetSink(sink);
        fs::create_directories(dir.Path() / "shots");
        for (const tm::Match& m : tm::Matches()) {
            matches.push_back(Unscripted(m));
            plans.emplace_back();
            ASSERT_NO_FATAL_FAILURE(tm::PlanMatch(matches.back(), &plans.back()));
        }
        Boosters::ClearEffects();
        Boosters::SetSettingsSource(nullptr);
    }
    void TearDown() override {
        MatchAnalytics::Get().SetSink(nullptr);
        engine::Screen::Reset();
    }
    std::string Data() const { return (dir.Path() / "data").string(); }

    // The tutorial's loading ids fired so far, in order.
    std::vector<std::string> Loadings() const {
        std::vector<std::string> out;
        for (const std::string& c : sink->calls)
            if (c.starts_with("event:GAMEANAL3_") && c.ends_with("_1")) out.push_back(c.substr(6));
        return out;
    }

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

    // Stops: tutorial match `k` (0-based) from its first quiet board to its result panel, then
    // (with `onward`) its Continue and the ad after it.
    void AddMatch(Walk& walk, std::size_t k, bool escape, bool onward = true) {
        const tm::Match& m = matches[k];
        const tm::Plan& plan = plans[k];
        const std::string name = "match " + std::to_string(m.number);
        walk.Add({name + " on the screen",
                  [&m, &plan] {
                      const InGameUIController* ui = Screen();
                      return ui && ui->Controller() && ui->Controller()->IsTutorialMatch() &&
                             LiveStep() == m.playStep && ui->Controller()->ActionsLeft() == plan.start.actionsLeft &&
                             BoardOpen();
                  },
                  [this, &m, &plan, escape](Walk& w) {
                      EXPECT_EQ(ActiveScene(), "Game");
                      EXPECT_TRUE(Screen()->Controller()->IsSinglePlayerMatch());
                      ExpectAsDriver(plan.start);
                      // Its loading id went out just before it loaded.
                      ASSERT_FALSE(Loadings().empty());
                      EXPECT_EQ(Loadings().back(), "GAMEANAL3_" + std::to_string(m.number) + "_1");
                      if (escape) w.Escape();
                  }});
        if (escape)
            walk.Add({name + ": the back key did nothing", [] { return true; },
                      [&plan](Walk&) {
                          EXPECT_EQ(ActiveScene(), "Game");
                          EXPECT_FALSE(Screen()->SurrenderPanelOpen());
                          EXPECT_TRUE(BoardOpen());
                          ExpectAsDriver(plan.start);
                      }});
        for (std::size_t i = 0; i < plan.moves.size(); ++i) {
            const tm::Move& mv = plan.moves[i];
            const std::string what = name + ", move " + std::to_string(i + 1);
            if (mv.kind == tm::Move::Kind::Booster)
                walk.Add({what + ": the full booster's button",
                          [] {
                              const InGameUIController* ui = Screen();
                              return BoardOpen() && ui->boostersData.leftButton &&
                                     ui->boostersData.leftButton->ActiveInHierarchy();
                          },
                          [](Walk& w) {
                              if (auto p = CentreOf(Screen()->boostersData.leftButton)) w.Tap(*p);
                          }});
            else
                walk.Add({what, [] { return BoardOpen(); },
                          [mv](Walk& w) { w.Swipe(mv.cell, mv.dir); }});
            walk.Add({what + " played out",
                      [mv] {
                          const GameController* gc = Screen() ? Screen()->Controller() : nullptr;
                          return gc && AsDriver(mv.after) && (BoardOpen() || gc->GameState() == GS::End);
                      },
                      [mv](Walk&) { ExpectAsDriver(mv.after); }});
        }
        walk.Add({name + ": the result's Continue",
                  [] {
                      const InGameUIController* ui = Screen();
                      return ui && ui->resultPanel && ui->resultPanel->closeButton &&
                             ui->resultPanel->closeButton->ActiveInHierarchy();
                  },
                  [&m, &plan, onward](Walk& w) {
                      EXPECT_EQ(plan.won, true);
                      EXPECT_EQ(LiveStep(), plan.won ? m.stepAfterWin : m.playStep);
                      // Kept at once: a player who quits on the result panel keeps the step.
                      EXPECT_EQ(SavedStep(), LiveStep());
                      if (!onward) return;
                      if (auto p = CentreOf(Screen()->resultPanel->closeButton)) w.Tap(*p);
                  }});
        if (!onward) return;
        walk.Add({name + ": the ad after it", [] { return ButtonReady(engine::GameObject::FindActive("HouseAdCanvas/Card/Frame/Close")); },
                  [](Walk& w) {
                      if (auto p = CentreOf(engine::GameObject::FindActive("HouseAdCanvas/Card/Frame/Close"))) w.Tap(*p);
                  },
                  true});
    }

    // The home screen opened the booster pop-up with its lesson: the first card's play button.
    void AddBoosterLesson(Walk& walk) {
        walk.Add({"the booster lesson at home",
                  [] {
                      const BoosterUI* card = FirstNormalCard();
                      return ActiveScene() == "Menu" && card && Ready(card->playBtn);
                  },
                  [this](Walk& w) {
                      EXPECT_EQ(LiveStep(), 2);
                      EXPECT_EQ(SavedStep(), 2);
                      EXPECT_TRUE(engine::FindObjectOfType<BoostersPopUp>()->tutorialEnabled);
                      // The lesson loads no match: no loading id at this step.
                      EXPECT_EQ(Loadings().back(), "GAMEANAL3_2_1");
                      if (auto p = CentreOf(FirstNormalCard()->playBtn->gameObject())) w.Tap(*p);
                  }});
    }

    TempDir dir;
    std::shared_ptr<RecordingAnalyticsSink> sink;
    std::vector<tm::Match> matches;
    std::vector<tm::Plan> plans;
};

// The road without a stop: match 1, Continue, the ad, match 2, Continue, the ad, the booster
// lesson at home, its play button, match 3.
TEST_F(TutorialRoad, ANewcomerPlaysMatchOneThenMatchTwoThenMeetsTheBoosterLessonThenMatchThree) {
    ScriptFinger finger;
    Walk walk(finger, {.frameBudget = 3000, .shots = dir.Path() / "shots"});
    std::vector<std::string> scenes;
    GEvent_GF_SceneChange::RegisterListener([&](GEvent_GF_SceneChange& e) { scenes.push_back(e.sceneName); }, this);
    AddMatch(walk, 0, true);
    AddMatch(walk, 1, false);
    AddBoosterLesson(walk);
    walk.Add({"match 3 on the screen",
              [this] {
                  const InGameUIController* ui = Screen();
                  return ui && ui->Controller() && ui->Controller()->IsTutorialMatch() &&
                         LiveStep() == matches[2].playStep && BoardOpen();
              },
              [this](Walk&) { ExpectAsDriver(plans[2].start); }});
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
    EXPECT_EQ(Loadings(), (std::vector<std::string>{"GAMEANAL3_1_1", "GAMEANAL3_2_1", "GAMEANAL3_3_1"}));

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
    EXPECT_EQ(screen.value("board", std::string()), plans[2].start.board);
    EXPECT_EQ(gametest::RequireComponent(dump, "GameFlow_Template").value("tutorialStep", -1), 3);
}

// The same road with the game closed after each match: each start resumes at the step kept,
// and a start at the booster lesson's step ends at the home screen with --stop-at-menu.
TEST_F(TutorialRoad, ARestartAfterEachMatchResumesTheRoadWhereItStood) {
    {
        SCOPED_TRACE("match 1 from a fresh start");
        ScriptFinger finger;
        Walk walk(finger, {.frameBudget = 3000});
        AddMatch(walk, 0, false, false);
        ASSERT_EQ(RunWalk(walk), 0);
        ASSERT_EQ(walk.failure, "");
    }
    {
        SCOPED_TRACE("match 2 after a restart");
        ScriptFinger finger;
        Walk walk(finger, {.frameBudget = 3000});
        AddMatch(walk, 1, false, false);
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
        AddBoosterLesson(walk);
        walk.Add({"match 3 on the screen",
                  [this] {
                      const InGameUIController* ui = Screen();
                      return ui && ui->Controller() && ui->Controller()->IsTutorialMatch() &&
                             LiveStep() == matches[2].playStep && BoardOpen();
                  },
                  [this](Walk&) { ExpectAsDriver(plans[2].start); }});
        ASSERT_EQ(RunWalk(walk), 0);
        ASSERT_EQ(walk.failure, "");
    }
    EXPECT_EQ(Loadings(), (std::vector<std::string>{"GAMEANAL3_1_1", "GAMEANAL3_2_1", "GAMEANAL3_3_1"}));
}

}  // namespace
