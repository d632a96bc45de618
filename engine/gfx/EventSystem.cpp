/*
 * Turns pointer input into handler calls on objects, and implements the button and scroll view
 * that receive them. A press picks its press and drag targets by raycast; moves and the release
 * then go to those stored targets, wherever the pointer is. Targets are held weakly and fetched
 * again after callbacks, since a handler may destroy objects. ScrollRect moves its content during
 * drag events, and its LateUpdate tracks velocity, coasts and pulls the content back within
 * limits.
 */
#include "engine/gfx/EventSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/Input.h"
#include "engine/Time.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/RectTransform.h"
#include "engine/gfx/Tween.h"
#include "engine/gfx/UISystem.h"

namespace engine {

EventSystem& EventSystem::Get() {
    static EventSystem es;
    return es;
}

// Forgets a press or drag in progress without sending its handlers an up or end event.
void EventSystem::Reset() {
    data_ = {};
    pressed_ = false;
    press_.Reset();
    drag_.Reset();
}

std::vector<GameObject*> EventSystem::RaycastAll(Vector2 screen) const {
    std::vector<GameObject*> hits;
    std::vector<DrawItem> items = UISystem::Get().CollectDrawItems();
    // Pointer positions have y up but draw items have y down: on a screen 1920 high, y 100 becomes
    // 1820.
    Vector2 p{screen.x, UIScreen::Size().y - screen.y};
    // Items come in draw order, so walking backwards puts the topmost hit first, as RaycastTopmost
    // expects.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        Graphic* g = it->graphic;
        if (!g->raycastTarget || !g->IsActiveAndEnabled() || !it->blocksRaycasts) continue;
        if (it->clipped) {
            const SDL_Rect& c = it->clip;
            // The right and bottom edges are exclusive, so adjacent clips never share a pixel.
            if (p.x < c.x || p.y < c.y || p.x >= c.x + c.w || p.y >= c.y + c.h) continue;
        }
        Vector2 local = it->toScreen.Inverse().Apply(p);
        if (g->HitLocal(local, it->rect)) hits.push_back(g->gameObject());
    }
    return hits;
}

GameObject* EventSystem::RaycastTopmost(Vector2 screen) const {
    auto hits = RaycastAll(screen);
    return hits.empty() ? nullptr : hits.front();
}

void EventSystem::Process() {
    if (!enabled) return;
    for (const PointerEvent& e : Input::PointerEvents()) {
        switch (e.phase) {
            case PointerPhase::Down:
                PointerDown(e.position);
                break;
            case PointerPhase::Move:
                PointerMove(e.position);
                break;
            case PointerPhase::Up:
                PointerUp(e.position);
                break;
        }
    }
}

void EventSystem::PointerDown(Vector2 pos) {
    // A second down without an up first finishes the open press at its last position, so the old
    // target still gets its up event.
    if (pressed_) PointerUp(data_.position);
    data_ = {};
    data_.position = data_.pressPosition = pos;
    GameObject* hit = RaycastTopmost(pos);
    data_.pointerCurrentRaycast = data_.pointerEnter = data_.rawPointerPress = hit;
    // OnPointerDown may destroy the hit object, and the drag lookup below still needs it.
    Weak<GameObject> hitW(hit);
    GameObject* press = GetEventHandler<IPointerDownHandler>(hit);
    Weak<GameObject> pressW(press);
    data_.pointerPress = press;
    data_.eligibleForClick = true;
    pressed_ = true;
    if (press) {
        Execute<IPointerDownHandler>(press,
                                     [&](IPointerDownHandler& h) { h.OnPointerDown(data_); });
    } else {
        // With no down handler above the hit, the nearest click handler takes the press, so
        // click-only objects work. It gets no down event.
        pressW = Weak<GameObject>(GetEventHandler<IPointerClickHandler>(hitW.Get()));
    }
    press_ = pressW;
    data_.pointerPress = press_.Get();
    GameObject* drag = GetEventHandler<IDragHandler>(hitW.Get());
    // An object that handles only the start of a drag can still be the drag target; the later
    // OnDrag calls then find no handler on it.
    if (!drag) drag = GetEventHandler<IBeginDragHandler>(hitW.Get());
    drag_ = Weak<GameObject>(drag);
    data_.pointerDrag = drag;
}

void EventSystem::PointerMove(Vector2 pos) {
    data_.delta = pos - data_.position;
    data_.position = pos;
    if (!pressed_) return;
    GameObject* drag = drag_.Get();
    if (!drag) return;
    // Distance is measured from the press point, not from the last move: with a threshold of 10,
    // an offset of (6, 8) starts the drag. The same move then also sends OnDrag.
    if (!data_.dragging && (pos - data_.pressPosition).Magnitude() >= dragThreshold) {
        data_.dragging = true;
        Execute<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(data_); });
        // A drag taken by another object than the press ends the press.
        if (press_.Get() && press_.Get() != drag_.Get()) {
            Execute<IPointerUpHandler>(press_.Get(),
                                       [&](IPointerUpHandler& h) { h.OnPointerUp(data_); });
            data_.eligibleForClick = false;
            // With the press cleared, PointerUp sends neither a second up nor a click. This is how
            // dragging a list by one of its buttons scrolls without clicking.
            press_.Reset();
            data_.pointerPress = nullptr;
        }
    }
    if (data_.dragging && drag_.Get())
        Execute<IDragHandler>(drag_.Get(), [&](IDragHandler& h) { h.OnDrag(data_); });
}

void EventSystem::PointerUp(Vector2 pos) {
    if (!pressed_) return;
    data_.delta = pos - data_.position;
    data_.position = pos;
    GameObject* hit = RaycastTopmost(pos);
    data_.pointerCurrentRaycast = data_.pointerEnter = hit;
    Weak<GameObject> hitW(hit);
    // Cleared before the callbacks, so a handler that calls PointerUp again returns at once.
    pressed_ = false;
    if (GameObject* press = press_.Get()) {
        data_.pointerPress = press;
        Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(data_); });
        GameObject* clickTarget = GetEventHandler<IPointerClickHandler>(hitW.Get());
        // The release must resolve to the very object that holds the press. press_ is read again
        // because OnPointerUp may have destroyed it. A drag on that same object does not cancel
        // the click.
        if (press_.Get() && clickTarget == press_.Get() && data_.eligibleForClick) {
            data_.clickCount = 1;
            data_.clickTime = static_cast<float>(Time::UnscaledSinceStart());
            Execute<IPointerClickHandler>(
                clickTarget, [&](IPointerClickHandler& h) { h.OnPointerClick(data_); });
        }
    }
    // The end of the drag comes after the up and click events.
    if (data_.dragging && drag_.Get())
        Execute<IEndDragHandler>(drag_.Get(), [&](IEndDragHandler& h) { h.OnEndDrag(data_); });
    data_.dragging = false;
    data_.eligibleForClick = false;
    press_.Reset();
    drag_.Reset();
    data_.pointerPress = nullptr;
    data_.pointerDrag = nullptr;
}

// ---- Button ------------------------------------------------------------------

bool Button::IsInteractable() const {
    return interactable && IsActiveAndEnabled() && CanvasGroup::GroupInteractable(gameObject());
}

void Button::OnPointerDown(PointerEventData&) {
    // A button that is not interactable ignores the press, so pressed() stays false.
    pressed_ = IsInteractable();
}

void Button::OnPointerClick(PointerEventData&) {
    // Checked again because the state may have changed between press and release.
    if (!IsInteractable()) return;
    auto listeners = onClick;  // listeners may change the list
    for (auto& f : listeners)
        if (f) f();
}

// ---- ScrollRect --------------------------------------------------------------

RectTransform* ScrollRect::View() const {
    if (RectTransform* v = viewport.Get()) return v;
    return gameObject() ? RectTransform::Of(gameObject()) : nullptr;
}

namespace {
// Content bounds in the view's local space.
void Bounds(RectTransform* view, RectTransform* content, Vector2& cmin, Vector2& cmax) {
    // Taking all four corners gives a correct axis-aligned box even when the content is rotated
    // relative to the view.
    Vector3 w[4];
    content->GetWorldCorners(w);
    cmin = {1e30f, 1e30f};
    cmax = {-1e30f, -1e30f};
    for (auto& c : w) {
        Vector3 l = view->InverseTransformPoint(c);
        cmin = {std::min(cmin.x, l.x), std::min(cmin.y, l.y)};
        cmax = {std::max(cmax.x, l.x), std::max(cmax.y, l.y)};
    }
}
}  // namespace

// Returns the correction that brings the content back within its limits, zero when it is inside.
// With a view from 0 to 100 and content from 0 to 300, a delta of 20 on x leaves a gap on the left
// and returns -20.
Vector2 ScrollRect::Overflow(Vector2 delta) {
    RectTransform* view = View();
    RectTransform* c = content.Get();
    if (!view || !c) return {};
    Vector2 cmin, cmax;
    Bounds(view, c, cmin, cmax);
    cmin += delta;
    cmax += delta;
    Rect v = view->rect();
    Vector2 off{0, 0};
    if (cmax.x - cmin.x <= v.width) {
        off.x = v.x - cmin.x;  // narrower than the view: keep to the left
    } else if (cmin.x > v.x) {
        off.x = v.x - cmin.x;
    } else if (cmax.x < v.xMax()) {
        off.x = v.xMax() - cmax.x;
    }
    if (cmax.y - cmin.y <= v.height) {
        off.y = v.yMax() - cmax.y;  // shorter than the view: keep to the top
    } else if (cmin.y > v.y) {
        off.y = v.y - cmin.y;
    } else if (cmax.y < v.yMax()) {
        off.y = v.yMax() - cmax.y;
    }
    if (!horizontal) off.x = 0;
    if (!vertical) off.y = 0;
    return off;
}

void ScrollRect::OnBeginDrag(PointerEventData& e) {
    RectTransform* view = View();
    RectTransform* c = content.Get();
    if (!view || !c) return;
    dragging_ = true;
    velocity = {0, 0};
    dragStartContent_ = c->anchoredPosition;
    // The pointer is kept in view-local units so that drag distances match the content's movement
    // under canvas scaling.
    Vector3 l = view->InverseTransformPoint({e.position.x, e.position.y, 0});
    dragStartPointer_ = {l.x, l.y};
    prevPosition_ = c->anchoredPosition;
}

void ScrollRect::OnDrag(PointerEventData& e) {
    RectTransform* view = View();
    RectTransform* c = content.Get();
    if (!dragging_ || !view || !c) return;
    Vector3 l = view->InverseTransformPoint({e.position.x, e.position.y, 0});
    Vector2 d{l.x - dragStartPointer_.x, l.y - dragStartPointer_.y};
    // The target is worked out from the start of the drag, not from the last event, so damping
    // applied to earlier moves does not build up.
    Vector2 target = dragStartContent_ + Vector2{horizontal ? d.x : 0, vertical ? d.y : 0};
    Vector2 move = target - c->anchoredPosition;
    // Overflow measures from the current position, so it needs the remaining move rather than the
    // whole drag.
    Vector2 off = Overflow(move);
    if (movementType == MovementType::Clamped) {
        target += off;
    } else if (movementType == MovementType::Elastic) {
        // Rubber band: the part beyond the limit moves at a damped rate.
        Rect v = view->rect();
        auto rubber = [](float overStretch, float viewSize) {
            // The visible overshoot grows ever more slowly towards the view size. For a view of
            // 100 pulled 20 past its limit, 1 - 1 / 1.11 is about 0.099, so the content shows
            // about 9.9 beyond the edge.
            return (1 - 1 / (std::fabs(overStretch) * 0.55f / std::max(1.0f, viewSize) + 1)) *
                   viewSize * (overStretch < 0 ? -1 : 1);
        };
        if (off.x != 0) target.x = target.x + off.x - rubber(off.x, v.width);
        if (off.y != 0) target.y = target.y + off.y - rubber(off.y, v.height);
    }
    c->anchoredPosition = target;
    if (onValueChanged) onValueChanged(normalizedPosition());
}

void ScrollRect::OnEndDrag(PointerEventData&) {
    // The velocity is kept, so LateUpdate can coast from it.
    dragging_ = false;
}

void ScrollRect::LateUpdate() {
    RectTransform* c = content.Get();
    if (!c) return;
    float dt = Time::UnscaledDeltaTime();
    // The velocity below divides by dt.
    if (dt <= 0) return;
    Vector2 before = c->anchoredPosition;
    if (dragging_) {
        Vector2 v = (c->anchoredPosition - prevPosition_) / dt;
        // Blends the frame's speed into the velocity to smooth out jitter: a dt of 0.02 moves it a
        // fifth of the way, and 0.1 or more replaces it.
        float k = std::min(1.0f, dt * 10);
        velocity = velocity + (v - velocity) * k;
    } else {
        Vector2 off = Overflow({0, 0});
        for (int axis = 0; axis < 2; ++axis) {
            float& vel = axis == 0 ? velocity.x : velocity.y;
            float& pos = axis == 0 ? c->anchoredPosition.x : c->anchoredPosition.y;
            float o = axis == 0 ? off.x : off.y;
            // Being out of bounds takes priority over inertia, separately for each axis.
            if (movementType == MovementType::Elastic && o != 0) {
                float target = pos + o;
                pos = SmoothDamp(pos, target, vel, elasticity, dt);
                // Snaps over the last half unit, so the spring comes to rest instead of creeping.
                if (std::fabs(target - pos) < 0.5f) {
                    pos = target;
                    vel = 0;
                }
            } else if (inertia) {
                // decelerationRate is the share of speed left after one second, whatever the frame
                // rate: at 0.135, a speed of 1000 drops to 135.
                vel *= std::pow(decelerationRate, dt);
                if (std::fabs(vel) < 1) vel = 0;
                pos += vel * dt;
            } else {
                vel = 0;
            }
        }
        // Measured afresh, because inertia has moved the content since the first check.
        if (movementType == MovementType::Clamped) c->anchoredPosition += Overflow({0, 0});
    }
    prevPosition_ = c->anchoredPosition;
    if (!(before == c->anchoredPosition) && onValueChanged) onValueChanged(normalizedPosition());
}

Vector2 ScrollRect::normalizedPosition() {
    RectTransform* view = View();
    RectTransform* c = content.Get();
    if (!view || !c) return {};
    Vector2 cmin, cmax;
    Bounds(view, c, cmin, cmax);
    Rect v = view->rect();
    // The part of the content that does not fit. Content 300 wide in a view of 100 gives 200; with
    // its left edge 50 outside, the result is 0.25. An axis that fits reports 0.
    float w = cmax.x - cmin.x - v.width, h = cmax.y - cmin.y - v.height;
    return {w > 0 ? (v.x - cmin.x) / w : 0, h > 0 ? (v.y - cmin.y) / h : 0};
}

void ScrollRect::SetNormalizedPosition(Vector2 p) {
    RectTransform* view = View();
    RectTransform* c = content.Get();
    if (!view || !c) return;
    Vector2 cmin, cmax;
    Bounds(view, c, cmin, cmax);
    Rect v = view->rect();
    float w = cmax.x - cmin.x - v.width, h = cmax.y - cmin.y - v.height;
    // Shifts by the current offset minus the wanted one. In the same case, p.x = 1 moves the
    // content by 50 - 200 = -150, which lines up the right edges. p is not clamped, and
    // onValueChanged is not called here.
    if (w > 0) c->anchoredPosition.x += (v.x - cmin.x) - p.x * w;
    if (h > 0) c->anchoredPosition.y += (v.y - cmin.y) - p.y * h;
}

}  // namespace engine
