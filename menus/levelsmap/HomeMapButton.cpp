/*
 * Adds the map button to the home screen, its click asking the menu controller to open the levels
 * menu.
 */
#include "menus/levelsmap/HomeMapButton.h"

#include "gameflow/flow/GameFlow.h"
#include "menus/MenuArt.h"
#include "menus/MenuController.h"

namespace levelsmap {

void BuildHomeMapButton(engine::GameObject* home) {
    if (!home) return;
    engine::GameObject* row = nullptr;
    for (engine::GameObject* child : home->Children())
        if (child->Name() == "PopUpButtons") row = child;
    TButton* button = menu_art::MakeIconButton(row ? row : home, "MapButton", "Icon_Map", {0.5f, 0.5f},
                                               row ? engine::Vector2{0, 0} : engine::Vector2{-400, 150}, {140, 140});
    button->OnClick.Add([] {
        if (MenuController* menu = MenuController::i()) menu->GoToLevelsMenu();
    });
    GameFlow_Template* flow = GameFlow_Template::Existing();
    // Decided once, while building: without an existing flow the button stays hidden, and a later
    // change of UseMenuLevels does not reach it.
    button->gameObject()->SetActive(flow && flow->Behaviour.UseMenuLevels);
}

}  // namespace levelsmap
