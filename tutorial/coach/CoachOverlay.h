#pragma once

// What the coach's overlays share: their canvases above the match screen, the page time of the
// in-game remote settings, and the on-screen rectangles their state dumps report.

#include <nlohmann/json.hpp>
#include <string>

#include "engine/Object.h"

class InGameUIController;
struct InGame_RCSettings;
namespace engine {
class RectTransform;
}

namespace coach {

// Drawing orders: above the match screen (0) and below pop-ups (500) and toasts (600).
constexpr int HIGHLIGHT_SORTING_ORDER = 120;
constexpr int COACH_SORTING_ORDER = 140;

// A new screen canvas root named `name`, scaled as the match screen's canvas is, so world
// positions read on the match screen place objects on it unchanged.
engine::GameObject* OverlayCanvas(const std::string& name, int sortingOrder);

// The in-game remote settings the match `ui` plays with (its duel host's), or the game's
// remote settings when `ui` has no match yet.
const InGame_RCSettings& InGameSettings(const InGameUIController* ui);

// Seconds from a remote record; one without a positive value (the settings not yet applied)
// holds `fallback`.
float WaitTimeOr(float configured, float fallback);

// The object's rect on the screen: [x, y, width, height] in world units (screen pixels, origin
// bottom left, y up), as the state dump reports rects.
nlohmann::json WorldRect(const engine::RectTransform* rt);
// Its centre on the screen: [x, y].
nlohmann::json WorldCentre(const engine::RectTransform* rt);

}  // namespace coach
