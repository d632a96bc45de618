// The coins-for-a-video pop-up in the real game, headless: opened from the developer scene's
// free-coins button, the video watched on the house-ad card, then closed: 50 coins more.
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/tests/GameRun.h"
#include "engine/Application.h"
#include "engine/Screen.h"
#include "engine/tests/TempDir.h"
#include "player/profile/CurrencyManager.h"
#include "player/profile/Profile.h"

namespace {

using gametest::FirstComponent;
using gametest::Pixel;
using gametest::RunAndReset;
using gametest::Shot;

// Scripted taps (origin bottom left): the free-coins button, the video button, the card's Close.
const char* kInput = "150 tap 540 480\n220 tap 540 760\n";

TEST(RewardsRoad, AWatchedVideoPaysFiftyCoinsAndTheCardShowsItsCountdown) {
    ::setenv("GAME_EU_USER", "0", 1);
    TempDir dir;
    const std::string data = (dir.Path() / "data").string();
    const std::string shot = (dir.Path() / "card.png").string();
    dir.Write("input.txt", kInput);
    // Mid-video: the card over everything, its countdown running.
    ASSERT_EQ(RunAndReset({"--headless", "--frames", "300", "--scene", "RewardSlates", "--data-dir",
                           data, "--input", (dir.Path() / "input.txt").string(), "--screenshot",
                           shot, "--dump-state", (dir.Path() / "state.json").string()}),
              0);
    nlohmann::json card = FirstComponent(
        nlohmann::json::parse(std::ifstream(dir.Path() / "state.json")), "HouseAdCard");
    EXPECT_EQ(card["showing"], "rewarded");
    EXPECT_EQ(card["rewardGranted"], false);
    const Shot png(shot);
    const Pixel frame = png.At(150, 600);  // the purple card
    EXPECT_GT(frame.b, 150);
    EXPECT_LT(frame.g, 120);
    int gold = 0;  // "Reward in 4 s"
    for (int y = 1200; y < 1260; y += 2)
        for (int x = 330; x < 750; x += 2) {
            const Pixel p = png.At(x, y);
            gold += p.r > 200 && p.g > 170 && p.b < 120;
        }
    EXPECT_GT(gold, 40);
    const Pixel close = png.At(400, 1450);  // the grey Close button
    EXPECT_GT(close.r, 150);
    EXPECT_NEAR(close.r, close.b, 40);

    // The whole road: the reward after 5 s, then Close; the quit saves the balance.
    dir.Write("input.txt", std::string(kInput) + "580 tap 540 470\n");
    const std::string data2 = (dir.Path() / "data2").string();
    ASSERT_EQ(RunAndReset({"--headless", "--frames", "700", "--scene", "RewardSlates", "--data-dir",
                           data2, "--input", (dir.Path() / "input.txt").string(), "--dump-state",
                           (dir.Path() / "state.json").string()}),
              0);
    const nlohmann::json dump = nlohmann::json::parse(std::ifstream(dir.Path() / "state.json"));
    EXPECT_EQ(FirstComponent(dump, "HouseAdCard")["showing"], "");
    EXPECT_EQ(FirstComponent(dump, "HouseAdCard")["adsShown"], 1);
    const int initial = CurrencySettings::LoadFromFile(CurrencySettings::DefaultFile())->InitialCurrencies.At("Money");
    EXPECT_EQ(FirstComponent(dump, "CurrencyUI")["shown"], std::to_string(initial + 50));
    engine::Application::SetPersistentDataPath(data2);
    Profile p(1);
    Profile saved = p.Load();
    ASSERT_TRUE(saved.Currency);
    EXPECT_EQ(saved.Currency->At("Money"), initial + 50);
    ::unsetenv("GAME_EU_USER");
}

}  // namespace
