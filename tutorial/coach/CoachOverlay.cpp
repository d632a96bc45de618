/*
 * Helpers shared by the coach bubble and the move highlight: they make a canvas ready to measure
 * at once, pick the settings and wait time, and turn corners into JSON.
 */
#include "tutorial/coach/CoachOverlay.h"

#include <algorithm>

#include "engine/gfx/Canvas.h"
#include "engine/gfx/RectTransform.h"
#include "framework/remote/RemoteConfigManager.h"
#include "matchscreen/InGameUIController.h"
#include "ui/widgets/Builders.h"

namespace coach {

// Every call creates another root, so both Build callers return their live instance before
// reaching this.
engine::GameObject* OverlayCanvas(const std::string& name, int sortingOrder) {
    auto* root = engine::GameObject::Create(name);
    engine::Canvas* canvas = widgets::AddScreenCanvas(root, sortingOrder);
    // Sized for the screen now, not at the next layout pass: a Show in the same frame places
    // its pieces by world positions.
    if (auto* scaler = root->GetComponent<engine::CanvasScaler>()) scaler->Handle();
    canvas->UpdateRootRect();
    return root;
}

const InGame_RCSettings& InGameSettings(const InGameUIController* ui) {
    if (ui && ui->Controller()) return ui->Controller()->Host().InGameSettings();
    return RemoteConfigManager::InGameSettings();
}

float WaitTimeOr(float configured, float fallback) {
    // Zero must not pass: the timers count only while the waited time is below this, so they would
    // never start. (0, 1) gives 1.
    return configured > 0 ? configured : fallback;
}

nlohmann::json WorldRect(const engine::RectTransform* rt) {
    if (!rt) return nlohmann::json::array();
    engine::Vector3 c[4];
    rt->GetWorldCorners(c);
    // Taking extremes of all four corners keeps width and height non-negative even for a rotated
    // or mirrored rect.
    const float x0 = std::min({c[0].x, c[1].x, c[2].x, c[3].x});
    const float x1 = std::max({c[0].x, c[1].x, c[2].x, c[3].x});
    const float y0 = std::min({c[0].y, c[1].y, c[2].y, c[3].y});
    const float y1 = std::max({c[0].y, c[1].y, c[2].y, c[3].y});
    return {x0, y0, x1 - x0, y1 - y0};
}

nlohmann::json WorldCentre(const engine::RectTransform* rt) {
    if (!rt) return nlohmann::json::array();
    engine::Vector3 c[4];
    rt->GetWorldCorners(c);
    // Corners 0 and 2 are diagonal opposites, so their midpoint is the centre under rotation too.
    return {(c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2};
}

}  // namespace coach
