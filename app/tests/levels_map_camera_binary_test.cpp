// The levels map's camera on the game binary with scripted input only, portrait and landscape:
// the map opens with its path drawn between the tiles; a drag moves the camera with the finger
// and a flick glides on after the release; two fingers spread zoom in; a turned screen takes
// bounds of its own shape. Checked in the state dumps and at the screenshot's pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/tests/BinaryRuns.h"
#include "app/tests/GameRun.h"
#include "engine/tests/TempDir.h"

namespace {

struct Screen {
    const char* name;
    int w, h;
};

class LevelsMapCameraBinary : public ::testing::TestWithParam<Screen>, protected gametest::BinaryRuns {
  protected:
    void SetUp() override {
        screen = {"--screen", std::to_string(GetParam().w) + "x" + std::to_string(GetParam().h)};
        std::filesystem::create_directories(Prepared());
    }
    int Run(const std::string& name, int frames, const std::string& input, const std::vector<int>& at) {
        std::vector<std::string> args{"--scene", "LevelsMenu", "--frames", std::to_string(frames)};
        for (int f : at) args.insert(args.end(), {"--snapshot-at", std::to_string(f)});
        return Game(name, args, input);
    }
    // The camera's dump.
    static nlohmann::json Camera(const std::filesystem::path& dump) {
        const nlohmann::json d = gametest::LoadDump(dump);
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
    std::string input = "100 down " + At(0.5f, 0.3f) + "\n";
    for (int k = 1; k <= 10; ++k) input += std::to_string(100 + k) + " move " + At(0.5f, 0.3f + 0.03f * k) + "\n";
    input += "171 move " + At(0.5f, 0.6f) + "\n";
    input += "172 up " + At(0.5f, 0.75f) + "\n";
    ASSERT_EQ(Run("drag", 260, input, {99, 170, 173}), 0) << Log("drag");
    const nlohmann::json start = Camera(Dump("drag", 99)), held = Camera(Dump("drag", 170)),
                         released = Camera(Dump("drag", 173)), end = Camera(Dump("drag"));
    ASSERT_EQ(start["Mode"], "FreeScrollBETA");
    EXPECT_EQ(start["pages"], 3);
    EXPECT_NEAR(Y(start), 0, 1e-3);
    // The map's bounds: three pages of 10 units, the first centred at the origin.
    EXPECT_NEAR(start["bounds"][1].get<float>(), -25, 1e-3);
    EXPECT_NEAR(start["bounds"][3].get<float>(), 30, 1e-3);
    // The path is drawn between the tiles.
    EXPECT_GT(PathPixels(Shot("drag", 99)), 1500);
    Keep(Shot("drag", 99), "levelsmap-path-" + std::string(GetParam().name));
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
    std::string input = "100 down " + At(0.5f, 0.45f) + " 0\n100 down " + At(0.5f, 0.55f) + " 1\n";
    for (int k = 1; k <= 6; ++k) {
        input += std::to_string(101 + k) + " move " + At(0.5f, 0.45f - 0.025f * k) + " 0\n";
        input += std::to_string(101 + k) + " move " + At(0.5f, 0.55f + 0.025f * k) + " 1\n";
    }
    input += "110 up " + At(0.5f, 0.7f) + " 1\n111 up " + At(0.5f, 0.3f) + " 0\n";
    const std::string turned = std::to_string(GetParam().h) + "x" + std::to_string(GetParam().w);
    input += "180 screen " + turned + "\n";
    ASSERT_EQ(Run("pinch", 240, input, {99, 112}), 0) << Log("pinch");
    const nlohmann::json before = Camera(Dump("pinch", 99)), pinched = Camera(Dump("pinch", 112)),
                         after = Camera(Dump("pinch"));
    EXPECT_FLOAT_EQ(before["CameraSize"].get<float>(), 5);
    EXPECT_LT(pinched["CameraSize"].get<float>(), 4.5f) << pinched;
    EXPECT_GE(pinched["CameraSize"].get<float>(), 3);  // the smallest size of the settings
    EXPECT_GT(pinched["countDownFromPinch"].get<float>(), 0);
    // After the turn the bounds are those of the new shape: as wide as a page is now, centred.
    const float width = after["bounds"][2].get<float>();
    const float expected = std::floor(static_cast<float>(GetParam().h) / GetParam().w * 1000) / 100;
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
