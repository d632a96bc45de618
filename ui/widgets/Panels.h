#pragma once
// Animated panels and the components animation events drive.
//
//   auto* panel = popup->AddComponent<Template_Animation_UIPanel>();   // beside its Animator
//   panel->StartEnterAnimation([] { ... });            // runs at the entry's end event
//   panel->StartExitAnimation([popup] { popup->SetActive(false); });
//
// The panel's animator has a bool "active": true plays the entry, false the exit; the clips
// end with the events "Animator_FireInEnds" / "Animator_FireOutEnds". A pending callback whose
// end event never arrives runs (with an error logged) once the clip's length and one second
// have passed, so a panel never stays locked.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Object.h"
#include "engine/gfx/Animator.h"
#include "engine/gfx/Graphic.h"
#include "framework/Signal.h"
#include "ui/placement/ExecuteInEditor.h"

class UIParticleSystem;

class Template_Animation_UIPanel : public engine::ComponentT<Template_Animation_UIPanel> {
  public:
    engine::Weak<engine::Animator> _anim;
    float AnimatorSpeed = 1;
    Signal<> OnAnimationInEnds, OnAnimationOutEnds, OnAnimationEnds;
    std::vector<std::function<void()>> CallbackIn, CallbackOut;

    // The panel's animator: _anim, else the one on this object, else the first among its
    // children (stored in _anim). Logs an error and answers null when there is none.
    engine::Animator* myAnimator();
    float animspeed();
    void animspeed(float v);
    void StartEnterAnimation(std::function<void()> callback = nullptr);
    void StartExitAnimation(std::function<void()> callback = nullptr);
    void Animator_FireInEnds();
    void Animator_FireOutEnds();
    void Animator_FireEnds();

    void OnEnable() override;
    Template_Animation_UIPanel() = default;
    Template_Animation_UIPanel(const Template_Animation_UIPanel& o)
        : ComponentT(o), _anim(o._anim), AnimatorSpeed(o.AnimatorSpeed) {}
    void RemapReferences(const engine::CloneMap& map) override { map.RemapField(_anim); }

  private:
    void ArmTimeout(bool entry);
    unsigned inEnds_ = 0, outEnds_ = 0;
};

// The openings and closings of a pop-up whose window is an animated panel. Each opening is
// counted, so that an animation's end that a later opening has overtaken is dropped:
//
//   const int opening = showing_.Begin();                 // a new opening: its number
//   showing_.Enter(animator.Get(), [this] { ...open... });
//   showing_.Exit(animator.Get(), gameObject()->ActiveInHierarchy(), [this] { ...closed... });
//
// `Current()` is the latest opening's number, for other answers that belong to one opening.
class PanelOpenings {
  public:
    int Begin() { return ++current_; }
    int Current() const { return current_; }
    // The panel's object on and its entry played; `opened` at the entry's end (at once without
    // a panel), unless an opening began since.
    void Enter(Template_Animation_UIPanel* panel, std::function<void()> opened);
    // The panel's exit played while the pop-up shows; `closed` at its end (at once without a
    // panel or when the pop-up does not show), unless an opening began since.
    void Exit(Template_Animation_UIPanel* panel, bool shows, std::function<void()> closed);

  private:
    std::function<void()> Guarded(std::function<void()> f);
    int current_ = 0;
};

// State behaviour: clears the animator's bool "abort" when its state is entered.
class TemapleAnimationBehaviour : public engine::StateMachineBehaviour {
  public:
    void OnStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo&, int) override {
        animator.SetBool("abort", false);
    }
};

// Operations for animation events: "SwitchAnimators", "DisableAnimatorA", "EnableGameObject",
// "DisableGameObject", "DestroyGameObject", "Callback", "EmitParticles", "PlaySound".
class AnimatorEvents : public engine::ComponentT<AnimatorEvents> {
  public:
    engine::Weak<engine::Animator> animatorA, animatorB;
    // The target object (a component's own object is gameObject()).
    engine::Weak<engine::GameObject> targetGameObject;
    std::function<void()> callback;
    engine::Weak<UIParticleSystem> particleSystem;
    std::string sound;
    bool playSound = false;

    void SwitchAnimators();
    void DisableAnimatorA();
    void EnableGameObject();
    void DisableGameObject();
    void DestroyGameObject();
    void Callback();
    void EmitParticles();
    void PlaySound();

    AnimatorEvents() = default;
    AnimatorEvents(const AnimatorEvents& o)
        : ComponentT(o),
          animatorA(o.animatorA),
          animatorB(o.animatorB),
          targetGameObject(o.targetGameObject),
          particleSystem(o.particleSystem),
          sound(o.sound),
          playSound(o.playSound) {}
    void RemapReferences(const engine::CloneMap& map) override;
};

// Screen shake and two full-screen flashes driven by animated fields ("screenShake",
// "flashEnable", "flashAlpha", "flashScale", "circleEnable", "circleAlpha", "circleScale").
class AnimatorUtils : public engine::ComponentT<AnimatorUtils, ExecuteInEditor>,
                      public engine::IAnimatedProperties {
  public:
    std::string canvasName = "GameCanvas";
    bool screenShake = false;
    engine::Vector2 screenShakeScale{0.1f, 0.1f};
    int screenShakeFrames = 3;
    int screenShakeFramesCount = 0;
    bool lastScreenShake = false;
    bool flashEnable = false;
    float flashAlpha = 1, flashScale = 1;
    bool circleEnable = false;
    float circleAlpha = 1, circleScale = 1;
    engine::Weak<engine::Image> flash, circle;

    static inline engine::Vector2 ScreenShakeOffset{0, 0};
    static inline engine::Color flashColor{1, 1, 1, 1};
    static inline engine::Color circleColor{1, 1, 1, 1};
    static inline engine::Vector3 flashScaleInternal{1, 1, 1};
    static inline engine::Vector3 circleScaleInternal{1, 1, 1};

    void Start() override;
    void ExecuteUpdate() override;
    bool SetAnimatedProperty(std::string_view property, float value) override;
    void RemapReferences(const engine::CloneMap& map) override {
        map.RemapField(flash);
        map.RemapField(circle);
    }
};
