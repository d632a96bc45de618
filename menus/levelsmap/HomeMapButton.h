#pragma once

// The home screen's button to the levels map, in the row of pop-up buttons; shown only while
// the game flow's UseMenuLevels is on.
namespace engine {
class GameObject;
}

namespace levelsmap {
// Adds the button to the home screen's canvas root (its "PopUpButtons" row; the root itself
// when there is no such row).
void BuildHomeMapButton(engine::GameObject* homeCanvas);
}  // namespace levelsmap
