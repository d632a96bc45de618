/*
 * Plays the arrow's enter, pointing and exit. StartComponent zeroes what will be animated and
 * hands the scene's alpha and scale to Enter, which places the arrow and runs a fade and a grow;
 * EndComponent runs both the other way, and TutorialFinishedAfterAnimations puts the stored values
 * back. Enter and exit each wait on a two-part counter, so one report goes out, whichever half
 * finishes last. The pointing loop is a separate routine held in pointing_, and the exit stops it.
 */
#include "tutorial/screen/TutorialArrow.h"

#include <algorithm>
#include <memory>

#include "engine/Time.h"

namespace {

// Clamps t, so a curve that overshoots holds the arrow at b: from x = 10 to 30, t = 0.25 gives 15
// and t = 1.2 gives 30.
engine::Vector2 Mix(engine::Vector2 a, engine::Vector2 b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

}  // namespace

float TutorialComponent_Arrow::Alpha() const {
    engine::CanvasGroup* g = Arrow_CG.Get();
    return g ? g->alpha : 1;
}

void TutorialComponent_Arrow::SetAlpha(float a) {
    if (engine::CanvasGroup* g = Arrow_CG.Get()) g->alpha = a;
}

void TutorialComponent_Arrow::StartComponent(Tutorial*, std::function<void()> callback) {
    engine::RectTransform* rt = Arrow_RT.Get();
    // Alpha and scale are read before they are zeroed below, because Enter needs the scene's
    // values as the ends of its lerps.
    const float a = Alpha();
    const engine::Vector3 S = rt ? rt->localScale : engine::Vector3{1, 1, 1};
    // Hidden at once, or the arrow would show for a frame in full at a place it is about to leave.
    if (AnimateAlpha_Start()) SetAlpha(0);
    if (AnimateScale_Start() && rt) rt->localScale = {0, 0, 0};
    // The placement and the lerps begin one frame later; an inactive arrow, where no routine
    // runs, does it all now.
    if (!gameObject()->ActiveInHierarchy()) {
        Enter(a, S, callback);
        return;
    }
    StartCoroutine([this, a, S, callback]() -> engine::Routine {
        co_await engine::NextFrame();
        Enter(a, S, callback);
    });
}

void TutorialComponent_Arrow::Enter(float a, engine::Vector3 S, const std::function<void()>& callback) {
    engine::RectTransform* rt = Arrow_RT.Get();
    if (rt && UsePointing() && InitialPos.ImSet()) {
        const engine::Vector3 p = GiveMeCorrectPosition(InitialPos);
        rt->SetPosition({p.x, p.y, rt->position().z});
    }
    // Set before the lerps are made, as they read it through AnimationDelay(); EndComponent sets
    // 0, so the exit starts without a wait.
    _animDelay = Animation_Delay;
    if (CenterPivotWhileEnterAnimation && rt) {
        oldPivot = rt->pivot;
        // The arrow grows to its scene scale about its centre, where the scene put it.
        SetPivotInPlace(rt, {0.5f, 0.5f}, {S.x, S.y});
    }
    Initial_Alpha = a;
    Initial_Scale = S;
    // Each half calls this once, animated or not. When neither is animated, the callback runs
    // before Enter returns.
    auto done = PartDone(2, [this, callback] {
        // The pivot returns at the scale the rect has now, and before the pointing starts to set
        // positions.
        if (CenterPivotWhileEnterAnimation)
            if (engine::RectTransform* r = Arrow_RT.Get()) SetPivotInPlace(r, oldPivot, {r->localScale.x, r->localScale.y});
        ReportStarted(callback);
        if (UsePointing() && AnimateAfterEnterAnimation) StartPointing();
    });
    if (AnimateAlpha_Start() && Arrow_CG.Get())
        RunLerp(LerpAlphaColor(Arrow_CG.Get(), 0, a, done), done);
    else
        done();
    if (AnimateScale_Start() && rt)
        RunLerp(LerpScale(rt, {0, 0}, {S.x, S.y}, done), done);
    else
        done();
    if (UsePointing() && !AnimateAfterEnterAnimation) StartPointing();
}

void TutorialComponent_Arrow::EndComponent(std::function<void()> callback) {
    engine::RectTransform* rt = Arrow_RT.Get();
    if (CenterPivotWhileEnterAnimation && rt) {
        oldPivot = rt->pivot;
        SetPivotInPlace(rt, {0.5f, 0.5f}, {rt->localScale.x, rt->localScale.y});
    }
    _animDelay = 0;
    auto done = PartDone(2, [this, callback] {
        ReportEnded(callback);
        // Shrunk to 0: put back as it will be drawn at the scene's scale by the reset.
        if (CenterPivotWhileEnterAnimation)
            if (engine::RectTransform* r = Arrow_RT.Get()) SetPivotInPlace(r, oldPivot, {Initial_Scale.x, Initial_Scale.y});
    });
    if (AnimateAlpha_End() && Arrow_CG.Get())
        RunLerp(LerpAlphaColor(Arrow_CG.Get(), Alpha(), 0, done), done);
    else
        done();
    if (AnimateScale_End() && rt)
        RunLerp(LerpScale(rt, {rt->localScale.x, rt->localScale.y}, {0, 0}, done), done);
    else
        done();
    if (UsePointing()) StopPointing();
}

void TutorialComponent_Arrow::TutorialFinishedAfterAnimations() {
    SetAlpha(Initial_Alpha);
    if (engine::RectTransform* rt = Arrow_RT.Get()) rt->localScale = Initial_Scale;
}

void TutorialComponent_Arrow::StartPointing() {
    // A second call is ignored, which also keeps oldAlpha from being overwritten by the dimmed
    // alpha of a return leg.
    if (pointing_.IsRunning()) return;
    oldAlpha = Alpha();
    pointing_ = StartCoroutine([this]() -> engine::Routine { return PointingLoop(); });
}

void TutorialComponent_Arrow::StopPointing() {
    // The loop may have ended by itself, for want of a rect or an end point; the alpha is then
    // left alone.
    if (!pointing_.IsRunning()) {
        pointing_ = {};
        return;
    }
    StopCoroutine(pointing_);
    // The arrow stays where the leg had brought it; the alpha is put back in case that leg was a
    // dimmed return.
    SetAlpha(oldAlpha);
    pointing_ = {};
    returning_ = false;
}

engine::Routine TutorialComponent_Arrow::PointingLoop() {
    engine::RectTransform* rt = Arrow_RT.Get();
    if (!rt) co_return;
    // Without both ends there is nowhere to point: the arrow stays where it is.
    if (!InitialPos.ImSet() || !FinalPos.ImSet()) co_return;
    engine::Weak<engine::RectTransform> weak(rt);
    const float z = rt->position().z;
    // Both ends are converted once, so a target that moves later is not followed until the
    // pointing is started again.
    const engine::Vector3 pa = GiveMeCorrectPosition(InitialPos), pb = GiveMeCorrectPosition(FinalPos);
    const engine::Vector2 A{pa.x, pa.y}, B{pb.x, pb.y};
    returning_ = false;
    float progress = 0;
    rt->SetPosition({A.x, A.y, z});
    for (;;) {
        rt = weak.Get();
        if (!rt) co_return;
        const float dt = engine::Time::DeltaTime();
        if (!returning_) {
            // With PointingTime 0.5 and a frame of 0.1 s, progress grows by 0.2; a time of 0 or
            // less completes a leg every frame.
            progress += PointingTime > 0 ? dt / PointingTime : 1.0f;
            const engine::Vector2 p = Mix(A, B, InitialPos.Curve.Evaluate(progress));
            rt->SetPosition({p.x, p.y, z});
        } else {
            progress += PingPong_BackTime > 0 ? dt / PingPong_BackTime : 1.0f;
            const engine::Vector2 p = Mix(B, A, FinalPos.Curve.Evaluate(progress));
            rt->SetPosition({p.x, p.y, z});
        }
        if (progress >= 1) {
            // Whatever ran past 1 is dropped, so each leg starts from exactly 0.
            progress = 0;
            if (PingPong) {
                returning_ = !returning_;
                SetAlpha(returning_ ? PingPong_BackAlpha : oldAlpha);
            } else {
                // Replaces the end position written above in this same frame.
                rt->SetPosition({A.x, A.y, z});
            }
        }
        co_await engine::NextFrame();
    }
}

void TutorialComponent_Arrow::DumpState(nlohmann::json& out) const {
    TutorialComponent::DumpState(out);
    out["pointing"] = Pointing();
    out["returning"] = returning_;
    if (engine::RectTransform* rt = Arrow_RT.Get()) {
        const engine::Vector3 p = rt->position();
        out["position"] = {p.x, p.y};
        out["scale"] = {rt->localScale.x, rt->localScale.y};
    }
    out["alpha"] = Alpha();
}
