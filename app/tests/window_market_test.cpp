// The store in the window (not headless), played with the mouse: SDL mouse events pushed into
// SDL's queue open the store from the home screen's button, buy the pouch of coins on the house
// store's purchase sheet, close the store with its close button and open it again; the final
// screenshot shows the store. Registered to run under xvfb-run.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/tests/WindowRun.h"
#include "engine/Application.h"
#include "gameflow/flow/GameFlow.h"
#include "monetization/purchases/MarketPopUp.h"
#include "monetization/purchases/PurchaseSheetView.h"
#include "player/profile/CurrencyManager.h"
#include "ui/widgets/TButton.h"

namespace {

using namespace windowtest;

NewMarket* Store() { return Shown<NewMarket>(); }

// A left click on the object's centre as SDL events.
engine::Routine Click(engine::GameObject* go) { return Send(ClickEvents(go)); }

engine::GameObject* Named(engine::GameObject* root, const std::string& name) {
    for (TButton* b : root->GetComponentsInChildren<TButton>(true))
        if (b->gameObject()->Name() == name) return b->gameObject();
    return nullptr;
}

TEST(GameWindowMarket, TheMouseBuysAPouchOfCoinsInTheStoreAndClosesIt) {
    ASSERT_TRUE(HasDisplay()) << "needs an X display (run under xvfb-run)";
    WindowGame game;
    setenv("GAME_STORE_DIR", (game.Dir() / "store").c_str(), 1);
    // A returning player of rank 3 past the tutorial (and the home screen's tip).
    HomeRun run;
    run.frames = 20000;
    run.seed = [] {
        GameFlow_Template::i()->Profile->CurrentRank(3);
        GameFlow_Template::i()->Profile->CompleteTutorial("AvatarTip");
        CurrencyManager::i()->SetCurrency(CurrencyManager::TUTORIAL, 4);
        CurrencyManager::i()->SetCurrency(CurrencyManager::GAMES, 4);
    };
    struct Seen {
        bool opened = false, sheet = false, closedByButton = false, reopened = false;
        int before = -1, after = -1;
        std::vector<std::string> listed;
    } seen;
    run.script = [&seen](MenuController* m) -> engine::Routine {
        co_await Until([m] {
            return m->QueueDone() && m->marketButton && m->marketButton->gameObject()->ActiveInHierarchy() &&
                   m->playButton && m->playButton->Interactable();
        });
        co_await Wait(2);
        seen.before = CurrencyManager::i()->GetCurrency(CurrencyManager::MONEY);
        co_await Click(m->marketButton->gameObject());
        co_await Until([] { return Store() && Store()->Open(); });
        NewMarket* store = Store();
        seen.opened = true;
        co_await Wait(60);
        seen.listed = store->Listed();
        NewMarketSlate* pouch = nullptr;
        for (auto& s : store->Pool_Coins)
            if (s && s->myProduct == "coins_small") pouch = s.Get();
        if (!pouch) {
            engine::Application::Quit();
            co_return;
        }
        co_await Click(pouch->MainImage->gameObject());
        co_await Until([] { return PurchaseSheet::Current() != nullptr; });
        seen.sheet = true;
        co_await Wait(30);
        co_await Click(Named(PurchaseSheet::Current()->gameObject(), "BuyButton"));
        const int before = seen.before;
        co_await Until([before] { return CurrencyManager::i()->GetCurrency(CurrencyManager::MONEY) > before; });
        seen.after = CurrencyManager::i()->GetCurrency(CurrencyManager::MONEY);
        co_await Wait(30);
        co_await Click(store->closeBtn->gameObject());
        co_await Until([] { return Store() == nullptr; });
        seen.closedByButton = true;
        co_await Wait(30);
        co_await Click(m->marketButton->gameObject());
        co_await Until([] { return Store() && Store()->Open(); });
        co_await Wait(60);
        seen.reopened = true;
        engine::Application::Quit();
    };
    ASSERT_EQ(game.Run(run), 0);
    unsetenv("GAME_STORE_DIR");

    ASSERT_TRUE(seen.opened) << "the store button's click did not open the store";
    EXPECT_EQ(seen.listed, (std::vector<std::string>{"special_offer", "coins_small", "coins_medium", "coins_large"}));
    ASSERT_TRUE(seen.sheet) << "the slate's click did not open the purchase sheet";
    EXPECT_EQ(seen.after, seen.before + 1000);
    EXPECT_TRUE(seen.closedByButton);
    EXPECT_TRUE(seen.reopened);
    KeepShot(game.shot, "window-market.png");
    // The store over the home screen: its purple window beside the list, its red close button.
    const gametest::Shot png(game.shot);
    ASSERT_TRUE(png.Loaded());
    const float k = std::min(png.Width() / 1080.0f, png.Height() / 1920.0f);
    const gametest::Pixel window = png.AtUp(png.Width() / 2 - static_cast<int>(475 * k), png.Height() / 2);
    EXPECT_TRUE(window.b > window.g + 40 && window.r > window.g) << window.r << "," << window.g << "," << window.b;
    const gametest::Pixel close =
        png.AtUp(png.Width() / 2 + static_cast<int>(367 * k), png.Height() / 2 + static_cast<int>(800 * k));
    EXPECT_TRUE(close.r > close.g + 60 && close.r > close.b + 40) << close.r << "," << close.g << "," << close.b;
}

}  // namespace
