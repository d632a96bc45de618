// The store in the window (not headless), played with the mouse: SDL mouse events pushed into
// SDL's queue open the store from the home screen's button, buy the pouch of coins on the house
// store's purchase sheet, close the store with its close button and open it again; the final
// screenshot shows the store. Registered to run under xvfb-run.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/tests/GameRun.h"
#include "app/tests/WindowPoint.h"
#include "engine/Application.h"
#include "engine/Routine.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "engine/gfx/RectTransform.h"
#include "engine/tests/TempDir.h"
#include "framework/GEvents.h"
#include "framework/save/CipherSettings.h"
#include "gameflow/flow/GameFlow.h"
#include "menus/MenuController.h"
#include "monetization/purchases/MarketPopUp.h"
#include "monetization/purchases/PurchaseSheetView.h"
#include "player/profile/CurrencyManager.h"
#include "ui/widgets/TButton.h"

namespace {

NewMarket* Store() {
    for (NewMarket* m : engine::FindObjectsOfType<NewMarket>())
        if (m->gameObject()->ActiveInHierarchy()) return m;
    return nullptr;
}

template <class F>
engine::Routine Until(F done) {
    while (!done()) co_await engine::NextFrame();
}

engine::Routine Frames(int n) {
    for (int i = 0; i < n; ++i) co_await engine::NextFrame();
}

SDL_Event MouseButton(Uint32 type, engine::GameObject* go) {
    auto* rt = engine::RectTransform::Of(go);
    const engine::Rect r = rt->rect();
    const auto c = rt->TransformPoint({r.x + r.width / 2, r.y + r.height / 2, 0});
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    ScreenPointToWindow(static_cast<int>(c.x), static_cast<int>(c.y), &e.button.windowID, &e.button.x, &e.button.y);
    return e;
}

// A left click on the object's centre: the press and the release a frame apart, each once SDL
// has handed the one before to the game.
engine::Routine Click(engine::GameObject* go) {
    SDL_Event motion = MouseButton(SDL_MOUSEBUTTONDOWN, go);
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.windowID = motion.button.windowID;
    move.motion.x = motion.button.x;
    move.motion.y = motion.button.y;
    for (SDL_Event e : {move, MouseButton(SDL_MOUSEBUTTONDOWN, go), MouseButton(SDL_MOUSEBUTTONUP, go)}) {
        SDL_PushEvent(&e);
        co_await engine::NextFrame();
        co_await Until([] { return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_MOUSEMOTION, SDL_MOUSEWHEEL) == 0; });
    }
}

engine::GameObject* Named(engine::GameObject* root, const std::string& name) {
    for (TButton* b : root->GetComponentsInChildren<TButton>(true))
        if (b->gameObject()->Name() == name) return b->gameObject();
    return nullptr;
}

TEST(GameWindowMarket, TheMouseBuysAPouchOfCoinsInTheStoreAndClosesIt) {
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "needs an X display (run under xvfb-run)";
    if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
    TempDir dir;
    setenv("GAME_STORE_DIR", (dir.Path() / "store").c_str(), 1);
    // A returning player of rank 3 past the tutorial (and the home screen's tip).
    int token = 0;
    GEvent_GF_AfterSplash::RegisterListener(
        [](GEvent_GF_AfterSplash&) {
            GameFlow_Template::i()->Profile->CurrentRank(3);
            GameFlow_Template::i()->Profile->CompleteTutorial("AvatarTip");
            CurrencyManager::i()->SetCurrency(CurrencyManager::TUTORIAL, 4);
            CurrencyManager::i()->SetCurrency(CurrencyManager::GAMES, 4);
        },
        &token);
    struct Seen {
        bool opened = false, sheet = false, closedByButton = false, reopened = false;
        int before = -1, after = -1;
        std::vector<std::string> listed;
    } seen;
    std::function<engine::Routine(MenuController*)> script = [&seen](MenuController* m) -> engine::Routine {
        co_await Until([m] {
            return m->QueueDone() && m->marketButton && m->marketButton->gameObject()->ActiveInHierarchy() &&
                   m->playButton && m->playButton->Interactable();
        });
        co_await Frames(2);
        seen.before = CurrencyManager::i()->GetCurrency(CurrencyManager::MONEY);
        co_await Click(m->marketButton->gameObject());
        co_await Until([] { return Store() && Store()->Open(); });
        NewMarket* store = Store();
        seen.opened = true;
        co_await Frames(60);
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
        co_await Frames(30);
        co_await Click(Named(PurchaseSheet::Current()->gameObject(), "BuyButton"));
        const int before = seen.before;
        co_await Until([before] { return CurrencyManager::i()->GetCurrency(CurrencyManager::MONEY) > before; });
        seen.after = CurrencyManager::i()->GetCurrency(CurrencyManager::MONEY);
        co_await Frames(30);
        co_await Click(store->closeBtn->gameObject());
        co_await Until([] { return Store() == nullptr; });
        seen.closedByButton = true;
        co_await Frames(30);
        co_await Click(m->marketButton->gameObject());
        co_await Until([] { return Store() && Store()->Open(); });
        co_await Frames(60);
        seen.reopened = true;
        engine::Application::Quit();
    };
    int homeToken = 0;
    GEvent_InitializeBackground::RegisterListener(
        [&script](GEvent_InitializeBackground&) {
            if (MenuController* m = MenuController::i()) m->StartCoroutine(script(m));
        },
        &homeToken);
    CipherSettings::Forget();
    const std::string state = (dir.Path() / "state.json").string();
    const std::string shot = (dir.Path() / "shot.png").string();
    const std::string data = (dir.Path() / "data").string();
    std::vector<const char*> argv = {"game", "--frames", "20000", "--data-dir", data.c_str(), "--dump-state",
                                     state.c_str(), "--screenshot", shot.c_str()};
    ASSERT_EQ(RunGame(static_cast<int>(argv.size()), argv.data()), 0);
    GEvent_GF_AfterSplash::UnregisterListener(&token);
    GEvent_InitializeBackground::UnregisterListener(&homeToken);
    unsetenv("GAME_STORE_DIR");
    engine::Screen::Reset();

    ASSERT_TRUE(seen.opened) << "the store button's click did not open the store";
    EXPECT_EQ(seen.listed, (std::vector<std::string>{"special_offer", "coins_small", "coins_medium", "coins_large"}));
    ASSERT_TRUE(seen.sheet) << "the slate's click did not open the purchase sheet";
    EXPECT_EQ(seen.after, seen.before + 1000);
    EXPECT_TRUE(seen.closedByButton);
    EXPECT_TRUE(seen.reopened);
    if (const char* keep = std::getenv("GAME_TEST_SHOTS"))
        std::filesystem::copy_file(shot, std::filesystem::path(keep) / "window-market.png",
                                   std::filesystem::copy_options::overwrite_existing);
    // The store over the home screen: its purple window beside the list, its red close button.
    const gametest::Shot png(shot);
    ASSERT_TRUE(png.Loaded());
    const float k = std::min(png.Width() / 1080.0f, png.Height() / 1920.0f);
    const gametest::Pixel window = png.AtUp(png.Width() / 2 - static_cast<int>(475 * k), png.Height() / 2);
    EXPECT_TRUE(window.b > window.g + 40 && window.r > window.g) << window.r << "," << window.g << "," << window.b;
    const gametest::Pixel close =
        png.AtUp(png.Width() / 2 + static_cast<int>(367 * k), png.Height() / 2 + static_cast<int>(800 * k));
    EXPECT_TRUE(close.r > close.g + 60 && close.r > close.b + 40) << close.r << "," << close.g << "," << close.b;
}

}  // namespace
