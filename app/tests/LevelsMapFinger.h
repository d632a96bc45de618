#pragma once

// What a finger on the levels map looks for, in a game run in this process: the home's map
// button, a registered tile, the open level pop-up and its play button, and where an object sits
// on the screen; and a tile's component in a run's dump.
#include <cmath>
#include <nlohmann/json.hpp>

#include "app/tests/GameRun.h"
#include "app/tests/TutorialWalk.h"
#include "engine/Object.h"
#include "menus/levelsmap/LevelPopUp.h"
#include "menus/levelsmap/LevelsMenuManager.h"
#include "menus/levelsmap/TileButtons.h"

namespace levelsmapfinger {

inline engine::GameObject* MapButton() {
    return engine::GameObject::FindActive("MenuCanvas/PopUpButtons/MapButton");
}

inline TileButtonSlate* MapTile(int n) {
    LevelsMenuManager_Template* m = LevelsMenuManager_Template::i();
    return m ? m->RegisteredTile(n) : nullptr;
}

inline PopUpPanel_MenuLevel_Template* OpenPopUp() {
    PopUpPanel_MenuLevel_Template* p = PopUpPanel_MenuLevel_Template::i();
    return p && p->isActive() ? p : nullptr;
}

inline engine::GameObject* PlayButton() {
    PopUpPanel_MenuLevel_Template* p = OpenPopUp();
    return p ? p->MainPopUpPanel->Find("Box/Play") : nullptr;
}

// A tile's component in a dump (null when absent).
inline nlohmann::json TileIn(const nlohmann::json& dump, int n) {
    for (const auto& [path, c] : gametest::Components(dump, "TileButtonSlate"))
        if (c.value("tile", 0) == n) return c;
    return nullptr;
}

inline tutorialwalk::Point ScreenOf(const engine::GameObject* o) {
    const engine::Vector2 p = levelsmap::ScreenCentre(o);
    return {static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))};
}

}  // namespace levelsmapfinger
