// Quests on the real road: a newcomer from a fresh data folder plays the tutorial with a
// finger and arrives on the home screen with the first quest of the levels path in the profile
// (the table reader gives no other quest: what reaches a player is that quest and whatever the
// saved profile holds). A share from the settings then completes a SHARE quest the profile
// holds, and lights the quest button. The finger's script, replayed by the game binary, shows
// the same levels-path quest in the dump.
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
#include "gameflow/flow/GameFlow.h"
#include "matchscreen/InGameUIController_Template.h"
#include "menus/MenuController.h"
#include "menus/SettingsMenuPanel.h"
#include "menus/SettingsPopUp.h"
#include "progression/quests/QuestManager.h"
#include "progression/share/ShareSheetView.h"
#include "tutorial/screen/AvatarTip.h"

namespace fs = std::filesystem;

namespace {

using namespace tutorialwalk;

Profile* LiveProfile() {
    GameFlow_Template* flow = GameFlow_Template::i();
    return flow ? flow->Profile.get() : nullptr;
}

TEST(QuestsRoad, TheFirstLevelsQuestIsInTheProfileAndAShareCompletesAHeldShareQuest) {
    TempDir dir;
    Road road;
    ASSERT_NO_FATAL_FAILURE(road.Plan());
    ScriptFinger finger;
    Walk walk(finger, {.frameBudget = 3000});
    road.AddMatch(walk, 0);
    road.AddMatch(walk, 1);
    road.AddBoosterLesson(walk);
    road.AddMatch(walk, 2);
    road.AddHomeAfterTheTutorial(walk);
    std::shared_ptr<Quest> held;
    std::vector<std::string> completions;
    walk.Add({"the avatar tip over the home screen, the levels-path quest in the profile",
              [] {
                  const auto* tip = engine::FindObjectOfType<AvatarTipController>();
                  return tip && tip->Showing();
              },
              [&](Walk& w) {
                  QuestManager* m = QuestManager::i();
                  ASSERT_TRUE(m && m->IsInitialized());
                  Profile* p = LiveProfile();
                  ASSERT_TRUE(p);
                  const auto current = p->Quests.CurrentLevelsQuest();
                  ASSERT_TRUE(current);
                  EXPECT_EQ(current->ID(), 1);
                  EXPECT_EQ(current->UniqueID(), "LEVELSQUEST1");
                  ASSERT_EQ(current->Conditions().size(), 1u);
                  EXPECT_EQ(current->Conditions()[0]->Type(), "TILE");
                  EXPECT_TRUE(p->Quests.ActiveQuestList().empty());
                  // A SHARE quest as a saved profile may hold one (the reader hands out none).
                  held = std::make_shared<Quest>(900, "SHARE", 1, "", "", 50, 0);
                  held->UniqueID(QuestManager::GenerateUniqueID("SHARE", 900));
                  auto share = QuestProfile::AddCondition("SHARE");
                  ASSERT_TRUE(share);
                  share->SET_QuestCondition(1, held->UniqueID(), "SHARE", held, "", "", 0, 0);
                  held->_DefineQuestConditions({share});
                  m->AddQuest(held, true);
                  // The match screen hears completions through the source the game installs.
                  IQuestCompletedSource* source = InGameUIController_Template::QuestManager();
                  ASSERT_TRUE(source);
                  source->AddQuestCompletedListener([&](const std::string& q) { completions.push_back(q); });
                  p->QuestLightActive = false;
                  w.Escape();
              }});
    Settled popUpSettled;
    AddOpenSettings(walk);
    walk.Add({"the settings' share button, the SHARE quest still active",
              [&] {
                  engine::GameObject* b = SettingsShareButton();
                  return b && popUpSettled(b);
              },
              [&](Walk& w) {
                  EXPECT_FALSE(held->isCompleted());
                  if (auto p = CentreOf(SettingsShareButton())) w.Tap(*p);
              }});
    long sheetFrame = 0;
    walk.Add({"the share sheet, the SHARE quest completed",
              [] { return ShareSheetPanel::Current() != nullptr; },
              [&](Walk& w) {
                  Profile* p = LiveProfile();
                  EXPECT_TRUE(held->isCompleted());
                  EXPECT_FALSE(held->isCollected());
                  EXPECT_EQ(completions, std::vector<std::string>{"SHARE900"});
                  ASSERT_TRUE(p);
                  EXPECT_TRUE(p->QuestLightActive);
                  EXPECT_TRUE(p->Quests.ActiveQuestList().empty());
                  ASSERT_EQ(p->Quests.CompletedQuestList().size(), 1u);
                  EXPECT_EQ(p->Quests.CompletedQuestList()[0], held);
                  sheetFrame = static_cast<long>(engine::Time::FrameCount());
                  w.Escape();
              }});
    const int rc = RunWalk(walk, (dir.Path() / "data").string());
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(walk.failure, "") << "reached: " << (walk.reached.empty() ? "nothing" : walk.reached.back());

    // The script on the game binary from a fresh data folder: the levels-path quest is in the
    // dump, and the share there finds no SHARE quest to complete.
    Replay replay;
    ASSERT_TRUE(ReplayScript(GAME_BINARY, dir, "replay", finger.Script(), sheetFrame + 30, -1, replay));
    const nlohmann::json state = replay.Final();
    const nlohmann::json quests = gametest::RequireComponent(state, "QuestManager");
    EXPECT_TRUE(quests.value("initialized", false));
    ASSERT_TRUE(quests.contains("currentLevelsQuest") && quests["currentLevelsQuest"].is_object());
    EXPECT_EQ(quests["currentLevelsQuest"].value("ID", 0), 1);
    EXPECT_EQ(quests["currentLevelsQuest"].value("uniqueID", std::string()), "LEVELSQUEST1");
    EXPECT_EQ(quests["active"], nlohmann::json::array());
    EXPECT_EQ(gametest::RequireComponent(state, "Share").value("shared", 0), 1);
    engine::Screen::Reset();
}

}  // namespace
