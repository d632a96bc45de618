// The roulette on the game binary with scripted taps only: a returning player with three free
// spins taps the home screen's roulette button, then Spin once the wheel shows; the wheel turns,
// rests with the drawn slice under the pointer, the prize is credited and the wheel is back with
// two spins left. The screens on the way are checked at known pixels, portrait and landscape.
#include <gtest/gtest.h>

#include <cmath>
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

struct Screen {
    const char* name;
    int w, h;
    float scale;  // screen pixels per canvas unit
    // A canvas point (from the screen's centre, y up) on the screen (origin bottom left).
    std::pair<int, int> At(float x, float y) const {
        return {static_cast<int>(w / 2 + x * scale), static_cast<int>(h / 2 + y * scale)};
    }
    std::string Size() const { return std::to_string(w) + "x" + std::to_string(h); }
};

std::string Str(Pixel p) { return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b); }
bool Green(Pixel p) { return p.g > p.r + 40 && p.g > p.b + 40; }
bool Red(Pixel p) { return p.r > p.g + 80 && p.r > p.b + 60; }
bool Purple(Pixel p) { return p.b > p.g + 40 && p.r > p.g; }

class RouletteBinary : public ::testing::TestWithParam<Screen>, protected gametest::BinaryRuns {
  protected:
    void SetUp() override {
        setenv("GAME_STORE_DIR", Store().c_str(), 1);
        env = {"GAME_STORE_DIR=" + Store()};
        screen = {"--screen", GetParam().Size()};
        // A returning player of rank 3 with three free spins, saved as the run quits at home.
        int token = 0;
        CipherSettings::Forget();
        GEvent_GF_AfterSplash::RegisterListener(
            [](GEvent_GF_AfterSplash&) {
                GameFlow_Template::i()->Profile->CurrentRank(3);
                GameFlow_Template::i()->Profile->CompleteTutorial("AvatarTip");
                CurrencyManager::i()->SetCurrency(CurrencyManager::TUTORIAL, 4);
                CurrencyManager::i()->SetCurrency(CurrencyManager::GAMES, 4);
                CurrencyManager::i()->SetCurrency(CurrencyManager::ROULETTE, 3);
            },
            &token);
        ASSERT_EQ(gametest::RunAndReset({"--headless", "--frames", "1200", "--stop-at-menu", "--data-dir",
                                         Prepared().string()}),
                  0);
        GEvent_GF_AfterSplash::UnregisterListener(&token);
    }
    void TearDown() override { unsetenv("GAME_STORE_DIR"); }
    std::string Store() const { return (dir.Path() / "store").string(); }
};

TEST_P(RouletteBinary, TheHomeButtonOpensTheWheelAndASpinPaysTheSliceUnderThePointer) {
    const Screen s = GetParam();
    // The chest shows the prize a second after the rest (frame 1000), for its four seconds.
    constexpr int kOpen = 420, kSpin = 480, kTurning = 560, kChest = 1000, kEnd = 1800;
    ASSERT_EQ(Game("home", {"--frames", std::to_string(kOpen)}, ""), 0) << Log("home");
    const nlohmann::json home = gametest::LoadDump(Dump("home"));
    ASSERT_EQ(home["activeScene"], "Menu") << Log("home");
    ASSERT_TRUE(hometest::One(home, "MenuController")["queueDone"]) << "the home start-up has not finished";
    const int before = Money(home);
    const std::string open = std::to_string(kOpen) + " tap " + TapAt(home, "/PopUpButtons/RouletteButton") + "\n";

    ASSERT_EQ(Game("wheel", {"--frames", std::to_string(kSpin)}, open), 0) << Log("wheel");
    const nlohmann::json wheelDump = gametest::LoadDump(Dump("wheel"));
    const nlohmann::json shown = hometest::One(wheelDump, "RoulettePopUp");
    ASSERT_TRUE(shown["open"]) << Log("wheel");
    EXPECT_TRUE(shown["clickable"]);
    EXPECT_EQ(shown["spinsText"], "3 spins left");
    const nlohmann::json laid = hometest::One(wheelDump, "Roulette");
    EXPECT_EQ(laid["table"], 1) << "rank 3 gets the first table of the shipped data";
    EXPECT_EQ(laid["slices"], 8);
    EXPECT_EQ(laid["spinText"], "Spin");
    EXPECT_NEAR(laid["angle"].get<float>(), 30.f, 1e-3);
    const std::string spin = std::to_string(kSpin) + " tap " + TapAt(wheelDump, "/Window/SpinButton") + "\n";

    ASSERT_EQ(Game("spin",
                   {"--frames", std::to_string(kEnd), "--snapshot-at", std::to_string(kSpin - 2), "--snapshot-at",
                    std::to_string(kTurning), "--snapshot-at", std::to_string(kChest)},
                   open + spin),
              0)
        << Log("spin");
    {
        // The wheel as it opened: the pointer above it, the slices, the green spin button.
        const std::string file = Shot("spin", kSpin - 2);
        Keep(file, std::string("roulette-open-") + s.name);
        const gametest::Shot shot(file);
        ASSERT_TRUE(shot.Loaded());
        auto [px, py] = s.At(0, 150 + 450);
        auto [bx, by] = s.At(-220, -590);
        auto [wx, wy] = s.At(0, 150 - 300);
        auto [fx, fy] = s.At(-440, -250);
        EXPECT_TRUE(Red(shot.AtUp(px, py))) << "pointer " << Str(shot.AtUp(px, py));
        EXPECT_TRUE(Green(shot.AtUp(bx, by))) << "spin button " << Str(shot.AtUp(bx, by));
        EXPECT_FALSE(Purple(shot.AtUp(wx, wy))) << "a slice " << Str(shot.AtUp(wx, wy));
        EXPECT_TRUE(Purple(shot.AtUp(fx, fy))) << "the window " << Str(shot.AtUp(fx, fy));
    }
    const nlohmann::json turning = hometest::One(gametest::LoadDump(Dump("spin", kTurning)), "Roulette");
    EXPECT_EQ(turning["rotating"], "finite") << turning;
    EXPECT_FALSE(turning["spinInteractable"]);
    EXPECT_EQ(turning["lights"], "spin");
    EXPECT_GT(turning["ticks"].get<int>(), 0);
    Keep(Shot("spin", kTurning), std::string("roulette-turning-") + s.name);

    // The prize in the reward chest over the wheel, the spin held until it closes.
    const nlohmann::json atChest = gametest::LoadDump(Dump("spin", kChest));
    const nlohmann::json chest = hometest::One(atChest, "ChestPopUp");
    EXPECT_EQ(chest["title"], "Collect") << chest;
    EXPECT_EQ(chest["layout"], "Q1") << chest;
    EXPECT_FALSE(hometest::One(atChest, "Roulette")["spinInteractable"]);
    Keep(Shot("spin", kChest), std::string("roulette-chest-") + s.name);

    const nlohmann::json end = gametest::LoadDump(Dump("spin"));
    const nlohmann::json wheel = hometest::One(end, "Roulette");
    const nlohmann::json popup = hometest::One(end, "RoulettePopUp");
    EXPECT_EQ(wheel["rotating"], "stopped") << wheel;
    EXPECT_TRUE(wheel["spinInteractable"]);
    EXPECT_EQ(wheel["spinText"], "Spin");
    const float result = wheel["last"]["result"];
    EXPECT_NEAR(std::fmod(180.f - 360.f * result + 720.f, 360.f), wheel["angle"].get<float>(), 0.01f);
    // The middle of a slice of eight.
    EXPECT_NEAR(std::fmod(result * 8, 1.f), 0.5f, 1e-3) << result;
    EXPECT_TRUE(popup["open"]);
    EXPECT_TRUE(popup["backInteractable"]);
    EXPECT_EQ(popup["spinsText"], "2 spins left");
    const std::string outcome = popup["outcome"];
    ASSERT_FALSE(outcome.empty());
    if (outcome.rfind("Money ", 0) == 0) {
        EXPECT_EQ(Money(end), before + std::stoi(outcome.substr(6))) << outcome;
    }
    Keep(Shot("spin"), std::string("roulette-rest-") + s.name);
    const gametest::Shot rest(Shot("spin"));
    ASSERT_TRUE(rest.Loaded());
    auto [bx, by] = s.At(-220, -590);
    EXPECT_TRUE(Green(rest.AtUp(bx, by))) << Str(rest.AtUp(bx, by));
}

INSTANTIATE_TEST_SUITE_P(Screens, RouletteBinary,
                         ::testing::Values(Screen{"portrait", 1080, 1920, 1.0f}, Screen{"landscape", 1920, 1080, 0.5625f}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
