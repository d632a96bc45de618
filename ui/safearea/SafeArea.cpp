/*
 * Fits rects and notch bars to the safe area by scaling screen pixels to canvas units. A splash
 * instance keeps refreshing the shared static sizes, while any other reads them once in Awake, so
 * the recording has to happen earlier for its ratio to be used.
 */
#include "ui/safearea/SafeArea.h"

#include "engine/Screen.h"
#include "ui/widgets/Panels.h"

namespace Game {

// isSplash and the rect list must be set before this runs, as it either records or places at once.
void SafeArea::Awake() {
    if (isSplash) {
        Record();
        return;
    }
    Place();
}

void SafeArea::ExecuteUpdate() {
    if (isSplash) Record();
}

void SafeArea::Record() {
    if (engine::Camera* cam = engine::Camera::main()) {
        // The viewport's far corner (1, 1), in screen pixels, gives the screen's width and height.
        engine::Vector3 corner = cam->ViewportToScreenPoint({1, 1, 0});
        ScreenSize = {corner.x, corner.y};
    } else {
        ScreenSize = {static_cast<float>(engine::Screen::Width()),
                      static_cast<float>(engine::Screen::Height())};
    }
    if (engine::Canvas* c = canvas.Get())
        CanvasSize = engine::RectTransform::Of(c->gameObject())->GetSize();
}

void SafeArea::Place() {
    const float screenW = static_cast<float>(engine::Screen::Width());
    const float screenH = static_cast<float>(engine::Screen::Height());
    float k = 1;
    // Both widths must be positive, or the ratio would be zero or a division by zero. A 540 unit
    // canvas on 1080 pixels gives k = 0.5.
    if (ScreenSize.x > 0 && CanvasSize.x > 0) {
        k = CanvasSize.x / ScreenSize.x;
    } else {
        // Nothing recorded yet: this screen and the canvas this rect is drawn on.
        engine::Canvas* c = canvas.Get();
        if (!c)
            if (engine::Canvas* own = gameObject()->GetComponentInParent<engine::Canvas>())
                c = own->rootCanvas();
        const float canvasW = c ? engine::RectTransform::Of(c->gameObject())->GetWidth() : 0;
        if (canvasW > 0 && screenW > 0) k = canvasW / screenW;
    }
    const engine::Rect s = engine::Screen::SafeArea();
    const engine::Vector2 shake = AnimatorUtils::ScreenShakeOffset;
    const engine::Vector2 p{(s.x + s.width * 0.5f - screenW * 0.5f) * k + shake.x,
                            -(screenH - s.y - s.height) * k + shake.y};
    const engine::Vector2 size{s.width * k, s.height * k};
    for (const SafeAreaProperties& entry : safeAreas) {
        engine::RectTransform* rt = entry.rectTransform.Get();
        if (!rt) continue;
        // With both anchors on one point, sizeDelta is the rect's actual size.
        rt->anchorMin = rt->anchorMax = {0.5f, 1};
        rt->anchoredPosition = p;
        rt->sizeDelta = size;
        if (entry.applyMaxWidth && size.x > maxSafeAreaWidth) rt->sizeDelta = {maxSafeAreaWidth, size.y};
    }
    if (engine::RectTransform* top = topNotch.Get()) top->sizeDelta = {0, verticalNotchSize.x * k};
    if (engine::RectTransform* bot = botNotch.Get()) bot->sizeDelta = {0, verticalNotchSize.y * k};
    // Removes only this component; its object stays.
    engine::Destroy(this);
}

void SafeArea::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(canvas);
    for (SafeAreaProperties& e : safeAreas) map.RemapField(e.rectTransform);
    map.RemapField(topNotch);
    map.RemapField(botNotch);
}

void SafeArea::ResetStaticState() {
    ScreenSize = CanvasSize = {0, 0};
}

}  // namespace Game
