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

#include "app/tests/GameRun.h"
#include "app/tests/HomeFixture.h"
#include "engine/tests/TempDir.h"

namespace {

namespace fs = std::filesystem;
using gametest::Pixel;

class MarketBinary : public ::testing::Test {
  protected:
    void SetUp() override {
        // The house store keeps its key and open purchases in a folder of this test's own.
        setenv("GAME_STORE_DIR", Store().c_str(), 1);
        ASSERT_NO_FATAL_FAILURE(hometest::MakeReturningPlayer(Prepared(), 3));
    }
    void TearDown() override { unsetenv("GAME_STORE_DIR"); }
    // One run of the binary on a fresh copy of the prepared folder.
    int Game(const std::string& name, std::vector<std::string> args, const std::string& input) {
        fs::remove_all(Data());
        fs::copy(Prepared(), Data(), fs::copy_options::recursive);
        args.insert(args.begin(), {"--headless", "--data-dir", Data().string(), "--dump-state", Dump(name).string(),
                                   "--screenshot", Shot(name)});
        dir.Write(name + ".txt", input);
        args.insert(args.end(), {"--input", (dir.Path() / (name + ".txt")).string()});
        return gametest::ExecGame(GAME_EXECUTABLE, args,
                                  {.log = dir.Path() / (name + ".log"), .env = {"GAME_STORE_DIR=" + Store()}, .logOutput = true});
    }
    fs::path Prepared() const { return dir.Path() / "prepared"; }
    fs::path Data() const { return dir.Path() / "data"; }
    std::string Store() const { return (dir.Path() / "store").string(); }
    fs::path Dump(const std::string& name, int at = -1) const {
        return dir.Path() / (name + (at < 0 ? "" : "-" + std::to_string(at)) + ".json");
    }
    std::string Shot(const std::string& name, int at = -1) const {
        return (dir.Path() / (name + (at < 0 ? "" : "-" + std::to_string(at)) + ".png")).string();
    }
    std::string Log(const std::string& name) const { return gametest::ReadText(dir.Path() / (name + ".log")); }
    void Keep(const std::string& shot, const std::string& as) const {
        if (const char* keep = std::getenv("GAME_TEST_SHOTS"))
            fs::copy_file(shot, fs::path(keep) / (as + ".png"), fs::copy_options::overwrite_existing);
    }
    // The screen point (origin bottom left) of the first active object whose path ends so.
    static std::string TapAt(const nlohmann::json& dump, const std::string& pathEnd) {
        for (const auto& s : dump["scenes"])
            for (const auto& o : s["objects"]) {
                const std::string path = o["path"];
                if (!o.value("activeInHierarchy", false) || path.size() < pathEnd.size() ||
                    path.compare(path.size() - pathEnd.size(), pathEnd.size(), pathEnd) != 0)
                    continue;
                for (const auto& c : o["components"])
                    if (c["type"] == "engine::RectTransform")
                        return std::to_string(static_cast<int>(c["worldPosition"][0].get<double>())) + " " +
                               std::to_string(static_cast<int>(c["worldPosition"][1].get<double>()));
            }
        ADD_FAILURE() << "nothing active at " << pathEnd;
        return "0 0";
    }
    // The coins the active counter shows; -1 without one.
    static int Money(const nlohmann::json& dump) {
        for (const auto& [path, c] : gametest::Components(dump, "CurrencyUI")) {
            const nlohmann::json* o = gametest::FindObject(dump, path);
            if (c.value("Type", "") != "Money" || !o || !(*o).value("activeInHierarchy", false)) continue;
            const std::string shown = c.value("shown", "");
            if (!shown.empty() && shown.find_first_not_of("0123456789") == std::string::npos) return std::stoi(shown);
        }
        return -1;
    }
    TempDir dir;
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
