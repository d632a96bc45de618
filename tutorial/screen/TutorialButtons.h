#pragma once
// The message and the way out of a screen tutorial: a label block that fades and grows in
// and out, and a finish button that does the same, pulses while the tutorial shows and
// finishes its tutorial when tapped (or, when allowed, when the background is tapped).

#include "engine/gfx/Canvas.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/RectTransform.h"
#include "tutorial/screen/TutorialComponent.h"

// The enter and exit both kinds share: a canvas group's alpha and a rect's scale.
class TutorialComponent_FadeScale : public TutorialComponent {
  public:
    float AnimationTime = 0.5f;
    float Animation_Delay = 0;
    bool AnimateAlpha = true;
    bool AnimateScale = true;

    virtual bool AnimateAlpha_Start() const { return AnimateAlpha; }
    virtual bool AnimateAlpha_End() const { return AnimateAlpha; }
    virtual bool AnimateScale_Start() const { return AnimateScale; }
    virtual bool AnimateScale_End() const { return AnimateScale; }

    void StartComponent(Tutorial* parentTutorial, std::function<void()> callback) override;
    void EndComponent(std::function<void()> callback) override;
    void TutorialFinishedAfterAnimations() override;
    float AnimTime() const override { return AnimationTime; }
    float AnimationDelay() const override { return _animDelay; }

  protected:
    virtual engine::CanvasGroup* Group() const = 0;
    virtual engine::RectTransform* Rect() const = 0;
    virtual void Entering(Tutorial*) {}
    virtual void Started() {}
    virtual void Exiting() {}

  private:
    float _animDelay = 0;
    float Initial_Alpha = 1;
    engine::Vector3 Initial_Scale{1, 1, 1};
};

class TutorialComponent_Label : public TutorialComponent_FadeScale {
  public:
    engine::Weak<engine::CanvasGroup> Label_CG;
    engine::Weak<engine::RectTransform> Label_RT;

  protected:
    engine::CanvasGroup* Group() const override { return Label_CG.Get(); }
    engine::RectTransform* Rect() const override { return Label_RT.Get(); }
};

class TutorialComponent_FinishButton : public TutorialComponent_FadeScale {
  public:
    engine::Weak<engine::Image> Button;
    engine::Weak<engine::CanvasGroup> canvasGroup;
    engine::Weak<engine::RectTransform> Button_RT;
    engine::Weak<engine::RectTransform> Background_RT;
    bool ClickOnBackFinishes = true;
    bool _UseGiggle = true;
    float GiggleDelta = 0.1f;
    float GiggleTime = 0.5f;

    virtual bool UseGiggle() const { return _UseGiggle; }
    // The button's tap: finishes the tutorial that started this button, when it is active
    // and nothing of it animates.
    void FinishButton();
    // The background's tap: the same, when ClickOnBackFinishes.
    void BackPanelClicked();
    void StartGiggle();
    void StopGiggle();
    bool Giggling() const { return giggle_.Running(); }
    Tutorial* myTutorial() const { return myTutorial_; }
    void DumpState(nlohmann::json& out) const override;

  protected:
    engine::CanvasGroup* Group() const override { return canvasGroup.Get(); }
    engine::RectTransform* Rect() const override { return Button_RT.Get(); }
    void Entering(Tutorial* parent) override { myTutorial_ = parent; }
    void Started() override {
        if (UseGiggle()) StartGiggle();
    }
    void Exiting() override {
        if (UseGiggle()) StopGiggle();
    }
    void RoutinesStopped() override { giggle_.Forget(); }

  private:
    Tutorial* myTutorial_ = nullptr;
    ScalePulse giggle_;
};
