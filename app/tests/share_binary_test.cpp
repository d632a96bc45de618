// The share sheet on the game binary with scripted input only, on a portrait and a landscape
// screen: a returning player opens the side menu, its settings and the settings' share button;
// the sheet shows the game's name, the text with the store link and its buttons, whole on the
// screen (checked in the state dump and at known pixels of the screenshot); Escape closes the
// sheet and leaves the settings open.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/tests/BinaryRuns.h"
#include "app/tests/ScreenRuns.h"
#include "app/tests/GameRun.h"
#include "app/tests/HomeFixture.h"

namespace {

using gametest::Pixel;

class ShareBinary : public gametest::ScreenRuns {
  protected:
    void TapOn(int frame, const nlohmann::json& dump, const std::string& pathEnd) {
        input += Tap(frame, Where(dump, pathEnd));
    }
    static bool Active(const nlohmann::json& dump, const std::string& type) {
        for (const auto& [path, c] : gametest::Components(dump, type))
            if (const nlohmann::json* o = gametest::FindObject(dump, path); o && o->value("activeInHierarchy", false))
                return true;
        return false;
    }
};

TEST_P(ShareBinary, TheSettingsShareButtonShowsTheWholeSheetAndEscapeClosesIt) {
    const nlohmann::json home = Run("home", 420);
    ASSERT_EQ(home["activeScene"], "Menu");
    TapOn(420, home, "MenuCanvas/SettingsButton");
    const nlohmann::json side = Run("side", 520);
    TapOn(520, side, "Drawer/Buttons/SettingsButton");
    const nlohmann::json settings = Run("settings", 640);
    ASSERT_TRUE(Active(settings, "SettingsPanelController"));
    TapOn(640, settings, "Window/ShareButton");
    const nlohmann::json open = Run("open", 720);
    const nlohmann::json sheet = gametest::RequireComponent(open, "ShareSheetPanel");
    EXPECT_EQ(sheet.value("subject", std::string()), "Match Duel");
    EXPECT_EQ(sheet.value("text", std::string()), "Play Match Duel with me! Get it here: https://matchduel.example/get");
    EXPECT_EQ(gametest::RequireComponent(open, "Share").value("shared", 0), 1);
    for (const char* text : {"Share", "Match Duel", "Copy", "Close"}) EXPECT_TRUE(gametest::ShowsText(open, text)) << text;
    for (const char* shot : {"settings", "open"})
        Keep(Shot(shot), "share-" + std::string(shot) + "-" + GetParam().name);
    {
        // The sheet (980 x 1100 of the reference layout) scaled to fit, centred: its blue header,
        // its white body beside the text box, the buttons' row, and the veil beyond its edges.
        const gametest::ScreenShape s = GetParam();
        const float k = std::min(s.w / 1080.f, s.h / 1920.f);
        const int cx = s.w / 2, cy = s.h / 2;
        const auto at = [&](float x, float y) { return gametest::Shot(Shot("open")).AtUp(cx + int(x * k), cy + int(y * k)); };
        const Pixel header = at(0, 450);
        EXPECT_TRUE(header.b > 180 && header.b > header.r + 60) << Str(header);
        const Pixel body = at(-470, -260);
        EXPECT_TRUE(body.r > 225 && body.g > 225 && body.b > 225) << Str(body);
        const Pixel copy = at(-430, -400);  // the blue Copy button, left of its text
        EXPECT_TRUE(copy.b > 180 && copy.b > copy.r + 60) << Str(copy);
        const Pixel beyond = at(0, 590);  // above the sheet, under the veil
        EXPECT_LT(beyond.r + beyond.g + beyond.b, 330) << Str(beyond);
    }

    input += "730 key Escape\n";
    const nlohmann::json closed = Run("closed", 800);
    EXPECT_FALSE(Active(closed, "ShareSheetPanel"));
    EXPECT_TRUE(Active(closed, "SettingsPanelController")) << "Escape belonged to the sheet, not to the settings";
    EXPECT_EQ(closed["activeScene"], "Menu");
}

INSTANTIATE_TEST_SUITE_P(Screens, ShareBinary, gametest::BothScreens(), gametest::ScreenName);

}  // namespace
