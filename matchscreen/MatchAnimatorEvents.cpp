/*
 * Connects three named animation events to the component on the animated object, which runs a
 * callback, plays a sound or destroys its game object. Awake makes the connections through
 * RegisterEvents, whose static flag lets only the first call through.
 */
#include "matchscreen/MatchAnimatorEvents.h"

#include "matchscreen/MatchServices.h"

void MatchAnimatorEvents::Awake() {
    RegisterEvents();
    // An animator assigned before Awake is kept; only an empty reference is looked up on the same
    // object.
    if (!animatorA) animatorA = GetComponent<engine::Animator>();
}

void MatchAnimatorEvents::FireCallback() {
    // Counted before the check, so an event that arrives with no callback set still shows in the
    // dump.
    ++callbacksFired;
    if (!callback) return;
    auto cb = callback;  // the callback may replace itself
    cb();
}

void MatchAnimatorEvents::PlaySound() {
    if (playSound && !sound.empty()) MatchServices::PlaySound(sound);
}

void MatchAnimatorEvents::DumpState(nlohmann::json& out) const {
    out["sound"] = sound;
    out["playSound"] = playSound;
    out["callbacksFired"] = callbacksFired;
}

void MatchAnimatorEvents::RegisterEvents() {
    static bool done = false;
    if (done) return;
    done = true;
    engine::AnimationEvents::Register<MatchAnimatorEvents>(
        "AnimatorEvents_Callback",
        [](MatchAnimatorEvents& e, const engine::AnimationEvent&) { e.FireCallback(); });
    engine::AnimationEvents::Register<MatchAnimatorEvents>(
        "AnimatorEvents_PlaySound",
        [](MatchAnimatorEvents& e, const engine::AnimationEvent&) { e.PlaySound(); });
    engine::AnimationEvents::Register<MatchAnimatorEvents>(
        "AnimatorEvents_Destroy",
        [](MatchAnimatorEvents& e, const engine::AnimationEvent&) {
            engine::Destroy(e.gameObject());
        });
}
