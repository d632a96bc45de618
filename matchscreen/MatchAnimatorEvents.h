#pragma once

// The hooks animation events call on a match-screen object: a callback, a
// sound that plays when switched on, and the removal of the object itself
// (removal copies and points particles end themselves this way).
//
//   clip events: {"time": 0.4, "function": "AnimatorEvents_Callback"},
//                {"time": 0.1, "function": "AnimatorEvents_PlaySound"},
//                {"time": 0.6, "function": "AnimatorEvents_Destroy"}

#include <functional>
#include <string>

#include "engine/Object.h"
#include "engine/gfx/Animator.h"

class MatchAnimatorEvents : public engine::ComponentT<MatchAnimatorEvents> {
  public:
    std::function<void()> callback;
    bool playSound = true;
    std::string sound;
    engine::Animator* animatorA = nullptr;
    int callbacksFired = 0;

    void FireCallback();
    void PlaySound();

    void Awake() override;
    void RemapReferences(const engine::CloneMap& map) override { map.RemapField(animatorA); }
    void DumpState(nlohmann::json& out) const override;

    // Registers the event functions with the animation system (idempotent).
    static void RegisterEvents();
};
