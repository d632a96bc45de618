#pragma once
// An experience bar with the current and the next rank: its fill is the player's experience
// out of the experience at which the rank ends. The main bar (`isMainProgressionUI`) animates
// on GEvent_Data_Exp: the fill grows to the new experience, or fills up and plays "NewLevel"
// on a rank-up, then empties.
//
// The width per experience point is kept from the start; a rank table entry of 0 (or less)
// gives no width per point, and a fill never passes its bar.

#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/gfx/Animator.h"
#include "engine/gfx/Graphic.h"
#include "engine/Math.h"
#include "framework/GEvent.h"

struct GEvent_Data_Exp;

class UIProgressionSystem : public engine::ComponentT<UIProgressionSystem> {
  public:
    engine::Weak<engine::Label> _levelText, _nextLevelText;
    engine::Weak<engine::Image> _expImage;
    float _animatedTime = 0.5f;
    bool isMainProgressionUI = false;
    engine::Weak<engine::Animator> newLevelAnimator;
    float _expWidth = 0;

    // The world position of the main bar's level label (none: the origin).
    static engine::Vector3 GetLevelPosition();
    static UIProgressionSystem* Instance() { return _instance.Get(); }
    engine::Label* GetLevelText() { return _levelText.Get(); }

    void Initialize();
    void UpdateUI(const GEvent_Data_Exp& data);
    float FillWidth() const;
    float BarWidth() const;
    bool Animating() const { return static_cast<bool>(anim_); }

    void Start() override;
    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override;
    UIProgressionSystem() = default;
    UIProgressionSystem(const UIProgressionSystem& o);
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    void SetFill(float w);
    engine::Routine Animate(float target, int level, bool newLevel);
    static inline engine::Weak<UIProgressionSystem> _instance;
    GEventListenerToken token_{};
    engine::Coroutine anim_;
};
