// The ranks list in the window (not headless), played with the mouse: SDL mouse events pushed
// into SDL's queue open the list from the home screen's ranks button, drag it to the higher
// ranks and close it with its close button; the final screenshot is the home screen with the
// arenas bar and the x2 bar. Registered to run under xvfb-run.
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
#include "player/profile/CurrencyManager.h"
#include "progression/ranks/RanksPopUp.h"
#include "ui/widgets/TButton.h"

namespace {

RanksPopUp* List() {
    for (RanksPopUp* m : engine::FindObjectsOfType<RanksPopUp>())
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

struct Point {
    int x, y;
};

Point CentreOf(engine::GameObject* go) {
    auto* rt = engine::RectTransform::Of(go);
    const engine::Rect r = rt->rect();
    const auto c = rt->TransformPoint({r.x + r.width / 2, r.y + r.height / 2, 0});
    return {static_cast<int>(c.x), static_cast<int>(c.y)};
}

SDL_Event Mouse(Uint32 type, Point p, bool held) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.state = held ? SDL_BUTTON_LMASK : 0;
        ScreenPointToWindow(p.x, p.y, &e.motion.windowID, &e.motion.x, &e.motion.y);
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        ScreenPointToWindow(p.x, p.y, &e.button.windowID, &e.button.x, &e.button.y);
    }
    return e;
}

// Pushes the next of the events each frame, once SDL has handed the one before to the game;
// false when all are sent.
bool SendNext(std::vector<SDL_Event>& events, std::size_t& next) {
    if (next >= events.size()) return false;
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_MOUSEMOTION, SDL_MOUSEWHEEL) != 0) return true;
    SDL_PushEvent(&events[next++]);
    return true;
}

engine::Routine Send(std::vector<SDL_Event>* events) {
    std::size_t next = 0;
    while (SendNext(*events, next)) co_await engine::NextFrame();
    co_await Until([] { return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_MOUSEMOTION, SDL_MOUSEWHEEL) == 0; });
}

std::vector<SDL_Event> ClickEvents(engine::GameObject* go) {
    const Point p = CentreOf(go);
    return {Mouse(SDL_MOUSEMOTION, p, false), Mouse(SDL_MOUSEBUTTONDOWN, p, true), Mouse(SDL_MOUSEBUTTONUP, p, false)};
}

// A press at `from`, the mouse held down to `from` + `dy` in steps, a release.
std::vector<SDL_Event> DragEvents(Point from, int dy) {
    std::vector<SDL_Event> events{Mouse(SDL_MOUSEMOTION, from, false), Mouse(SDL_MOUSEBUTTONDOWN, from, true)};
    for (int i = 1; i <= 8; ++i) events.push_back(Mouse(SDL_MOUSEMOTION, {from.x, from.y + dy * i / 8}, true));
    events.push_back(Mouse(SDL_MOUSEBUTTONUP, {from.x, from.y + dy}, false));
    return events;
}

TEST(GameWindowRankScreens, TheMouseOpensTheRanksListDragsItAndClosesIt) {
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "needs an X display (run under xvfb-run)";
    if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
    int token = 0;
    GEvent_GF_AfterSplash::RegisterListener(
        [](GEvent_GF_AfterSplash&) {
            Profile& p = *GameFlow_Template::i()->Profile;
            p.CurrentExp(300);
            p.CurrentRank(3);
            p.CompleteTutorial("AvatarTip");
            p.currentSugarTimeState = SugarTimeState{false, 2, 0};
            CurrencyManager::i()->SetCurrency(CurrencyManager::TUTORIAL, 4);
            CurrencyManager::i()->SetCurrency(CurrencyManager::GAMES, 4);
        },
        &token);
    struct Seen {
        bool opened = false, closed = false;
        float before = 0, after = 0;
        int closes = 0;
    } seen;
    RanksPopUp::DoOnClose = [&seen] { ++seen.closes; };
    std::function<engine::Routine(MenuController*)> script = [&seen](MenuController* m) -> engine::Routine {
        co_await Until([m] {
            return m->QueueDone() && m->ranksButton && m->ranksButton->gameObject()->ActiveInHierarchy() &&
                   m->playButton && m->playButton->Interactable();
        });
        co_await Frames(2);
        std::vector<SDL_Event> open = ClickEvents(m->ranksButton->gameObject());
        co_await Send(&open);
        co_await Until([] { return List() && List()->Interactable(); });
        seen.opened = true;
        RanksPopUp* list = List();
        seen.before = list->ranksContent->anchoredPosition.y;
        // Drag the list down: the higher ranks come into view.
        std::vector<SDL_Event> drag = DragEvents(CentreOf(list->scrollRect->gameObject()), -500);
        co_await Send(&drag);
        co_await Frames(30);
        seen.after = list->ranksContent->anchoredPosition.y;
        std::vector<SDL_Event> close = ClickEvents(list->closeBtn->gameObject());
        co_await Send(&close);
        co_await Until([] { return List() == nullptr; });
        seen.closed = true;
        co_await Frames(30);
        engine::Application::Quit();
    };
    int homeToken = 0;
    GEvent_InitializeBackground::RegisterListener(
        [&script](GEvent_InitializeBackground&) {
            if (MenuController* m = MenuController::i()) m->StartCoroutine(script(m));
        },
        &homeToken);
    TempDir dir;
    CipherSettings::Forget();
    setenv("GAME_STORE_DIR", (dir.Path() / "store").c_str(), 1);
    const std::string data = (dir.Path() / "data").string();
    const std::string state = (dir.Path() / "state.json").string();
    const std::string shot = (dir.Path() / "shot.png").string();
    std::vector<const char*> argv = {"game", "--frames", "100000", "--data-dir", data.c_str(),
                                     "--dump-state", state.c_str(), "--screenshot", shot.c_str()};
    EXPECT_EQ(RunGame(static_cast<int>(argv.size()), argv.data()), 0);
    GEvent_GF_AfterSplash::UnregisterListener(&token);
    GEvent_InitializeBackground::UnregisterListener(&homeToken);
    RanksPopUp::DoOnClose = nullptr;
    engine::Screen::Reset();

    ASSERT_TRUE(seen.opened);
    EXPECT_LT(seen.after, seen.before - 200);  // moved down by the drag
    EXPECT_TRUE(seen.closed);
    EXPECT_EQ(seen.closes, 1);
    const nlohmann::json end = nlohmann::json::parse(std::ifstream(state));
    EXPECT_EQ(gametest::RequireComponent(end, "ArenasUIController")["rank"], 3);
    EXPECT_FLOAT_EQ(gametest::RequireComponent(end, "SugarTimeUIController")["width"].get<float>(), 280);
    const gametest::Shot png(shot);
    ASSERT_TRUE(png.Loaded());
    // The x2 fill's left end, pink, above the play button.
    const gametest::Pixel p = png.AtUp(540 - 235, 585);
    EXPECT_TRUE(p.r > 200 && p.b > 120 && p.g < p.r - 50) << p.r << "," << p.g << "," << p.b;
    if (const char* keep = std::getenv("GAME_TEST_SHOTS"))
        std::filesystem::copy_file(shot, std::filesystem::path(keep) / "ranks-window-home.png",
                                   std::filesystem::copy_options::overwrite_existing);
}

}  // namespace
