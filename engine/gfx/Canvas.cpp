/*
 * Works out where UI sits on screen: root canvas size and scale, camera conversions, inherited
 * group settings and mask clip rectangles. CanvasScaler::Handle picks the scale factor and gives
 * it to the root canvas, whose UpdateRootRect then sizes its RectTransform from it, so a new scale
 * shows in the layout after both have run. Canvas::WorldToScreen turns world positions into pixels
 * with y down, and RectMask2D builds its clip on that. Screen sizes come from UIScreen, which
 * keeps them at 1 or more so that the divisions here hold.
 */
#include "engine/gfx/Canvas.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/Screen.h"

namespace engine {

Vector2 UIScreen::Size() {
    return {static_cast<float>(std::max(1, Screen::Width())),
            static_cast<float>(std::max(1, Screen::Height()))};
}
float UIScreen::Dpi() {
    return Screen::Dpi();
}
void UIScreen::Set(int width, int height, float dpi) {
    width = std::max(1, width);
    height = std::max(1, height);
    // Keep a safe area set for this same size (e.g. from the command line).
    std::optional<Rect> safe;
    // For any other size safe stays empty, so no rectangle measured for the old size is passed on.
    if (width == Screen::Width() && height == Screen::Height()) safe = Screen::SafeArea();
    Screen::Configure(width, height, dpi, safe);
}

// ---- Canvas ------------------------------------------------------------------

void Canvas::Awake() {
    RectTransform::Of(gameObject());
}

bool Canvas::isRootCanvas() const {
    GameObject* go = gameObject();
    for (GameObject* p = go ? go->Parent() : nullptr; p; p = p->Parent())
        if (p->GetComponent<Canvas>()) return false;
    return true;
}

// Keeps overwriting root on the way up, so the topmost canvas wins. With no canvas above, it
// returns this one, so the result is not null.
Canvas* Canvas::rootCanvas() const {
    Canvas* root = const_cast<Canvas*>(this);
    GameObject* go = gameObject();
    for (GameObject* p = go ? go->Parent() : nullptr; p; p = p->Parent())
        if (auto* c = p->GetComponent<Canvas>()) root = c;
    return root;
}

void Canvas::UpdateRootRect() {
    if (!isRootCanvas() || renderMode == RenderMode::WorldSpace) return;
    RectTransform* rt = RectTransform::Of(gameObject());
    Vector2 screen = UIScreen::Size();
    rt->anchorMin = rt->anchorMax = {0, 0};
    rt->pivot = {0.5f, 0.5f};
    rt->localRotation = 0;
    // Size times scale equals the screen: at 1920x1080 with scale factor 2 the canvas is 960x540
    // units.
    rt->sizeDelta = screen / scaleFactor_;
    Camera* cam = worldCamera.Get();
    if (renderMode == RenderMode::ScreenSpaceCamera && cam) {
        // In front of the camera, filling its view: world units.
        float k = scaleFactor_ / cam->PixelsPerWorldUnit();
        // k is world units per canvas unit. With scale factor 2 and 100 pixels per world unit it
        // is 0.02, so 960 canvas units span 19.2 world units, which is 1920 pixels.
        rt->localScale = {k, k, k};
        rt->anchoredPosition = cam->worldPosition();
    } else {
        rt->localScale = {scaleFactor_, scaleFactor_, scaleFactor_};
        // The pivot is the centre, so this puts the canvas's lower-left corner at the origin.
        rt->anchoredPosition = screen / 2.0f;
    }
}

Affine2D Canvas::WorldToScreen() const {
    Vector2 screen = UIScreen::Size();
    Canvas* root = rootCanvas();
    Camera* cam = root->worldCamera.Get();
    // World y points up and pixel y points down: on a 1080-pixel screen, y = 0 maps to 1080 and y
    // = 1080 to 0.
    Affine2D flip{1, 0, 0, -1, 0, screen.y};
    if (root->renderMode == RenderMode::ScreenSpaceOverlay || !cam) return flip;
    float k = cam->PixelsPerWorldUnit();
    Vector2 c = cam->worldPosition();
    Affine2D toPixels{k, 0, 0, k, screen.x / 2 - c.x * k, screen.y / 2 - c.y * k};
    // The right-hand matrix applies first: the camera's position goes to the screen centre with y
    // still up, then the flip follows.
    return flip * toPixels;
}

bool Canvas::Visible() const {
    Canvas* root = rootCanvas();
    if (root->renderMode == RenderMode::ScreenSpaceOverlay) return true;
    Camera* cam = root->worldCamera.Get();
    // Without a camera, a ScreenSpaceCamera canvas is treated like an overlay, as in
    // UpdateRootRect and WorldToScreen; a world-space canvas is not shown.
    if (!cam) return root->renderMode == RenderMode::ScreenSpaceCamera;
    return cam->IsActiveAndEnabled();
}

void Canvas::DumpState(nlohmann::json& out) const {
    out["sortingOrder"] = sortingOrder;
    out["scaleFactor"] = scaleFactor_;
}

// ---- CanvasScaler ------------------------------------------------------------

namespace {

// How many of `unit` make one inch.
float UnitsPerInch(CanvasScaler::Unit unit) {
    switch (unit) {
        case CanvasScaler::Centimeters:
            return 2.54f;
        case CanvasScaler::Millimeters:
            return 25.4f;
        case CanvasScaler::Inches:
            return 1;
        case CanvasScaler::Points:
            return 72;
        case CanvasScaler::Picas:
            return 6;
    }
    return 1;
}

}  // namespace

float CanvasScaler::ComputeScaleFactor(Vector2 screen, float dpi) const {
    switch (uiScaleMode) {
        case ConstantPixelSize:
            return scaleFactor;
        case ScaleWithScreenSize: {
            // A reference side of 0 counts as ratio 1, which avoids dividing by zero.
            float rx = referenceResolution.x != 0 ? screen.x / referenceResolution.x : 1;
            float ry = referenceResolution.y != 0 ? screen.y / referenceResolution.y : 1;
            switch (screenMatchMode) {
                case MatchWidthOrHeight: {
                    float lw = std::log2(rx), lh = std::log2(ry);
                    float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
                    // Blending logarithms makes doubling and halving cancel out: rx = 2 and ry =
                    // 0.5 at m = 0.5 give 1, where a plain average would give 1.25.
                    return std::pow(2.0f, lw + (lh - lw) * m);
                }
                case Expand:
                    // The smaller ratio leaves the canvas at least as large as the reference on
                    // both sides; Shrink's larger ratio leaves it no larger.
                    return std::min(rx, ry);
                case Shrink:
                    return std::max(rx, ry);
            }
            return 1;
        }
        case ConstantPhysicalSize: {
            // A dpi of 0 means unknown. At 96 dpi with points, the factor is 96 / 72, about 1.33
            // pixels per point.
            float d = dpi == 0 ? fallbackScreenDPI : dpi;
            return d / UnitsPerInch(physicalUnit);
        }
    }
    return 1;
}

// Nested canvases are left alone. A world-space canvas does not depend on the screen size, so it
// takes its factor directly from dynamicPixelsPerUnit.
void CanvasScaler::Handle() {
    auto* canvas = GetComponent<Canvas>();
    if (!canvas || !canvas->isRootCanvas()) return;
    if (canvas->renderMode == Canvas::RenderMode::WorldSpace) {
        canvas->SetScaleFactor(dynamicPixelsPerUnit);
        canvas->referencePixelsPerUnit = referencePixelsPerUnit;
        return;
    }
    canvas->SetScaleFactor(ComputeScaleFactor(UIScreen::Size(), UIScreen::Dpi()));
    if (uiScaleMode == ConstantPhysicalSize) {
        // Restates the reference density in the chosen unit: 100 with points and a sprite DPI of
        // 96 becomes 100 * 72 / 96 = 75.
        canvas->referencePixelsPerUnit =
            referencePixelsPerUnit * UnitsPerInch(physicalUnit) / defaultSpriteDPI;
    } else {
        canvas->referencePixelsPerUnit = referencePixelsPerUnit;
    }
}

// ---- Camera ------------------------------------------------------------------

Camera* Camera::main() {
    // An enabled camera named "Main Camera" wins wherever it comes in the list; otherwise the
    // first enabled one is used, or null if there is none.
    Camera* first = nullptr;
    for (Camera* c : FindObjectsOfType<Camera>()) {
        if (!c->Enabled()) continue;
        if (c->gameObject()->Name() == "Main Camera") return c;
        if (!first) first = c;
    }
    return first;
}

float Camera::aspect() const {
    Vector2 s = UIScreen::Size();
    return s.x / s.y;
}

Vector2 Camera::worldPosition() const {
    auto* rt = GetComponent<RectTransform>();
    if (!rt) return {};
    Vector3 p = rt->position();
    return {p.x, p.y};
}

// orthographicSize is half the visible height, so size 5 on a 1080-pixel screen gives 108 pixels
// per unit. The lower bound prevents division by zero.
float Camera::PixelsPerWorldUnit() const {
    return UIScreen::Size().y / (2 * std::max(1e-6f, orthographicSize));
}

// Screen points here have y up from the bottom edge, unlike the flipped result of
// Canvas::WorldToScreen. z passes through unchanged, and ScreenToWorldPoint is the exact reverse.
Vector3 Camera::WorldToScreenPoint(Vector3 w) const {
    Vector2 s = UIScreen::Size();
    Vector2 c = worldPosition();
    float k = PixelsPerWorldUnit();
    return {(w.x - c.x) * k + s.x / 2, (w.y - c.y) * k + s.y / 2, w.z};
}

Vector3 Camera::ScreenToWorldPoint(Vector3 p) const {
    Vector2 s = UIScreen::Size();
    Vector2 c = worldPosition();
    float k = PixelsPerWorldUnit();
    return {(p.x - s.x / 2) / k + c.x, (p.y - s.y / 2) / k + c.y, p.z};
}

Vector3 Camera::ViewportToScreenPoint(Vector3 v) const {
    Vector2 s = UIScreen::Size();
    return {v.x * s.x, v.y * s.y, v.z};
}

Vector3 Camera::ScreenToViewportPoint(Vector3 p) const {
    Vector2 s = UIScreen::Size();
    return {p.x / s.x, p.y / s.y, p.z};
}

Vector3 Camera::WorldToViewportPoint(Vector3 w) const {
    return ScreenToViewportPoint(WorldToScreenPoint(w));
}

// ---- CanvasGroup -------------------------------------------------------------

namespace {
// Visits enabled groups from the object upwards until f returns false. A group with
// ignoreParentGroups is still applied itself before the walk ends.
template <typename F>
void ForGroups(const GameObject* go, F f) {
    for (const GameObject* g = go; g; g = g->Parent()) {
        for (CanvasGroup* cg : g->GetComponents<CanvasGroup>()) {
            if (!cg->Enabled()) continue;
            if (!f(*cg)) return;
            if (cg->ignoreParentGroups) return;
        }
    }
}
}  // namespace

float CanvasGroup::GroupAlpha(const GameObject* go) {
    float a = 1;
    ForGroups(go, [&](CanvasGroup& g) {
        // Alphas multiply, so a 0.5 group inside another 0.5 group gives 0.25.
        a *= g.alpha;
        return true;
    });
    return a;
}

bool CanvasGroup::GroupInteractable(const GameObject* go) {
    bool ok = true;
    ForGroups(go, [&](CanvasGroup& g) {
        ok = ok && g.interactable;
        // Returning ok ends the walk at the first group that forbids interaction, since no
        // ancestor can allow it again.
        return ok;
    });
    return ok;
}

bool CanvasGroup::GroupBlocksRaycasts(const GameObject* go) {
    bool ok = true;
    ForGroups(go, [&](CanvasGroup& g) {
        ok = ok && g.blocksRaycasts;
        return ok;
    });
    return ok;
}

// ---- RectMask2D --------------------------------------------------------------

SDL_Rect RectMask2D::ScreenClip() const {
    auto* rt = GetComponent<RectTransform>();
    auto* canvas = gameObject()->GetComponentInParent<Canvas>();
    if (!rt) return {0, 0, 0, 0};
    Affine2D m = (canvas ? canvas->WorldToScreen() : Affine2D{}) * rt->WorldMatrix();
    Rect r = rt->rect();
    // All four corners are needed because the transform may rotate or flip the rectangle; the clip
    // is the upright box around them.
    Vector2 c[4] = {m.Apply({r.x, r.y}), m.Apply({r.x, r.yMax()}), m.Apply({r.xMax(), r.y}),
                    m.Apply({r.xMax(), r.yMax()})};
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (auto& p : c) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    // Edges are rounded, not the size, so masks that share an edge meet without a gap. Edges 10.4
    // and 20.6 become 10 and 21, a width of 11.
    int ix0 = static_cast<int>(std::lround(x0)), iy0 = static_cast<int>(std::lround(y0));
    return {ix0, iy0, static_cast<int>(std::lround(x1)) - ix0,
            static_cast<int>(std::lround(y1)) - iy0};
}

}  // namespace engine
