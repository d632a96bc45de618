// The levels map's camera on the game binary with scripted input only, portrait and landscape:
// a returning player (the map switched on for the run) taps the home screen's map button; the
// map opens with its path drawn between the tiles; a drag moves the camera with the finger and a
// flick glides on after the release; two fingers spread zoom in; a turned screen takes bounds of
// its own shape. Checked in the state dumps and at the screenshot's pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/tests/BinaryRuns.h"
#include "app/tests/GameRun.h"
#include "app/tests/HomeFixture.h"
#include "engine/tests/TempDir.h"
#include "framework/save/CipherSettings.h"
#include "gameflow/flow/GameFlow.h"
#include "player/profile/CurrencyManager.h"

namespace {

struct Screen {
    const char* name;
    int w, h;
};

// The home screen has settled by then; the map button is tapped and the map has opened by kMap.
constexpr int kHome = 700, kMap = 800;

class LevelsMapCameraBinary : public ::testing::TestWithParam<Screen>, protected gametest::BinaryRuns {
  protected:
    void SetUp() override {
        screen = {"--screen", std::to_string(GetParam().w) + "x" + std::to_string(GetParam().h)};
        env = {"GAME_MENU_LEVELS=1"};
        // A returning player past the tutorial.
        int token = 0;
        CipherSettings::Forget();
        GEvent_GF_AfterSplash::RegisterListener(
            [](GEvent_GF_AfterSplash&) {
                Profile& p = *GameFlow_Template::i()->Profile;
                p.CurrentRank(4);
                p.CompleteTutorial("AvatarTip");
                CurrencyManager::i()->SetCurrency(CurrencyManager::TUTORIAL, 4);
            },
            &token);
        EXPECT_EQ(gametest::RunAndReset({"--headless", "--frames", "1200", "--stop-at-menu", "--data-dir",
                                         Prepared().string()}),
                  0);
        GEvent_GF_AfterSplash::UnregisterListener(&token);
        // Where the home screen shows the map button.
        ASSERT_EQ(Game("home", {"--frames", std::to_string(kHome)}, ""), 0) << Log("home");
        const nlohmann::json home = gametest::LoadDump(Dump("home"));
        ASSERT_EQ(home["activeScene"], "Menu");
        ASSERT_TRUE(hometest::One(home, "MenuController")["queueDone"]);
        road = Tap(kHome, Where(home, "/MapButton"));
    }
    // A run from the home screen: the map button's tap, then `input` (frames from kMap on).
    int Run(const std::string& name, int frames, const std::string& input, const std::vector<int>& at) {
        std::vector<std::string> args{"--frames", std::to_string(kMap + frames)};
        for (int f : at) args.insert(args.end(), {"--snapshot-at", std::to_string(kMap + f)});
        std::string shifted;
        for (std::size_t pos = 0; pos < input.size();) {
            std::size_t end = input.find('\n', pos);
            const std::string line = input.substr(pos, end - pos);
            pos = end + 1;
            const std::size_t sp = line.find(' ');
            shifted += std::to_string(kMap + std::stoi(line.substr(0, sp))) + line.substr(sp) + "\n";
        }
        return Game(name, args, road + shifted);
    }
    std::filesystem::path DumpAt(const std::string& name, int frame) const { return Dump(name, kMap + frame); }
    std::string ShotAt(const std::string& name, int frame) const { return Shot(name, kMap + frame); }
    // The camera's dump.
    static nlohmann::json Camera(const std::filesystem::path& dump) {
        const nlohmann::json d = gametest::LoadDump(dump);
        EXPECT_EQ(d["activeScene"], "LevelsMenu") << dump;
        for (const auto& [path, c] : gametest::Components(d, "LevelsMenuScrollManager")) return c;
        ADD_FAILURE() << "no map camera in " << dump;
        return {};
    }
    static float Y(const nlohmann::json& cam) { return cam["position"][1].get<float>(); }
    // Screen points at fractions of the screen.
    std::string At(float fx, float fy) const {
        return std::to_string(static_cast<int>(std::lround(fx * GetParam().w))) + " " +
               std::to_string(static_cast<int>(std::lround(fy * GetParam().h)));
    }
    // World units per screen pixel at the camera's starting size (10 units over the height).
    float Unit() const { return 10.0f / static_cast<float>(GetParam().h); }
    std::string road;
};

// Pixels of the path's cream dashes (the background has almost none of that colour).
int PathPixels(const std::string& shot) {
    const gametest::Shot s(shot);
    int n = 0;
    for (int y = 200; y < s.Height(); y += 2)
        for (int x = 0; x < s.Width(); x += 2) {
            const gametest::Pixel p = s.At(x, y);
            if (p.r > 235 && p.g > 225 && p.b > 170 && p.b < 230) ++n;
        }
    return n;
}

TEST_P(LevelsMapCameraBinary, ThePathShowsADragFollowsTheFingerAndAFlickGlidesOn) {
    // Press at frame 100, drag up by 30% of the screen in ten frames, hold still for a second
    // while the camera eases after the finger, flick a further 15% in one frame and let go.
    std::string input = "10 down " + At(0.5f, 0.3f) + "\n";
    for (int k = 1; k <= 10; ++k) input += std::to_string(10 + k) + " move " + At(0.5f, 0.3f + 0.03f * k) + "\n";
    input += "81 move " + At(0.5f, 0.6f) + "\n";
    input += "82 up " + At(0.5f, 0.75f) + "\n";
    ASSERT_EQ(Run("drag", 170, input, {9, 80, 83}), 0) << Log("drag");
    const nlohmann::json start = Camera(DumpAt("drag", 9)), held = Camera(DumpAt("drag", 80)),
                         released = Camera(DumpAt("drag", 83)), end = Camera(Dump("drag"));
    ASSERT_EQ(start["Mode"], "FreeScrollBETA");
    EXPECT_EQ(start["pages"], 3);
    EXPECT_NEAR(Y(start), 0, 1e-3);
    // The map's bounds: three pages of 10 units, the first centred at the origin.
    EXPECT_NEAR(start["bounds"][1].get<float>(), -25, 1e-3);
    EXPECT_NEAR(start["bounds"][3].get<float>(), 30, 1e-3);
    // The path is drawn between the tiles.
    EXPECT_GT(PathPixels(ShotAt("drag", 9)), 1500);
    Keep(ShotAt("drag", 9), "levelsmap-path-" + std::string(GetParam().name));
    // Held: the camera moved down the map by what the finger moved up (30% of the screen).
    EXPECT_TRUE(held["isDragging"]);
    EXPECT_NEAR(Y(held), -0.3f * GetParam().h * Unit(), 0.05f) << held;
    // Released with a flick: it glides on and ends further down than where it was let go.
    EXPECT_FALSE(released["isDragging"]);
    EXPECT_TRUE(released["gliding"]) << released;
    EXPECT_FALSE(end["gliding"]);
    EXPECT_LT(Y(end), Y(released) - 1) << end;
    EXPECT_GE(Y(end), -20 - 1e-3);  // the view stays on the map
    EXPECT_EQ(end["currentPageIndex"], 1);
}

TEST_P(LevelsMapCameraBinary, TwoFingersSpreadingZoomInAndATurnedScreenTakesItsOwnBounds) {
    // Two fingers 10% of the height apart spread to 40%, then the screen turns.
    std::string input = "10 down " + At(0.5f, 0.45f) + " 0\n10 down " + At(0.5f, 0.55f) + " 1\n";
    for (int k = 1; k <= 6; ++k) {
        input += std::to_string(11 + k) + " move " + At(0.5f, 0.45f - 0.025f * k) + " 0\n";
        input += std::to_string(11 + k) + " move " + At(0.5f, 0.55f + 0.025f * k) + " 1\n";
    }
    input += "20 up " + At(0.5f, 0.7f) + " 1\n21 up " + At(0.5f, 0.3f) + " 0\n";
    const std::string turned = std::to_string(GetParam().h) + "x" + std::to_string(GetParam().w);
    input += "90 screen " + turned + "\n";
    ASSERT_EQ(Run("pinch", 150, input, {9, 22}), 0) << Log("pinch");
    const nlohmann::json before = Camera(DumpAt("pinch", 9)), pinched = Camera(DumpAt("pinch", 22)),
                         after = Camera(Dump("pinch"));
    EXPECT_FLOAT_EQ(before["CameraSize"].get<float>(), 5);
    EXPECT_LT(pinched["CameraSize"].get<float>(), 4.5f) << pinched;
    EXPECT_GE(pinched["CameraSize"].get<float>(), 3);  // the smallest size of the settings
    EXPECT_GT(pinched["countDownFromPinch"].get<float>(), 0);
    // After the turn the bounds are those of the new shape: as wide as a page is now, centred.
    const float width = after["bounds"][2].get<float>();
    // A page is 2160 canvas pixels tall at 10 / 2160 world units each.
    const float expected = std::floor(static_cast<float>(GetParam().h) / GetParam().w * 2160) * 10 / 2160;
    EXPECT_NEAR(width, expected, 1e-3) << after;
    EXPECT_NEAR(after["bounds"][0].get<float>(), -width / 2, 1e-3);
    EXPECT_NEAR(after["bounds"][3].get<float>(), 30, 1e-3);
    EXPECT_GT(PathPixels(Shot("pinch")), 1500);
    Keep(Shot("pinch"), "levelsmap-turned-" + std::string(GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(Screens, LevelsMapCameraBinary,
                         ::testing::Values(Screen{"portrait", 1080, 1920}, Screen{"landscape", 1920, 1080}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
