#include "app/RouletteWiring.h"

#include "progression/roulette/screens/RoulettePopUp.h"

void WireRoulette() {
    // The pop-up's template is listed in the advanced pop-ups' settings; the module only
    // registers itself. The prize goes through the reward chest's services and its pop-up
    // "ChestPopUp" once they are in the game; until then it is credited at once.
    RegisterRouletteModules();
}
