// The levels map's camera in the window (not headless), with the mouse as SDL events: a
// returning player, the map switched on in the game's behaviour, clicks the home screen's map
// button; on the map a drag with the left button moves the camera down the map, and the right
// button pressed while the left is held (the second finger mirrored about the press) spreads
// two fingers and zooms in. Registered to run under xvfb-run.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/tests/WindowRun.h"
#include "engine/Application.h"
#include "gameflow/flow/GameFlow.h"
#include "menus/MenuController.h"
#include "menus/levelsmap/camera/LevelsMenuScrollManager.h"
#include "player/profile/CurrencyManager.h"

namespace {

using namespace windowtest;

// Hosts the script across the change of scene.
class ScriptHost : public engine::ComponentT<ScriptHost> {};

SDL_Event RightButton(bool down, Point p) {
    SDL_Event e = Mouse(down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP, p, !down);
    e.button.button = SDL_BUTTON_RIGHT;
    return e;
}

struct Seen {
    bool reached = false;
    float startY = 0, draggedY = 0, startSize = 0, pinchedSize = 0;
    int touchesWhilePinching = 0;
};

engine::Routine OnTheMap(Seen& seen) {
    co_await Until([] {
        auto* c = LevelsMenuScrollManager::i();
        return c && c->bounds().height > 0;
    });
    co_await Wait(30);
    LevelsMenuScrollManager* cam = LevelsMenuScrollManager::i();
    seen.reached = true;
    seen.startY = cam->position().y;
    seen.startSize = cam->CameraSize();
    // A drag up the screen by 600 pixels moves the camera down the map.
    co_await Send(DragEvents({540, 500}, 600));
    co_await Wait(60);
    seen.draggedY = cam->position().y;
    // Left pressed at the centre, moved 60 pixels up; the right button brings the mirrored
    // finger 60 pixels below; the mouse goes on up to 300 pixels: the fingers spread 120 -> 600.
    const Point p{540, 960};
    std::vector<SDL_Event> pinch;
    pinch.push_back(Mouse(SDL_MOUSEMOTION, p));
    pinch.push_back(Mouse(SDL_MOUSEBUTTONDOWN, p, true));
    pinch.push_back(Mouse(SDL_MOUSEMOTION, {540, 1020}, true));
    pinch.push_back(RightButton(true, {540, 1020}));
    for (int y = 1080; y <= 1260; y += 60) pinch.push_back(Mouse(SDL_MOUSEMOTION, {540, y}, true));
    co_await Send(pinch);
    seen.touchesWhilePinching = engine::Input::TouchCount();
    std::vector<SDL_Event> lift;
    lift.push_back(RightButton(false, {540, 1260}));
    lift.push_back(Mouse(SDL_MOUSEBUTTONUP, {540, 1260}));
    co_await Send(lift);
    co_await Wait(10);
    seen.pinchedSize = cam->CameraSize();
    engine::Application::Quit();
}

TEST(GameWindowMapCamera, TheMouseDragsTheMapAndTheRightButtonPinchesItCloser) {
    ASSERT_TRUE(HasDisplay()) << "needs an X display (run under xvfb-run)";
    HomeRun run;
    run.seed = [] {
        GameFlow_Template* flow = GameFlow_Template::i();
        flow->Behaviour.UseMenuLevels = true;
        flow->Profile->CurrentRank(4);
        CurrencyManager::i()->SetCurrency(CurrencyManager::TUTORIAL, 4);
        flow->Profile->CompleteTutorial("AvatarTip");
    };
    Seen seen;
    bool clicked = false;
    run.script = [&](MenuController*) -> engine::Routine {
        co_await Until([] { return MenuController::i() && MenuController::i()->QueueDone(); });
        engine::GameObject* button = engine::GameObject::FindActive("MapButton");
        if (!button || clicked) {
            engine::Application::Quit();
            co_return;
        }
        clicked = true;
        auto* host = engine::GameObject::Create("MapScript");
        engine::DontDestroyOnLoad(host);
        host->AddComponent<ScriptHost>()->StartCoroutine(OnTheMap(seen));
        co_await Settled(button);
        co_await Send(ClickEvents(button));
    };
    WindowGame game;
    EXPECT_EQ(game.Run(run), 0);
    ASSERT_TRUE(clicked) << "no map button on the home screen";
    ASSERT_TRUE(seen.reached) << "the map did not open";
    EXPECT_NEAR(seen.startY, 0, 1e-3);
    EXPECT_LT(seen.draggedY, seen.startY - 2) << "the drag did not move the camera down the map";
    EXPECT_FLOAT_EQ(seen.startSize, 5);
    EXPECT_EQ(seen.touchesWhilePinching, 2);
    EXPECT_LT(seen.pinchedSize, seen.startSize - 1) << "the two fingers did not zoom in";
    EXPECT_GE(seen.pinchedSize, 3);
    const nlohmann::json end = game.Dump();
    EXPECT_EQ(end["activeScene"], "LevelsMenu");
}

}  // namespace
