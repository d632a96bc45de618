// The reward chest in the window (not headless), answered with the mouse as a player would:
// in the developer scene "RewardChest" a click asks for the chest that waits for its tap, a
// click on the chest opens it and it closes by itself; then the video chest, whose Claim
// button takes the normal amount. Registered to run under xvfb-run.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/tests/GameRun.h"
#include "app/tests/WindowRun.h"
#include "engine/Application.h"
#include "engine/Scene.h"
#include "engine/Screen.h"
#include "engine/tests/TempDir.h"
#include "framework/GEvents.h"
#include "gameflow/flow/GameFlow.h"
#include "player/profile/CurrencyManager.h"
#include "progression/chest/ChestEvents.h"
#include "progression/chest/ChestPopUp.h"

namespace {

using Clock = std::chrono::steady_clock;

ChestPopUp* Chest() {
    auto all = engine::FindObjectsOfType<ChestPopUp>(true);
    return all.empty() ? nullptr : all.front();
}

std::string State(ChestPopUp* c) {
    nlohmann::json j;
    c->DumpState(j);
    return j.value("state", "");
}

// Runs from the end of each frame: waits for each moment, pushes the mouse's events one per
// frame, and notes what the game showed. Points are screen pixels, origin bottom left.
class Player {
  public:
    void Frame() {
        if (done_) return;
        if (Clock::now() > deadline_) {
            failure = "timed out at step " + std::to_string(step_);
            Finish();
            return;
        }
        if (!pending_.empty()) {
            SDL_PushEvent(&pending_.front());
            pending_.erase(pending_.begin());
            return;
        }
        if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return;
        engine::Scene* scene = engine::SceneManager::GetActiveScene();
        ChestPopUp* chest = Chest();
        const bool shows = chest && chest->gameObject()->ActiveInHierarchy();
        switch (step_) {
            case 0:  // the scene is up: the "tap to open" chest's button
                if (!scene || scene->Name() != "RewardChest" || ++waited_ < 30) return;
                moneyBefore = CurrencyManager::i()->GetCurrency("Money");
                Click(290, 770);
                return;
            case 1:  // the closed chest waits: a click on it
                if (!shows || State(chest) != "Idle" || !chest->Clickable()) return;
                Click(540, 1200);
                return;
            case 2:  // it opens
                if (!shows || State(chest) != "Opening") return;
                opened = true;
                ++step_;
                return;
            case 3:  // and closes by itself: the video chest's button
                if (shows) return;
                Click(790, 770);
                return;
            case 4:  // the claim panel: Claim takes the normal amount
                if (!shows || !chest->myRewardPanel || !chest->myRewardPanel->gameObject()->ActiveInHierarchy() ||
                    !chest->myRewardPanel->interactable())
                    return;
                Click(280, 260);
                return;
            case 5:
                if (shows) return;
                moneyAfter = CurrencyManager::i()->GetCurrency("Money");
                Finish();
                return;
        }
    }
    void Finish() {
        done_ = true;
        engine::Application::Quit();
    }
    std::string failure;
    bool opened = false;
    int moneyBefore = -1, moneyAfter = -1;

  private:
    void Click(int x, int y) {
        pending_ = {MouseEventAt(SDL_MOUSEBUTTONDOWN, x, y), MouseEventAt(SDL_MOUSEBUTTONUP, x, y)};
        ++step_;
    }
    int step_ = 0, waited_ = 0;
    bool done_ = false;
    std::vector<SDL_Event> pending_;
    Clock::time_point deadline_ = Clock::now() + std::chrono::minutes(2);
};

TEST(GameWindowChest, TheMouseOpensAChestAndClaimsTheVideoChestsNormalAmount) {
    ASSERT_TRUE(windowtest::HasDisplay()) << "needs an X display (run under xvfb-run)";
    setenv("GAME_EU_USER", "0", 1);
    Player player;
    int hook = 0, sceneToken = 0, closedToken = 0;
    std::vector<bool> watched;
    GEvent_GF_SceneChange::RegisterListener(
        [&](GEvent_GF_SceneChange&) {
            if (hook == 0)
                hook = engine::Engine::Current().AddPhaseHook(engine::FramePhase::EndOfFrame,
                                                              [&player] { player.Frame(); });
        },
        &sceneToken);
    GEvent_ChestPopUp_Closed::RegisterListener(
        [&](GEvent_ChestPopUp_Closed& e) { watched.push_back(e.RewardWatched); }, &closedToken);
    TempDir dir;
    const int rc = gametest::RunWith(
        {"--frames", "100000", "--scene", "RewardChest", "--data-dir", (dir.Path() / "data").string()});
    GEvent_GF_SceneChange::UnregisterListener(&sceneToken);
    GEvent_ChestPopUp_Closed::UnregisterListener(&closedToken);
    unsetenv("GAME_EU_USER");
    engine::Screen::Reset();

    EXPECT_EQ(rc, 0);
    EXPECT_EQ(player.failure, "");
    EXPECT_TRUE(player.opened);
    EXPECT_EQ(watched, (std::vector<bool>{false, false}));
    // 150 coins of the first chest (and a UFO), 50 of the claimed video chest.
    EXPECT_EQ(player.moneyAfter, player.moneyBefore + 200);
}

}  // namespace
