/*
 * Takes three kinds of tutorial part through an enter, an exit and a reset that follows once the
 * tutorial is over. The blocker switches a touch receiver on and off around the animations, the
 * focus places an opening over its target and fades and scales it, and the mask fits four blockers
 * around an opening. Reporting a start or an end can run the tutorial's next step inside the same
 * call, so the blocker sets its state first. The focus notes its alpha and scale when it starts,
 * and the reset puts them back.
 */
#include "tutorial/screen/TutorialParts.h"

#include <memory>

#include "framework/Trace.h"


// ------------------------------------------------------------------ block

void TutorialComponentBlock::SetBlocking(bool on) {
    if (UIRayCastReciever* b = Blocker.Get()) b->SetEnabled(on);
}

bool TutorialComponentBlock::Blocking() const {
    UIRayCastReciever* b = Blocker.Get();
    return b && b->Enabled();
}

void TutorialComponentBlock::StartComponent(Tutorial*, std::function<void()> callback) {
    // Set before the report, which can run TutorialStartedAfterAnimations inside this call when no
    // other part is still entering. The other way round, the receiver would be switched on again
    // after its release.
    SetBlocking(true);
    ReportStarted(callback);
}

void TutorialComponentBlock::TutorialStartedAfterAnimations() {
    if (!Block_Through_Tutorial) SetBlocking(false);
}

void TutorialComponentBlock::EndComponent(std::function<void()> callback) {
    // Again before the report: if this exit is the last one, the callback runs the reset, and the
    // receiver has to stay off after it.
    SetBlocking(true);
    ReportEnded(callback);
}

void TutorialComponentBlock::TutorialFinishedAfterAnimations() {
    SetBlocking(false);
}

void TutorialComponentBlock::DumpState(nlohmann::json& out) const {
    TutorialComponent::DumpState(out);
    out["blocking"] = Blocking();
}

// ------------------------------------------------------------------ focus

void TutorialComponent_Focus::StartComponent(Tutorial*, std::function<void()> callback) {
    if (_Target.ImSet()) {
        // An inactive object cannot run a coroutine, so it is placed at once. An active one is
        // placed at the end of the frame, while the fade below has already begun.
        if (gameObject()->ActiveInHierarchy())
            StartCoroutine([this]() -> engine::Routine {
                co_await engine::WaitForEndOfFrame();
                PlaceOverTarget();
            });
        else
            PlaceOverTarget();
    }
    auto done = PartDone(2, [this, callback] {
        ReportStarted(callback);
        if (UseGiggle()) StartGiggle();
    });
    engine::CanvasGroup* layer = Masked.Get();
    engine::RectTransform* opening = Mask_RT.Get();
    // Read before the fade changes them: they are the goal of the enter and what the reset
    // restores.
    Initial_Alpha = layer ? layer->alpha : 1;
    Initial_Scale = opening ? opening->localScale : engine::Vector3{1, 1, 1};
    // AnimationDelay() returns this value. EndComponent sets it to 0, so only the enter is
    // delayed.
    _animDelay = Animation_Delay;
    FadeScaleIn(AnimateAlpha_Start() ? layer : nullptr, Initial_Alpha, AnimateScale_Start() ? opening : nullptr,
                done);
}

void TutorialComponent_Focus::PlaceOverTarget() {
    engine::RectTransform* opening = Mask_RT.Get();
    engine::RectTransform* target = _Target.Selected();
    if (!opening || !target) return;
    const engine::Vector3 p = GiveMeCorrectPosition(_Target);
    const bool ui = _Target.Type == AnimPositionType::UI_Element;
    // With both anchors on one point, sizeDelta is the full size. With stretched anchors it would
    // only be the difference from the parent's size.
    if (ui) opening->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    opening->SetPosition(p);
    if (ui) {
        const float w = target->GetWidth(), h = target->GetHeight();
        // For a 200 x 100 target and an offset of {20, 10}, Squared gives 220 x 210, otherwise 220
        // x 110.
        if (Squared) {
            const float s = std::max(w, h);
            opening->sizeDelta = {s + Offset_Vector.x, s + Offset_Vector.y};
        } else {
            opening->sizeDelta = {w + Offset_Vector.x, h + Offset_Vector.y};
        }
        opening->localRotation = target->localRotation;
    }
    opening->SetPosition(p);
}

void TutorialComponent_Focus::EndComponent(std::function<void()> callback) {
    // Each of the two effects owes one call of done, so a skipped effect makes its call directly;
    // without it the end would not be reported.
    auto done = PartDone(2, [this, callback] { ReportEnded(callback); });
    _animDelay = 0;
    engine::CanvasGroup* layer = Masked.Get();
    engine::RectTransform* opening = Mask_RT.Get();
    if (AnimateAlpha_End() && layer)
        RunLerp(LerpAlphaColor(layer, layer->alpha, 0, done), done);
    else
        done();
    // Shrinks from the current scale, which the pulse may have moved away from Initial_Scale, so
    // the opening does not jump.
    if (AnimateScale_End() && opening && gameObject()->ActiveInHierarchy())
        RunLerp(LerpScale(opening, {opening->localScale.x, opening->localScale.y}, {0, 0}, done), done);
    else
        done();
    if (UseGiggle()) StopGiggle();
}

void TutorialComponent_Focus::TutorialFinishedAfterAnimations() {
    // The exit can leave alpha and scale at 0. Without this the next start would read those zeros
    // as its goal and show nothing.
    if (engine::CanvasGroup* layer = Masked.Get()) layer->alpha = Initial_Alpha;
    if (engine::RectTransform* opening = Mask_RT.Get()) opening->localScale = Initial_Scale;
}

void TutorialComponent_Focus::StartGiggle() {
    giggle_.Start(*this, Mask_RT.Get(), GiggleDelta, GiggleTime);
}

void TutorialComponent_Focus::StopGiggle() {
    giggle_.Stop(*this);
}

void TutorialComponent_Focus::DumpState(nlohmann::json& out) const {
    TutorialComponent::DumpState(out);
    out["pulsing"] = Giggling();
    if (engine::RectTransform* r = Mask_RT.Get()) {
        const engine::Vector3 p = r->position();
        // The size is multiplied by the scale to give what is visible: a width of 200 at scale 1.1
        // is written as 220.
        out["opening"] = {p.x, p.y, r->GetWidth() * r->localScale.x, r->GetHeight() * r->localScale.y};
    }
    if (engine::CanvasGroup* g = Masked.Get()) out["layerAlpha"] = g->alpha;
}

// ------------------------------------------------------------------ four-blocker mask

void TutorialComponent_RCMask::StartComponent(Tutorial*, std::function<void()> callback) {
    if (!gameObject()->ActiveInHierarchy()) {
        if (Layout()) ReportStarted(callback);
        return;
    }
    StartCoroutine([this, callback]() -> engine::Routine {
        co_await engine::WaitForEndOfFrame();
        if (Layout()) ReportStarted(callback);
    });
}

void TutorialComponent_RCMask::EndComponent(std::function<void()> callback) {
    ReportEnded(callback);
}

bool TutorialComponent_RCMask::Layout() {
    engine::RectTransform* opening = Mask.Get();
    if (opening && _Target.ImSet()) {
        opening->SetPosition(GiveMeCorrectPosition(_Target));
        if (_Target.Type == AnimPositionType::UI_Element) {
            engine::RectTransform* t = _Target.Selected();
            opening->sizeDelta = {t->GetWidth(), t->GetHeight()};
        }
    }
    if (opening) {
        const engine::Rect parent = opening->ParentRect();
        // A parent without a size counts as 1 wide or high, which avoids a division by zero.
        const float W = parent.width > 0 ? parent.width : 1, H = parent.height > 0 ? parent.height : 1;
        const engine::Vector2 omin = opening->offsetMin(), omax = opening->offsetMax();
        // Turns the offsets into fractions of the parent: in a parent 1000 wide, an anchor of 0.5
        // with an offset of -100 becomes 0.4. Both offsets were read before any anchor moves, and
        // zeroing them afterwards leaves the rectangle where it was.
        opening->anchorMin = {opening->anchorMin.x + omin.x / W, opening->anchorMin.y + omin.y / H};
        opening->anchorMax = {opening->anchorMax.x + omax.x / W, opening->anchorMax.y + omax.y / H};
        opening->SetOffsetMin({0, 0});
        opening->SetOffsetMax({0, 0});
    }
    if (Blockers.size() != 4) {
        Trace::LogError("TutorialComponent_Blocker: No hay 4 blockers!");
        return false;
    }
    if (!opening) return true;
    const engine::Vector2 a0 = opening->anchorMin, a1 = opening->anchorMax;
    const float cx = (a0.x + a1.x) / 2, cy = (a0.y + a1.y) / 2;
    struct Place {
        engine::Vector2 min, max, pivot;
    };
    // In fractions of the parent, the blockers reach from -1 to 2, one parent size past each side,
    // and overlap at the corners. Each pivot lies on the opening's edge, level with its centre:
    // for cy = 0.8 it is 1.8 / 3 = 0.6, and 0.6 of the way from -1 to 2 is 0.8 again.
    const Place places[4] = {
        {{a1.x, -1}, {2, 2}, {0, (cy + 1) / 3}},   // right
        {{-1, -1}, {a0.x, 2}, {1, (cy + 1) / 3}},  // left
        {{-1, a1.y}, {2, 2}, {(cx + 1) / 3, 0}},   // top
        {{-1, -1}, {2, a0.y}, {(cx + 1) / 3, 1}},  // bottom
    };
    for (int k = 0; k < 4; ++k)
        if (engine::RectTransform* b = Blockers[static_cast<std::size_t>(k)].Get()) {
            b->anchorMin = places[k].min;
            b->anchorMax = places[k].max;
            b->pivot = places[k].pivot;
        }
    return true;
}
