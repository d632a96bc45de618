/*
 * Runs the fade and grow shared by the label and the finish button, and the button's taps and
 * pulse. Subclasses supply the canvas group and rect, and hook in through Entering, Started and
 * Exiting. The lerps and the pulse both write the rect's scale, so they must take turns: the pulse
 * starts after the enter and stops before the exit.
 */
#include "tutorial/screen/TutorialButtons.h"

#include <memory>

#include "tutorial/screen/Tutorial.h"

void TutorialComponent_FadeScale::StartComponent(Tutorial* parent, std::function<void()> callback) {
    Entering(parent);
    // Started comes last because the pulse takes its base scale when it begins; begun during the
    // grow, it would swing around too small a size.
    auto done = PartDone(2, [this, callback] {
        ReportStarted(callback);
        Started();
    });
    engine::CanvasGroup* g = Group();
    engine::RectTransform* rt = Rect();
    // Read before the lerps write their zeros; TutorialFinishedAfterAnimations restores these
    // values, which also undoes what the pulse left.
    Initial_Alpha = g ? g->alpha : 1;
    Initial_Scale = rt ? rt->localScale : engine::Vector3{1, 1, 1};
    _animDelay = Animation_Delay;
    FadeScaleIn(AnimateAlpha_Start() ? g : nullptr, Initial_Alpha, AnimateScale_Start() ? rt : nullptr, done);
}

void TutorialComponent_FadeScale::EndComponent(std::function<void()> callback) {
    auto done = PartDone(2, [this, callback] { ReportEnded(callback); });
    _animDelay = 0;
    // The pulse stops first, so the shrink starts from the scale it left.
    Exiting();
    engine::CanvasGroup* g = Group();
    engine::RectTransform* rt = Rect();
    if (AnimateAlpha_End() && g)
        RunLerp(LerpAlphaColor(g, g->alpha, 0, done), done);
    else
        done();
    if (AnimateScale_End() && rt)
        RunLerp(LerpScale(rt, {rt->localScale.x, rt->localScale.y}, {0, 0}, done), done);
    else
        done();
}

void TutorialComponent_FadeScale::TutorialFinishedAfterAnimations() {
    if (engine::CanvasGroup* g = Group()) g->alpha = Initial_Alpha;
    if (engine::RectTransform* rt = Rect()) rt->localScale = Initial_Scale;
}

void TutorialComponent_FinishButton::FinishButton() {
    Tutorial* t = myTutorial_;
    // The tutorial is null until the first StartComponent, and taps during an animation are
    // dropped, not queued.
    if (!t || !t->isActive() || t->isAnimating()) return;
    t->FinishTutorial(nullptr);
}

void TutorialComponent_FinishButton::BackPanelClicked() {
    if (ClickOnBackFinishes) FinishButton();
}

void TutorialComponent_FinishButton::StartGiggle() {
    giggle_.Start(*this, Button_RT.Get(), GiggleDelta, GiggleTime);
}

void TutorialComponent_FinishButton::StopGiggle() {
    giggle_.Stop(*this);
}

void TutorialComponent_FinishButton::DumpState(nlohmann::json& out) const {
    TutorialComponent::DumpState(out);
    out["pulsing"] = Giggling();
    if (engine::RectTransform* rt = Button_RT.Get()) out["scale"] = {rt->localScale.x, rt->localScale.y};
}
