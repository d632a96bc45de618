// The online turn test in the window (not headless), with the mouse as SDL events: a returning
// player at home opens the developer menu (F10) and clicks its "TurnTest" entry; without another
// player the computer comes (a match whose first turn is the computer's is left for home and the
// entry taken again), and on the player's turn a click on the roll button shows a die
// and writes the record; Escape goes home. Each step waits on the screen's state. Registered to
// run under xvfb-run.
#include <gtest/gtest.h>

#include <string>

#include "app/tests/WindowRun.h"
#include "devtools/menu/DevMenu.h"
#include "devtools/turntest/TestGameController.h"
#include "engine/Application.h"
#include "gameflow/flow/GameFlow.h"
#include "menus/MenuController.h"
#include "player/profile/CurrencyManager.h"
#include "ui/widgets/TButton.h"

namespace {

using namespace windowtest;

// Holds the script's routine across the changes of scene.
class ScriptHost : public engine::ComponentT<ScriptHost> {};

TestGameController* Controller() {
    for (TestGameController* c : engine::FindObjectsOfType<TestGameController>())
        if (c->gameObject()->ActiveInHierarchy()) return c;
    return nullptr;
}

TEST(GameWindowTurnTest, TheMouseTakesTheMenusEntryAndRollsTheDieOnTheOwnTurn) {
    ASSERT_TRUE(HasDisplay()) << "needs an X display (run under xvfb-run)";
    struct Seen {
        bool menu = false, scene = false, mine = false, rolled = false, home = false;
        int roll = 0, sends = 0;
    } seen;
    auto steps = [&seen]() -> engine::Routine {
        // The computer's match may give the first turn to either side; on the computer's turn
        // nothing passes (there is no other device to pass it), so such a match is left for
        // home and the entry taken again, until the player holds the first turn.
        for (int attempt = 0; attempt < 10 && !seen.mine; ++attempt) {
            co_await Until([] { return DevMenu::Current() != nullptr && MenuController::i() != nullptr; });
            Soon("key F10");
            co_await Until([] { return DevMenu::Current()->IsOpen(); });
            seen.menu = true;
            std::size_t index = 0;
            for (std::size_t i = 0; i < DevMenu::Entries().size(); ++i)
                if (DevMenu::Entries()[i].label == "TurnTest") index = i;
            engine::GameObject* entry = engine::GameObject::FindActive("DevMenu/View/Panel/Entry" + std::to_string(index));
            co_await Settled(entry);
            co_await Send(ClickEvents(entry));
            co_await Until([] { return Controller() != nullptr; });
            seen.scene = true;
            co_await Until([] { return Controller()->TimerRunning(); });
            if (Controller()->LocalTurn()) {
                co_await Until([] { return Controller()->button.Get() && Controller()->button->Interactable(); });
                seen.mine = true;
                break;
            }
            Soon("key Escape");
            co_await Until([] { return MenuController::i() != nullptr && Controller() == nullptr; });
        }
        if (!seen.mine) {
            engine::Application::Quit();
            co_return;
        }
        co_await Send(ClickEvents(Controller()->button->gameObject()));
        co_await Until([] { return Controller()->LastRoll().has_value(); });
        seen.rolled = true;
        seen.roll = *Controller()->LastRoll();
        seen.sends = Controller()->Sends();
        Soon("key Escape");
        co_await Until([] { return MenuController::i() != nullptr && Controller() == nullptr; });
        seen.home = true;
        engine::Application::Quit();
    };
    bool started = false;
    HomeRun run;
    run.seed = [] {
        GameFlow_Template::i()->Profile->CurrentRank(5);
        GameFlow_Template::i()->Profile->CompleteTutorial("AvatarTip");
        CurrencyManager::i()->SetCurrency(CurrencyManager::TUTORIAL, 4);
    };
    run.script = [&](MenuController*) -> engine::Routine {
        if (!started) {
            started = true;
            engine::GameObject* host = engine::GameObject::Create("WindowScript");
            engine::DontDestroyOnLoad(host);
            host->AddComponent<ScriptHost>()->StartCoroutine(steps());
        }
        co_return;
    };
    WindowGame game;
    EXPECT_EQ(game.Run(run), 0);
    EXPECT_TRUE(seen.menu);
    EXPECT_TRUE(seen.scene);
    EXPECT_TRUE(seen.mine);
    EXPECT_TRUE(seen.rolled);
    EXPECT_GE(seen.roll, 1);
    EXPECT_LE(seen.roll, 6);
    EXPECT_EQ(seen.sends, 1);
    EXPECT_TRUE(seen.home);
}

}  // namespace
