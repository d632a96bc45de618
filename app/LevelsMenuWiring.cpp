#include "app/LevelsMenuWiring.h"

#include <cstdlib>
#include <cstring>

#include "gameflow/flow/GameFlow.h"
#include "menus/VelmorCommands.h"
#include "menus/levelsmap/HomeMapButton.h"
#include "menus/levelsmap/LevelsMenuManager.h"
#include "menus/levelsmap/LevelsMenuScene.h"

namespace {

// GAME_MENU_LEVELS=1 (or 0) puts the levels map on (or off) whatever the settings file ships:
// for tests and a developer's run of the binary.
void ApplyMenuLevelsSwitch() {
    const char* v = std::getenv("GAME_MENU_LEVELS");
    if (!v || !*v) return;
    if (GameFlow_Template* flow = GameFlow_Template::Existing()) flow->Behaviour.UseMenuLevels = std::strcmp(v, "0") != 0;
}

}  // namespace

void WireLevelsMenu() {
    RegisterLevelsMenuModule();
    RegisterLevelsMenuScene();
    GameFlowServices& flow = GameFlowServices::Get();
    flow.ProfileLoaded = [earlier = flow.ProfileLoaded](Profile& p) {
        if (earlier) earlier(p);
        ApplyMenuLevelsSwitch();
    };
    MenuServices& menu = MenuServices::Get();
    menu.DecorateHome = [earlier = menu.DecorateHome](engine::GameObject* home) {
        levelsmap::BuildHomeMapButton(home);
        if (earlier) earlier(home);
    };
}
