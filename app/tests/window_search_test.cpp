// The search in the window (not headless): the home screen's play button and the booster
// card's Play open the searching pop-up, whose cancel button, clicked with the mouse, leaves
// the queue. Registered to run under xvfb-run.
#include <SDL2/SDL_image.h>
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

TEST(GameWindowSearch, TheSearchingPopUpOpensFromTheHomeScreenAndItsCancelLeavesTheQueue) {
    ASSERT_TRUE(windowtest::HasDisplay()) << "needs an X display (run under xvfb-run)";
    // A returning player of rank 3 past the tutorial (and the home screen's tip), the computer
    // far off.
    int token = 0;
    GEvent_GF_AfterSplash::RegisterListener(
        [](GEvent_GF_AfterSplash&) {
            GameFlow_Template::i()->Profile->CurrentRank(3);
            GameFlow_Template::i()->Profile->CompleteTutorial("AvatarTip");
            CurrencyManager::i()->SetCurrency(CurrencyManager::TUTORIAL, 4);
            CurrencyManager::i()->SetCurrency(CurrencyManager::GAMES, 4);
        },
        &token);
    TempDir dir;
    const std::string state = (dir.Path() / "state.json").string();
    const std::string shot = (dir.Path() / "shot.png").string();
    const std::string data = (dir.Path() / "data").string();
    const std::string input = (dir.Path() / "input.txt").string();
    // Play, the booster card's Play, then the pop-up's cancel after its entry (origin bottom
    // left); the snapshot comes between the last two.
    dir.Write("input.txt", "330 tap 540 440\n420 tap 360 1234\n500 tap 540 409\n");
    std::vector<const char*> argv = {"game",         "--frames",     "560",          "--data-dir",    data.c_str(),
                                     "--input",      input.c_str(),  "--dump-state", state.c_str(),   "--screenshot",
                                     shot.c_str(),   "--snapshot-at", "480"};
    ASSERT_EQ(RunGame(static_cast<int>(argv.size()), argv.data()), 0);
    GEvent_GF_AfterSplash::UnregisterListener(&token);

    const nlohmann::json open = nlohmann::json::parse(std::ifstream(dir.Path() / "state-480.json"));
    EXPECT_EQ(open["activeScene"], "Menu");
    const nlohmann::json p = One(open, "SearchingPopUp");
    EXPECT_EQ(p["state"], "searching");
    EXPECT_EQ(p["elapsed"].get<std::string>().rfind("00:0", 0), 0u) << p;
    EXPECT_TRUE(One(open, "VelmorMultiplayer")["searching"].get<bool>());
    // The red cancel button, 1511 pixels below the top.
    SDL_Surface* loaded = IMG_Load((dir.Path() / "shot-480.png").c_str());
    ASSERT_TRUE(loaded);
    SDL_Surface* img = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    ASSERT_EQ(img->w, 1080);
    Uint8 r, g, b, a;
    SDL_GetRGBA(static_cast<Uint32*>(img->pixels)[1511 * (img->pitch / 4) + 340], img->format, &r, &g, &b, &a);
    SDL_FreeSurface(img);
    EXPECT_GT(r, 180);
    EXPECT_LT(g, 120);

    const nlohmann::json end = nlohmann::json::parse(std::ifstream(state));
    EXPECT_EQ(One(end, "SearchingPopUp")["state"], "closed");
    const nlohmann::json mp = One(end, "VelmorMultiplayer");
    EXPECT_FALSE(mp["searching"].get<bool>());
    EXPECT_EQ(mp["queuedAs"], "");
    EXPECT_FALSE(One(end, "MenuController")["searching"].get<bool>());
    engine::Screen::Reset();
}

}  // namespace
