// The levels map in the window (not headless), with the mouse as SDL events: a returning player
// who has won the first two levels, the map switched on for the run, clicks the home screen's map
// button; the map shows the first tile open with two of its levels beaten and the second locked;
// a click on the locked tile opens nothing, a click on the first opens the level pop-up with the
// third level chosen; its close button closes it; opened again, the back key with the pop-up open
// goes home. Registered to run under xvfb-run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/tests/WindowRun.h"
#include "engine/Application.h"
#include "engine/Scene.h"
#include "framework/tables/DBReader.h"
#include "gameflow/flow/GameFlow.h"
#include "menus/MenuController.h"
#include "menus/levelsmap/LevelPopUp.h"
#include "menus/levelsmap/LevelsMenuManager.h"
#include "menus/levelsmap/TileButtons.h"
#include "player/profile/CurrencyManager.h"
#include "ui/widgets/TButton.h"

namespace {

using namespace windowtest;

// Hosts the part of the script that outlives the home screen.
class ScriptHost : public engine::ComponentT<ScriptHost> {};

TileButtonSlate* MapTile(int n) {
    LevelsMenuManager_Template* m = LevelsMenuManager_Template::i();
    return m ? m->RegisteredTile(n) : nullptr;
}

PopUpPanel_MenuLevel_Template* OpenPopUp() {
    PopUpPanel_MenuLevel_Template* p = PopUpPanel_MenuLevel_Template::i();
    return p && p->isActive() ? p : nullptr;
}

std::string Scene() {
    engine::Scene* s = engine::SceneManager::GetActiveScene();
    return s ? s->Name() : "";
}

std::vector<SDL_Event> ClickAtTile(int n) {
    const engine::Vector2 c = levelsmap::ScreenCentre(MapTile(n)->gameObject());
    const Point p{static_cast<int>(c.x), static_cast<int>(c.y)};
    return {Mouse(SDL_MOUSEMOTION, p, false), Mouse(SDL_MOUSEBUTTONDOWN, p, true), Mouse(SDL_MOUSEBUTTONUP, p, false)};
}

bool TileReady(int n) {
    const TileButtonSlate* t = MapTile(n);
    return Scene() == "LevelsMenu" && t && t->myState && t->gameObject()->ActiveInHierarchy();
}

// What the map's part of the script saw.
struct Seen {
    std::vector<std::string> looks;
    int lockedOpened = -1, chosen = -1, homeVisits = 0;
    bool closedByButton = false, reached = false;
};

engine::Routine MapScript(Seen* seen) {
    co_await Until([] { return TileReady(1) && TileReady(2); });
    for (int n : {1, 2}) seen->looks.push_back(MapTile(n)->TileImage->sprite->name);
    co_await Settled(MapTile(1)->gameObject());
    co_await Send(ClickAtTile(2));  // locked: nothing opens
    co_await Wait(30);
    seen->lockedOpened = OpenPopUp() ? 1 : 0;
    co_await Send(ClickAtTile(1));
    co_await Until([] { return OpenPopUp() && OpenPopUp()->Selected_Index >= 0; });
    seen->chosen = OpenPopUp()->Levels_Current[OpenPopUp()->Selected_Index];
    engine::GameObject* close = OpenPopUp()->MainPopUpPanel->Find("Box/Close");
    co_await Settled(close);
    co_await Send(ClickEvents(close));
    co_await Until([] { return !OpenPopUp(); });
    seen->closedByButton = true;
    co_await Send(ClickAtTile(1));
    co_await Until([] { return OpenPopUp() != nullptr; });
    co_await Wait(20);
    Soon("key Escape");  // the back key with the pop-up open
    co_await Until([seen] { return Scene() == "Menu" && seen->homeVisits >= 2; });
    seen->reached = true;
    engine::Application::Quit();
}

TEST(GameWindowLevelsMap, TheMouseOpensTheMapAndALevelPopUpAndTheBackKeyGoesHome) {
    ASSERT_TRUE(HasDisplay()) << "needs an X display (run under xvfb-run)";
    ::setenv("GAME_MENU_LEVELS", "1", 1);
    HomeRun run;
    run.seed = [] {
        Profile& p = *GameFlow_Template::i()->Profile;
        p.CurrentRank(4);
        CurrencyManager::i()->SetCurrency(CurrencyManager::TUTORIAL, 4);
        p.CompleteTutorial("AvatarTip");
        for (int id : {1, 2}) p.LevelHistory().push_back(LevelProfile(5.0f, *DBReader_Template::GetLevelParameters(id), id, 1));
    };
    Seen seen;
    run.script = [&](MenuController*) -> engine::Routine {
        if (++seen.homeVisits > 1) co_return;  // home again: the host's script ends the run
        co_await Until([] { return MenuController::i() && MenuController::i()->QueueDone(); });
        engine::GameObject* button = engine::GameObject::FindActive("MenuCanvas/PopUpButtons/MapButton");
        if (!button) {
            engine::Application::Quit();
            co_return;
        }
        engine::GameObject* host = engine::GameObject::Create("MapScriptHost");
        engine::DontDestroyOnLoad(host);
        host->AddComponent<ScriptHost>()->StartCoroutine(MapScript(&seen));
        co_await Settled(button);
        co_await Send(ClickEvents(button));
    };
    WindowGame game;
    EXPECT_EQ(game.Run(run), 0);
    ::unsetenv("GAME_MENU_LEVELS");
    ASSERT_TRUE(seen.reached);
    EXPECT_EQ(seen.looks, (std::vector<std::string>{"Map_Tile_Open_2", "Map_Tile_Locked"}));
    EXPECT_EQ(seen.lockedOpened, 0);
    EXPECT_EQ(seen.chosen, 3);
    EXPECT_TRUE(seen.closedByButton);
    const nlohmann::json end = game.Dump();
    EXPECT_EQ(end["activeScene"], "Menu");
}

}  // namespace
