// Experience on the real road: a newcomer from a fresh data folder plays the three tutorial
// matches with a finger (TutorialWalk.h), then a first duel against the computer from the home
// screen, given up at its first turn. Each merged match moves experience and rank as the shipped
// tables say (the tutorial's wins, then the floor of rank 2 that a loss past the tutorial cannot
// go below); the result panel counts what was booked, the home screen shows the same experience
// and the arena of the rank, the per-player statistics count the games, and the rank-up is kept
// for the home screen's presentation.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/tests/ExperienceTables.h"
#include "app/tests/GameRun.h"
#include "app/tests/TutorialWalk.h"
#include "engine/DumpState.h"
#include "engine/Engine.h"
#include "engine/Screen.h"
#include "engine/tests/TempDir.h"
#include "framework/GEvents.h"
#include "gameflow/flow/GameFlow.h"
#include "menus/Match3Manager.h"
#include "menus/MenuController.h"
#include "progression/experience/ExperienceSystem.h"
#include "tutorial/screen/AvatarTip.h"

namespace fs = std::filesystem;

namespace {

using namespace tutorialwalk;

using experiencetables::Figures;
using experiencetables::Tables;

class ExperienceRoad : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(road.Plan()); }
    void TearDown() override { engine::Screen::Reset(); }

    int RunWalk(Walk& walk) {
        return tutorialwalk::RunWalk(walk, (dir.Path() / "data").string(), {}, [this] { WatchResultPanel(); });
    }
    // The experience the result panel counted, once per panel, when its button shows.
    void WatchResultPanel() {
        const InGameUIController* ui = Screen();
        const bool ready = ui && ui->resultPanel && ui->resultPanel->closeButton &&
                           ui->resultPanel->closeButton->ActiveInHierarchy() && ui->resultPanel->trophies.amount;
        if (ready && !panelShown) panels.push_back(ui->resultPanel->trophies.amount->text());
        panelShown = ready;
    }
    // What the home screen shows: its experience and the arena card's name.
    Figures Home(nlohmann::json* card) {
        const std::string file = (dir.Path() / "home.json").string();
        EXPECT_TRUE(engine::WriteDumpState(file));
        *card = gametest::RequireComponent(gametest::LoadDump(file), "HomeArenaCard");
        const MenuController* menu = MenuController::i();
        const engine::Label* exp = menu ? menu->expText.Get() : nullptr;
        EXPECT_TRUE(exp);
        const Profile* p = GameFlow_Template::i()->Profile.get();
        Figures f{p->CurrentExp(), p->CurrentRank()};
        EXPECT_EQ(exp ? exp->text() : std::string(), std::to_string(f.exp));
        return f;
    }

    TempDir dir;
    Road road;
    std::vector<std::string> panels;
    bool panelShown = false;
};

TEST_F(ExperienceRoad, TheTutorialsWinsAndAGivenUpDuelMoveExperienceAndRankAsTheTablesSay) {
    const Tables tables = Tables::Shipped();
    ASSERT_GE(tables.next.size(), 3u);
    // Expected figures: three tutorial wins, then a lost duel held at the floor of rank 2.
    std::vector<Figures> expected;
    Figures f;
    // The third win ends the tutorial before it is merged: from then on the floor of rank 2 holds.
    const auto merge = [&tables](Figures f, int change, bool tutorialDone) { return tables.Merge(f, change, tutorialDone); };
    for (int win = 0; win < 3; ++win) {
        f = merge(f, Tables::At(tables.win, f.rank), win == 2);
        expected.push_back(f);
    }
    const Figures afterTutorial = f;
    // The booster lesson at home needs a newcomer still at the first rank after two wins.
    ASSERT_EQ(expected[1].rank, 1) << "the shipped tables skip the booster lesson";
    f = merge(f, -Tables::At(tables.lose, f.rank), true);
    expected.push_back(f);

    std::vector<Figures> announced;
    std::vector<bool> raised;
    GEvent_Data_Exp::RegisterListener(
        [&](GEvent_Data_Exp& e) {
            announced.push_back({e.exp, e.level});
            raised.push_back(e.newLevel);
        },
        this);

    ScriptFinger finger;
    Walk walk(finger, {.frameBudget = 3000});
    road.AddMatch(walk, 0);
    road.AddMatch(walk, 1);
    road.AddBoosterLesson(walk);
    road.AddMatch(walk, 2);
    road.AddHomeAfterTheTutorial(walk);
    nlohmann::json cardBefore, cardAfter;
    Figures homeBefore, homeAfter;
    walk.Add({"the avatar tip over the home screen",
              [] {
                  const auto* tip = engine::FindObjectOfType<AvatarTipController>();
                  return tip && tip->Showing();
              },
              [&](Walk& w) {
                  homeBefore = Home(&cardBefore);
                  EXPECT_EQ(cardBefore.value("arenaName", std::string()),
                            Match3Manager::i()->GetArenaName(homeBefore.rank - 1).GetString());
                  EXPECT_EQ(ExperienceSystem::NewLevel(), afterTutorial.rank > expected[1].rank);
                  w.Escape();
              }});
    walk.Add({"the home screen's play button",
              [] {
                  const auto* tip = engine::FindObjectOfType<AvatarTipController>();
                  const MenuController* menu = MenuController::i();
                  return ActiveScene() == "Menu" && menu && Ready(menu->multiPlayerButton.Get()) &&
                         !(tip && tip->Showing());
              },
              [](Walk& w) {
                  if (auto p = CentreOf(MenuController::i()->multiPlayerButton->gameObject())) w.Tap(*p);
              }});
    walk.Add({"the booster card's play",
              [] {
                  const BoosterUI* card = FirstNormalCard();
                  return ActiveScene() == "Menu" && card && Ready(card->playBtn);
              },
              [](Walk& w) {
                  if (auto p = CentreOf(FirstNormalCard()->playBtn->gameObject())) w.Tap(*p);
              }});
    walk.Add({"the duel against the computer at its first turn",
              [] {
                  const InGameUIController* ui = Screen();
                  return ActiveScene() == "Game" && ui && ui->Controller() && !ui->Controller()->IsTutorialMatch() &&
                         !ui->Controller()->IsSinglePlayerMatch() && BoardOpen();
              },
              [](Walk& w) { w.Escape(); }});
    walk.Add({"the question to give up", [] { return Screen() && Screen()->SurrenderPanelOpen(); },
              [](Walk& w) {
                  // Yes, at (-190, -170) from the centre.
                  w.Tap({350, 790});
              }});
    walk.Add({"the duel's result panel",
              [] {
                  const InGameUIController* ui = Screen();
                  return ui && ui->resultPanel && ui->resultPanel->closeButton &&
                         ui->resultPanel->closeButton->ActiveInHierarchy();
              },
              [](Walk& w) {
                  if (auto p = CentreOf(Screen()->resultPanel->closeButton)) w.Tap(*p);
              }});
    walk.Add(AdClosed("the ad after it"));
    walk.Add({"the home screen after the duel",
              [] {
                  const MenuController* menu = MenuController::i();
                  return ActiveScene() == "Menu" && menu && menu->QueueBuilt();
              },
              [&](Walk&) {
                  homeAfter = Home(&cardAfter);
                  EXPECT_EQ(ExperienceSystem::NewLevel(), expected.back().rank > afterTutorial.rank);
                  const Profile* p = GameFlow_Template::i()->Profile.get();
                  EXPECT_EQ(p->UserDBAnalytics.WinGames, 3);
                  EXPECT_EQ(p->UserDBAnalytics.LoseGames, 1);
                  EXPECT_EQ(cardAfter.value("arenaName", std::string()),
                            Match3Manager::i()->GetArenaName(p->CurrentRank() - 1).GetString());
              }});
    const int rc = RunWalk(walk);
    GEvent_GF_SceneChange::UnregisterListener(this);
    GEvent_Data_Exp::UnregisterListener(this);
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(walk.failure, "") << "reached: " << (walk.reached.empty() ? "nothing" : walk.reached.back());

    // One announcement per merged match, with the tables' figures; the rank-up flag with the duel.
    ASSERT_EQ(announced.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(announced[i].exp, expected[i].exp) << "match " << i + 1;
        EXPECT_EQ(announced[i].rank, expected[i].rank) << "match " << i + 1;
        EXPECT_EQ(raised[i], expected[i].rank > (i ? expected[i - 1].rank : 1)) << "match " << i + 1;
    }
    // The panels counted what each match booked (the duel's loss lifted by the floor).
    ASSERT_EQ(panels.size(), expected.size());
    int before = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const int booked = expected[i].exp - before;
        const std::string sign = booked < 0 ? "-" : booked > 0 ? "+" : "";
        EXPECT_EQ(panels[i], sign + std::to_string(std::abs(booked))) << "match " << i + 1;
        before = expected[i].exp;
    }
    // The home screen showed the same figures before and after the duel, the arena of the rank.
    EXPECT_EQ(homeBefore.exp, afterTutorial.exp);
    EXPECT_EQ(homeBefore.rank, afterTutorial.rank);
    EXPECT_EQ(homeAfter.exp, expected.back().exp);
    EXPECT_EQ(homeAfter.rank, expected.back().rank);
}

}  // namespace
