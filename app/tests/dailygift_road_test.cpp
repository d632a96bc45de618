// The daily gift on the real road: a newcomer from a fresh data folder plays the tutorial with a
// finger, then finds the home screen's gift button ready, opens the gift pop-up, taps the first
// day's card, watches the reward chest show the day's coins and close by itself, and sees the
// pop-up fade away and the button count down to the next day. The script the finger wrote,
// replayed by the game binary, shows the pop-up in its dump and at known pixels, in portrait and
// turned to landscape (where Escape closes it).
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/tests/GameRun.h"
#include "app/tests/RoadStops.h"
#include "app/tests/TutorialWalk.h"
#include "engine/Engine.h"
#include "engine/Screen.h"
#include "engine/tests/TempDir.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "progression/chest/ChestPopUp.h"
#include "progression/dailygift/DailyGiftManager.h"
#include "progression/dailygiftscreens/DailyGiftScreens.h"
#include "tutorial/screen/AvatarTip.h"

namespace fs = std::filesystem;

namespace {

using namespace tutorialwalk;

DailyGiftUI* GiftButton() { return engine::FindObjectOfType<DailyGiftUI>(); }

DailyGiftPanelUI* Panel() {
    auto* p = engine::FindObjectOfType<DailyGiftPanelUI>();
    return p && p->gameObject()->ActiveInHierarchy() ? p : nullptr;
}

DailyGiftSlate* DayToOpen() {
    DailyGiftPanelUI* p = Panel();
    if (!p) return nullptr;
    for (auto& w : p->SlatePool)
        if (DailyGiftSlate* s = w.Get(); s && s->gameObject()->ActiveSelf() && s->myState == DailyGiftStateEnum::ToOpen)
            return s;
    return nullptr;
}

int Coins() {
    Profile* p = ProfileServices::Get().Profile_();
    return p && p->Currency ? p->Currency->At("Money") : -1;
}

class DailyGiftRoad : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(road.Plan()); }
    void TearDown() override { engine::Screen::Reset(); }

    TempDir dir;
    Road road;
};

TEST_F(DailyGiftRoad, TheHomeGiftButtonOpensTheDaysTheCardGivesTheChestAndThePopUpFadesAway) {
    ScriptFinger finger;
    Walk walk(finger, {.frameBudget = 3000});
    AddTutorialToHome(road, walk);
    Settled buttonSettled;
    int coinsBefore = 0;
    walk.Add({"the gift button, ready",
              [&] {
                  const auto* tip = engine::FindObjectOfType<AvatarTipController>();
                  DailyGiftUI* b = GiftButton();
                  return ActiveScene() == "Menu" && !(tip && tip->Showing()) && b && b->LastAnswer() == true &&
                         Ready(b->button.Get()) && buttonSettled(b->gameObject());
              },
              [&](Walk& w) {
                  nlohmann::json d;
                  GiftButton()->DumpState(d);
                  EXPECT_EQ(d["readyText"], "Open!");
                  EXPECT_EQ(d["timer"], "");
                  EXPECT_EQ(DailyGiftManager_Template::i()->NextGiftIndex(), 0);
                  coinsBefore = Coins();
                  if (auto p = CentreOf(GiftButton()->gameObject())) w.Tap(*p);
              }});
    long panelFrame = 0;
    Point card{};
    walk.Add({"the gift pop-up, the first day to open",
              [] { return Panel() && Panel()->clickable && DayToOpen(); },
              [&](Walk& w) {
                  nlohmann::json d;
                  Panel()->DumpState(d);
                  std::vector<std::string> states;
                  std::vector<int> heights;
                  for (const auto& c : d["cards"]) {
                      states.push_back(c["state"]);
                      heights.push_back(static_cast<int>(c["height"].get<double>()));
                  }
                  EXPECT_EQ(states, (std::vector<std::string>{"ToOpen", "Locked", "Locked", "Locked", "Locked"}));
                  EXPECT_EQ(heights, (std::vector<int>{630, 340, 340, 340, 340}));
                  panelFrame = static_cast<long>(engine::Time::FrameCount());
                  auto p = CentreOf(DayToOpen()->gameObject());
                  ASSERT_TRUE(p);
                  // On the screen, inside the days' view.
                  EXPECT_GT(p->y, 200);
                  EXPECT_LT(p->y, 1500);
                  card = *p;
                  w.Tap(*p);
              }});
    walk.Add({"the reward chest with the day's coins",
              [] {
                  const auto* chest = engine::FindObjectOfType<ChestPopUp>();
                  return chest && chest->gameObject()->ActiveInHierarchy();
              },
              [&](Walk&) {
                  EXPECT_EQ(Coins(), coinsBefore + 50) << "credited as the chest opens";
                  EXPECT_EQ(ChestPopUp::RewardTitle_Key, "<DAILYGIFT>");
                  EXPECT_EQ(DailyGiftManager_Template::i()->NextGiftIndex(), 1);
                  ASSERT_TRUE(Panel());
                  EXPECT_FALSE(Panel()->clickable);
              }});
    walk.Add({"the chest closed by itself, the pop-up gone, the button counting down",
              [] {
                  const auto* chest = engine::FindObjectOfType<ChestPopUp>();
                  return !(chest && chest->gameObject()->ActiveInHierarchy()) && !Panel() && GiftButton() &&
                         GiftButton()->LastAnswer() == false;
              },
              [&](Walk&) {
                  nlohmann::json d;
                  GiftButton()->DumpState(d);
                  const std::string timer = d["timer"];
                  EXPECT_EQ(timer.size(), 8u) << timer;  // "hh:mm:ss" to the next day
                  EXPECT_EQ(Coins(), coinsBefore + 50) << "credited once";
              }});
    const int rc = tutorialwalk::RunWalk(walk, (dir.Path() / "data").string());
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(walk.failure, "") << "reached: " << (walk.reached.empty() ? "nothing" : walk.reached.back());

    // The finger's script on the game binary from a fresh data folder: the pop-up in the dump
    // and on the screen once it can be tapped; at the end the gift is taken.
    const long at = panelFrame;
    Replay replay;
    ASSERT_TRUE(ReplayScript(GAME_BINARY, dir, "replay", finger.Script(), walk.reachedFrame.back() + 10, at, replay));
    const nlohmann::json open = replay.Snapshot();
    const nlohmann::json panel = gametest::RequireComponent(open, "DailyGiftPanelUI");
    EXPECT_EQ(panel.value("clickable", false), true);
    EXPECT_EQ(panel["cards"].size(), 5u);
    EXPECT_TRUE(gametest::ShowsText(open, "Daily gift"));
    EXPECT_TRUE(gametest::ShowsText(open, "Tap to open!"));
    const gametest::Shot shot(replay.ShotPath());
    ASSERT_TRUE(shot.Loaded());
    // The day to open is the gold card under the tap; the window's purple below the days; the
    // veil's dark over the home screen at the top edge.
    const gametest::Pixel gold = shot.AtUp(card.x - 300, card.y - 200);
    EXPECT_TRUE(gold.r > 200 && gold.g > 140 && gold.b < 120) << gold.r << "," << gold.g << "," << gold.b;
    const gametest::Pixel window = shot.AtUp(540, 160);
    EXPECT_TRUE(window.b > window.g + 40 && window.r > window.g) << window.r << "," << window.g << "," << window.b;
    const gametest::Pixel veil = shot.AtUp(540, 1905);
    EXPECT_LT(veil.r + veil.g + veil.b, 300) << veil.r << "," << veil.g << "," << veil.b;
    const nlohmann::json done = replay.Final();
    EXPECT_EQ(gametest::RequireComponent(done, "DailyGiftManager").value("nextGiftIndex", -1), 1);
    EXPECT_EQ(gametest::RequireComponent(done, "DailyGiftUI").value("ready", true), false);
    replay.KeepShot("dailygift-road.png");

    // The same road up to the open pop-up, turned to landscape: the window fits the screen's
    // middle, and Escape closes it without giving the gift.
    std::string upToPanel;
    {
        std::istringstream lines(finger.Script());
        for (std::string line; std::getline(lines, line);)
            if (std::stol(line) < at) upToPanel += line + "\n";
    }
    upToPanel += std::to_string(at) + " screen 1920x1080\n" + std::to_string(at + 40) + " key Escape\n";
    Replay wide;
    ASSERT_TRUE(ReplayScript(GAME_BINARY, dir, "wide", upToPanel, at + 80, at + 20, wide));
    const gametest::Shot turned(wide.ShotPath());
    ASSERT_TRUE(turned.Loaded());
    // The window's purple below the days at the centre, the veil at the far left.
    const gametest::Pixel side = turned.AtUp(960, 90);
    EXPECT_TRUE(side.b > side.g + 40 && side.r > side.g) << side.r << "," << side.g << "," << side.b;
    const gametest::Pixel far = turned.AtUp(60, 540);
    EXPECT_LT(far.r + far.g + far.b, 330) << far.r << "," << far.g << "," << far.b;
    const nlohmann::json closed = wide.Final();
    const nlohmann::json after = gametest::RequireComponent(closed, "DailyGiftPanelUI");
    EXPECT_EQ(after.value("clickable", true), false);
    EXPECT_EQ(after.value("alpha", 1.0), 0.0) << "Escape closed it";
    EXPECT_EQ(gametest::RequireComponent(closed, "DailyGiftManager").value("nextGiftIndex", -1), 0);
    wide.KeepShot("dailygift-landscape.png");
}

}  // namespace
