// The daily gift in the window (not headless), with the mouse as SDL events: a returning player
// whose gift is due clicks the home screen's gift button, then the day's card; the reward chest
// shows the coins and closes by itself, the pop-up fades away and the button counts down. A
// second click opens the days again, the next one locked, and Escape closes them without a
// gift. Registered to run under xvfb-run.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/tests/WindowRun.h"
#include "engine/Application.h"
#include "gameflow/flow/GameFlow.h"
#include "menus/MenuController.h"
#include "player/profile/CurrencyManager.h"
#include "progression/chest/ChestPopUp.h"
#include "progression/dailygift/DailyGiftManager.h"
#include "progression/dailygiftscreens/DailyGiftScreens.h"
#include "ui/widgets/TButton.h"

namespace {

using namespace windowtest;

// A panel that exists but is inactive in the hierarchy counts as no panel, so a null here means
// "not on screen" and the waits below can use it for both opening and closing.
DailyGiftPanelUI* Panel() {
    auto* p = engine::FindObjectOfType<DailyGiftPanelUI>();
    return p && p->gameObject()->ActiveInHierarchy() ? p : nullptr;
}

// Returns the first active slate in the given state, or null when no panel is up or no slate
// matches. Inactive slates in the pool are skipped, since their state says nothing about what the
// player sees.
DailyGiftSlate* Card(DailyGiftStateEnum state) {
    DailyGiftPanelUI* p = Panel();
    if (!p) return nullptr;
    for (auto& w : p->SlatePool)
        if (DailyGiftSlate* s = w.Get(); s && s->gameObject()->ActiveSelf() && s->myState == state) return s;
    return nullptr;
}

bool ChestShows() {
    auto* c = engine::FindObjectOfType<ChestPopUp>();
    return c && c->gameObject()->ActiveInHierarchy();
}

TEST(GameWindowDailyGift, TheMouseTakesTheDaysGiftAndEscapeClosesTheDaysAgain) {
    ASSERT_TRUE(HasDisplay()) << "needs an X display (run under xvfb-run)";
    HomeRun run;
    run.seed = [] {
        Profile& p = *GameFlow_Template::i()->Profile;
        p.CurrentRank(4);
        CurrencyManager::i()->SetCurrency(CurrencyManager::TUTORIAL, 4);
        p.CompleteTutorial("AvatarTip");
    };
    // The -1 starts make a script that stopped early fail the checks: with both coin counts at -1,
    // the sum below would want 49.
    int coinsBefore = -1, coinsAfter = -1, indexAfter = -1, indexAtEnd = -1;
    bool chestShown = false, panelGone = false, lockedNext = false, escaped = false, reached = false;
    std::string timer;
    run.script = [&](MenuController*) -> engine::Routine {
        co_await Until([] { return MenuController::i() && MenuController::i()->QueueDone(); });
        DailyGiftUI* button = engine::FindObjectOfType<DailyGiftUI>();
        // Leaving here keeps reached false, so the test stops at its first assertion after the
        // run.
        if (!button) {
            engine::Application::Quit();
            co_return;
        }
        co_await Until([button] { return button->LastAnswer() == true; });
        co_await Settled(button->gameObject());
        coinsBefore = CurrencyManager::i()->GetCurrency(CurrencyManager::MONEY);
        co_await Send(ClickEvents(button->gameObject()));
        // The card is part of the condition because the next line dereferences it without a check
        // of its own.
        co_await Until([] { return Panel() && Panel()->clickable && Card(DailyGiftStateEnum::ToOpen); });
        co_await Send(ClickEvents(Card(DailyGiftStateEnum::ToOpen)->gameObject()));
        co_await Until(ChestShows);
        chestShown = true;
        // Read while the chest is still up, so the test also requires the coins and the gift index
        // to be booked by the time the chest shows, not when it closes.
        coinsAfter = CurrencyManager::i()->GetCurrency(CurrencyManager::MONEY);
        indexAfter = DailyGiftManager_Template::i()->NextGiftIndex();
        // The chest and the pop-up must both be gone, as the button is clicked again afterwards.
        co_await Until([] { return !ChestShows() && !Panel(); });
        panelGone = true;
        co_await Until([button] { return button->LastAnswer() == false && !button->TimerText->text().empty(); });
        timer = button->TimerText->text();

        co_await Send(ClickEvents(button->gameObject()));
        co_await Until([] { return Panel() && Panel()->clickable; });
        // Both halves matter: one card is marked as next but locked, and no card can be opened a
        // second time on the same day.
        lockedNext = Card(DailyGiftStateEnum::LockedIsNext) != nullptr && !Card(DailyGiftStateEnum::ToOpen);
        Soon("key Escape");
        // Unlike the wait after the chest, a null panel does not end this one: the panel must
        // still be active, with clicks off and its alpha at exactly 0.
        co_await Until([] { return Panel() && !Panel()->clickable && Panel()->myCG->alpha == 0; });
        escaped = true;
        indexAtEnd = DailyGiftManager_Template::i()->NextGiftIndex();
        reached = true;
        engine::Application::Quit();
    };
    WindowGame game;
    EXPECT_EQ(game.Run(run), 0);
    ASSERT_TRUE(reached);
    EXPECT_TRUE(chestShown);
    EXPECT_EQ(coinsAfter, coinsBefore + 50);
    EXPECT_EQ(indexAfter, 1);
    EXPECT_TRUE(panelGone);
    // Eight characters is the length of a text such as 23:59:59; the digits themselves are not
    // checked.
    EXPECT_EQ(timer.size(), 8u) << timer;
    EXPECT_TRUE(lockedNext);
    EXPECT_TRUE(escaped);
    EXPECT_EQ(indexAtEnd, 1) << "Escape gave nothing";
}

}  // namespace
