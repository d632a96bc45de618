// Sharing on the real road: a newcomer from a fresh data folder plays the tutorial with a
// finger, then opens the side menu on the home screen, its settings, and the settings' share
// button. The share sheet shows the game's name and the text with the store link, the share is
// announced once, and Escape closes the sheet while the settings stay open. The script the finger
// wrote, replayed by the game binary, shows the same sheet in its dump and at known pixels.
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
#include "framework/GEvents.h"
#include "menus/MenuController.h"
#include "menus/SettingsMenuPanel.h"
#include "menus/SettingsPopUp.h"
#include "progression/share/ShareSheetView.h"
#include "tutorial/screen/AvatarTip.h"

namespace fs = std::filesystem;

namespace {

using namespace tutorialwalk;

class ShareRoad : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(road.Plan()); }
    void TearDown() override { engine::Screen::Reset(); }

    int RunWalk(Walk& walk) { return tutorialwalk::RunWalk(walk, (dir.Path() / "data").string()); }

    TempDir dir;
    Road road;
};

TEST_F(ShareRoad, TheSettingsShareButtonOpensTheSheetWithTheGamesLinkAndEscapeClosesIt) {
    std::vector<bool> shares;
    GEvent_Share::RegisterListener([&](GEvent_Share& e) { shares.push_back(e.HasScreenshot); }, this);

    ScriptFinger finger;
    Walk walk(finger, {.frameBudget = 3000});
    AddTutorialToHome(road, walk);
    Settled popUpSettled;
    AddOpenSettings(walk);
    walk.Add({"the settings' share button",
              [&] {
                  engine::GameObject* b = SettingsShareButton();
                  return b && popUpSettled(b);
              },
              [](Walk& w) {
                  if (auto p = CentreOf(SettingsShareButton())) w.Tap(*p);
              }});
    long sheetFrame = 0;
    walk.Add({"the share sheet",
              [] { return ShareSheetPanel::Current() != nullptr; },
              [&](Walk& w) {
                  const ShareSheetPanel* sheet = ShareSheetPanel::Current();
                  EXPECT_EQ(sheet->Request().subject, "Match Duel");
                  EXPECT_EQ(sheet->Request().title, "Match Duel");
                  EXPECT_EQ(sheet->Request().text, "Play Match Duel with me! Get it here: https://matchduel.example/get");
                  EXPECT_TRUE(sheet->Request().files.empty());
                  EXPECT_EQ(shares, std::vector<bool>{false});
                  sheetFrame = static_cast<long>(engine::Time::FrameCount());
                  w.Escape();
              }});
    walk.Add({"the settings again, the sheet closed",
              [] { return ShareSheetPanel::Current() == nullptr; },
              [](Walk&) {
                  const auto* settings = engine::FindObjectOfType<SettingsPanelController>();
                  EXPECT_TRUE(settings && settings->gameObject()->ActiveInHierarchy())
                      << "Escape belonged to the sheet, not to the settings below it";
                  EXPECT_EQ(ActiveScene(), "Menu");
              }});
    const int rc = RunWalk(walk);
    GEvent_Share::UnregisterListener(this);
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(walk.failure, "") << "reached: " << (walk.reached.empty() ? "nothing" : walk.reached.back());
    EXPECT_EQ(shares.size(), 1u);

    // The finger's script on the game binary from a fresh data folder: the sheet in the dump and
    // on the screen a few frames after it opened.
    const long at = sheetFrame;
    Replay replay;
    ASSERT_TRUE(ReplayScript(GAME_BINARY, dir, "replay", finger.Script(), at + 60, at, replay));
    const nlohmann::json open = replay.Snapshot();
    const nlohmann::json sheet = gametest::RequireComponent(open, "ShareSheetPanel");
    EXPECT_EQ(sheet.value("subject", std::string()), "Match Duel");
    EXPECT_EQ(sheet.value("text", std::string()), "Play Match Duel with me! Get it here: https://matchduel.example/get");
    EXPECT_EQ(gametest::RequireComponent(open, "Share").value("shared", 0), 1);
    EXPECT_TRUE(gametest::ShowsText(open, "Share"));
    EXPECT_TRUE(gametest::ShowsText(open, "Copy"));
    EXPECT_TRUE(gametest::ShowsText(open, "Close"));
    const gametest::Shot shot(replay.ShotPath());
    ASSERT_TRUE(shot.Loaded());
    // The sheet's blue header above the centre, its white body at the centre, the veil's dark
    // over the home screen at the top.
    const gametest::Pixel header = shot.AtUp(540, 960 + 550 - 100);
    EXPECT_TRUE(header.b > 180 && header.b > header.r + 60) << header.r << "," << header.g << "," << header.b;
    const gametest::Pixel body = shot.AtUp(70, 960 - 260);
    EXPECT_TRUE(body.r > 225 && body.g > 225 && body.b > 225) << body.r << "," << body.g << "," << body.b;
    const gametest::Pixel veil = shot.AtUp(540, 1880);
    EXPECT_LT(veil.r + veil.g + veil.b, 300) << veil.r << "," << veil.g << "," << veil.b;
    replay.KeepShot("share-sheet-road.png");
}

}  // namespace
