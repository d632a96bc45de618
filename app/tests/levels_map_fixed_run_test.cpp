// The levels map with fixed pages (the map's setting), the game run in this process on a fresh
// data folder with scripted input only, portrait and landscape: a swipe to the left turns to the
// second page in one second, the page sliding in over the first while the index stays; a second
// swipe during the turn is ignored; a swipe to the right turns back.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/tests/GameRun.h"
#include "engine/tests/TempDir.h"
#include "menus/levelsmap/MapSettings.h"

namespace {

struct Screen {
    const char* name;
    int w, h;
};

class LevelsMapFixedRun : public ::testing::TestWithParam<Screen> {
  protected:
    void TearDown() override { LevelsMapSettings::Override(std::nullopt); }
    TempDir dir;
    std::string Path(const std::string& f) const { return (dir.Path() / f).string(); }
    // A swipe across 40% of the screen's width in four frames, from `from` to the other side.
    std::string Swipe(int frame, bool left) const {
        const int w = GetParam().w, y = GetParam().h / 2;
        const int x0 = left ? w * 7 / 10 : w * 3 / 10, dx = (left ? -1 : 1) * w / 10;
        std::string s = std::to_string(frame) + " down " + std::to_string(x0) + " " + std::to_string(y) + "\n";
        for (int k = 1; k <= 4; ++k)
            s += std::to_string(frame + k) + " move " + std::to_string(x0 + dx * k) + " " + std::to_string(y) + "\n";
        return s + std::to_string(frame + 5) + " up " + std::to_string(x0 + 4 * dx) + " " + std::to_string(y) + "\n";
    }
    static nlohmann::json Camera(const nlohmann::json& dump) {
        for (const auto& [path, c] : gametest::Components(dump, "LevelsMenuScrollManager")) return c;
        ADD_FAILURE() << "no map camera";
        return {};
    }
    // The world x of page n's centre and whether it is shown.
    static std::pair<float, bool> PageAt(const nlohmann::json& dump, int n) {
        const nlohmann::json* o = gametest::FindObject(dump, "Page_" + std::to_string(n));
        if (!o) return {NAN, false};
        for (const auto& c : (*o)["components"])
            if (c["type"] == "engine::RectTransform")
                return {c["worldPosition"][0].get<float>(), (*o).value("activeSelf", false)};
        return {NAN, false};
    }
};

TEST_P(LevelsMapFixedRun, ASwipeTurnsThePageInOneSecondAndASecondOneMeanwhileIsIgnored) {
    LevelsMapSettings::Override(LevelsMapSettings{.FixedPages = true});
    // Left at 100 (the turn starts as the swipe is seen), left again mid-turn, right at 260.
    const std::string input = Swipe(100, true) + Swipe(130, true) + Swipe(260, false);
    std::ofstream(Path("in.txt")) << input;
    const std::string screen = std::to_string(GetParam().w) + "x" + std::to_string(GetParam().h);
    ASSERT_EQ(gametest::RunAndReset({"--headless", "--screen", screen, "--scene", "LevelsMenu", "--frames", "360",
                                     "--data-dir", Path("data"), "--input", Path("in.txt"), "--dump-state",
                                     Path("end.json"), "--snapshot-at", "99", "--snapshot-at", "135",
                                     "--snapshot-at", "250"}),
              0);
    const nlohmann::json before = gametest::LoadDump(Path("end-99.json")), mid = gametest::LoadDump(Path("end-135.json")),
                         turned = gametest::LoadDump(Path("end-250.json")), end = gametest::LoadDump(Path("end.json"));
    ASSERT_EQ(Camera(before)["Mode"], "Fixed");
    EXPECT_EQ(Camera(before)["currentPageIndex"], 0);
    EXPECT_FALSE(PageAt(before, 2).second);
    // Mid-turn: the second page slides in from the right over the first; the index stays.
    const auto [x, shown] = PageAt(mid, 2);
    EXPECT_TRUE(shown);
    EXPECT_GT(x, 0.1f);
    EXPECT_TRUE(Camera(mid)["Animating"]);
    EXPECT_EQ(Camera(mid)["currentPageIndex"], 0);
    EXPECT_TRUE(PageAt(mid, 1).second);
    // Turned once (the swipe during the turn did nothing): page 2 at the origin, page 1 hidden.
    EXPECT_EQ(Camera(turned)["currentPageIndex"], 1) << Camera(turned);
    EXPECT_FALSE(Camera(turned)["Animating"]);
    EXPECT_NEAR(PageAt(turned, 2).first, 0, 1e-3);
    EXPECT_FALSE(PageAt(turned, 1).second);
    EXPECT_FALSE(PageAt(turned, 3).second);
    // The swipe to the right turned back.
    EXPECT_EQ(Camera(end)["currentPageIndex"], 0);
    EXPECT_TRUE(PageAt(end, 1).second);
    EXPECT_FALSE(PageAt(end, 2).second);
}

// A turn shifts a page by the screen's shape times its height at 10 world units per 2160 canvas
// pixels, twice that in landscape: the page coming in starts that far right (wholly off the
// screen, its width away) and slides evenly to the origin; the page going back slides evenly out
// to the same place.
TEST_P(LevelsMapFixedRun, ATurnSlidesThePageFromAWholePageAwayAndBack) {
    LevelsMapSettings::Override(LevelsMapSettings{.FixedPages = true});
    std::ofstream(Path("in.txt")) << Swipe(100, true) + Swipe(200, false);
    const std::string screen = std::to_string(GetParam().w) + "x" + std::to_string(GetParam().h);
    // Dumps where each turn starts (at the swipe's release) and ends (a second later).
    const std::vector<int> forward{105, 106, 107, 108, 135}, backward{205, 206, 207, 264, 265, 266, 267, 268};
    std::vector<std::string> args{"--headless", "--screen", screen, "--scene", "LevelsMenu", "--frames", "280",
                                  "--data-dir", Path("data"), "--input", Path("in.txt"), "--dump-state", Path("end.json")};
    for (int f : forward) args.insert(args.end(), {"--snapshot-at", std::to_string(f)});
    for (int f : backward) args.insert(args.end(), {"--snapshot-at", std::to_string(f)});
    ASSERT_EQ(gametest::RunAndReset(args), 0);
    const auto dumpAt = [&](int f) { return gametest::LoadDump(Path("end-" + std::to_string(f) + ".json")); };

    const float sw = static_cast<float>(GetParam().w), sh = static_cast<float>(GetParam().h);
    const float shift = sw / sh * 10 * (sw > sh ? 2 : 1);
    {
        const nlohmann::json page = *gametest::FindObject(dumpAt(105), "Page_2");
        for (const auto& c : page["components"]) {
            if (c["type"] != "engine::RectTransform") continue;
            EXPECT_FLOAT_EQ(c["rect"][3].get<float>(), 2160) << c;
            EXPECT_NEAR(c["rect"][2].get<float>() * c["localScale"][0].get<float>(), shift / (sw > sh ? 2 : 1), 1e-2)
                << "a page as wide as the screen";
        }
    }
    // The forward turn: the first dump with page 2 shown and sliding holds it at the whole shift,
    // then it comes in by equal steps.
    std::vector<float> in;
    for (int f : forward) {
        const nlohmann::json d = dumpAt(f);
        const auto [x, shown] = PageAt(d, 2);
        if (shown && Camera(d)["Animating"].get<bool>()) in.push_back(x);
    }
    ASSERT_GE(in.size(), 4u) << "the turn did not start at the swipe's release";
    EXPECT_NEAR(in[0], shift, 1e-3);
    const float step = in[0] - in[1];
    EXPECT_GT(step, 0);
    EXPECT_NEAR(in[1] - in[2], step, 1e-3);
    EXPECT_NEAR(in.back(), shift / 2, step) << "half a second in";
    // The backward turn: page 2 slides out to the whole shift, then hides at the origin.
    std::vector<float> out;
    for (int f : backward) {
        const nlohmann::json d = dumpAt(f);
        const auto [x, shown] = PageAt(d, 2);
        if (shown && Camera(d)["Animating"].get<bool>()) out.push_back(x);
    }
    ASSERT_GE(out.size(), 4u) << "the turn back did not run over a second";
    EXPECT_NEAR(out[1] - out[0], step, 1e-3);
    // Its last slide lands at the whole shift (or one step short of it, as the steps add up).
    EXPECT_LE(out.back(), shift + 1e-3);
    EXPECT_GE(out.back(), shift - step - 1e-3);
    const nlohmann::json end = gametest::LoadDump(Path("end.json"));
    EXPECT_EQ(Camera(end)["currentPageIndex"], 0);
    EXPECT_FALSE(PageAt(end, 2).second);
    EXPECT_NEAR(PageAt(end, 2).first, 0, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Screens, LevelsMapFixedRun,
                         ::testing::Values(Screen{"portrait", 1080, 1920}, Screen{"landscape", 1920, 1080}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
