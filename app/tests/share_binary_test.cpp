// The share sheet on the game binary with scripted input only, on a portrait and a landscape
// screen: a returning player opens the side menu, its settings and the settings' share button;
// the sheet shows the game's name, the text with the store link and its buttons, whole on the
// screen (checked in the state dump and at known pixels of the screenshot); Escape closes the
// sheet and leaves the settings open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/tests/GameRun.h"
#include "app/tests/HomeFixture.h"
#include "engine/tests/TempDir.h"
#include "gameflow/flow/GameFlow.h"
#include "player/profile/CurrencyManager.h"

namespace {

namespace fs = std::filesystem;
using gametest::Pixel;

struct Screen {
    const char* name;
    int w, h;
};

class ShareBinary : public ::testing::TestWithParam<Screen> {
  protected:
    void SetUp() override {
        // A player past the tutorial and the home screen's tip.
        int token = 0;
        CipherSettings::Forget();
        GEvent_GF_AfterSplash::RegisterListener(
            [](GEvent_GF_AfterSplash&) {
                Profile& p = *GameFlow_Template::i()->Profile;
                p.CurrentRank(5);
                p.CompleteTutorial("AvatarTip");
                CurrencyManager::i()->SetCurrency(CurrencyManager::TUTORIAL, 4);
            },
            &token);
        EXPECT_EQ(gametest::RunAndReset({"--headless", "--frames", "1200", "--stop-at-menu", "--data-dir",
                                         Prepared().string()}),
                  0);
        GEvent_GF_AfterSplash::UnregisterListener(&token);
    }
    // A run of `frames` from the prepared folder with the taps so far.
    nlohmann::json Game(const std::string& name, long frames) {
        fs::remove_all(Data());
        fs::copy(Prepared(), Data(), fs::copy_options::recursive);
        const Screen s = GetParam();
        dir.Write(name + ".txt", input);
        const int rc = gametest::ExecGame(
            GAME_EXECUTABLE,
            {"--headless", "--data-dir", Data().string(), "--screen", std::to_string(s.w) + "x" + std::to_string(s.h),
             "--frames", std::to_string(frames), "--dump-state", Dump(name).string(), "--screenshot", Shot(name),
             "--input", (dir.Path() / (name + ".txt")).string()},
            {.log = dir.Path() / (name + ".log"), .logOutput = true});
        EXPECT_EQ(rc, 0) << gametest::ReadText(dir.Path() / (name + ".log"));
        return gametest::LoadDump(Dump(name));
    }
    void Tap(long frame, const nlohmann::json& dump, const std::string& pathEnd) {
        const auto [x, y] = Where(dump, pathEnd);
        input += std::to_string(frame) + " tap " + std::to_string(x) + " " + std::to_string(y) + "\n";
    }
    fs::path Prepared() const { return dir.Path() / "prepared"; }
    fs::path Data() const { return dir.Path() / "data"; }
    fs::path Dump(const std::string& name) const { return dir.Path() / (name + ".json"); }
    std::string Shot(const std::string& name) const { return (dir.Path() / (name + ".png")).string(); }
    // The screen point (origin bottom left) of the first active object whose path ends so.
    static std::pair<int, int> Where(const nlohmann::json& dump, const std::string& pathEnd) {
        for (const auto& s : dump["scenes"])
            for (const auto& o : s["objects"]) {
                const std::string path = o["path"];
                if (!o.value("activeInHierarchy", false) || !path.ends_with(pathEnd)) continue;
                for (const auto& c : o["components"])
                    if (c["type"] == "engine::RectTransform")
                        return {static_cast<int>(c["worldPosition"][0].get<double>()),
                                static_cast<int>(c["worldPosition"][1].get<double>())};
            }
        ADD_FAILURE() << "nothing active at " << pathEnd;
        return {0, 0};
    }
    static bool Active(const nlohmann::json& dump, const std::string& type) {
        for (const auto& [path, c] : gametest::Components(dump, type))
            if (const nlohmann::json* o = gametest::FindObject(dump, path); o && o->value("activeInHierarchy", false))
                return true;
        return false;
    }
    TempDir dir;
    std::string input;
};

std::string Str(Pixel p) { return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b); }

TEST_P(ShareBinary, TheSettingsShareButtonShowsTheWholeSheetAndEscapeClosesIt) {
    const nlohmann::json home = Game("home", 420);
    ASSERT_EQ(home["activeScene"], "Menu");
    Tap(420, home, "MenuCanvas/SettingsButton");
    const nlohmann::json side = Game("side", 520);
    Tap(520, side, "Drawer/Buttons/SettingsButton");
    const nlohmann::json settings = Game("settings", 640);
    ASSERT_TRUE(Active(settings, "SettingsPanelController"));
    Tap(640, settings, "Window/ShareButton");
    const nlohmann::json open = Game("open", 720);
    const nlohmann::json sheet = gametest::RequireComponent(open, "ShareSheetPanel");
    EXPECT_EQ(sheet.value("subject", std::string()), "Match Duel");
    EXPECT_EQ(sheet.value("text", std::string()), "Play Match Duel with me! Get it here: https://matchduel.example/get");
    EXPECT_EQ(gametest::RequireComponent(open, "Share").value("shared", 0), 1);
    for (const char* text : {"Share", "Match Duel", "Copy", "Close"}) EXPECT_TRUE(gametest::ShowsText(open, text)) << text;
    if (const char* keep = std::getenv("GAME_TEST_SHOTS"))
        for (const char* shot : {"settings", "open"})
            fs::copy_file(Shot(shot), fs::path(keep) / ("share-" + std::string(shot) + "-" + GetParam().name + ".png"),
                          fs::copy_options::overwrite_existing);
    {
        // The sheet (980 x 1100 of the reference layout) scaled to fit, centred: its blue header,
        // its white body beside the text box, the buttons' row, and the veil beyond its edges.
        const Screen s = GetParam();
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
    const nlohmann::json closed = Game("closed", 800);
    EXPECT_FALSE(Active(closed, "ShareSheetPanel"));
    EXPECT_TRUE(Active(closed, "SettingsPanelController")) << "Escape belonged to the sheet, not to the settings";
    EXPECT_EQ(closed["activeScene"], "Menu");
}

INSTANTIATE_TEST_SUITE_P(Screens, ShareBinary,
                         ::testing::Values(Screen{"portrait", 1080, 1920}, Screen{"landscape", 1920, 1080}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
