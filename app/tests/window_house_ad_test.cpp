// The interstitial after a match in the window (not headless), answered as a player would:
// a mouse click on the card's body leaves for the promotion's page, then Escape on the
// keyboard closes the card, the match behind asks nothing and the flow goes on to "Menu".
// Registered to run under xvfb-run.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/tests/GameRun.h"
#include "app/tests/HomeFixture.h"
#include "app/tests/WindowRun.h"
#include "engine/Application.h"
#include "engine/Scene.h"
#include "engine/Screen.h"
#include "engine/tests/TempDir.h"
#include "framework/GEvents.h"
#include "matchscreen/InGameUIController.h"
#include "monetization/ads/AdNetwork.h"
#include "monetization/ads/HouseAdCard.h"
#include "platform/remoteconfig/tests/LoopbackHttpServer.h"

namespace {

using Clock = std::chrono::steady_clock;

using gametest::NoAdPause;

SDL_Event Escape(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = SDLK_ESCAPE;
    e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    Uint32 window = 0;
    int x = 0, y = 0;
    ScreenPointToWindow(0, 0, &window, &x, &y);
    e.key.windowID = window;
    return e;
}

// Runs from the end of each frame: waits for each moment, pushes the player's events one per
// frame, and notes what the game showed.
class Player {
  public:
    void Frame() {
        if (done_) return;
        if (Clock::now() > deadline_) {
            engine::Scene* active = engine::SceneManager::GetActiveScene();
            failure = "timed out at step " + std::to_string(step_) + " in scene " + (active ? active->Name() : "none");
            engine::Application::Quit();
            done_ = true;
            return;
        }
        if (!pending_.empty()) {
            SDL_PushEvent(&pending_.front());
            pending_.erase(pending_.begin());
            return;
        }
        // Wait until SDL has handed the pushed events to the game.
        if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return;
        const houseads::AdNetwork& n = houseads::AdNetwork::Get();
        HouseAdCard* card = HouseAdCard::Current();
        const bool shows = card && card->card.Get() && card->card.Get()->ActiveInHierarchy();
        switch (step_) {
            case 0:  // the card is up: a click on its body (its purple frame, left of the texts)
                if (!shows || ++shownFrames_ < 10) return;
                pending_ = {MouseEventAt(SDL_MOUSEBUTTONDOWN, 150, 1000), MouseEventAt(SDL_MOUSEBUTTONUP, 150, 1000)};
                ++step_;
                return;
            case 1:  // the click left for the page; the card stays: Escape
                if (n.LeftApplication() < 1) return;
                leftWhileShowing = shows;
                pending_ = {Escape(SDL_KEYDOWN), Escape(SDL_KEYUP)};
                ++step_;
                return;
            case 2:  // the card went away; the match behind never asked
                if (shows) return;
                if (InGameUIController* ui = InGameUIController::i())
                    surrenderAsked = surrenderAsked ||
                                     (ui->surrenderPanel.panel && ui->surrenderPanel.panel->ActiveInHierarchy());
                if (++hiddenFrames_ < 5) return;
                ++step_;
                return;
            case 3:  // on to the menu
                if (engine::Scene* active = engine::SceneManager::GetActiveScene(); !active || active->Name() != "Menu")
                    return;
                reachedMenu = true;
                done_ = true;
                engine::Application::Quit();
                return;
        }
    }
    std::string failure;
    bool leftWhileShowing = false, surrenderAsked = false, reachedMenu = false;

  private:
    int step_ = 0, shownFrames_ = 0, hiddenFrames_ = 0;
    bool done_ = false;
    std::vector<SDL_Event> pending_;
    Clock::time_point deadline_ = Clock::now() + std::chrono::minutes(2);
};

TEST(GameWindowHouseAd, TheMouseLeavesForThePromotionAndEscapeClosesTheCard) {
    ASSERT_TRUE(windowtest::HasDisplay()) << "needs an X display (run under xvfb-run)";
    setenv("GAME_EU_USER", "0", 1);
    // A player past the tutorial (a newcomer's match leads to the next tutorial match instead),
    // made by a headless run before the window's.
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(hometest::MakeReturningPlayer(dir.Path() / "data", 3));
    LoopbackHttpServer remote({200, {{"Content-Type", "application/json"}}, NoAdPause()});
    std::vector<std::string> opened;
    // No browser under test: the links are noted.
    engine::Application::SetUrlOpener([&opened](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    Player player;
    int hook = 0, token = 0;
    GEvent_GF_SceneChange::RegisterListener(
        [&](GEvent_GF_SceneChange&) {
            if (hook == 0)
                hook = engine::Engine::Current().AddPhaseHook(engine::FramePhase::EndOfFrame,
                                                              [&player] { player.Frame(); });
        },
        &token);
    // The developer match given up at once (scripted, as in the headless runs): Escape asks,
    // Yes surrenders, the result panel's button launches the interstitial.
    dir.Write("input.txt", "450 key Escape\n480 tap 350 790\n1150 tap 540 440\n");
    setenv("GAME_REMOTE_CONFIG_URL", remote.Url("/remote.json").c_str(), 1);
    const int rc = gametest::RunWith({"--frames", "200000", "--match", "computer", "--match-id", "esc-check",
                                      "--data-dir", (dir.Path() / "data").string(), "--input",
                                      (dir.Path() / "input.txt").string()});
    unsetenv("GAME_REMOTE_CONFIG_URL");
    unsetenv("GAME_EU_USER");
    GEvent_GF_SceneChange::UnregisterListener(&token);
    engine::Application::SetUrlOpener(nullptr);
    engine::Screen::Reset();

    EXPECT_EQ(rc, 0);
    EXPECT_EQ(player.failure, "");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], houseads::AdNetwork::PromotionLink());
    EXPECT_TRUE(player.leftWhileShowing);
    EXPECT_FALSE(player.surrenderAsked);
    EXPECT_TRUE(player.reachedMenu);
}

}  // namespace
