// The trophies in the window (not headless): a returning player who won one trophy clicks the
// home screen's trophy button with the mouse; the pop-up shows the twelve trophies with that one
// lit; Escape closes it and leaves the home screen; a second click opens it again and the mouse
// closes it with its close button. Registered to run under xvfb-run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/tests/WindowRun.h"
#include "engine/Application.h"
#include "engine/Scene.h"
#include "gameflow/flow/GameFlow.h"
#include "player/profile/CurrencyManager.h"
#include "progression/trophies/TrophiesPopUp.h"
#include "progression/trophies/TrophyUIButton.h"
#include "ui/widgets/TButton.h"

namespace {

using namespace windowtest;

// The script coroutine only records what it sees into locals captured by reference; the
// expectations run after Run returns, when the game has ended. Those locals must therefore be
// declared ahead of the script and outlive it.
TEST(GameWindowTrophies, TheMouseOpensTheTrophiesEscapeAndTheCloseButtonCloseThem) {
    ASSERT_TRUE(HasDisplay()) << "needs an X display (run under xvfb-run)";
    HomeRun run;
    run.seed = [] {
        Profile& p = *GameFlow_Template::i()->Profile;
        p.CurrentRank(4);
        CurrencyManager::i()->SetCurrency(CurrencyManager::TUTORIAL, 4);
        p.CompleteTutorial("AvatarTip");
        p.UnlockTrophy("BALL_CHASE");
    };
    std::string counter;
    std::vector<std::string> lit;
    size_t shownIds = 0;
    bool escapeClosed = false, stayedHome = false, buttonClosed = false, reached = false;
    run.script = [&](MenuController*) -> engine::Routine {
        co_await Until([] { return MenuController::i() && MenuController::i()->QueueDone(); });
        TrophyUIButton* count = Shown<TrophyUIButton>();
        // Without the button the run ends early and reached stays false, so the test fails on its
        // expectations instead of dereferencing null.
        if (!count) {
            engine::Application::Quit();
            co_return;
        }
        co_await Wait(5);
        counter = count->trophiesText->text();
        ClickOn(count->gameObject());
        co_await Until([] { return Shown<TrophiesPopUp>() && Shown<TrophiesPopUp>()->Interactable(); });
        TrophiesPopUp* popup = Shown<TrophiesPopUp>();
        shownIds = popup->ShownIds().size();
        // Pool entries can be gone or out of use, so only rows that are both in use and lit count.
        for (auto& w : popup->trophiesPool)
            if (TrophyUI* row = w.Get(); row && row->InUse && row->Lit()) lit.push_back(row->Icon());
        Soon("key Escape");
        co_await Until([popup] { return !popup->gameObject()->ActiveSelf(); });
        escapeClosed = true;
        // The pause gives Escape time to act on the home screen as well, before the scene is
        // checked.
        co_await Wait(30);
        stayedHome = engine::SceneManager::GetActiveScene() &&
                     engine::SceneManager::GetActiveScene()->Name() == "Menu" && MenuController::i();
        ClickOn(count->gameObject());
        // The second opening is awaited on the same pointer, so the test relies on closing to hide
        // the pop-up and not destroy it.
        co_await Until([popup] { return popup->gameObject()->ActiveSelf() && popup->Interactable(); });
        co_await Wait(10);
        ClickOn(popup->closeBtn->gameObject());
        co_await Until([popup] { return !popup->gameObject()->ActiveSelf(); });
        buttonClosed = true;
        co_await Wait(20);
        // Set as the last step, so a run that stops at an earlier wait is told apart from a
        // completed one.
        reached = true;
        engine::Application::Quit();
    };
    WindowGame game;
    EXPECT_EQ(game.Run(run), 0);

    EXPECT_EQ(counter, "1/12");
    EXPECT_EQ(shownIds, 12u);
    EXPECT_EQ(lit, std::vector<std::string>{"Challenge_Trophy_BALL_CHASE"});
    EXPECT_TRUE(escapeClosed);
    EXPECT_TRUE(stayedHome) << "Escape closed the pop-up only";
    EXPECT_TRUE(buttonClosed);
    // An assertion, because the dump below describes the expected end state only if the script got
    // through.
    ASSERT_TRUE(reached);
    const nlohmann::json end = game.Dump();
    EXPECT_EQ(end["activeScene"], "Menu");
    EXPECT_EQ(gametest::RequireComponent(end, "TrophyUIButton")["text"], "1/12");
    KeepShot(game.shot, "trophies-window-home.png");
}

}  // namespace
