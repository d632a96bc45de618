/*
 * Adds the test scenes and a level list to development builds. The list lives on the home screen,
 * so a request made elsewhere is remembered in a flag, the menu scene is loaded, and the home's
 * started hook shows the list.
 */
#include "app/DevTestersWiring.h"

#include "devtools/adsconsole/TestAdmob.h"
#include "devtools/menu/DevMenu.h"
#include "devtools/testers/NivelesTest.h"
#include "devtools/testers/TesterScenes.h"
#include "gameflow/flow/GameFlow.h"
#include "menus/MenuController.h"
#include "menus/VelmorCommands.h"

namespace {

// The level list asked for away from home: shown once the home screen's start-up is over.
bool showListAtHome = false;

// Needs the menu controller, the menu scene and a live list to show at once. With no game flow,
// the flag just waits for the next home start.
void OpenLevelList() {
    GameFlow_Template* flow = GameFlow_Template::Existing();
    if (MenuController::i() && flow && flow->IsMenuScene() && NivelesTest::instance.Get()) {
        NivelesTest::Show();
        return;
    }
    showListAtHome = true;
    if (flow) flow->ChangeScene(GameFlow_Template::menuSceneName, LoadingMode::ASync, nullptr);
}

}  // namespace

void WireDevTesters() {
    showListAtHome = false;
    if (!GameFlow_Template::DevelopmentBuild()) return;
    RegisterAdmobTestScene();
    RegisterTesterScenes();
    DevMenu::AddEntry(AdTesterMenuButton::SceneName, [] { AdTesterMenuButton::GoToAdTestScene(); });
    DevMenu::AddEntry("NivelesTest", OpenLevelList);
    for (const char* scene : {"DailyGiftTest", "TouchTest", "FpsTest"}) DevMenu::AddScene(scene);

    MenuServices& menu = MenuServices::Get();
    menu.DecorateHome = [earlier = menu.DecorateHome](engine::GameObject* home) {
        if (earlier) earlier(home);
        if (GameFlow_Template::DevelopmentBuild()) BuildNivelesTest(home);
    };
    menu.HomeStarted = [earlier = menu.HomeStarted] {
        if (earlier) earlier();
        if (showListAtHome) {
            // Cleared before showing, so one request opens the list once.
            showListAtHome = false;
            NivelesTest::Show();
        }
    };
}
