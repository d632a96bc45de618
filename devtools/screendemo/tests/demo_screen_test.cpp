/*
 * Runs the whole game headless on the demo scene with scripted input, then checks the dumped state
 * and screenshots. Each test writes its script with frames offset by kUp through F and passes it
 * to Run, which plays it as a new player and returns the state at the end of the run. Component
 * picks one component's fields out of that state, and Png reads pixels from a screenshot. A run
 * shows only its final state, so tests that compare two moments play the same script twice with
 * different frame counts.
 */
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/App.h"
#include "engine/Input.h"
#include "engine/Screen.h"
#include "engine/tests/TempDir.h"

namespace {

// The demo scene comes up once the module loader and the data load are done, which takes
// some real time (worker threads): scripts start at kUp, and every run checks that the scene
// was up before it.
constexpr int kUp = 200;
// Turns a frame counted from the start of the script into the game's own frame number: F(3) is
// "203".
std::string F(int frame) {
    return std::to_string(kUp + frame);
}

class DemoScreenRun : public ::testing::Test {
  protected:
    // The frame count decides which moment the returned state shows. The extra arguments go at the
    // end of the command line.
    nlohmann::json Run(const std::string& script, int frames, std::vector<std::string> extra = {},
                       const std::string& shot = "") {
        dir.Write("input.txt", script);
        std::vector<std::string> args = {"game", "--headless", "--scene", "DemoScreen",
                                          "--frames", std::to_string(frames), "--dpi", "72",
                                          "--data-dir",
                                          (dir.Path() / ("data" + std::to_string(runs++))).string(),
                                          "--input", (dir.Path() / "input.txt").string(),
                                          "--dump-state", (dir.Path() / "state.json").string()};
        if (!shot.empty()) {
            args.push_back("--screenshot");
            args.push_back(shot);
        }
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<const char*> argv;
        // The pointers refer to the strings in args, so args must be complete by now; adding to it
        // later could leave them dangling.
        for (auto& a : args) argv.push_back(a.c_str());
        EXPECT_EQ(RunGame(static_cast<int>(argv.size()), argv.data()), 0);
        // The runs share one process, so the screen and the multi-touch switch are put back for
        // the next run; a script that pressed M would otherwise affect it.
        engine::Screen::Reset();
        engine::Input::SetMultiTouchEnabled(true);
        nlohmann::json state = nlohmann::json::parse(std::ifstream(dir.Path() / "state.json"));
        // Skipped for runs that stop before kUp, where a late scene start says nothing about the
        // script.
        if (frames > kUp && state["frame"].get<int>() >= kUp) {
            EXPECT_LT(Component(state, "ScreenDemo")["startFrame"].get<int>(), kUp)
                << "the demo scene came up late";
        }
        return state;
    }
    // The fields of the first component of a type, by its type name's end.
    static nlohmann::json Component(const nlohmann::json& state, const std::string& type,
                                    const std::string& path = "") {
        for (const auto& scene : state["scenes"])
            for (const auto& o : scene["objects"])
                for (const auto& c : o["components"]) {
                    const std::string t = c["type"];
                    // Compares the end of the type name, so a qualified name matches too. The
                    // first match wins unless a path narrows the search.
                    if (t.size() >= type.size() && t.compare(t.size() - type.size(), type.size(), type) == 0 &&
                        (path.empty() || o["path"] == path))
                        return c;
                }
        // Records a failure without stopping the test; the caller gets a null value back.
        ADD_FAILURE() << "no " << type << " " << path << " in scene " << state["activeScene"]
                      << " at frame " << state["frame"];
        return {};
    }
    std::string Shot(const char* name) const { return (dir.Path() / name).string(); }
    TempDir dir;
    int runs = 0;  // each run a new player (a fresh data folder)
};

// Owns the surface and frees it on destruction. A file that cannot be loaded leaves img null, so
// tests assert img before reading pixels.
struct Png {
    explicit Png(const std::string& file) {
        SDL_Surface* loaded = IMG_Load(file.c_str());
        if (!loaded) return;
        // At treats each pixel as one 32-bit value, which holds only after this conversion to a
        // four-byte format.
        img = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(loaded);
    }
    ~Png() {
        if (img) SDL_FreeSurface(img);
    }
    SDL_Color At(int x, int y) const {  // top-left origin
        // The pitch is in bytes and may include padding, so it is divided by 4 to give the row
        // length in pixels.
        Uint32 p = static_cast<Uint32*>(img->pixels)[y * (img->pitch / 4) + x];
        SDL_Color c;
        SDL_GetRGBA(p, img->format, &c.r, &c.g, &c.b, &c.a);
        return c;
    }
    // Coin-gold pixels in a box, sampled every 4 pixels.
    int Gold(int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; y += 4)
            for (int x = x0; x < x1; x += 4) {
                SDL_Color c = At(x, y);
                n += c.r > 200 && c.g > 140 && c.b < 100 ? 1 : 0;
            }
        return n;
    }
    SDL_Surface* img = nullptr;
};

// "Add coins" sits at (778, 193) on a 1080x1920 portrait screen (origin bottom left).
TEST_F(DemoScreenRun, ATapFliesCoinsAndTheCounterGrows) {
    const std::string before = Shot("before.png"), flying = Shot("flying.png");
    Run("", kUp + 40, {}, before);
    // The tap's y counts from the bottom and the image's from the top: 193 is row 1727, inside the
    // box searched for gold below.
    nlohmann::json state = Run(F(0) + " tap 778 193\n", kUp + 40, {}, flying);
    EXPECT_EQ(Component(state, "ScreenDemo")["bursts"], 1);
    EXPECT_EQ(Component(state, "ParticleManager")["flying"], 16);  // 100 coins: 16 fly
    Png a(before), b(flying);
    ASSERT_TRUE(a.img && b.img);
    // Over the button and the bar, left of the counter's own coin: no gold before, coins now.
    EXPECT_EQ(a.Gold(260, 1500, 1060, 1900), 0);
    EXPECT_GT(b.Gold(260, 1500, 1060, 1900), 200);

    // The same tap with 60 more frames, so that the flight and the count are over by the time of
    // the dump.
    state = Run(F(0) + " tap 778 193\n", kUp + 100);
    nlohmann::json demo = Component(state, "ScreenDemo");
    EXPECT_EQ(demo["coins"], 400);  // a new profile's 300 and the 100 won
    EXPECT_EQ(Component(state, "Label", "DemoCanvas/SafeArea/CoinBar/Counter")["text"], "400");
    EXPECT_EQ(Component(state, "ParticleManager")["flying"], 0);
}

TEST_F(DemoScreenRun, TurningToLandscapeRefitsTheLayoutAndTheSafeArea) {
    const std::string shot = Shot("landscape.png");
    nlohmann::json state =
        Run(F(0) + " screen 1920x1080\n" + F(0) + " safe-area 100,0,1740,1080\n", kUp + 20,
            {"--device", "handheld"}, shot);
    EXPECT_EQ(Component(state, "ScreenDemo")["layout"], "landscape");
    EXPECT_EQ(Component(state, "ResolutionChecker")["ScreenOrientation"], "Landscape");
    // The safe area starts at x = 100 and is 1740 wide, so it ends at 1840. That leaves bars of
    // 100 on the left and 80 on the right, whose middles, 50 and 1880, are sampled below.
    nlohmann::json helper = Component(state, "SafeAreaHelper");
    EXPECT_NEAR(helper["anchorMin"][0].get<double>(), 100 / 1920.0, 1e-5);
    Png p(shot);
    ASSERT_TRUE(p.img);
    ASSERT_EQ(p.img->w, 1920);
    // The colour tests compare channels with each other, since blending with the background shifts
    // the exact values.
    auto red = [&](int x, int y) { SDL_Color c = p.At(x, y); return c.r > c.g + 60 && c.r > c.b + 40; };
    auto panel = [&](int x, int y) { SDL_Color c = p.At(x, y); return c.b > c.r && c.r < 90 && c.g < 90; };
    EXPECT_TRUE(red(50, 540));     // the left zone bar
    EXPECT_TRUE(red(1880, 540));   // the right one
    auto green = [&](int x, int y) { SDL_Color c = p.At(x, y); return c.g > c.r + 40 && c.g > c.b; };
    auto sky = [&](int x, int y) { SDL_Color c = p.At(x, y); return c.b > 180 && c.r < 120; };
    EXPECT_TRUE(panel(400, 940));   // the grid's panel, low on the left
    EXPECT_TRUE(panel(1750, 300));  // the readout, top right
    EXPECT_TRUE(green(1500, 920));  // the coin button, bottom right
    EXPECT_TRUE(sky(960, 60));      // the header's background, top middle
}

TEST_F(DemoScreenRun, ASecondFingerDuringASwipeLeavesItAndTheDumpShowsTwoTouches) {
    std::string script = F(0) + " down 540 1000\n";
    for (int f = 1; f <= 8; ++f) script += F(f) + " move 540 " + std::to_string(1000 + f * 15) + "\n";
    // The second finger is down from frame 3 to frame 7, within the first one's swipe. These lines
    // follow later frames in the script, so its lines need not be in frame order.
    script += F(3) + " down 200 400 1\n" + F(7) + " up 200 400 1\n" + F(9) + " up 540 1120\n";
    // Stops at frame 5, while both fingers are down; the longer run below lets the swipe finish.
    nlohmann::json mid = Run(script, kUp + 5);
    EXPECT_EQ(mid["touches"].size(), 2u);
    EXPECT_EQ(Component(mid, "ScreenDemo")["touchCount"], 2);
    nlohmann::json after = Run(script, kUp + 20);
    EXPECT_EQ(Component(after, "ScreenDemo")["lastSwipe"], "Up");
}

TEST_F(DemoScreenRun, ASpreadOfTwoFingersGrowsTheDistanceUnlessMultiTouchIsOff) {
    std::string script = F(0) + " down 500 900\n" + F(0) + " down 580 900 1\n";
    // Each finger moves outwards by 10 a frame, so the distance is 80 + 20f: 100 at frame 1 and
    // 280 at frame 10.
    for (int f = 1; f <= 10; ++f) {
        script += F(f) + " move " + std::to_string(500 - f * 10) + " 900\n";
        script += F(f) + " move " + std::to_string(580 + f * 10) + " 900 1\n";
    }
    nlohmann::json early = Run(script, kUp + 1);
    nlohmann::json late = Run(script, kUp + 10);
    EXPECT_NEAR(Component(early, "ScreenDemo")["fingerDistance"].get<double>(), 100, 0.5);
    EXPECT_NEAR(Component(late, "ScreenDemo")["fingerDistance"].get<double>(), 280, 0.5);

    // M is pressed five frames before the fingers land, so two touches are never counted together
    // and the distance keeps its initial 0.
    nlohmann::json off = Run(std::to_string(kUp - 5) + " key M\n" + script, kUp + 10);
    EXPECT_EQ(off["touches"].size(), 1u);
    EXPECT_EQ(off["touches"][0]["fingerId"], 0);
    EXPECT_EQ(Component(off, "ScreenDemo")["touchCount"], 1);
    EXPECT_EQ(Component(off, "ScreenDemo")["fingerDistance"], 0);
}

TEST_F(DemoScreenRun, ATappedItemIsCentredAndEscapeQuits) {
    // Item 4 has index 3. The viewport's top is at about 1694 from the bottom of the screen and
    // the item spans 368 to 472 below it, which puts its middle at about 1274.
    nlohmann::json state = Run(F(0) + " tap 798 1274\n", kUp + 10);  // "Item 4"
    EXPECT_EQ(Component(state, "ScreenDemo")["centredItem"], 3);
    state = Run(F(0) + " key Escape\n", kUp + 400);
    // The run was allowed 400 frames past kUp, so ending within 5 shows that Escape stopped it and
    // not the frame limit.
    EXPECT_LT(state["frame"].get<int>(), kUp + 5);
}

}  // namespace
