/*
 * Supplies what the tutorial's parts share: callback lists, the lerps, the pulse, pivot changes
 * and conversion between canvas spaces. The three public lerps only choose a list and a write
 * function; the Lerp template does the work, and its entry in the list is what makes IsAnimating
 * true. A part starts a lerp through RunLerp, usually with a PartDone counter as the finish
 * callback, and the last half to finish sends the report. OnDisable stops the routines and empties
 * the lists together, so no stale entry keeps a part animating.
 */
#include "tutorial/screen/TutorialComponent.h"

#include <memory>

#include <algorithm>
#include <cmath>

#include "engine/Time.h"
#include "framework/Trace.h"

void InvokeSceneEvent(const SceneEvent& event) {
    // A callback may add to the list; the ones present when the call began run.
    const SceneEvent copy = event;
    for (const auto& fn : copy)
        if (fn) fn();
}

// An unknown id changes nothing. A listener removed while Invoke runs is still called in that
// round, since Invoke walks a copy.
void TutorialSignal::Remove(int id) {
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void TutorialSignal::Invoke() const {
    const auto copy = listeners_;
    for (const auto& [id, fn] : copy)
        if (fn) fn();
}

engine::GameObject* TutorialPosition::gameObject() const {
    engine::RectTransform* rt = Selected();
    return rt ? rt->gameObject() : nullptr;
}

engine::Vector2 TutorialPosition::GetPos() const {
    engine::RectTransform* rt = Selected();
    if (!rt) {
        Trace::LogError("TutorialPositionSetting: Se configuró una posición sin referencia!, vamos a 0,0");
        return {0, 0};
    }
    const engine::Vector3 p = rt->position();
    if (Type == AnimPositionType::World_Element) {
        if (engine::Camera* cam = engine::Camera::main()) {
            const engine::Vector3 s = cam->WorldToScreenPoint(p);
            return {s.x, s.y};
        }
    }
    // UI targets end here, and so does a world target when there is no main camera: its world x
    // and y are returned unprojected.
    return {p.x, p.y};
}

bool IsCameraSpace(const engine::Canvas* canvas) {
    // No canvas counts as an overlay, as does a ScreenSpaceCamera canvas without an assigned
    // camera.
    if (!canvas) return false;
    using Mode = engine::Canvas::RenderMode;
    if (canvas->renderMode == Mode::WorldSpace) return true;
    return canvas->renderMode == Mode::ScreenSpaceCamera && canvas->worldCamera.Get() != nullptr;
}

void SetPivotInPlace(engine::RectTransform* rt, engine::Vector2 pivot, engine::Vector2 scale) {
    if (!rt) return;
    const engine::Rect r = rt->rect();
    // The distance from the old pivot to the new one, at the given scale and not the rect's own,
    // which may be 0 before a grow. Width 100, pivot x from 0 to 0.5 and scale 2 give dx = 100.
    const float dx = (pivot.x - rt->pivot.x) * r.width * scale.x;
    const float dy = (pivot.y - rt->pivot.y) * r.height * scale.y;
    const float a = rt->localRotation * 3.14159265f / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    const engine::Vector3 lp = rt->localPosition();
    rt->pivot = pivot;
    // The offset is turned by the rect's rotation before it is added: at 90 degrees, a dx of 100
    // moves the rect by 100 in y.
    rt->SetLocalPosition({lp.x + c * dx - s * dy, lp.y + s * dx + c * dy, lp.z});
}

// The start point itself moves with c, which makes the curve ease out towards the maximum. For s =
// 1 and delta = 0.1, c = 0 gives 0.9, c = 0.5 gives 1.05 and c = 1 gives 1.1.
float PulseValue(float s, float delta, float c) {
    const float minimum = s - delta, maximum = s + delta;
    const float from = minimum + 2 * delta * c;
    return from + (maximum - from) * c;
}

std::function<void()> PartDone(int parts, std::function<void()> whenDone) {
    // The count is shared because the callback is copied into each lerp; with a count per copy,
    // none would reach 0. Calls after the last part do nothing.
    auto left = std::make_shared<int>(parts);
    return [left, whenDone = std::move(whenDone)] {
        if (*left > 0 && --*left == 0) whenDone();
    };
}

engine::Routine PulseScale(engine::RectTransform* rt, float delta, float legTime) {
    engine::Weak<engine::RectTransform> weak(rt);
    if (!rt) co_return;
    // The base scale is read once; reading it every frame would add each swing to the one before.
    const float sx = rt->localScale.x, sy = rt->localScale.y;
    float c = 0.5f;
    bool rising = true;
    for (;;) {
        engine::RectTransform* r = weak.Get();
        if (!r) co_return;
        // With legTime 0.5 and a frame of 0.1 s the step is 0.2; a legTime of 0 or less flips
        // between the two extremes every frame.
        const float step = legTime > 0 ? engine::Time::DeltaTime() / legTime : 1.0f;
        c += rising ? step : -step;
        if (c >= 1) {
            c = 1;
            rising = false;
        } else if (c <= 0) {
            c = 0;
            rising = true;
        }
        r->localScale = {PulseValue(sx, delta, c), PulseValue(sy, delta, c), 1};
        co_await engine::NextFrame();
    }
}

bool TutorialComponent::IsAnimating() const {
    // Only lerps enter the lists, so a pulsing button or a pointing arrow does not count as
    // animating.
    return AnimatedTargetCount() > 0;
}

template <class T, class Write>
engine::Routine TutorialComponent::Lerp(std::vector<engine::Weak<T>>& list, T* target, Write write,
                                        std::function<void()> OnFinish) {
    const auto in = [&list](const T* t) {
        return std::any_of(list.begin(), list.end(), [t](const engine::Weak<T>& w) { return w.Get() == t; });
    };
    // OnFinish still runs for a null or busy target; otherwise a PartDone counter would wait for
    // this half forever.
    if (!target || in(target)) {
        if (OnFinish) OnFinish();
        co_return;
    }
    engine::Weak<T> weak(target);
    list.push_back(weak);
    // The start value is written before the delay, so the target waits in its initial state.
    write(*target, 0.0f);
    float progress = 0;
    const float delay = AnimationDelay();
    if (delay > 0) co_await engine::WaitForSeconds(delay);
    while (!(std::fabs(progress - 1) < 1e-5f || progress >= 1)) {
        T* t = weak.Get();
        // A destroyed target ends the loop early, but the clean-up and OnFinish below still run.
        if (!t) break;
        write(*t, progress);
        const float duration = AnimTime();
        const float dt = engine::Time::DeltaTime();
        // A zero duration moves on at the first frame that has time in it.
        progress += duration > 0 ? dt / duration : (dt > 0 ? 1.0f : 0.0f);
        co_await engine::NextFrame();
    }
    // The last step can pass 1 or stop just short of it, so the exact end value is written here.
    if (T* t = weak.Get()) write(*t, 1.0f);
    // The entry goes before OnFinish runs, so the callback can start a new lerp on the same
    // target. Entries of destroyed targets go with it.
    std::erase_if(list, [&weak](const engine::Weak<T>& w) { return !w.Get() || w == weak; });
    if (OnFinish) OnFinish();
}

engine::Routine TutorialComponent::LerpAlphaColor(engine::Graphic* target, float initial, float destination,
                                                  std::function<void()> OnFinish) {
    // The colour is read once; only its alpha changes.
    const engine::Color rgb = target ? target->color : engine::Color{};
    return Lerp(
        GraphicsBeingAnimated, target,
        [rgb, initial, destination](engine::Graphic& g, float t) {
            g.color = {rgb.r, rgb.g, rgb.b, initial + (destination - initial) * t};
        },
        std::move(OnFinish));
}

engine::Routine TutorialComponent::LerpAlphaColor(engine::CanvasGroup* target, float initial, float destination,
                                                  std::function<void()> OnFinish) {
    return Lerp(
        CGBeingAnimated, target,
        [initial, destination](engine::CanvasGroup& g, float t) { g.alpha = initial + (destination - initial) * t; },
        std::move(OnFinish));
}

engine::Routine TutorialComponent::LerpScale(engine::RectTransform* target, engine::Vector2 initial,
                                             engine::Vector2 destination, std::function<void()> OnFinish) {
    // The scale's z becomes 1, whatever it was before. From 0 to 0.8, t = 0.25 gives 0.2.
    return Lerp(
        RTBeingAnimated, target,
        [initial, destination](engine::RectTransform& r, float t) {
            r.localScale = {initial.x + (destination.x - initial.x) * t, initial.y + (destination.y - initial.y) * t,
                            1};
        },
        std::move(OnFinish));
}

engine::Canvas* TutorialComponent::GetRootCanvasOf(const engine::GameObject* g) {
    for (; g; g = g->Parent()) {
        for (engine::Canvas* c : g->GetComponents<engine::Canvas>())
            if (c->isRootCanvas()) return c;
    }
    return nullptr;
}

engine::Canvas* TutorialComponent::GetRootCanvas() const {
    return GetRootCanvasOf(gameObject());
}

engine::Vector3 TutorialComponent::GiveMeCorrectPosition(const TutorialPosition& tut) const {
    engine::RectTransform* target = tut.Selected();
    engine::RectTransform* own = gameObject() ? engine::RectTransform::Of(gameObject()) : nullptr;
    const float ownZ = own ? own->position().z : 0;
    if (!target) return {0, 0, ownZ};
    const engine::Vector3 p = target->position();
    const engine::Canvas* mine = GetRootCanvas();
    const bool ownCamera = IsCameraSpace(mine);
    enum { Same, Project, Unproject } way = Same;
    if (tut.Type == AnimPositionType::World_Element) {
        // A camera-space canvas shares the world's coordinates, so a world target needs no
        // conversion; an overlay needs its screen point.
        way = ownCamera ? Same : Project;
    } else {
        const engine::Canvas* theirs = GetRootCanvasOf(target->gameObject());
        const bool theirCamera = IsCameraSpace(theirs);
        // Two canvases of the same kind share a space. Otherwise a camera-space target is
        // projected for an overlay part, and an overlay target is unprojected for a camera-space
        // part.
        if (theirs == mine || theirCamera == ownCamera)
            way = Same;
        else
            way = theirCamera ? Project : Unproject;
    }
    // Here z is the target's; the arrow takes only x and y from the result.
    if (way == Same) return p;
    engine::Camera* cam = engine::Camera::main();
    if (!cam) return {p.x, p.y, ownZ};
    const engine::Vector3 q = way == Project ? cam->WorldToScreenPoint(p) : cam->ScreenToWorldPoint(p);
    return {q.x, q.y, ownZ};
}

void TutorialComponent::ReportStarted(const std::function<void()>& callback) {
    OnComponentStarted.Invoke();
    InvokeSceneEvent(ComponentStartedEvent);
    if (callback) callback();
}

void TutorialComponent::ReportEnded(const std::function<void()>& callback) {
    OnComponentEnded.Invoke();
    InvokeSceneEvent(ComponentEndedEvent);
    if (callback) callback();
}

void TutorialComponent::RunLerp(engine::Routine lerp, const std::function<void()>& done) {
    // The lerp calls `done` itself when it finishes, so passing the same callback to both gives
    // one call on either path.
    if (!gameObject() || !gameObject()->ActiveInHierarchy()) {
        if (done) done();
        return;
    }
    StartCoroutine(std::move(lerp));
}

void TutorialComponent::FadeScaleIn(engine::CanvasGroup* group, float alpha, engine::RectTransform* rect,
                                    const std::function<void()>& done) {
    if (group)
        RunLerp(LerpAlphaColor(group, 0, alpha, done), done);
    else
        done();
    // The present scale is read as the lerp's end while the call is made, before the lerp writes
    // its 0.
    if (rect)
        RunLerp(LerpScale(rect, {0, 0}, {rect->localScale.x, rect->localScale.y}, done), done);
    else
        done();
}

void TutorialComponent::OnDisable() {
    // A stopped lerp does not reach its OnFinish, so the lists are cleared here. RoutinesStopped
    // comes last, when subclasses can drop handles to routines that no longer run.
    StopAllCoroutines();
    GraphicsBeingAnimated.clear();
    CGBeingAnimated.clear();
    RTBeingAnimated.clear();
    RoutinesStopped();
}

void TutorialComponent::DumpState(nlohmann::json& out) const {
    out["animating"] = IsAnimating();
}
