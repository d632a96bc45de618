// The cookies banner on the home scene, headless with the EU answer set: it shows for a
// returning EU player until the close button is pressed, the quit saves the answer, and a
// player outside the EU never sees it.
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/tests/GameRun.h"
#include "engine/Application.h"
#include "engine/Screen.h"
#include "engine/tests/TempDir.h"
#include "player/profile/Profile.h"

namespace {

using gametest::Pixel;
using gametest::RunAndReset;

class CookiesBanner : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Application::SetPersistentDataPath(Data());
        std::filesystem::create_directories(Data());
        Profile p(1);
        p.NewProfile = false;
        p.User = VelmorUser("me", "Guest 0042");
        p.CurrentRank(3);
        p.GDPRAnswer = GDPRAnswerEnum::AnswerYes;  // the ads question was answered before
        ASSERT_TRUE(p.Save());
    }
    void TearDown() override { ::unsetenv("GAME_EU_USER"); }
    std::filesystem::path Data() const { return dir.Path() / "data"; }
    std::string State() const { return (dir.Path() / "state.json").string(); }
    // A run that ends at the first frame of the home scene, or after `frames` with `input`.
    nlohmann::json Run(const std::string& input = "", int frames = 0, const std::string& shot = "") {
        std::vector<std::string> args{"--headless", "--data-dir", Data().string(), "--dump-state", State()};
        if (input.empty()) {
            args.insert(args.end(), {"--frames", "1500", "--stop-at-menu"});
        } else {
            dir.Write("input.txt", input);
            args.insert(args.end(), {"--frames", std::to_string(frames), "--input", (dir.Path() / "input.txt").string()});
        }
        if (!shot.empty()) args.insert(args.end(), {"--screenshot", shot});
        EXPECT_EQ(RunAndReset(args), 0);
        return nlohmann::json::parse(std::ifstream(State()));
    }
    static std::vector<nlohmann::json> Banners(const nlohmann::json& dump) {
        std::vector<nlohmann::json> out;
        for (const auto& [path, c] : gametest::Components(dump, "Cookies")) out.push_back(c);
        return out;
    }
    bool SavedSeen() {
        engine::Application::SetPersistentDataPath(Data());
        Profile p(1);
        return p.Load().CookiesSeen;
    }
    TempDir dir;
};

TEST_F(CookiesBanner, ShowsUntilClosedAndTheQuitSavesTheAnswer) {
    ::setenv("GAME_EU_USER", "1", 1);
    const std::string shot = (dir.Path() / "menu.png").string();
    nlohmann::json dump = Run("", 0, shot);
    EXPECT_EQ(dump["activeScene"], "Menu");
    auto banners = Banners(dump);
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_EQ(banners[0]["showing"], true);
    EXPECT_EQ(banners[0]["CookiesSeen"], false);
    // The dark strip at the bottom, the cookie on its left, the red close button at its top
    // right and the blue terms button under it; the menu's blue background above the strip.
    const Pixel strip = gametest::PixelAt(shot, 540, 1890 - 40);
    EXPECT_LT(strip.r + strip.g + strip.b, 200);
    const Pixel cookie = gametest::PixelAt(shot, 107, 1726);
    EXPECT_GT(cookie.r, 180);
    EXPECT_GT(cookie.r, cookie.b + 60);
    const Pixel close = gametest::PixelAt(shot, 998, 1613);
    EXPECT_GT(close.r, 200);
    EXPECT_LT(close.g, 100);
    const Pixel terms = gametest::PixelAt(shot, 760, 1830);
    EXPECT_GT(terms.b, terms.r + 60);
    const Pixel above = gametest::PixelAt(shot, 60, 1500);
    EXPECT_GT(above.b, above.r);

    // Presses on the close button from frame 500 on: the first that lands on the shown banner
    // closes it; the quit at the end saves the profile.
    std::string taps;
    for (int f = 500; f < 1400; f += 60) taps += std::to_string(f) + " tap 998 278\n";
    dump = Run(taps, 1450);
    EXPECT_EQ(dump["activeScene"], "Menu");
    banners = Banners(dump);
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_EQ(banners[0]["showing"], false);
    EXPECT_EQ(banners[0]["CookiesSeen"], true);
    EXPECT_TRUE(SavedSeen());

    // A later start shows no banner.
    banners = Banners(Run());
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_EQ(banners[0]["showing"], false);
}

TEST_F(CookiesBanner, APlayerOutsideTheEuNeverSeesIt) {
    ::setenv("GAME_EU_USER", "0", 1);
    auto banners = Banners(Run());
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_EQ(banners[0]["showing"], false);
    EXPECT_EQ(banners[0]["CookiesSeen"], false);
    EXPECT_FALSE(SavedSeen());
}

}  // namespace
