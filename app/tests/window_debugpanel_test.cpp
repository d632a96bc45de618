// The debug panel in the window (not headless), with the mouse and the keyboard as SDL events:
// a returning player clicks the home's "Dev" button, then the menu's "DebugPanel"; a click on the
// points field, "25" typed and a click on "Set points" set the challenge points; the theme list
// opened with a click and "Halloween" clicked make the running challenge the theme's; Escape
// closes the panel and the home screen stays. Registered to run under xvfb-run.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/tests/WindowRun.h"
#include "devtools/debugpanel/DebugPanel.h"
#include "devtools/menu/DevMenu.h"
#include "engine/Application.h"
#include "engine/Scene.h"
#include "gameflow/flow/GameFlow.h"
#include "player/profile/CurrencyManager.h"
#include "player/profile/Profile.h"
#include "progression/challenges/ChallengesManager.h"
#include "ui/widgets/InputField.h"
#include "ui/widgets/TButton.h"

namespace {

using namespace windowtest;

// Asks for the window under the screen's origin just to get its id; the converted coordinates are
// dropped. The keyboard events below carry this id.
Uint32 WindowId() {
    Uint32 window = 0;
    int x = 0, y = 0;
    ScreenPointToWindow(0, 0, &window, &x, &y);
    return window;
}

// The event starts zeroed and the copy stops one byte short of the buffer, so the text stays
// terminated even when a longer one is cut.
SDL_Event Typed(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = WindowId();
    std::strncpy(e.text.text, text, sizeof(e.text.text) - 1);
    return e;
}

// The pressed or released state is derived from the type, so the two cannot disagree.
SDL_Event Key(Uint32 type, SDL_Keycode sym, SDL_Scancode code) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = code;
    e.key.windowID = WindowId();
    return e;
}

// One text event a character, as a keyboard types them.
std::vector<SDL_Event> TypedEvents(const std::string& text) {
    std::vector<SDL_Event> out;
    // Splits by byte, so "25" becomes the events "2" and "5". A character of several UTF-8 bytes
    // would be torn apart, which limits this to ASCII text.
    for (char c : text) out.push_back(Typed(std::string(1, c).c_str()));
    return out;
}

std::vector<SDL_Event> Escape() {
    return {Key(SDL_KEYDOWN, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE), Key(SDL_KEYUP, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE)};
}

// Gives an empty string when there is no manager or no running challenge, so callers can compare
// the result without checking for either.
std::string RunningId() {
    ChallengesManager* m = ChallengesManager::i();
    const auto c = m ? m->CurrentChallenge() : std::nullopt;
    return c ? c->ID() : std::string();
}

TEST(GameWindowDebugPanel, TheMouseSetsThePointsAndTheThemeAndEscapeClosesThePanel) {
    ASSERT_TRUE(HasDisplay()) << "needs an X display (run under xvfb-run)";
    HomeRun run;
    run.frames = 6000;
    run.seed = [] {
        Profile& p = *GameFlow_Template::i()->Profile;
        p.CurrentRank(5);
        // Starts away from the 25 typed later, so the wait for 25 cannot pass before the button
        // has done its work.
        p.ChallengePoints(3);
        CurrencyManager::i()->SetCurrency(CurrencyManager::TUTORIAL, 4);
        p.CompleteTutorial("AvatarTip");
    };
    bool menuOpened = false, panelOpened = false, focused = false, escapeClosed = false, stayedHome = false,
         reached = false;
    int points = -1;
    std::string themeBefore, themeAfter;
    run.script = [&](MenuController*) -> engine::Routine {
        co_await Until([] { return MenuController::i() && MenuController::i()->QueueDone(); });
        engine::GameObject* dev = engine::GameObject::FindActive("MenuCanvas/DebugButtons/DevButton");
        if (!dev) {
            engine::Application::Quit();
            co_return;
        }
        co_await Settled(dev);
        co_await Send(ClickEvents(dev));
        co_await Until([] { return DevMenu::Current() && DevMenu::Current()->IsOpen(); });
        menuOpened = true;
        const auto& entries = DevMenu::Entries();
        // The entry objects are named by their position in the list, so the label is looked up
        // first: a label found at index 3 leads to "View/Panel/Entry3". If the label is absent,
        // index ends at the list's size, one past the last entry, and the null check below covers
        // a name that is not found.
        std::size_t index = 0;
        while (index < entries.size() && entries[index].label != "DebugPanel") ++index;
        engine::GameObject* entry = DevMenu::Current()->gameObject()->Find("View/Panel/Entry" + std::to_string(index));
        if (!entry) {
            engine::Application::Quit();
            co_return;
        }
        co_await Wait(5);
        co_await Send(ClickEvents(entry));
        co_await Until([] { return DebugPanel::Current() && DebugPanel::Current()->Shown(); });
        panelOpened = true;
        // This pointer is used until after Escape, so the panel object has to outlive being
        // hidden.
        DebugPanel* panel = DebugPanel::Current();
        co_await Wait(10);

        TInputField* field = panel->FakeInputChallengePoints.Get();
        co_await Send(ClickEvents(field->gameObject()));
        // The digits carry no target of their own, just the window, so the field must hold the
        // focus before they are sent.
        co_await Until([field] { return field->Focused(); });
        focused = true;
        co_await Send(TypedEvents("25"));
        // Leaves the field time to take in the digits before the click reads them.
        co_await Wait(3);
        co_await Send(ClickEvents(panel->MainPanel->Find("Card/SetPointsButton")));
        co_await Until([] { return GameFlow_Template::i()->Profile->ChallengePoints() == 25; });
        points = GameFlow_Template::i()->Profile->ChallengePoints();

        // Taken before the list is touched; the check that it differs from the Halloween id shows
        // that the click made the change and the theme was not already running.
        themeBefore = RunningId();
        TDropDown* themes = panel->challengeThemeDD.Get();
        co_await Send(ClickEvents(themes->gameObject()));
        // The option is clicked at its place in the open list, so the list has to be open first,
        // and the short pause lets it come up.
        co_await Until([themes] { return themes->Open(); });
        co_await Wait(3);
        // The option is picked by its number, not its label. If the order of the themes changes,
        // this name must change with it, or the wait below will not see the Halloween challenge.
        co_await Send(ClickEvents(themes->list->Find("Option2")));
        co_await Until([] { return RunningId() == "HALLOWEEN_RUN"; });
        themeAfter = RunningId();

        co_await Wait(5);
        co_await Send(Escape());
        co_await Until([panel] { return !panel->Shown(); });
        escapeClosed = !panel->Shown();
        // Gives a key press that also reached the home screen time to show its effect; checking at
        // once could miss a change of scene that follows the panel's closing.
        co_await Wait(30);
        stayedHome = engine::SceneManager::GetActiveScene() &&
                     engine::SceneManager::GetActiveScene()->Name() == "Menu" && MenuController::i();
        reached = true;
        engine::Application::Quit();
    };
    // The script writes to the locals above by reference, so they are declared outside it and read
    // after Run returns.
    WindowGame game;
    EXPECT_EQ(game.Run(run), 0);

    EXPECT_TRUE(menuOpened) << "the Dev button opens the developer menu";
    EXPECT_TRUE(panelOpened) << "its entry opens the panel";
    EXPECT_TRUE(focused) << "a click gives the field the keyboard";
    EXPECT_EQ(points, 25);
    EXPECT_NE(themeBefore, "HALLOWEEN_RUN");
    EXPECT_EQ(themeAfter, "HALLOWEEN_RUN");
    EXPECT_TRUE(escapeClosed);
    EXPECT_TRUE(stayedHome) << "Escape closed the panel only";
    // Comes after the checks of the single steps, so a run that stopped midway still reports how
    // far it got. The dump below is then read just for a run that reached its end.
    ASSERT_TRUE(reached);
    const nlohmann::json end = game.Dump();
    EXPECT_EQ(end["activeScene"], "Menu");
    // The panel's component must still be in the dump although it is hidden, and it keeps the
    // typed text and the chosen theme after closing.
    const nlohmann::json panel = gametest::RequireComponent(end, "DebugPanel");
    EXPECT_FALSE(panel["shown"]);
    EXPECT_EQ(panel["fakeInputChallengePoints"], "25");
    EXPECT_EQ(panel["theme"], "Halloween");
    KeepShot(game.shot, "debugpanel-window-home.png");
}

}  // namespace
