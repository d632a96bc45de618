#pragma once
// The pointing arrow of a screen tutorial: it fades and grows in, then pushes from a start
// point towards an end point in a loop (jumping back after each push, or travelling back
// dimmer with PingPong), and fades and shrinks out when the tutorial finishes.

#include "engine/gfx/Canvas.h"
#include "engine/gfx/RectTransform.h"
#include "tutorial/screen/TutorialComponent.h"

class TutorialComponent_Arrow : public TutorialComponent {
  public:
    engine::Weak<engine::CanvasGroup> Arrow_CG;
    engine::Weak<engine::RectTransform> Arrow_RT;
    float AnimationTime = 0.5f;
    float Animation_Delay = 0;
    bool AnimateScale = true;
    bool AnimateAlpha = true;
    bool CenterPivotWhileEnterAnimation = true;
    bool _UsePointing = true;
    bool PingPong = false;
    float PingPong_BackTime = 0.25f;
    float PingPong_BackAlpha = 0.5f;
    float PointingTime = 1;
    bool AnimateAfterEnterAnimation = true;
    TutorialPosition_Animation InitialPos;
    TutorialPosition_Animation FinalPos;

    virtual bool UsePointing() const { return _UsePointing; }
    virtual bool AnimateAlpha_Start() const { return AnimateAlpha; }
    virtual bool AnimateAlpha_End() const { return AnimateAlpha; }
    virtual bool AnimateScale_Start() const { return AnimateScale; }
    virtual bool AnimateScale_End() const { return AnimateScale; }

    void StartComponent(Tutorial* parentTutorial, std::function<void()> callback) override;
    void EndComponent(std::function<void()> callback) override;
    void TutorialFinishedAfterAnimations() override;
    float AnimTime() const override { return AnimationTime; }
    float AnimationDelay() const override { return _animDelay; }
    void StartPointing();
    void StopPointing();
    bool Pointing() const { return pointing_.IsRunning(); }
    // Whether the loop is on its return leg.
    bool Returning() const { return returning_; }
    void DumpState(nlohmann::json& out) const override;

  protected:
    void RoutinesStopped() override {
        pointing_ = {};
        returning_ = false;
    }

  private:
    void Enter(float alpha, engine::Vector3 scale, const std::function<void()>& callback);
    engine::Routine PointingLoop();
    float Alpha() const;
    void SetAlpha(float a);

    float _animDelay = 0;
    engine::Vector2 oldPivot{0.5f, 0.5f};
    float Initial_Alpha = 1;
    engine::Vector3 Initial_Scale{1, 1, 1};
    float oldAlpha = 1;
    engine::Coroutine pointing_;
    bool returning_ = false;
};
