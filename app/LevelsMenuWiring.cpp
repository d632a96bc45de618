#include "app/LevelsMenuWiring.h"

#include "menus/VelmorCommands.h"
#include "menus/levelsmap/HomeMapButton.h"
#include "menus/levelsmap/LevelsMenuManager.h"
#include "menus/levelsmap/LevelsMenuScene.h"

void WireLevelsMenu() {
    RegisterLevelsMenuModule();
    RegisterLevelsMenuScene();
    MenuServices& menu = MenuServices::Get();
    menu.DecorateHome = [earlier = menu.DecorateHome](engine::GameObject* home) {
        levelsmap::BuildHomeMapButton(home);
        if (earlier) earlier(home);
    };
}
