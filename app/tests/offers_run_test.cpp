// The own offers on the player's road, headless: a returning player of rank 3 arrives home while
// the remote settings let both offers come at once; the special offer shows first, then (after
// its close button) the booster pack; once both are closed the home badge counts down. Portrait
// and landscape, by scripted taps; and a player without boosters who opens the booster choice
// gets the best special offer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app/tests/HomeFixture.h"
#include "platform/remoteconfig/tests/LoopbackHttpServer.h"

namespace {

using hometest::One;
using gametest::Pixel;

using gametest::ImmediateOffers;

// Whether one line of the run's analytics file holds both texts.
bool AnalyticsLine(const std::filesystem::path& data, const std::string& a, const std::string& b) {
    std::ifstream in(data / "analytics.jsonl");
    for (std::string line; std::getline(in, line);)
        if (line.find(a) != std::string::npos && line.find(b) != std::string::npos) return true;
    return false;
}

bool Green(Pixel p) { return p.g > p.r + 40 && p.g > p.b + 40; }
bool Red(Pixel p) { return p.r > p.g + 80 && p.r > p.b + 60; }
bool Purple(Pixel p) { return p.b > p.g + 40 && p.r > p.g; }
std::string Str(Pixel p) { return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b); }

struct Screen {
    const char* name;
    int w, h;
    float scale;  // screen pixels per canvas unit
    // A canvas point (from the screen's centre, y up) on the screen (origin bottom left).
    std::pair<int, int> At(float x, float y) const {
        return {static_cast<int>(w / 2 + x * scale), static_cast<int>(h / 2 + y * scale)};
    }
};

class OffersRun : public hometest::Home, public ::testing::WithParamInterface<Screen> {
  protected:
    void SetUp() override {
        doc = ImmediateOffers();
        ASSERT_FALSE(doc.empty());
        remote = std::make_unique<LoopbackHttpServer>(
            LoopbackHttpServer::Response{200, {{"Content-Type", "application/json"}}, doc});
        setenv("GAME_REMOTE_CONFIG_URL", remote->Url("/remote.json").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("GAME_REMOTE_CONFIG_URL");
        hometest::Home::TearDown();
    }
    std::string Tap(int frame, std::pair<int, int> p) {
        return std::to_string(frame) + " tap " + std::to_string(p.first) + " " + std::to_string(p.second) + "\n";
    }
    std::string Snap(int frame) const { return (dir.Path() / ("shot-" + std::to_string(frame) + ".png")).string(); }
    nlohmann::json DumpAt(int frame) const {
        return nlohmann::json::parse(std::ifstream(dir.Path() / ("state-" + std::to_string(frame) + ".json")));
    }
    void KeepAt(int frame, const std::string& name) const {
        if (const char* keep = std::getenv("GAME_TEST_SHOTS"))
            std::filesystem::copy_file(Snap(frame), std::filesystem::path(keep) / (name + ".png"),
                                       std::filesystem::copy_options::overwrite_existing);
    }
    std::string doc;
    std::unique_ptr<LoopbackHttpServer> remote;
};

TEST_P(OffersRun, AHomeArrivalOffersTheSpecialOfferThenABoosterPackAndTheBadgeCountsDown) {
    const Screen s = GetParam();
    Returning(3, 4);
    // Frames: the special offer is open at 420; its close at 430; the booster pack open at
    // 540; its close at 550; the badge at 660.
    const std::string input = Tap(430, s.At(420, 680)) + Tap(550, s.At(390, 620));
    ASSERT_EQ(Run({"--frames", "661", "--screen", std::to_string(s.w) + "x" + std::to_string(s.h), "--screenshot",
                   Shot(), "--snapshot-at", "420", "--snapshot-at", "540", "--snapshot-at", "660"},
                  input),
              0);
    // The shows reach analytics with the origin's name.
    EXPECT_TRUE(AnalyticsLine(dir.Path() / "data", "ShowSpecialOffer", "MENU"));
    EXPECT_TRUE(AnalyticsLine(dir.Path() / "data", "ShowBoosterByIAP", "MENU"));
    // dump-state and screenshot at the snapshots are named "<name>-<frame>".
    const nlohmann::json special = nlohmann::json::parse(std::ifstream(dir.Path() / "state-420.json"));
    ASSERT_EQ(special["activeScene"], "Menu");
    const nlohmann::json offer = One(special, "SpecialOfferPopUp");
    EXPECT_EQ(offer["state"], "open") << offer;
    EXPECT_EQ(offer["origin"], "MENU");
    EXPECT_TRUE(offer["offer"] == "starter_pack" || offer["offer"] == "booster_pack") << offer;
    EXPECT_EQ(offer["missing"], nlohmann::json::array());
    EXPECT_TRUE(hometest::ShowsText(special, "Limited time only!"));
    {
        const gametest::Shot shot((dir.Path() / "shot-420.png").string());
        ASSERT_TRUE(shot.Loaded());
        KeepAt(420, std::string("offers-special-") + s.name);
        auto [bx, by] = s.At(-250, -560);  // the buy button, beside its price
        auto [rx, ry] = s.At(-330, 700);   // the title ribbon
        EXPECT_TRUE(Green(shot.AtUp(bx, by))) << Str(shot.AtUp(bx, by));
        EXPECT_TRUE(Red(shot.AtUp(rx, ry))) << Str(shot.AtUp(rx, ry));
    }
    const nlohmann::json booster = nlohmann::json::parse(std::ifstream(dir.Path() / "state-540.json"));
    EXPECT_EQ(One(booster, "SpecialOfferPopUp")["state"], "closed");
    const nlohmann::json pack = One(booster, "InternalAdsPopUp");
    EXPECT_EQ(pack["state"], "open") << pack;
    EXPECT_EQ(pack["kind"], "store");
    EXPECT_EQ(pack["origin"], "MENU");
    EXPECT_NE(pack["lastPrice"], "");
    {
        const gametest::Shot shot((dir.Path() / "shot-540.png").string());
        ASSERT_TRUE(shot.Loaded());
        KeepAt(540, std::string("offers-booster-") + s.name);
        auto [bx, by] = s.At(-240, -480);
        auto [rx, ry] = s.At(-320, 640);
        EXPECT_TRUE(Green(shot.AtUp(bx, by))) << Str(shot.AtUp(bx, by));
        EXPECT_TRUE(Red(shot.AtUp(rx, ry))) << Str(shot.AtUp(rx, ry));
    }
    const nlohmann::json home = nlohmann::json::parse(std::ifstream(dir.Path() / "state-660.json"));
    EXPECT_EQ(One(home, "InternalAdsPopUp")["state"], "closed");
    const nlohmann::json badge = One(home, "SpecialOfferUI");
    EXPECT_TRUE(badge["shown"]) << badge;
    EXPECT_TRUE(badge["ticking"]);
    const std::string time = badge["time"];
    EXPECT_EQ(time.substr(0, 6), "00h 59") << time;
    EXPECT_TRUE(One(home, "MenuController")["playInteractable"].is_null() ||
                One(home, "MenuController")["playInteractable"] == true);
    {
        const gametest::Shot shot((dir.Path() / "shot-660.png").string());
        ASSERT_TRUE(shot.Loaded());
        KeepAt(660, std::string("offers-badge-") + s.name);
        // The badge's purple tag at the top left, below its first reward.
        const int x = static_cast<int>(75 * s.scale), y = s.h - static_cast<int>(775 * s.scale);
        EXPECT_TRUE(Purple(shot.AtUp(x, y))) << Str(shot.AtUp(x, y));
    }
}

TEST_P(OffersRun, EscapeClosesBothOffers) {
    const Screen s = GetParam();
    Returning(3, 4);
    ASSERT_EQ(Run({"--frames", "661", "--screen", std::to_string(s.w) + "x" + std::to_string(s.h), "--snapshot-at",
                   "540"},
                  "430 key Escape\n550 key Escape\n"),
              0);
    const nlohmann::json between = nlohmann::json::parse(std::ifstream(dir.Path() / "state-540.json"));
    EXPECT_EQ(One(between, "SpecialOfferPopUp")["state"], "closed");
    EXPECT_EQ(One(between, "InternalAdsPopUp")["state"], "open");
    const nlohmann::json dump = Dump();
    EXPECT_GE(dump["frame"].get<int>(), 660) << "the game did not quit";
    EXPECT_EQ(dump["activeScene"], "Menu");
    EXPECT_EQ(One(dump, "InternalAdsPopUp")["state"], "closed");
    EXPECT_TRUE(One(dump, "SpecialOfferUI")["shown"]);
}

TEST_P(OffersRun, APlayerWithoutBoostersGetsTheBestSpecialOfferFromTheBoosterChoice) {
    const Screen s = GetParam();
    // Rank 2: no offer on the way home; every booster used up.
    Returning(2, 4, [](Profile&) {
        for (const char* b : {CurrencyManager::BOOSTER_CAN, CurrencyManager::BOOSTER_VACUUM, CurrencyManager::BOOSTER_OVNI,
                              CurrencyManager::BOOSTER_FRESBEE, CurrencyManager::BOOSTER_KING_DOG,
                              CurrencyManager::BOOSTER_BLACK_HOLE})
            CurrencyManager::i()->SetCurrency(b, 0);
    });
    ASSERT_EQ(Run({"--frames", "520", "--screen", std::to_string(s.w) + "x" + std::to_string(s.h), "--screenshot",
                   Shot()},
                  Tap(330, s.At(0, -520))),
              0);
    const nlohmann::json dump = Dump();
    const nlohmann::json offer = One(dump, "SpecialOfferPopUp");
    EXPECT_EQ(offer["state"], "open") << offer;
    EXPECT_EQ(offer["origin"], "BOOSTERS");
    EXPECT_EQ(offer["offer"], "booster_pack") << "the highest level";
    EXPECT_TRUE(hometest::ShowsText(dump, "Booster pack"));
    EXPECT_TRUE(One(dump, "InternalAdsManager")["specialOfferActive"]);
    EXPECT_TRUE(AnalyticsLine(dir.Path() / "data", "ShowSpecialOffer", "BOOSTERS"));
    Keep(std::string("offers-runout-") + s.name);
    const gametest::Shot shot(Shot());
    ASSERT_TRUE(shot.Loaded());
    auto [bx, by] = s.At(-250, -560);
    EXPECT_TRUE(Green(shot.AtUp(bx, by))) << Str(shot.AtUp(bx, by));
}

INSTANTIATE_TEST_SUITE_P(Screens, OffersRun,
                         ::testing::Values(Screen{"portrait", 1080, 1920, 1.0f}, Screen{"landscape", 1920, 1080, 0.5625f}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
