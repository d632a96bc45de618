// The interstitial after a match on the game binary, headless with scripted input: Escape is
// the house-ad card's Close (the match behind asks no surrender question and the flow goes on
// to "Menu"), a click on the card's body leaves for the promotion's page, and the card is laid
// out in portrait and in landscape.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/tests/GameRun.h"
#include "app/tests/HomeFixture.h"
#include "engine/tests/TempDir.h"
#include "platform/remoteconfig/tests/LoopbackHttpServer.h"

namespace {

using gametest::Pixel;

// The shipped remote settings with no pause between ads (gametest::NoAdPause), so that the
// interstitial after the first match shows (the shipped 90 s would hold it back in a short run).
using gametest::NoAdPause;

// The developer match against the computer of a player past the tutorial, given up at once: Escape asks, Yes (at -190, -170
// from the centre) surrenders, the result panel's button (0, -520) ends the match and
// launches the interstitial. Frames from there are the card's.
constexpr const char* kToTheAd = "450 key Escape\n480 tap 350 790\n1150 tap 540 440\n";
constexpr int kCardShown = 1200;

class HouseAdRun : public ::testing::Test {
  protected:
    // A player past the tutorial (a newcomer's match leads to the next tutorial match instead of
    // the menu).
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(hometest::MakeReturningPlayer(dir.Path() / "data", 3)); }
    int Game(const std::string& input, int frames, std::vector<std::string> extra = {}) {
        dir.Write("input.txt", std::string(kToTheAd) + input);
        std::vector<std::string> args{"--headless", "--frames", std::to_string(frames), "--match", "computer",
                                      "--match-id", "esc-check", "--data-dir", (dir.Path() / "data").string(),
                                      "--input", (dir.Path() / "input.txt").string(), "--dump-state",
                                      Dump().string(), "--screenshot", Shot()};
        args.insert(args.end(), extra.begin(), extra.end());
        return gametest::ExecGame(GAME_EXECUTABLE, args,
                                  {.log = dir.Path() / "log.txt",
                                   .env = {"GAME_EU_USER=0", "GAME_REMOTE_CONFIG_URL=" + remote.Url("/remote.json")},
                                   .logOutput = true});
    }
    std::filesystem::path Dump(const std::string& suffix = "") const { return dir.Path() / ("state" + suffix + ".json"); }
    std::string Shot(const std::string& suffix = "") const { return (dir.Path() / ("shot" + suffix + ".png")).string(); }
    std::string Log() const { return gametest::ReadText(dir.Path() / "log.txt"); }
    // GAME_TEST_SHOTS names a folder that keeps a copy of a screenshot (for a look by eye).
    void Keep(const std::string& shot, const std::string& name) const {
        if (const char* keep = std::getenv("GAME_TEST_SHOTS"))
            std::filesystem::copy_file(shot, std::filesystem::path(keep) / (name + ".png"),
                                       std::filesystem::copy_options::overwrite_existing);
    }
    static bool Active(const nlohmann::json& dump, const std::string& path) {
        const nlohmann::json* o = gametest::FindObject(dump, path);
        return o && (*o)["activeInHierarchy"].get<bool>();
    }
    static nlohmann::json Card(const nlohmann::json& dump) { return gametest::RequireComponent(dump, "HouseAdCard"); }
    TempDir dir;
    LoopbackHttpServer remote{{200, {{"Content-Type", "application/json"}}, NoAdPause()}};
};

bool Purple(Pixel p) { return p.b > 150 && p.g < 120 && p.r < p.b; }
bool Grey(Pixel p) { return p.r > 150 && std::abs(p.r - p.b) < 40 && std::abs(p.r - p.g) < 40; }
bool Navy(Pixel p) { return p.b > p.r + 30 && p.b < 150 && p.r < 60; }

TEST_F(HouseAdRun, EscapeOnTheAfterGameAdGoesOnToTheMenuWithNoSurrenderQuestion) {
    ASSERT_EQ(Game(std::to_string(kCardShown + 20) + " key Escape\n", 1700,
                   {"--snapshot-at", std::to_string(kCardShown), "--snapshot-at", std::to_string(kCardShown + 22)}),
              0)
        << Log();
    const std::string suffix = "-" + std::to_string(kCardShown);
    const nlohmann::json shown = gametest::LoadDump(Dump(suffix));
    ASSERT_EQ(Card(shown)["showing"], "interstitial") << Log();
    EXPECT_TRUE(Card(shown)["holdsInput"].get<bool>());
    EXPECT_EQ(Card(shown)["pitch"], "<HOUSE_AD_PITCH>");
    // Portrait: the purple card over the navy shade, the grey Close below its texts.
    Keep(Shot(suffix), "house-ad-portrait");
    {
        const gametest::Shot s(Shot(suffix));
        ASSERT_TRUE(s.Loaded());
        EXPECT_EQ(s.Width(), 1080);
        EXPECT_TRUE(Navy(s.At(40, 960)));
        EXPECT_TRUE(Purple(s.At(150, 600)));
        EXPECT_TRUE(Grey(s.At(400, 1450)));
    }
    const nlohmann::json after = gametest::LoadDump(Dump("-" + std::to_string(kCardShown + 22)));
    EXPECT_EQ(Card(after)["showing"], "");
    EXPECT_FALSE(Active(after, "GameCanvas/SurrenderPanel")) << "the match heard the card's Escape";
    const nlohmann::json end = gametest::LoadDump(Dump());
    EXPECT_EQ(end["activeScene"], "Menu") << Log();
    EXPECT_EQ(Card(end)["adsShown"], 1);
    EXPECT_FALSE(Card(end)["holdsInput"].get<bool>());
    EXPECT_EQ(Card(end)["leftApplication"], 0);
    EXPECT_NE(Log().find("GC: Back To Menu"), std::string::npos) << Log();
}

TEST_F(HouseAdRun, ABodyClickLeavesForThePromotionAndCloseThenGoesOn) {
    const std::string input = std::to_string(kCardShown + 10) + " tap 150 1000\n" + std::to_string(kCardShown + 60) +
                              " tap 540 470\n";
    ASSERT_EQ(Game(input, 1700, {"--snapshot-at", std::to_string(kCardShown + 40)}), 0) << Log();
    const nlohmann::json clicked = gametest::LoadDump(Dump("-" + std::to_string(kCardShown + 40)));
    EXPECT_EQ(Card(clicked)["showing"], "interstitial");  // the ad stays behind the browser
    EXPECT_EQ(Card(clicked)["leftApplication"], 1);
    const std::string link = Card(clicked)["link"];
    EXPECT_TRUE(link.starts_with("file://") && link.ends_with("/Ads/promotion.html")) << link;
    const std::string log = Log();
    EXPECT_NE(log.find("HouseAds: leaving the application from ca-app-pub-house/video-interstitial for " + link),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Application: (headless) would open " + link), std::string::npos) << log;
    const nlohmann::json end = gametest::LoadDump(Dump());
    EXPECT_EQ(end["activeScene"], "Menu") << log;
    EXPECT_EQ(Card(end)["leftApplication"], 1);
}

TEST_F(HouseAdRun, TheCardFitsALandscapeScreen) {
    // Turned to landscape while the card shows; Escape still closes it.
    const std::string input = std::to_string(kCardShown) + " screen 1920x1080\n" + std::to_string(kCardShown + 40) +
                              " key Escape\n";
    ASSERT_EQ(Game(input, 1700, {"--snapshot-at", std::to_string(kCardShown + 20)}), 0) << Log();
    const std::string suffix = "-" + std::to_string(kCardShown + 20);
    ASSERT_EQ(Card(gametest::LoadDump(Dump(suffix)))["showing"], "interstitial");
    Keep(Shot(suffix), "house-ad-landscape");
    const gametest::Shot s(Shot(suffix));
    ASSERT_TRUE(s.Loaded());
    ASSERT_EQ(s.Width(), 1920);
    ASSERT_EQ(s.Height(), 1080);
    // The whole card, scaled to the height (0.5625), in the middle: its frame from y 146 to
    // 889, the Close button's centre at y 816; the shade on both sides.
    EXPECT_TRUE(Navy(s.At(300, 540)));
    EXPECT_TRUE(Navy(s.At(1620, 540)));
    EXPECT_TRUE(Purple(s.At(760, 300)));
    EXPECT_TRUE(Grey(s.At(880, 816)));
    EXPECT_TRUE(Navy(s.At(960, 80)));  // above the frame: nothing cut off at the top
    EXPECT_EQ(gametest::LoadDump(Dump())["activeScene"], "Menu") << Log();
}

}  // namespace
