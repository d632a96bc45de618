// The developer scene "AdBanners" in the real game, headless: every banner unit of its settings
// variant loads and shows; at 160 and 320 dpi, in portrait and landscape, the Bottom banner,
// the custom TopLeft one and the Center rectangle lie at their pixels.
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/tests/GameRun.h"
#include "engine/tests/TempDir.h"

namespace {

using gametest::FirstComponent;
using gametest::Pixel;
using gametest::RunAndReset;
using gametest::Shot;

struct Box {
    int x, y, w, h;  // screen pixels, top-left origin
};

// Thresholds rather than one exact colour let shaded frame pixels pass; white fails, since its
// blue of 255 is not below 110.
bool Gold(Pixel p) {
    return p.r > 200 && p.g > 140 && p.b < 110;
}
// Teal means that green and blue each exceed red by more than 40, so greys, where the three are
// equal, do not count.
bool StripColour(Pixel p) {
    return Gold(p) || (p.g > p.r + 40 && p.b > p.r + 40);  // the frame or the teal field
}

// The strip's gold frame shows just inside each edge; just outside the edges that do not lie on
// the screen's border no frame is drawn; most of the box is the strip's own colours.
void ExpectStrip(const Shot& png, const Box& b, int screenW, int screenH, const std::string& what) {
    // The probes are mirrored: x + 3 and x + w - 4 are each the fourth pixel in from their edge, x
    // - 5 and x + w + 4 each the fifth one out. For x 380 and w 320 that reads columns 383 and 696
    // inside, 375 and 704 outside.
    const int midX = b.x + b.w / 2, midY = b.y + b.h / 2;
    EXPECT_TRUE(Gold(png.At(b.x + 3, midY))) << what << " left frame";
    EXPECT_TRUE(Gold(png.At(b.x + b.w - 4, midY))) << what << " right frame";
    EXPECT_TRUE(Gold(png.At(midX, b.y + 3))) << what << " top frame";
    EXPECT_TRUE(Gold(png.At(midX, b.y + b.h - 4))) << what << " bottom frame";
    // A strip flush with the screen's border has no pixels beyond that edge: at x 0 the probe
    // would read column -5, so each outer probe runs only where its side has a gap.
    if (b.x > 0) {
        EXPECT_FALSE(Gold(png.At(b.x - 5, midY))) << what << " left of it";
    }
    if (b.x + b.w < screenW) {
        EXPECT_FALSE(Gold(png.At(b.x + b.w + 4, midY))) << what << " right of it";
    }
    if (b.y > 0) {
        EXPECT_FALSE(Gold(png.At(midX, b.y - 5))) << what << " above it";
    }
    if (b.y + b.h < screenH) {
        EXPECT_FALSE(Gold(png.At(midX, b.y + b.h + 4))) << what << " below it";
    }
    // Samples every third pixel both ways, starting one pixel in from the box's edge. A 320 by 50
    // box gives 106 columns by 16 rows, 1696 samples, so at least 849 must match: exactly half
    // fails.
    int own = 0, all = 0;
    for (int y = b.y + 1; y < b.y + b.h - 1; y += 3)
        for (int x = b.x + 1; x < b.x + b.w - 1; x += 3) {
            ++all;
            own += StripColour(png.At(x, y));
        }
    EXPECT_GT(own * 2, all) << what << ": " << own << " of " << all;
}

// Gives a null value when no strip has the position, which the caller must rule out before reading
// fields; with duplicates the last one wins.
nlohmann::json StripAt(const nlohmann::json& strips, const std::string& position) {
    nlohmann::json found;
    for (const auto& s : strips)
        if (s["position"] == position) found = s;
    return found;
}

TEST(AdBannersScene, EverySizeAndPositionShowsAndTheThreeKnownStripsLieAtTheirPixels) {
    struct Case {
        int dpi, width, height;
        Box bottom, topLeft, center;
    };
    // Sizes grow with dpi / 160 and positions follow from the screen: at 320 dpi the 320 by 50
    // banner becomes 640 by 100, so on 1080 by 1920 its x is (1080 - 640) / 2 = 220 and its y 1920
    // - 100 = 1820. The rectangle is centred both ways, hence its y of (1920 - 500) / 2 = 710.
    const std::vector<Case> cases = {
        {160, 1080, 1920, {380, 1870, 320, 50}, {0, 0, 400, 100}, {390, 835, 300, 250}},
        {320, 1080, 1920, {220, 1820, 640, 100}, {0, 0, 800, 200}, {240, 710, 600, 500}},
        {160, 1920, 1080, {800, 1030, 320, 50}, {0, 0, 400, 100}, {810, 415, 300, 250}},
        {320, 1920, 1080, {640, 980, 640, 100}, {0, 0, 800, 200}, {660, 290, 600, 500}},
    };
    ::setenv("GAME_EU_USER", "0", 1);
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + " at " +
                                 std::to_string(c.dpi) + " dpi";
        TempDir dir;
        const std::string shot = (dir.Path() / "banners.png").string();
        const std::string state = (dir.Path() / "state.json").string();
        ASSERT_EQ(RunAndReset({"--headless", "--frames", "400", "--scene", "AdBanners",
                               "--data-dir", (dir.Path() / "data").string(), "--screen",
                               std::to_string(c.width) + "x" + std::to_string(c.height), "--dpi",
                               std::to_string(c.dpi), "--screenshot", shot, "--dump-state", state}),
                  0)
            << what;
        const nlohmann::json dump = nlohmann::json::parse(std::ifstream(state));
        const nlohmann::json units = FirstComponent(dump, "AdBannersDemo")["units"];
        ASSERT_EQ(units.size(), 7u) << what;
        std::vector<int> sizes, positions;
        for (const auto& u : units) {
            EXPECT_TRUE(u["exists"].get<bool>() && u["shown"].get<bool>())
                << what << " " << u.dump();
            EXPECT_FALSE(u["loading"].get<bool>()) << what << " " << u.dump();
            sizes.push_back(u["size"]);
            positions.push_back(u["position"]);
        }
        for (int s = 0; s <= 5; ++s)
            EXPECT_NE(std::count(sizes.begin(), sizes.end(), s), 0) << "size " << s;
        // Seven units must cover the seven positions 0 to 6, so each position occurs exactly once;
        // the six sizes above leave room for one unit more.
        for (int p = 0; p <= 6; ++p)
            EXPECT_NE(std::count(positions.begin(), positions.end(), p), 0) << "position " << p;
        const nlohmann::json strips = FirstComponent(dump, "HouseAdBanners")["strips"];
        ASSERT_EQ(strips.size(), 7u) << what;

        const Shot png(shot);
        ASSERT_TRUE(png.Loaded());
        ASSERT_EQ(png.Width(), c.width);
        const std::pair<const char*, Box> known[] = {
            {"Bottom", c.bottom}, {"TopLeft", c.topLeft}, {"Center", c.center}};
        for (const auto& [position, box] : known) {
            const nlohmann::json s = StripAt(strips, position);
            ASSERT_FALSE(s.is_null()) << what << " " << position;
            EXPECT_EQ(s["x"], box.x) << what << " " << position;
            EXPECT_EQ(s["y"], box.y) << what << " " << position;
            EXPECT_EQ(s["width"], box.w) << what << " " << position;
            EXPECT_EQ(s["height"], box.h) << what << " " << position;
            ExpectStrip(png, box, c.width, c.height, what + " " + position);
        }
    }
    ::unsetenv("GAME_EU_USER");
}

}  // namespace
