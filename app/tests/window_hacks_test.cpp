// The hack panel in the window (not headless), with the mouse as SDL events: in a match against
// the computer a click on "Hacks" opens the panel (both of the player's helpers at the largest
// count), a click on the blue colour turns the special-tile buttons blue, a click on the T-shaped
// special tile closes the panel and a click on a cell writes that tile; Escape closes the panel
// opened again. Each step waits on the screen's state. Registered to run under xvfb-run.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "app/tests/GameRun.h"
#include "app/tests/WindowRun.h"
#include "devtools/hacks/HacksPannel.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Screen.h"
#include "engine/tests/TempDir.h"
#include "framework/GEvents.h"
#include "matchscreen/InGameUIController.h"

namespace {

using namespace windowtest;

// Holds the script's routine across the change into the match scene.
class ScriptHost : public engine::ComponentT<ScriptHost> {};

HacksPannel* Panel() { return engine::FindObjectOfType<HacksPannel>(); }

engine::GameObject* At(const std::string& path) { return engine::GameObject::FindActive(path); }

bool LocalTurnQuiet() {
    InGameUIController* ui = InGameUIController::i();
    GameController* gc = ui ? ui->Controller() : nullptr;
    return gc && gc->GameState() == GameController::GameStates::Play && gc->PlayerSide() == 0 && ui->canCrush &&
           !gc->InAction() && !At("GameCanvas/Column/BoardBlocker") && At("GameCanvas/Column/Hacks/HacksButton");
}

TEST(GameWindowHacks, TheMouseOpensThePanelPicksABlueTShapedTileAndWritesItOnACell) {
    ASSERT_TRUE(HasDisplay()) << "needs an X display (run under xvfb-run)";
    struct Seen {
        bool opened = false, helpers = false, blue = false, armed = false, written = false, escaped = false;
    } seen;
    auto script = [&seen]() -> engine::Routine {
        const std::string panel = "GameCanvas/Column/Hacks/HacksPannel";
        co_await Until(LocalTurnQuiet);
        co_await Send(ClickEvents(At("GameCanvas/Column/Hacks/HacksButton")));
        co_await Until([] { return Panel() && Panel()->IsOpen(); });
        seen.opened = true;
        const GameController* gc = InGameUIController::i()->Controller();
        seen.helpers = gc->leftHelpers[0].count == INT_MAX && gc->leftHelpers[1].count == INT_MAX;
        co_await Settled(At(panel + "/Colors/Color1"));
        co_await Send(ClickEvents(At(panel + "/Colors/Color1")));
        co_await Until([] { return Panel()->color == Board::Colores::Azul; });
        seen.blue = Panel()->transformImages[5].Get() && Panel()->transformImages[5]->sprite &&
                    Panel()->transformImages[5]->sprite->name == "Tile_Azul_T32";
        co_await Send(ClickEvents(At(panel + "/Transforms/Transform_T32")));
        co_await Until([] { return !Panel()->IsOpen(); });
        seen.armed = Panel()->PickArmed();
        co_await Until(LocalTurnQuiet);
        co_await Send(ClickEvents(At("GameCanvas/Column/Board/X: 2, Y:2")));
        co_await Until([] { return !Panel()->PickArmed(); });
        seen.written = Board::IsTransform(2, 2) && Board::GetTransform(2, 2).transform == Board::Transforms::T32 &&
                       Board::GetTransform(2, 2).color == static_cast<int>(Board::Colores::Azul);
        co_await Send(ClickEvents(At("GameCanvas/Column/Hacks/HacksButton")));
        co_await Until([] { return Panel()->IsOpen(); });
        Soon("key Escape");
        co_await Until([] { return !Panel()->IsOpen(); });
        co_await Wait(10);
        seen.escaped = InGameUIController::i() != nullptr && !Panel()->IsOpen();
        engine::Application::Quit();
    };
    int token = 0;
    bool started = false;
    GEvent_GF_SceneChange::RegisterListener(
        [&](GEvent_GF_SceneChange&) {
            if (started) return;
            started = true;
            engine::GameObject* host = engine::GameObject::Create("WindowScript");
            engine::DontDestroyOnLoad(host);
            host->AddComponent<ScriptHost>()->StartCoroutine(script());
        },
        &token);
    TempDir dir;
    const std::string data = (dir.Path() / "data").string();
    const std::string shot = (dir.Path() / "shot.png").string();
    const int rc = gametest::RunWith({"--frames", "200000", "--match", "computer", "--match-id", "window-hacks",
                                      "--data-dir", data, "--screenshot", shot});
    GEvent_GF_SceneChange::UnregisterListener(&token);
    engine::Screen::Reset();
    KeepShot(shot, "window-hacks");
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(seen.opened);
    EXPECT_TRUE(seen.helpers);
    EXPECT_TRUE(seen.blue);
    EXPECT_TRUE(seen.armed);
    EXPECT_TRUE(seen.written);
    EXPECT_TRUE(seen.escaped);
}

}  // namespace
