#pragma once

// Places rects inside the safe area once, in canvas units, and sizes the notch bars.
//
//   auto* splash = splashCanvas->AddComponent<Game::SafeArea>();   // records the sizes
//   splash->isSplash = true;  splash->canvas = splashCanvasComponent;
//   auto* place = panel->AddComponent<Game::SafeArea>();           // later: places and goes
//   place->safeAreas.push_back({true, panelRect});  place->maxSafeAreaWidth = 1000;
//
// The splash instance records the screen size (through the main camera) and its canvas's
// size every frame; the others convert pixels to canvas units with that ratio (the current
// screen and canvas when nothing is recorded yet), put each rect at the top centre with the
// safe area's size, the top offset the inset above the safe area and x the safe area's centre,
// then remove themselves.

#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/RectTransform.h"
#include "ui/placement/ExecuteInEditor.h"

namespace Game {

class SafeArea : public engine::ComponentT<SafeArea, ExecuteInEditor> {
  public:
    struct SafeAreaProperties {
        bool applyMaxWidth = false;
        engine::Weak<engine::RectTransform> rectTransform;
    };

    engine::Weak<engine::Canvas> canvas;
    float maxSafeAreaWidth = 0;
    bool isSplash = false;
    std::vector<SafeAreaProperties> safeAreas;
    engine::Weak<engine::RectTransform> topNotch, botNotch;
    engine::Vector2 verticalNotchSize{0, 0};  // x: top bar, y: bottom bar, in screen pixels

    static inline engine::Vector2 ScreenSize{0, 0};
    static inline engine::Vector2 CanvasSize{0, 0};

    void Awake() override;
    void ExecuteUpdate() override;
    void RemapReferences(const engine::CloneMap& map) override;
    static void ResetStaticState();

  private:
    void Record();
    void Place();
};

}  // namespace Game
