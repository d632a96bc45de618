#pragma once
// The parts that decide what the player sees and touches while a screen tutorial shows:
// the touch blocker, the focus (a dark layer with an opening over the target, faded and
// grown in, pulsing while shown), the soft focus (placed, never animated) and the mask of
// four blockers around an opening.

#include <string>
#include <vector>

#include "engine/gfx/Canvas.h"
#include "engine/gfx/RectTransform.h"
#include "tutorial/screen/TutorialComponent.h"
#include "ui/placement/RectPlacement.h"

class TutorialComponentBlock : public TutorialComponent {
  public:
    // Keep blocking between the enter and the exit animations.
    bool Block_Through_Tutorial = false;
    engine::Weak<UIRayCastReciever> Blocker;

    void StartComponent(Tutorial* parentTutorial, std::function<void()> callback) override;
    void TutorialStartedAfterAnimations() override;
    void EndComponent(std::function<void()> callback) override;
    void TutorialFinishedAfterAnimations() override;
    bool IsAnimating() const override { return false; }
    float AnimTime() const override { return 0; }
    float AnimationDelay() const override { return 0; }
    bool Blocking() const;
    void DumpState(nlohmann::json& out) const override;

  private:
    void SetBlocking(bool on);
};

class TutorialComponent_Focus : public TutorialComponent, public ITutorialComponentHasTarget {
  public:
    engine::Weak<engine::CanvasGroup> Masked;
    engine::Weak<engine::RectTransform> Mask_RT;
    engine::Weak<engine::RectTransform> Masked_RT;
    TutorialPosition _Target;
    engine::Vector2 Offset_Vector{0, 0};
    bool Squared = false;
    float Animation_Delay = 0;
    float AnimationTime = 0.5f;
    bool AnimateScale = true;
    bool AnimateAlpha = true;
    bool _UseGiggle = true;
    float GiggleDelta = 0.1f;
    float GiggleTime = 0.5f;

    TutorialPosition& Target() override { return _Target; }
    virtual bool UseGiggle() const { return _UseGiggle; }
    virtual bool AnimateAlpha_Start() const { return AnimateAlpha; }
    virtual bool AnimateAlpha_End() const { return AnimateAlpha; }
    virtual bool AnimateScale_Start() const { return AnimateScale; }
    virtual bool AnimateScale_End() const { return AnimateScale; }

    void StartComponent(Tutorial* parentTutorial, std::function<void()> callback) override;
    void EndComponent(std::function<void()> callback) override;
    void TutorialFinishedAfterAnimations() override;
    float AnimTime() const override { return AnimationTime; }
    float AnimationDelay() const override { return _animDelay; }
    void StartGiggle();
    void StopGiggle();
    bool Giggling() const { return giggle_.Running(); }
    // The placement over the target (run at the end of the start frame).
    void PlaceOverTarget();
    void DumpState(nlohmann::json& out) const override;

  protected:
    void RoutinesStopped() override { giggle_.Forget(); }

  private:
    float _animDelay = 0;
    float Initial_Alpha = 1;
    engine::Vector3 Initial_Scale{1, 1, 1};
    ScalePulse giggle_;
};

// A focus that neither animates nor pulses, whatever its fields say.
class TutorialComponent_Focus_Soft : public TutorialComponent_Focus {
  public:
    bool UseGiggle() const override { return false; }
    bool AnimateAlpha_Start() const override { return false; }
    bool AnimateAlpha_End() const override { return false; }
    bool AnimateScale_Start() const override { return false; }
    bool AnimateScale_End() const override { return false; }
};

class TutorialComponent_RCMask : public TutorialComponent, public ITutorialComponentHasTarget {
  public:
    TutorialPosition _Target;
    engine::Weak<engine::RectTransform> Mask;
    // [0] right, [1] left, [2] top, [3] bottom of the opening.
    std::vector<engine::Weak<engine::RectTransform>> Blockers;

    TutorialPosition& Target() override { return _Target; }
    void StartComponent(Tutorial* parentTutorial, std::function<void()> callback) override;
    void EndComponent(std::function<void()> callback) override;
    bool IsAnimating() const override { return false; }
    float AnimTime() const override { return 0.5f; }
    float AnimationDelay() const override { return 0; }
    // Lays out the opening and the blockers; false (with an error) without exactly four.
    bool Layout();
};
