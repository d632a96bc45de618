#pragma once

// What the window tests share: the game in this process in its window (the test runs under
// xvfb-run), a returning player seeded after the splash, a script of routines started on the
// home screen, and the mouse driven two ways: through the game's scripted input (taps, drags
// and keys a couple of frames from now) or as SDL events pushed into SDL's own queue.
//
//   ASSERT_TRUE(windowtest::HasDisplay()) << "needs an X display (run under xvfb-run)";
//   windowtest::HomeRun run;
//   run.seed = [] { GameFlow_Template::i()->Profile->CurrentRank(3); };
//   run.script = [&](MenuController*) -> engine::Routine {
//       co_await windowtest::Until([] { return windowtest::Shown<RanksPopUp>(); });
//       engine::Application::Quit();
//   };
//   windowtest::WindowGame game;
//   EXPECT_EQ(game.Run(run), 0);
//   const nlohmann::json end = game.Dump();
//
// The script's routine refers to the lambda `run` holds: `run` outlives the game's run.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/tests/GameRun.h"
#include "app/tests/WindowPoint.h"
#include "engine/Input.h"
#include "engine/Routine.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "engine/gfx/RectTransform.h"
#include "engine/tests/TempDir.h"
#include "framework/GEvents.h"
#include "framework/save/CipherSettings.h"
#include "menus/MenuController.h"

namespace windowtest {

// Whether there is an X display to open the window on; the sound then goes to SDL's dummy
// driver unless the environment names one.
inline bool HasDisplay() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return false;
    if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
    return true;
}

inline int Frame() { return static_cast<int>(engine::Time::FrameCount()); }

// The first active one of its type, or null.
template <class T>
T* Shown() {
    for (T* p : engine::FindObjectsOfType<T>())
        if (p->gameObject()->ActiveInHierarchy()) return p;
    return nullptr;
}

template <class F>
engine::Routine Until(F done) {
    while (!done()) co_await engine::NextFrame();
}

inline engine::Routine Wait(int frames) {
    const int end = Frame() + frames;
    while (Frame() < end) co_await engine::NextFrame();
}

// The game's scripted input from now on: lines of "<frame> tap|down|move|up x y" or "<frame> key K".
inline void Script(const std::string& lines) {
    std::vector<engine::ScriptedEvent> events;
    std::string error;
    ASSERT_TRUE(engine::ScriptedInput::Parse(lines, events, error)) << error;
    engine::ScriptedInput::Set(std::move(events));
}

// One scripted event two frames from now ("tap x y", "key Escape").
inline void Soon(const std::string& what) { Script(std::to_string(Frame() + 2) + " " + what + "\n"); }

// A screen point, origin bottom left (as the scripted input counts).
struct Point {
    int x, y;
    friend bool operator==(Point, Point) = default;
};

inline Point CentreOf(engine::GameObject* go) {
    auto* rt = engine::RectTransform::Of(go);
    const engine::Rect r = rt->rect();
    const auto c = rt->TransformPoint({r.x + r.width / 2, r.y + r.height / 2, 0});
    return {static_cast<int>(c.x), static_cast<int>(c.y)};
}

// A mouse click on the object's centre two frames from now.
inline void ClickOn(engine::GameObject* go) {
    const Point c = CentreOf(go);
    Soon("tap " + std::to_string(c.x) + " " + std::to_string(c.y));
}

// The mouse pressed on the object's centre, moved `dx` to the side in six steps, released.
inline void DragFrom(engine::GameObject* go, int dx) {
    const Point c = CentreOf(go);
    const int f = Frame() + 2;
    std::string s = std::to_string(f) + " down " + std::to_string(c.x) + " " + std::to_string(c.y) + "\n";
    for (int i = 1; i <= 6; ++i)
        s += std::to_string(f + i) + " move " + std::to_string(c.x + dx * i / 6) + " " + std::to_string(c.y) + "\n";
    s += std::to_string(f + 8) + " up " + std::to_string(c.x + dx) + " " + std::to_string(c.y) + "\n";
    Script(s);
}

// Until the object has stood still for ten frames (the window's opening animation is over).
inline engine::Routine Settled(engine::GameObject* go) {
    Point last{-1, -1};
    for (int still = 0; still < 10; co_await engine::NextFrame()) {
        const Point now = CentreOf(go);
        still = now == last ? still + 1 : 0;
        last = now;
    }
}

// SDL's queue holds no mouse event the game has not taken yet.
inline bool MouseQueueEmpty() {
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_MOUSEMOTION, SDL_MOUSEWHEEL) == 0;
}

// Pushes the events into SDL's queue one a frame, each once SDL has handed the one before to
// the game; ends when the last is taken.
inline engine::Routine Send(std::vector<SDL_Event> events) {
    for (SDL_Event& e : events) {
        while (!MouseQueueEmpty()) co_await engine::NextFrame();
        SDL_PushEvent(&e);
        co_await engine::NextFrame();
    }
    co_await Until(MouseQueueEmpty);
}

inline SDL_Event Mouse(Uint32 type, Point p, bool held = false) { return MouseEventAt(type, p.x, p.y, held); }

// The mouse moved onto the object's centre, pressed and released there.
inline std::vector<SDL_Event> ClickEvents(engine::GameObject* go) {
    const Point p = CentreOf(go);
    return {Mouse(SDL_MOUSEMOTION, p, false), Mouse(SDL_MOUSEBUTTONDOWN, p, true), Mouse(SDL_MOUSEBUTTONUP, p, false)};
}

// A press at `from`, the mouse held down to `from` + `dy` in eight steps, a release.
inline std::vector<SDL_Event> DragEvents(Point from, int dy) {
    std::vector<SDL_Event> events{Mouse(SDL_MOUSEMOTION, from, false), Mouse(SDL_MOUSEBUTTONDOWN, from, true)};
    for (int i = 1; i <= 8; ++i) events.push_back(Mouse(SDL_MOUSEMOTION, {from.x, from.y + dy * i / 8}, true));
    events.push_back(Mouse(SDL_MOUSEBUTTONUP, {from.x, from.y + dy}, false));
    return events;
}

// A copy of a screenshot in the folder GAME_TEST_SHOTS names, when it is set (for a look by eye).
inline void KeepShot(const std::string& shot, const std::string& name) {
    if (const char* keep = std::getenv("GAME_TEST_SHOTS"))
        std::filesystem::copy_file(shot, std::filesystem::path(keep) / name,
                                   std::filesystem::copy_options::overwrite_existing);
}

// What a run from the home screen does.
struct HomeRun {
    // After the splash, on the loaded profile (the returning player's rank, currencies, tips).
    std::function<void()> seed;
    // Started on the home screen's controller each time the home screen is set up.
    std::function<engine::Routine(MenuController*)> script;
    int frames = 100000;
    bool screenshot = true;
};

// The game run in this process on a fresh data folder in a folder of its own, writing its state
// dump (and screenshot) there as it ends; the screen back to its defaults after.
class WindowGame {
  public:
    const std::filesystem::path& Dir() const { return dir_.Path(); }

    int Run(const HomeRun& run) {
        int seedToken = 0, homeToken = 0;
        if (run.seed) GEvent_GF_AfterSplash::RegisterListener([&run](GEvent_GF_AfterSplash&) { run.seed(); }, &seedToken);
        GEvent_InitializeBackground::RegisterListener(
            [&run](GEvent_InitializeBackground&) {
                if (MenuController* m = MenuController::i()) m->StartCoroutine(run.script(m));
            },
            &homeToken);
        CipherSettings::Forget();
        const std::string frames = std::to_string(run.frames);
        std::vector<const char*> argv = {"game", "--frames", frames.c_str(), "--data-dir", data.c_str(),
                                         "--dump-state", state.c_str()};
        if (run.screenshot) argv.insert(argv.end(), {"--screenshot", shot.c_str()});
        const int rc = RunGame(static_cast<int>(argv.size()), argv.data());
        if (run.seed) GEvent_GF_AfterSplash::UnregisterListener(&seedToken);
        GEvent_InitializeBackground::UnregisterListener(&homeToken);
        engine::Screen::Reset();
        return rc;
    }

    // The state dump the run wrote as it ended.
    nlohmann::json Dump() const { return gametest::LoadDump(state); }

  private:
    TempDir dir_;

  public:
    const std::string data = (dir_.Path() / "data").string();
    const std::string state = (dir_.Path() / "state.json").string();
    const std::string shot = (dir_.Path() / "shot.png").string();
};

}  // namespace windowtest
