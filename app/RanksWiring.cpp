#include "app/RanksWiring.h"

#include "engine/Task.h"
#include "menus/VelmorCommands.h"
#include "progression/ranks/ArenasUIController.h"
#include "progression/ranks/RankScreens.h"
#include "progression/sugartime/SugarTimeUIController.h"

void WireRankScreens() {
    RegisterRankPopUpTemplates();
    MenuServices& menu = MenuServices::Get();
    menu.InitializeArenasUI = [](bool newLevel) -> engine::Task<void> {
        if (ArenasUIController* bar = ArenasUIController::Current()) co_await bar->Initialize(newLevel);
    };
    // The arenas bar under the player card and the x2 bar above the play buttons, beneath the
    // other overlays of the home screen.
    menu.DecorateHome = [earlier = menu.DecorateHome](engine::GameObject* home) {
        arenas_bar::Build(home);
        sugar_time_bar::Build(home);
        if (earlier) earlier(home);
    };
}
