// The roulette in the window (not headless): a returning player with two free spins clicks the
// home screen's roulette button, clicks Spin, and once the prize is in and the wheel is back the
// Escape key is pressed (it must leave the pop-up open) and the mouse closes the pop-up with its
// back button. Registered to run under xvfb-run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "app/tests/WindowRun.h"
#include "engine/Application.h"
#include "gameflow/flow/GameFlow.h"
#include "player/profile/CurrencyManager.h"
#include "progression/roulette/screens/Roulette.h"
#include "progression/roulette/screens/RoulettePopUp.h"
#include "ui/widgets/TButton.h"

namespace {

using namespace windowtest;

TEST(GameWindowRoulette, TheMouseSpinsTheWheelAndClosesItEscapeLeavesItOpen) {
    ASSERT_TRUE(HasDisplay()) << "needs an X display (run under xvfb-run)";
    HomeRun run;
    run.screenshot = false;
    run.seed = [] {
        GameFlow_Template::i()->Profile->CurrentRank(3);
        CurrencyManager::i()->SetCurrency(CurrencyManager::TUTORIAL, 4);
        CurrencyManager::i()->SetCurrency(CurrencyManager::GAMES, 4);
        CurrencyManager::i()->SetCurrency(CurrencyManager::ROULETTE, 2);
        GameFlow_Template::i()->Profile->CompleteTutorial("AvatarTip");
    };
    bool reached = false, keptOpenByEscape = false, spun = false;
    int spinsAfter = -1;
    run.script = [&](MenuController* m) -> engine::Routine {
        co_await Until([m] { return m->QueueDone(); });
        // The home screen's buttons are placed by the layout after the start-up.
        co_await Wait(30);
        ClickOn(m->rouletteButton->gameObject());
        co_await Until([] { return Shown<RoulettePopUp>() && Shown<RoulettePopUp>()->Clickable(); });
        RoulettePopUp* p = Shown<RoulettePopUp>();
        co_await Settled(p->_roulette->_spinButton->gameObject());
        ClickOn(p->_roulette->_spinButton->gameObject());
        co_await Until([p] { return p->_roulette->Rotating() != roulette::RotationState::Stopped; });
        spun = true;
        co_await Until([p] {
            return p->_roulette->Rotating() == roulette::RotationState::Stopped && !p->chestData &&
                   p->backButton->Interactable();
        });
        spinsAfter = CurrencyManager::i()->GetCurrency(CurrencyManager::ROULETTE);
        Soon("key Escape");
        co_await Wait(20);
        keptOpenByEscape = Shown<RoulettePopUp>() == p;
        co_await Settled(p->backButton->gameObject());
        ClickOn(p->backButton->gameObject());
        co_await Until([] { return !Shown<RoulettePopUp>(); });
        co_await Wait(20);
        reached = true;
        engine::Application::Quit();
    };
    WindowGame game;
    EXPECT_EQ(game.Run(run), 0);

    ASSERT_TRUE(reached);
    EXPECT_TRUE(spun);
    EXPECT_TRUE(keptOpenByEscape);
    EXPECT_EQ(spinsAfter, 1);
    const nlohmann::json end = game.Dump();
    EXPECT_EQ(end["activeScene"], "Menu") << "Escape did not leave the game";
    const nlohmann::json popup = gametest::RequireComponent(end, "RoulettePopUp");
    EXPECT_FALSE(popup["open"]);
}

}  // namespace
