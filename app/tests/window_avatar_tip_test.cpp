// The home screen's avatar tip in the window (not headless): it shows over the home screen
// with its opening on the avatar button; Escape dismisses it, and a second Escape within 3 s
// only arms the quit toast. Registered to run under xvfb-run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/tests/GameRun.h"
#include "app/tests/WindowRun.h"
#include "engine/Screen.h"
#include "engine/tests/TempDir.h"
#include "framework/GEvents.h"
#include "gameflow/flow/GameFlow.h"
#include "player/profile/CurrencyManager.h"

namespace {

nlohmann::json One(const nlohmann::json& dump, const std::string& type) {
    return gametest::RequireComponent(dump, type);
}

TEST(GameWindowAvatarTip, ShowsOnTheHomeScreenAndEscapeDismissesItWithoutQuitting) {
    ASSERT_TRUE(windowtest::HasDisplay()) << "needs an X display (run under xvfb-run)";
    // A returning player of rank 3 past the tutorial who has not seen the tip.
    int token = 0;
    GEvent_GF_AfterSplash::RegisterListener(
        [](GEvent_GF_AfterSplash&) {
            GameFlow_Template::i()->Profile->CurrentRank(3);
            CurrencyManager::i()->SetCurrency(CurrencyManager::TUTORIAL, 4);
            CurrencyManager::i()->SetCurrency(CurrencyManager::GAMES, 4);
        },
        &token);
    TempDir dir;
    const std::string state = (dir.Path() / "state.json").string();
    const std::string shot = (dir.Path() / "shot.png").string();
    const std::string data = (dir.Path() / "data").string();
    const std::string input = (dir.Path() / "input.txt").string();
    dir.Write("input.txt", "420 key Escape\n480 key Escape\n");
    std::vector<const char*> argv = {"game",         "--frames",     "560",          "--data-dir",    data.c_str(),
                                     "--input",      input.c_str(),  "--dump-state", state.c_str(),   "--screenshot",
                                     shot.c_str(),   "--snapshot-at", "400"};
    ASSERT_EQ(RunGame(static_cast<int>(argv.size()), argv.data()), 0);
    GEvent_GF_AfterSplash::UnregisterListener(&token);

    const nlohmann::json shown = nlohmann::json::parse(std::ifstream(dir.Path() / "state-400.json"));
    EXPECT_EQ(shown["activeScene"], "Menu");
    EXPECT_TRUE(One(shown, "Tutorial")["active"]);
    EXPECT_TRUE(One(shown, "TutorialComponent_Arrow")["pointing"]);
    const nlohmann::json hole = One(shown, "engine::HoleShade")["hole"];
    EXPECT_NEAR(hole[0].get<float>() + hole[2].get<float>() / 2, 540, 2);
    EXPECT_NEAR(hole[1].get<float>() + hole[3].get<float>() / 2, 1080, 2);
    // The avatar bright inside the opening, the player card dark (origin top left).
    const gametest::Shot png((dir.Path() / "shot-400.png").string());
    ASSERT_TRUE(png.Loaded());
    const gametest::Pixel avatar = png.AtUp(540, 980), card = png.AtUp(200, 1770);
    EXPECT_GT(avatar.r + avatar.g + avatar.b, 300);
    EXPECT_LT(card.r + card.g + card.b, 200);

    const nlohmann::json end = nlohmann::json::parse(std::ifstream(state));
    EXPECT_GE(end["frame"].get<int>(), 559) << "the game did not quit";
    EXPECT_FALSE(One(end, "Tutorial")["active"]);
    EXPECT_TRUE(One(end, "MenuController")["backArmed"].get<bool>());
    EXPECT_TRUE(gametest::ShowsText(end, "Press back again to exit"));
    engine::Screen::Reset();
}

}  // namespace
