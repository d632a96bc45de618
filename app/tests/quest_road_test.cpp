// The quest list on the real road: a newcomer from a fresh data folder plays the tutorial with a
// finger, then taps the home screen's quest button. The list opens with what the quest manager
// holds for a new player, Escape closes it and the home screen stays. The script the finger
// wrote, replayed by the game binary, shows the same list in its dump and at known pixels.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/tests/GameRun.h"
#include "app/tests/RoadStops.h"
#include "app/tests/TutorialWalk.h"
#include "engine/Engine.h"
#include "engine/Screen.h"
#include "engine/tests/TempDir.h"
#include "menus/MenuController.h"
#include "progression/questscreens/QuestUIManager.h"
#include "tutorial/screen/AvatarTip.h"
#include "ui/popups/PopUps.h"

namespace fs = std::filesystem;

namespace {

using namespace tutorialwalk;

engine::GameObject* QuestButton() { return engine::GameObject::FindActive("MenuCanvas/PopUpButtons/QuestButton"); }

QuestUIManager* OpenList() {
    QuestUIManager* p = QuestUIManager::i();
    return p && p->gameObject()->ActiveInHierarchy() ? p : nullptr;
}

class QuestRoad : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(road.Plan()); }
    void TearDown() override { engine::Screen::Reset(); }
    int RunWalk(Walk& walk) { return tutorialwalk::RunWalk(walk, (dir.Path() / "data").string()); }

    TempDir dir;
    Road road;
};

TEST_F(QuestRoad, TheHomeQuestButtonOpensTheListAndEscapeClosesIt) {
    ScriptFinger finger;
    Walk walk(finger, {.frameBudget = 3000});
    AddTutorialToHome(road, walk);
    Settled buttonSettled;
    walk.Add({"the home screen's quest button",
              [&] {
                  const auto* tip = engine::FindObjectOfType<AvatarTipController>();
                  engine::GameObject* b = QuestButton();
                  const MenuController* menu = MenuController::i();
                  return ActiveScene() == "Menu" && menu && menu->QueueDone() && !(tip && tip->Showing()) &&
                         Ready(b ? b->GetComponent<TButton>() : nullptr) && buttonSettled(b);
              },
              [](Walk& w) {
                  if (auto p = CentreOf(QuestButton())) w.Tap(*p);
              }});
    long openFrame = 0;
    std::vector<int> shown;
    walk.Add({"the quest list, open",
              [] { return OpenList() && OpenList()->Clickable(); },
              [&](Walk& w) {
                  shown = OpenList()->Shown();
                  openFrame = static_cast<long>(engine::Time::FrameCount());
                  w.Escape();
              }});
    walk.Add({"the home screen again, the list closed",
              [] { return !PopUp_Template::IsAdvancedPopUpActive(QuestUIManager::ALIAS); },
              [](Walk&) { EXPECT_EQ(ActiveScene(), "Menu"); }});
    const int rc = RunWalk(walk);
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(walk.failure, "") << "reached: " << (walk.reached.empty() ? "nothing" : walk.reached.back());
    // A new player holds no quest of the list: the levels path's quest never shows while open.
    EXPECT_TRUE(shown.empty());

    // The finger's script on the game binary from a fresh data folder: the list in the dump and
    // on the screen a few frames after it opened.
    const long at = openFrame;
    Replay replay;
    ASSERT_TRUE(ReplayScript(GAME_BINARY, dir, "replay", finger.Script(), at + 60, at, replay));
    const nlohmann::json open = replay.Snapshot();
    const nlohmann::json list = gametest::RequireComponent(open, "QuestUIManager");
    EXPECT_TRUE(list.value("clickable", false)) << list;
    EXPECT_TRUE(list.value("empty", false)) << list;
    EXPECT_TRUE(gametest::ShowsText(open, "Quests"));
    EXPECT_TRUE(gametest::ShowsText(open, "No quests right now. Come back later!"));
    const gametest::Shot shot(replay.ShotPath());
    ASSERT_TRUE(shot.Loaded());
    // The list's dark violet well in the middle, the purple window beside it, the veil's dark
    // over the home screen at the top.
    const gametest::Pixel well = shot.AtUp(540, 960 - 500);
    EXPECT_TRUE(well.b > well.g + 40 && well.r < 90) << well.r << "," << well.g << "," << well.b;
    const gametest::Pixel veil = shot.AtUp(540, 1900);
    EXPECT_LT(veil.r + veil.g + veil.b, 300) << veil.r << "," << veil.g << "," << veil.b;
    replay.KeepShot("quest-list-road.png");
}

}  // namespace
