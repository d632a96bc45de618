// The share sheet in the window (not headless), with the mouse as SDL events: a returning player
// opens the side menu, its settings and the settings' share button; the sheet's Copy puts the
// game's text on the desktop's clipboard (the X server's, under xvfb-run) and says so; its Close
// button closes it and leaves the settings open. Registered to run under xvfb-run.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/tests/WindowRun.h"
#include "engine/Application.h"
#include "gameflow/flow/GameFlow.h"
#include "menus/MenuController.h"
#include "menus/SettingsMenuPanel.h"
#include "menus/SettingsPopUp.h"
#include "player/profile/CurrencyManager.h"
#include "progression/share/ShareSheetView.h"
#include "ui/widgets/TButton.h"

namespace {

using namespace windowtest;

// Looks up a child by path and gives it back only while it is active in the hierarchy; a null
// parent, an unknown path and an inactive object all yield null. That lets the same call serve
// first as a wait condition and then as the lookup.
engine::GameObject* Named(engine::GameObject* under, const char* path) {
    engine::GameObject* go = under ? under->Find(path) : nullptr;
    return go && go->ActiveInHierarchy() ? go : nullptr;
}

// The script only records what it sees in locals captured by reference, and the expectations run
// after the game has ended, so those locals must be declared before the run and outlive it.
TEST(GameWindowShare, TheMouseOpensTheShareSheetCopiesTheTextAndClosesIt) {
    ASSERT_TRUE(HasDisplay()) << "needs an X display (run under xvfb-run)";
    HomeRun run;
    run.seed = [] {
        Profile& p = *GameFlow_Template::i()->Profile;
        p.CurrentRank(4);
        CurrencyManager::i()->SetCurrency(CurrencyManager::TUTORIAL, 4);
        p.CompleteTutorial("AvatarTip");
    };
    std::string shared, status, clipboard;
    bool closed = false, settingsStayed = false, reached = false;
    run.script = [&](MenuController*) -> engine::Routine {
        co_await Until([] { return MenuController::i() && MenuController::i()->QueueDone(); });
        engine::GameObject* menuButton = engine::GameObject::FindActive("MenuCanvas/SettingsButton");
        // Quitting here leaves reached false, so the test fails at that assertion instead of using
        // a null button.
        if (!menuButton) {
            engine::Application::Quit();
            co_return;
        }
        co_await Settled(menuButton);
        co_await Send(ClickEvents(menuButton));
        SettingsMenuPanel* side = MenuController::i()->settingsMenuPanel.Get();
        co_await Until([side] { return Named(side->gameObject(), "Drawer/Buttons/SettingsButton"); });
        engine::GameObject* settingsButton = Named(side->gameObject(), "Drawer/Buttons/SettingsButton");
        co_await Settled(settingsButton);
        co_await Send(ClickEvents(settingsButton));
        // The order of the checks matters: the panel must be shown and its button set before the
        // button can be asked whether it is interactable.
        co_await Until([] {
            auto* s = Shown<SettingsPanelController>();
            return s && s->shareBtn.Get() && s->shareBtn->Interactable();
        });
        SettingsPanelController* settings = Shown<SettingsPanelController>();
        co_await Settled(settings->shareBtn->gameObject());
        co_await Send(ClickEvents(settings->shareBtn->gameObject()));
        co_await Until([] { return ShareSheetPanel::Current() != nullptr; });
        ShareSheetPanel* sheet = ShareSheetPanel::Current();
        shared = sheet->Request().text;
        co_await Wait(10);
        co_await Send(ClickEvents(sheet->gameObject()->Find("Panel/CopyButton")));
        // A non-empty status marks the click as handled; reading the clipboard sooner could pick
        // up its earlier contents.
        co_await Until([sheet] { return !sheet->Status().empty(); });
        status = sheet->Status();
        // SDL hands over an allocated string, so it is copied first and then released with
        // SDL_free.
        if (char* text = SDL_GetClipboardText()) {
            clipboard = text;
            SDL_free(text);
        }
        co_await Send(ClickEvents(sheet->gameObject()->Find("Panel/CloseButton")));
        co_await Until([] { return ShareSheetPanel::Current() == nullptr; });
        closed = true;
        // The pause gives the settings time to disappear if closing the sheet also closed them.
        co_await Wait(20);
        settingsStayed = Shown<SettingsPanelController>() != nullptr;
        reached = true;
        engine::Application::Quit();
    };
    WindowGame game;
    EXPECT_EQ(game.Run(run), 0);
    // Checked before the texts: had the script stopped early, shared and clipboard would both be
    // empty and compare equal.
    ASSERT_TRUE(reached);
    EXPECT_EQ(shared, "Play Match Duel with me! Get it here: https://matchduel.example/get");
    EXPECT_EQ(status, "<SHARE_COPIED>");
    EXPECT_EQ(clipboard, shared);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(settingsStayed) << "the sheet's Close left the settings open";
    const nlohmann::json end = game.Dump();
    // A missing "shared" key reads as 0 and so fails the comparison with 1.
    EXPECT_EQ(gametest::RequireComponent(end, "Share").value("shared", 0), 1);
}

}  // namespace
