// The developer menu on the game binary of a development build with scripted input only, on a
// portrait and a landscape screen: a returning player taps the home's "Dev" button; the menu
// lists the way home and the developer scenes, whole on the screen (the state dump and known
// pixels); Escape closes only the menu, F10 opens it again, and an entry goes to its scene: the
// move-log browser, whose list its button opens and Escape closes; a second Escape goes home.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/tests/BinaryRuns.h"
#include "app/tests/ScreenRuns.h"
#include "app/tests/GameRun.h"
#include "app/tests/HomeFixture.h"

namespace {

using gametest::Pixel;

class DevMenuBinary : public gametest::ScreenRuns {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ScreenRuns::SetUp());
        // A match log the browser lists.
        std::ofstream(Prepared() / "log_2021-03-04_18.22.10.txt") << "k;0;1\n";
    }
    static nlohmann::json Menu(const nlohmann::json& dump) { return gametest::RequireComponent(dump, "DevMenu"); }
};

TEST_P(DevMenuBinary, TheDevButtonOpensTheMenuEscapeClosesItAndAnEntryGoesToItsScene) {
    const nlohmann::json home = Run("home", 420);
    ASSERT_EQ(home["activeScene"], "Menu");
    EXPECT_FALSE(Menu(home).value("open", true));
    input += Tap(420, Where(home, "DebugButtons/DevButton"));
    const nlohmann::json open = Run("open", 470);
    ASSERT_TRUE(Menu(open).value("open", false));
    EXPECT_EQ(Menu(open)["entries"], (nlohmann::json{"Home", "MoveLogs", "DemoWidgets", "DemoTextsSounds",
                                                       "DemoScreen", "RewardSlates", "SettingsManagerTest",
                                                       "RewardChest", "AdBanners", "DebugPanel", "AdmobTestScene",
                                                       "NivelesTest", "DailyGiftTest", "TouchTest", "FpsTest",
                                                       "TurnTest"}));
    for (const char* text : {"Developer", "Home", "DemoWidgets", "SettingsManagerTest", "Close"})
        EXPECT_TRUE(gametest::ShowsText(open, text)) << text;
    Keep(Shot("open"), "devmenu-" + std::string(GetParam().name));
    {
        // The purple panel (980 wide, 240 + a row of 130 per two entries + 150 high in the reference layout)
        // scaled to fit and centred, its first blue entry up left, the dimmed home beside it.
        const gametest::ScreenShape s = GetParam();
        const float k = std::min(s.w / 1080.f, s.h / 1920.f);
        const int cx = s.w / 2, cy = s.h / 2;
        const gametest::Shot shot(Shot("open"));
        const auto at = [&](float x, float y) { return shot.AtUp(cx + int(x * k), cy + int(y * k)); };
        const Pixel panel = at(-470, 0);
        EXPECT_TRUE(panel.b > 120 && panel.b > panel.g + 40) << Str(panel);
        const float rows = static_cast<float>((Menu(open)["entries"].size() + 1) / 2);
        const float top = (240 + rows * 130 + 150) / 2.f;
        const Pixel entry = at(-400, top - 200 - 65);   // the "Home" button's left part
        EXPECT_TRUE(entry.b > 170 && entry.b > entry.r + 60) << Str(entry);
        const Pixel close = at(-170, -top + 95);   // the red Close button
        EXPECT_TRUE(close.r > 170 && close.r > close.g + 60) << Str(close);
    }

    input += "480 key Escape\n";
    const nlohmann::json closed = Run("closed", 540);
    EXPECT_FALSE(Menu(closed).value("open", true));
    EXPECT_EQ(closed["activeScene"], "Menu") << "Escape closed the menu, not the game";

    input += "545 key F10\n";
    const nlohmann::json again = Run("again", 600);
    ASSERT_TRUE(Menu(again).value("open", false));
    input += Tap(600, Where(again, "DevMenu/View/Panel/Entry1"));
    const nlohmann::json logs = Run("logs", 760);
    EXPECT_EQ(logs["activeScene"], "MoveLogs");
    EXPECT_FALSE(Menu(logs).value("open", true));
    // The move-log browser: its button opens the list, Escape closes it, a second Escape goes home.
    input += Tap(760, Where(logs, "MoveLogsCanvas/OpenButton"));
    const nlohmann::json browser = Run("browser", 800);
    EXPECT_TRUE(gametest::RequireComponent(browser, "ExportPannel").value("open", false));
    EXPECT_TRUE(gametest::ShowsText(browser, "Share"));
    EXPECT_TRUE(gametest::ShowsText(browser, "2021-03-04_18.22.10.txt"));
    {
        // The file's light row at the top of the list inside the purple browser.
        const gametest::ScreenShape s = GetParam();
        const float k = std::min(s.w / 1080.f, s.h / 1920.f);
        const gametest::Shot shot(Shot("browser"));
        const Pixel row = shot.AtUp(s.w / 2 - int(380 * k), s.h / 2 + int((40 + 600 - 25 - 90) * k));
        EXPECT_TRUE(row.r > 150 && row.g > 150 && row.b > 150) << Str(row);
        const Pixel panel = shot.AtUp(s.w / 2 - int(480 * k), s.h / 2);
        EXPECT_TRUE(panel.b > 120 && panel.b > panel.g + 40) << Str(panel);
    }
    Keep(Shot("browser"), "movelogs-" + std::string(GetParam().name));
    input += "805 key Escape\n";
    const nlohmann::json shut = Run("shut", 830);
    EXPECT_FALSE(gametest::RequireComponent(shut, "ExportPannel").value("open", true));
    EXPECT_EQ(shut["activeScene"], "MoveLogs");
    input += "835 key Escape\n";
    const nlohmann::json back = Run("back", 1000);
    EXPECT_EQ(back["activeScene"], "Menu");
}

INSTANTIATE_TEST_SUITE_P(Screens, DevMenuBinary, gametest::BothScreens(), gametest::ScreenName);

}  // namespace
