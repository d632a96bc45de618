// The reward chest in the real game, headless. The coins-for-a-video road (the developer
// scene's free-coins button, the video watched on the house-ad card, its Close) ends in the
// chest: it opens by itself on the 50 coins, closes four seconds after opening and the counter
// shows the balance, credited once. The developer scene "RewardChest" shows the five-tile
// layout and the chest that waits for its tap.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "app/tests/GameRun.h"
#include "engine/Application.h"
#include "engine/tests/TempDir.h"
#include "player/profile/CurrencyManager.h"
#include "player/profile/Profile.h"

namespace {

using gametest::FirstComponent;
using gametest::Pixel;
using gametest::RunAndReset;
using gametest::Shot;

// Scripted taps (origin bottom left): the free-coins button, the video button, the card's Close.
const char* kVideoRoad = "150 tap 540 480\n220 tap 540 760\n580 tap 540 470\n";

nlohmann::json Dump(const TempDir& dir) {
    return nlohmann::json::parse(std::ifstream(dir.Path() / "state.json"));
}

bool Gold(const Pixel& p) { return p.r > 200 && p.g > 150 && p.b < 150; }
bool Red(const Pixel& p) { return p.r > 190 && p.g < 110 && p.b < 130; }

// How many pixels of a box (top-left origin, every second pixel) pass the test.
template <class Test>
int Count(const Shot& png, int x0, int y0, int x1, int y1, Test test) {
    int n = 0;
    for (int y = y0; y < y1; y += 2)
        for (int x = x0; x < x1; x += 2) n += test(png.At(x, y));
    return n;
}

TEST(ChestRoad, TheVideosCoinsComeOutOfTheChestWhichClosesByItselfAndCreditsOnce) {
    ::setenv("GAME_EU_USER", "0", 1);
    TempDir dir;
    dir.Write("input.txt", kVideoRoad);
    const std::string shot = (dir.Path() / "chest.png").string();
    const int initial = CurrencySettings::LoadFromFile(CurrencySettings::DefaultFile())->InitialCurrencies.At("Money");
    // Open: the coins tile revealed under the open chest.
    ASSERT_EQ(RunAndReset({"--headless", "--frames", "720", "--scene", "RewardSlates", "--data-dir",
                           (dir.Path() / "data").string(), "--input", (dir.Path() / "input.txt").string(),
                           "--screenshot", shot, "--dump-state", (dir.Path() / "state.json").string()}),
              0);
    {
        const nlohmann::json chest = FirstComponent(Dump(dir), "ChestPopUp");
        ASSERT_FALSE(chest.is_null());
        EXPECT_EQ(chest["state"], "Opened");
        EXPECT_EQ(chest["layout"], "Q1");
        EXPECT_EQ(chest["title"], "Thank you!");
        EXPECT_EQ(chest["sound"], "defaultReward");
        EXPECT_EQ(chest["video"], false);
        const Shot png(shot);
        EXPECT_TRUE(Red(png.At(200, 260))) << "the title's ribbon";
        EXPECT_TRUE(Gold(png.At(480, 1280))) << "the coin on its tile";
        const Pixel wood = png.At(390, 740);  // the open chest's box
        EXPECT_GT(wood.r, 150);
        EXPECT_LT(wood.b, 110);
        const Pixel shade = png.At(60, 1800);  // the dark shade over the scene
        EXPECT_LT(shade.r + shade.g, 90);
    }
    // Closed: the counter shows the balance, which the quit saved; no second credit.
    const std::string data2 = (dir.Path() / "data2").string();
    ASSERT_EQ(RunAndReset({"--headless", "--frames", "1100", "--scene", "RewardSlates", "--data-dir", data2,
                           "--input", (dir.Path() / "input.txt").string(), "--dump-state",
                           (dir.Path() / "state.json").string()}),
              0);
    const nlohmann::json dump = Dump(dir);
    const nlohmann::json* chestObject = gametest::FindObject(dump, "PopUpPool/ChestPopUp(Clone)");
    ASSERT_TRUE(chestObject);
    EXPECT_EQ((*chestObject)["activeSelf"], false);
    EXPECT_EQ(FirstComponent(dump, "CurrencyUI")["shown"], std::to_string(initial + 50));
    engine::Application::SetPersistentDataPath(data2);
    Profile p(1);
    Profile saved = p.Load();
    ASSERT_TRUE(saved.Currency);
    EXPECT_EQ(saved.Currency->At("Money"), initial + 50);
    ::unsetenv("GAME_EU_USER");
}

TEST(ChestRoad, TheDeveloperSceneShowsFiveTilesAndAChestThatWaitsForItsTap) {
    TempDir dir;
    struct Case {
        const char* name;
        const char* input;
        int frames;
        const char* state;
        const char* layout;
    };
    for (const Case& c : {Case{"five", "150 tap 290 1000\n", 330, "Opened", "Q5"},
                          Case{"waits", "150 tap 290 770\n", 300, "Idle", "Q2v"},
                          Case{"tapped", "150 tap 290 770\n300 tap 540 1200\n", 420, "Opened", "Q2v"}}) {
        SCOPED_TRACE(c.name);
        dir.Write("input.txt", c.input);
        const std::string shot = (dir.Path() / (std::string(c.name) + ".png")).string();
        ASSERT_EQ(RunAndReset({"--headless", "--frames", std::to_string(c.frames), "--scene", "RewardChest",
                               "--data-dir", (dir.Path() / c.name).string(), "--input",
                               (dir.Path() / "input.txt").string(), "--screenshot", shot, "--dump-state",
                               (dir.Path() / "state.json").string()}),
                  0);
        const nlohmann::json chest = FirstComponent(Dump(dir), "ChestPopUp");
        EXPECT_EQ(chest["state"], c.state);
        EXPECT_EQ(chest["layout"], c.layout);
        const Shot png(shot);
        EXPECT_TRUE(Red(png.At(200, 260))) << "the title's ribbon";
        if (std::string(c.state) == "Idle") {
            EXPECT_GT(Count(png, 340, 1100, 740, 1160, Gold), 200) << "the yellow hint under the chest";
            EXPECT_GT(Count(png, 422, 600, 446, 800, Gold), 150) << "the closed chest's gold strap";
        } else {
            // The first tile is the coins', on the left of the top row.
            const int y = std::string(c.layout) == "Q5" ? 1170 : 1280;
            const int x = std::string(c.layout) == "Q5" ? 150 : 300;
            const Pixel coin = png.At(x, y);
            EXPECT_TRUE(Gold(coin)) << "the coins tile first: " << coin.r << "," << coin.g << "," << coin.b;
        }
    }
}

}  // namespace
