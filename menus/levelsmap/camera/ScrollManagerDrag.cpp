// The levels-map camera in free scroll: pointer, drag, glide, bounds, the clamp that keeps the
// view inside them and the per-frame easing towards the target position.
#include <algorithm>
#include <cmath>

#include "engine/Input.h"
#include "engine/Time.h"
#include "engine/gfx/UISystem.h"
#include "menus/levelsmap/camera/LevelsMenuScrollManager.h"

using namespace engine;

namespace {
bool Approximately(float a, float b) {
    // The tolerance grows with the larger value, about 0.001 at 1000, and has a floor of about
    // 0.00000095 so that values near zero can still match.
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 1.1920929e-7f * 8);
}
float Sign(float v) {
    return v < 0 ? -1.0f : 1.0f;
}
}  // namespace

Vector3 LevelsMenuScrollManager_Template::mousepos() const {
    Vector2 screen;
    const int n = Input::TouchCount();
    // With several fingers down the pointer is their average: touches at (100, 200) and (300, 400)
    // count as (200, 300). A two-finger drag therefore follows the middle of the pinch.
    if (n > 1) {
        for (int k = 0; k < n; ++k) screen += Input::GetTouch(k).position;
        screen = screen / static_cast<float>(n);
    } else {
        screen = Input::PointerPosition();
    }
    Camera* cam = MainCamera();
    return cam ? cam->ScreenToWorldPoint({screen.x, screen.y, 0}) : Vector3{};
}

void LevelsMenuScrollManager_Template::InterruptScriptedMove() {
    AnimatingZoom = false;
    Animating = false;
    // Both targets are moved to where the camera is now. Clearing the flags alone would leave
    // LerpPosition at the scripted goal, and the normal easing would carry on towards it.
    Vector3 p = position();
    LerpPosition = {p.x, p.y};
    LerpZoom = CameraSize();
}

void LevelsMenuScrollManager_Template::Touch() {
    // The release is handled before the press, so when both fall in one frame the old drag ends
    // before the new one begins.
    if (Input::GetMouseButtonUp(0)) {
        if (Animating) return;
        draggin = false;
        EndDrag(mousepos());
    }
    if (Input::GetMouseButtonDown(0)) {
        if (Animating) {
            // A press refused here does not set draggin, so it cannot turn into a drag once the
            // scripted move is over.
            if (!PlayerCanSkipAnimation) return;
            InterruptScriptedMove();
        }
        draggin = true;
        BeginDrag(mousepos());
    }
    if (Input::GetMouseButton(0) && draggin) {
        if (Animating) {
            if (!PlayerCanSkipAnimation) return;
            InterruptScriptedMove();
        }
        Drag(mousepos());
    }
}

void LevelsMenuScrollManager_Template::BeginDrag(Vector3 p) {
    if (Animating) {
        if (!PlayerCanSkipAnimation) return;
        InterruptScriptedMove();
    }
    isDragging = true;
    // Touching the map stops a running glide, which would otherwise keep adding to LerpPosition
    // under the finger.
    if (inertiaCo) StopCoroutine(inertiaCo);
    inertiaCo = Coroutine();
    LastMousePos = OriginalMousePos = p;
}

void LevelsMenuScrollManager_Template::Drag(Vector3 p) {
    if (!isDragging) return;
    if (Animating) {
        if (!PlayerCanSkipAnimation) return;
        InterruptScriptedMove();
    }
    // p is a world point seen through the moving camera, and OriginalMousePos stays at the press
    // point. Pressed at x 5 with the pointer now at x 3, the target moves by +2; once the camera
    // has followed by 2, the same screen position reads 5 again and adds nothing. Updating the
    // origin here would break that balance.
    LerpPosition += Vector2{OriginalMousePos.x - p.x, OriginalMousePos.y - p.y};
    CheckCameraPosition();
    LastMousePos = p;
}

void LevelsMenuScrollManager_Template::EndDrag(Vector3 p) {
    if (!isDragging || Animating) return;
    isDragging = false;
    if (!Inertia) return;
    // The glide takes its strength from the last pointer movement alone and its direction from the
    // whole drag, reversed because the camera moves against the finger. With a strength of 0.3 and
    // a maximum of 0.2, the first step is 0.2 long.
    const float s = (p - LastMousePos).Magnitude();
    Vector2 dir{OriginalMousePos.x - p.x, OriginalMousePos.y - p.y};
    const float len = dir.Magnitude();
    // A release at the press point has no direction; the zero vector avoids dividing by a length
    // near zero.
    const Vector2 u = len > 1e-5f ? dir / len : Vector2{};
    const Vector2 v = u * s;
    if (v.Magnitude() <= InertiaThreshold) return;
    const Vector2 step = u * std::clamp(v.Magnitude(), 0.0f, MaximunInertia);
    inertiaCo = StartCoroutine(GlideRoutine(step));
}

Routine LevelsMenuScrollManager_Template::GlideRoutine(Vector2 step) {
    // countDownFromPinch stays at or above zero for a while after a pinch, so lifting the fingers
    // from one does not fling the map.
    if (countDownFromPinch >= 0) co_return;
    // The share of the step kept each frame: a lifetime of 0.5 keeps 0.7, a lifetime of 1 keeps
    // 0.9. From 1.25 upwards the factor reaches 1 and the glide would no longer fade.
    const float d = InertiaLifetime * 0.4f + 0.5f;
    // The step is kept in a member because CheckCameraPosition, called in the loop below, may turn
    // it along an edge or stop it through TurnGlideAlongEdge.
    InertiaCurrentPotency = step;
    if (InertiaCurrentPotency.Magnitude() <= 0.01f) co_return;
    co_await NextFrame();
    for (;;) {
        LerpPosition += InertiaCurrentPotency;
        CheckCameraPosition();
        ResolveCurrentPage();
        InertiaCurrentPotency = InertiaCurrentPotency * d;
        if (InertiaCurrentPotency.Magnitude() <= 0.01f) co_return;
        co_await NextFrame();
    }
}

// ---- Bounds -------------------------------------------------------------------------

Rect LevelsMenuScrollManager_Template::GetWorldRect(const RectTransform* rt, Vector2 scale) {
    if (!rt) return {};
    Vector3 c[4];
    rt->GetWorldCorners(c);
    const Rect r = rt->rect();
    // Corner 0 has to be the lower left one, since callers add width and height to it. The size is
    // the local rect times the scale passed in.
    return {c[0].x, c[0].y, r.width * scale.x, r.height * scale.y};
}

void LevelsMenuScrollManager_Template::ReBound() {
    auto y = [](const MapPage& p) { return p.rt() ? p.rt()->position().y : 0.0f; };
    auto x = [](const MapPage& p) { return p.rt() ? p.rt()->position().x : 0.0f; };
    // Portrait pages run from the top down and landscape pages from left to right. CalculateBounds
    // depends on this, because it takes the front and back pages as the two ends of the map. Page
    // indexes refer to the sorted order, and a page without a rect sorts as if at 0.
    std::stable_sort(TileCanvases_Portrait.begin(), TileCanvases_Portrait.end(),
                     [&](const MapPage& a, const MapPage& b) { return y(a) > y(b); });
    std::stable_sort(TileCanvases_Landscape.begin(), TileCanvases_Landscape.end(),
                     [&](const MapPage& a, const MapPage& b) { return x(a) < x(b); });
    auto& pages = TileCanvases();
    if (pages.empty()) return;  // a map without pages has nothing to hold the view in
    // The bounds come first because both checks read them, and the zoom comes before the position
    // because the size of the view decides where it has to stop.
    CalculateBounds(pages.front().rt(), pages.back().rt());
    CheckZoom();
    CheckCameraPosition();
}

void LevelsMenuScrollManager_Template::CalculateBounds(RectTransform* first, RectTransform* end) {
    if (Mode != ScrollManagerScrollModeEnum::FreeScrollBETA || !first || !end) return;
    const bool land = Landscape();
    auto scaleOf = [](RectTransform* rt) { return Vector2{rt->localScale.x, rt->localScale.y}; };
    const Rect f = GetWorldRect(first, scaleOf(first)), e = GetWorldRect(end, scaleOf(end));
    Rect B;
    const bool toZoom = land ? Bounds_To_Landscape_Zoom : Bounds_To_Portrait_Zoom;
    const float maxZoom = land ? Max_Landscape_Zoom : Max_Portrait_Zoom;
    // The view at the largest camera size, at the camera's current position.
    auto viewAtMaxZoom = [&](Vector3& bl, Vector3& tr) {
        // The camera size is really changed while the corners are read, so it must be put back
        // before leaving; an early exit in between would leave the map zoomed.
        const float keep = CameraSize();
        CameraSize(maxZoom);
        UISystem::Get().UpdateLayout();
        bl = ViewportToWorld(0, 0);
        tr = ViewportToWorld(1, 1);
        CameraSize(keep);
    };
    if (ScrollOrientation == LevelsMenuScrollOrientation::Vertical) {
        // The first page is the top one and the last the bottom one, so the box runs from the last
        // page's lower left to the first page's upper right. With pages at y 10 to 20 and -20 to
        // -10, it starts at -20 and is 40 high.
        const float xMax = f.xMax(), yMax = f.yMax();
        B = {e.x, e.y, xMax - e.x, yMax - e.y};
        // Landscape centres the box on x = 0: a width of 18 runs from -9 to 9.
        if (land) B.x = -B.width / 2;
        if (toZoom) {
            Vector3 bl, tr;
            viewAtMaxZoom(bl, tr);
            // Widening to the left must keep the right edge in place, so the width grows by the
            // same amount: x -5 with width 10 and a view starting at -8 becomes x -8 with width
            // 13, still ending at 5.
            if (bl.x < B.x) {
                B.width += B.x - bl.x;
                B.x = bl.x;
            }
            if (tr.x > B.xMax()) B.width = tr.x - B.x;
        }
    } else {
        // The same steps with the axes exchanged: here the first page is the leftmost, and
        // portrait centres the box on y = 0.
        B = {f.x, f.y, e.xMax() - f.x, e.yMax() - f.y};
        if (!land) B.y = -B.height / 2;
        if (toZoom) {
            Vector3 bl, tr;
            viewAtMaxZoom(bl, tr);
            if (bl.y < B.y) {
                B.height += B.y - bl.y;
                B.y = bl.y;
            }
            if (tr.y > B.yMax()) B.height = tr.y - B.y;
        }
    }
    (land ? bounds_Landscape : bounds_Portrait) = B;
}

void LevelsMenuScrollManager_Template::TurnGlideAlongEdge(bool horizontalHit, bool verticalHit) {
    Vector2& v = InertiaCurrentPotency;
    if (horizontalHit && !(v.x == 0 && v.y == 0)) {
        // A fast glide that meets a side edge at a slant passes its sideways speed on to the other
        // axis: (0.6, 0.3) becomes (0, 0.9). Slower or nearly straight hits just lose the blocked
        // part. In a corner the second block then clears the rest, so the glide stops.
        if (v.Magnitude() > 0.5f && std::fabs(v.y) > 0.2f) v.y = Sign(v.y) * (std::fabs(v.x) + std::fabs(v.y));
        v.x = 0;
    }
    if (verticalHit && !(v.x == 0 && v.y == 0)) {
        if (v.Magnitude() > 0.5f && std::fabs(v.x) > 0.2f) v.x = Sign(v.x) * (std::fabs(v.x) + std::fabs(v.y));
        v.y = 0;
    }
}

void LevelsMenuScrollManager_Template::CheckCameraPosition() {
    if (Mode != ScrollManagerScrollModeEnum::FreeScrollBETA || TileCanvases().empty()) return;
    // The corners are read once, before any correction. If the view is larger than the bounds,
    // both tests on an axis succeed and the later one, right or top, decides.
    const Vector3 bl = ViewportToWorld(0, 0), tr = ViewportToWorld(1, 1);
    const Vector2 half = HalfCamera();
    const Rect b = bounds();
    RectTransform* rt = RectTransform::Of(gameObject());
    bool h = false, v = false;
    auto setX = [&](float x) {
        Vector3 p = rt->position();
        rt->SetPosition({x, p.y, p.z});
        // The target is moved together with the camera; otherwise the easing would pull the view
        // out of bounds again on the next frame.
        LerpPosition.x = x;
    };
    auto setY = [&](float y) {
        Vector3 p = rt->position();
        rt->SetPosition({p.x, y, p.z});
        LerpPosition.y = y;
    };
    // The 0.01 margin keeps rounding from counting as a hit, which would needlessly stop a glide
    // running along the edge. With the left bound at -9 and a half width of 3, the camera is set
    // to x -6.
    if (bl.x < b.x - 0.01f) {
        setX(b.x + std::fabs(half.x));
        h = true;
    }
    if (bl.y < b.y - 0.01f) {
        setY(b.y + std::fabs(half.y));
        v = true;
    }
    if (tr.x > b.xMax() + 0.01f) {
        setX(b.xMax() - std::fabs(half.x));
        h = true;
    }
    if (tr.y > b.yMax() + 0.01f) {
        setY(b.yMax() - std::fabs(half.y));
        v = true;
    }
    TurnGlideAlongEdge(h, v);
}

// ---- Easing -------------------------------------------------------------------------

void LevelsMenuScrollManager_Template::LerpToPosition() {
    if (Mode != ScrollManagerScrollModeEnum::FreeScrollBETA) return;
    Vector3 p = position();
    if (Animating) {
        const float d = std::hypot(p.x - LerpPosition.x, p.y - LerpPosition.y);
        // Easing by a fraction never quite arrives, so the last 0.1 is covered in one jump and the
        // move ends.
        if (d <= 0.1f) {
            SetPositionXY(LerpPosition.x, LerpPosition.y);
            Animating = false;
            return;
        }
        float speed = Animating_Current_Speed;
        // The steps shrink with the distance, so the final half unit runs at triple speed to avoid
        // a long crawl. At speed 2 and a frame of 0.02 s, t is 0.08, then 0.24. The clamp keeps a
        // long frame from overshooting.
        if (d < 0.5f) speed *= 3;
        const float t = std::clamp(speed * 2 * Time::DeltaTime(), 0.0f, 1.0f);
        SetPositionXY(p.x + (LerpPosition.x - p.x) * t, p.y + (LerpPosition.y - p.y) * t);
        // For a goal outside the bounds this moves LerpPosition to the edge, so the distance can
        // still fall under 0.1 and the scripted move can end.
        CheckCameraPosition();
        ResolveCurrentPage();
        return;
    }
    if (!UseLerp) {
        SetPositionXY(LerpPosition.x, LerpPosition.y);
    } else {
        // Once the camera has arrived, the clamp and the page lookup below are skipped too.
        if (Approximately(p.x, LerpPosition.x) && Approximately(p.y, LerpPosition.y)) return;
        const float t = std::clamp(Time::DeltaTime() * (LerpSpeed * 10), 0.0f, 1.0f);
        SetPositionXY(p.x + (LerpPosition.x - p.x) * t, p.y + (LerpPosition.y - p.y) * t);
    }
    CheckCameraPosition();
    ResolveCurrentPage();
}

void LevelsMenuScrollManager_Template::SetDefaultPosition(Orientation) {
    if (!UseLerp) return;
    Vector3 p = position();
    // Makes the present position the target, so the easing has no old goal left to travel to.
    LerpPosition = {p.x, p.y};
}
