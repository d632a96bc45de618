#include "tutorial/screen/TutorialButtons.h"

#include <memory>

#include "tutorial/screen/Tutorial.h"

namespace {

std::function<void()> PartDone(int parts, std::function<void()> whenDone) {
    auto left = std::make_shared<int>(parts);
    return [left, whenDone = std::move(whenDone)] {
        if (*left > 0 && --*left == 0) whenDone();
    };
}

}  // namespace

void TutorialComponent_FadeScale::StartComponent(Tutorial* parent, std::function<void()> callback) {
    Entering(parent);
    auto done = PartDone(2, [this, callback] {
        ReportStarted(callback);
        Started();
    });
    engine::CanvasGroup* g = Group();
    engine::RectTransform* rt = Rect();
    Initial_Alpha = g ? g->alpha : 1;
    _animDelay = Animation_Delay;
    if (AnimateAlpha_Start() && g)
        RunLerp(LerpAlphaColor(g, 0, Initial_Alpha, done), done);
    else
        done();
    Initial_Scale = rt ? rt->localScale : engine::Vector3{1, 1, 1};
    if (AnimateScale_Start() && rt)
        RunLerp(LerpScale(rt, {0, 0}, {rt->localScale.x, rt->localScale.y}, done), done);
    else
        done();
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
