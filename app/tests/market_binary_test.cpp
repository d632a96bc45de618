// A coin pack bought on the game binary with scripted taps only: the home screen's store
// button opens the store, the pouch's slate opens the house store's purchase sheet, Buy there
// pays, and the state dump shows the coins credited (on the counter and in the saved profile
// the next start reads). The screens on the way are checked at known pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/tests/BinaryRuns.h"
#include "app/tests/GameRun.h"
#include "app/tests/HomeFixture.h"
#include "engine/tests/TempDir.h"

namespace {

namespace fs = std::filesystem;
using gametest::Pixel;

class MarketBinary : public ::testing::Test, protected gametest::BinaryRuns {
  protected:
    void SetUp() override {
        // The house store keeps its key and open purchases in a folder of this test's own.
        setenv("GAME_STORE_DIR", Store().c_str(), 1);
        env = {"GAME_STORE_DIR=" + Store()};
        ASSERT_NO_FATAL_FAILURE(hometest::MakeReturningPlayer(Prepared(), 3));
    }
    void TearDown() override { unsetenv("GAME_STORE_DIR"); }
    std::string Store() const { return (dir.Path() / "store").string(); }
};

TEST_F(MarketBinary, APouchOfCoinsBoughtOnTheSheetArrivesOnTheCounter) {
    // Where the player taps: the home screen's store button, then the pouch's slate once the
    // store shows, then the sheet's Buy once it shows (each found on the screen as it was).
    constexpr int kMarket = 420, kSlate = 560, kBuy = 700, kEnd = 1000;
    ASSERT_EQ(Game("home", {"--frames", std::to_string(kMarket)}, ""), 0) << Log("home");
    const nlohmann::json home = gametest::LoadDump(Dump("home"));
    ASSERT_EQ(home["activeScene"], "Menu") << Log("home");
    ASSERT_TRUE(hometest::One(home, "MenuController")["queueDone"]) << "the home start-up has not finished";
    const int before = Money(home);
    ASSERT_GE(before, 0);
    const std::string market = std::to_string(kMarket) + " tap " + TapAt(home, "/MarketButton") + "\n";

    ASSERT_EQ(Game("store", {"--frames", std::to_string(kSlate)}, market), 0) << Log("store");
    const nlohmann::json store = gametest::LoadDump(Dump("store"));
    const nlohmann::json popUp = hometest::One(store, "NewMarket");
    ASSERT_EQ(popUp["state"], "open") << Log("store");
    EXPECT_EQ(popUp["listed"], (nlohmann::json{"special_offer", "coins_small", "coins_medium", "coins_large"}));
    const std::string slate = std::to_string(kSlate) + " tap " + TapAt(store, "/Coins/CoinsSlate(Clone)/Image") + "\n";

    ASSERT_EQ(Game("sheet", {"--frames", std::to_string(kBuy)}, market + slate), 0) << Log("sheet");
    const nlohmann::json sheet = gametest::LoadDump(Dump("sheet"));
    const nlohmann::json asked = hometest::One(sheet, "PurchaseSheet");
    EXPECT_EQ(asked["productId"], "coins_small");
    EXPECT_FALSE(asked["answered"]);
    const std::string buy = std::to_string(kBuy) + " tap " + TapAt(sheet, "/BuyButton") + "\n";

    // The whole road in one run, with the screens on the way.
    ASSERT_EQ(Game("buy",
                   {"--frames", std::to_string(kEnd), "--snapshot-at", std::to_string(kSlate - 2), "--snapshot-at",
                    std::to_string(kBuy - 2)},
                   market + slate + buy),
              0)
        << Log("buy");
    const nlohmann::json end = gametest::LoadDump(Dump("buy"));
    EXPECT_EQ(end["activeScene"], "Menu");
    EXPECT_EQ(Money(end), before + 1000) << Log("buy");
    const nlohmann::json after = hometest::One(end, "NewMarket");
    EXPECT_EQ(after["state"], "open") << "the store stays open after a purchase";
    EXPECT_GE(after["rebuilds"].get<int>(), 2) << "the completed purchase rebuilds the list";

    // The store over the home screen: the pouch's green price face under its slate.
    const std::string storeShot = Shot("buy", kSlate - 2), sheetShot = Shot("buy", kBuy - 2);
    Keep(storeShot, "market-binary-store");
    Keep(sheetShot, "market-binary-sheet");
    const gametest::Shot s1(storeShot);
    ASSERT_TRUE(s1.Loaded());
    const nlohmann::json atStore = gametest::LoadDump(Dump("buy", kSlate - 2));
    const std::string price = TapAt(atStore, "/Coins/CoinsSlate(Clone)/Price");
    const int px = std::stoi(price.substr(0, price.find(' '))), py = std::stoi(price.substr(price.find(' ') + 1));
    const Pixel face = s1.AtUp(px - 100, py);
    EXPECT_TRUE(face.g > face.r + 40 && face.g > face.b + 30) << face.r << "," << face.g << "," << face.b;
    // The sheet shows the pouch's store title and price.
    const nlohmann::json atSheet = gametest::LoadDump(Dump("buy", kBuy - 2));
    EXPECT_TRUE(gametest::ShowsText(atSheet, "0.99 EUR"));
    const gametest::Shot s2(sheetShot);
    ASSERT_TRUE(s2.Loaded());
}

}  // namespace
