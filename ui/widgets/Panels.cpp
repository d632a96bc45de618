/*
 * Plays the entry and exit of animated panels and gives animation clips methods to call by name. A
 * start request queues its callback, sets the animator's "active" bool and arms a timeout; the
 * clip's end event, or failing that the timeout, runs the queued callbacks and then the signals.
 * PanelOpenings wraps those callbacks so that ones from an overtaken opening do nothing. The
 * remaining components let clips switch objects, play sounds, and drive a screen shake and two
 * flashes.
 */
#include "ui/widgets/Panels.h"

#include <algorithm>

#include "engine/Routine.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Random.h"
#include "framework/Trace.h"
#include "ui/particles/UIParticleSystem.h"
#include "ui/sound/SoundSystem.h"

namespace {

// Binds an event name to a method without arguments on component type T; the event's own data is
// dropped.
template <class T>
void On(const char* name, void (T::*op)()) {
    engine::AnimationEvents::Register<T>(name, [op](T& t, const engine::AnimationEvent&) { (t.*op)(); });
}

// Registration happens as this constant is initialised, so no other code has to call it. The
// strings must match the event names in the clips exactly, or the events find no handler.
const bool registered = [] {
    On("Animator_FireInEnds", &Template_Animation_UIPanel::Animator_FireInEnds);
    On("Animator_FireOutEnds", &Template_Animation_UIPanel::Animator_FireOutEnds);
    On("Animator_FireEnds", &Template_Animation_UIPanel::Animator_FireEnds);
    On("SwitchAnimators", &AnimatorEvents::SwitchAnimators);
    On("DisableAnimatorA", &AnimatorEvents::DisableAnimatorA);
    On("EnableGameObject", &AnimatorEvents::EnableGameObject);
    On("DisableGameObject", &AnimatorEvents::DisableGameObject);
    On("DestroyGameObject", &AnimatorEvents::DestroyGameObject);
    On("Callback", &AnimatorEvents::Callback);
    On("EmitParticles", &AnimatorEvents::EmitParticles);
    On("PlaySound", &AnimatorEvents::PlaySound);
    engine::StateMachineBehaviour::Register(
        "TemapleAnimationBehaviour", [] { return std::make_unique<TemapleAnimationBehaviour>(); });
    return true;
}();

}  // namespace

// ---- Template_Animation_UIPanel ------------------------------------------------------

engine::Animator* Template_Animation_UIPanel::myAnimator() {
    // The reference is weak, so an animator that has been destroyed reads as empty here and is
    // searched for again.
    if (!_anim) {
        _anim = GetComponent<engine::Animator>();
        if (!_anim) _anim = gameObject()->GetComponentInChildren<engine::Animator>(true);
    }
    if (!_anim) Trace::LogError("Template_Animation_UIPanel: ANIMATOR NOT FOUND");
    return _anim.Get();
}

float Template_Animation_UIPanel::animspeed() {
    engine::Animator* a = myAnimator();
    return a ? a->speed : 0;
}

void Template_Animation_UIPanel::animspeed(float v) {
    if (engine::Animator* a = myAnimator()) a->speed = v;
}

void Template_Animation_UIPanel::OnEnable() {
    myAnimator();
}

void Template_Animation_UIPanel::StartEnterAnimation(std::function<void()> callback) {
    // Queued before the timeout is armed, because ArmTimeout does nothing when the list is empty.
    if (callback) CallbackIn.push_back(std::move(callback));
    engine::Animator* a = myAnimator();
    if (!a) return;
    // Every entry and exit sets the speed anew, so a value given through animspeed lasts only
    // until the next one starts.
    a->speed = AnimatorSpeed;
    if (a->gameObject()->ActiveInHierarchy()) {
        a->SetBool("active", true);
        ArmTimeout(true);
        return;
    }
    // The animator sits on a child that is not active yet: wait for it.
    engine::Weak<engine::Animator> weak(a);
    StartCoroutine([this, weak]() -> engine::Routine {
        // A named awaiter: GCC 12 destroys a temporary one with captures twice.
        auto childActive =
            engine::WaitUntil([weak] { return !weak || weak->gameObject()->ActiveInHierarchy(); });
        co_await childActive;
        // The wait also ends when the animator is destroyed, and then there is nothing left to
        // play.
        if (!weak) co_return;
        weak->SetBool("active", true);
        ArmTimeout(true);
    });
}

void Template_Animation_UIPanel::StartExitAnimation(std::function<void()> callback) {
    if (callback) CallbackOut.push_back(std::move(callback));
    engine::Animator* a = myAnimator();
    if (!a) return;
    a->speed = AnimatorSpeed;
    a->SetBool("active", false);
    ArmTimeout(false);
}

// Remembers the opening's number at the time of the request and compares it when the animation
// ends. For example, an exit asked for during opening 1 ends after Begin has returned 2: 1 is not
// 2, so `f` is dropped. The wrapper holds `this`, so this object must outlive the queued
// callbacks, and `f` must not be empty because it is called unchecked.
std::function<void()> PanelOpenings::Guarded(std::function<void()> f) {
    const int opening = current_;
    return [this, opening, f = std::move(f)] {
        if (opening == current_) f();
    };
}

// Begin has to come first for a new opening: Enter does not count by itself and would otherwise
// reuse the previous number.
void PanelOpenings::Enter(Template_Animation_UIPanel* panel, std::function<void()> opened) {
    auto guarded = Guarded(std::move(opened));
    if (panel) {
        // Switched on before the entry starts, since the animator's object must be active for
        // "active" to be set at once.
        panel->gameObject()->SetActive(true);
        panel->StartEnterAnimation(std::move(guarded));
    } else {
        guarded();
    }
}

void PanelOpenings::Exit(Template_Animation_UIPanel* panel, bool shows, std::function<void()> closed) {
    auto guarded = Guarded(std::move(closed));
    // A hidden panel plays no exit and so would send no end event; the callback runs directly
    // instead.
    if (panel && shows)
        panel->StartExitAnimation(std::move(guarded));
    else
        guarded();
}

void Template_Animation_UIPanel::ArmTimeout(bool entry) {
    if ((entry ? CallbackIn : CallbackOut).empty()) return;
    // The count of ends so far identifies this animation. If it was 0 here and the end event
    // raises it to 1, the timer wakes, sees the difference and stops.
    const unsigned ends = entry ? inEnds_ : outEnds_;
    StartCoroutine([this, entry, ends]() -> engine::Routine {
        // Two frames: the animator has taken the transition the bool asked for.
        co_await engine::NextFrame();
        co_await engine::NextFrame();
        engine::Animator* a = _anim.Get();
        float length = a ? a->GetCurrentAnimatorStateInfo(0).length : 0;
        // Both speeds shorten the clip: 0.5 s at animator speed 2 and state speed 1 gives 0.25 s,
        // plus the spare second, 1.25 s. A speed of 0 would divide by zero, so the plain length is
        // used then. Without an animator the wait is 1 s.
        float speed = a ? a->speed * a->GetCurrentAnimatorStateInfo(0).speed : 1;
        float wait = (speed > 0 ? length / speed : length) + 1;
        // The wait follows the animator's own clock. A paused game halts a scaled animation, and
        // its timeout must halt with it or it would fire too early.
        if (a && a->updateMode == engine::Animator::UpdateMode::UnscaledTime)
            co_await engine::WaitForSecondsRealtime(wait);
        else
            co_await engine::WaitForSeconds(wait);
        if ((entry ? inEnds_ : outEnds_) != ends) co_return;
        if ((entry ? CallbackIn : CallbackOut).empty()) co_return;
        Trace::LogError(std::string("Template_Animation_UIPanel: the ") +
                        (entry ? "entry" : "exit") + " animation of '" + gameObject()->Path() +
                        "' sent no end event in time; its callbacks run now");
        // Going through the event's own method also raises the count, so a second timer armed for
        // the same animation stops too.
        if (entry)
            Animator_FireInEnds();
        else
            Animator_FireOutEnds();
    });
}

void Template_Animation_UIPanel::Animator_FireInEnds() {
    // Raised before the callbacks run, so that an animation started by one of them takes the new
    // count for its timeout and is not mistaken for the one ending now.
    ++inEnds_;
    if (!CallbackIn.empty()) {
        // Runs over a copy, because a callback may append to CallbackIn and so invalidate the
        // iterators of this loop.
        auto run = CallbackIn;
        for (auto& cb : run)
            if (cb) cb();
        CallbackIn.clear();  // with whatever was appended while they ran
    }
    OnAnimationInEnds.Invoke();
    OnAnimationEnds.Invoke();
}

// Works as the entry's end does but on its own list, so an exit callback that starts a new entry
// leaves that entry's callback waiting in CallbackIn.
void Template_Animation_UIPanel::Animator_FireOutEnds() {
    ++outEnds_;
    if (!CallbackOut.empty()) {
        auto run = CallbackOut;
        for (auto& cb : run)
            if (cb) cb();
        CallbackOut.clear();
    }
    OnAnimationOutEnds.Invoke();
    OnAnimationEnds.Invoke();
}

// Only signals: it neither runs queued callbacks nor raises a count, so a pending timeout goes on.
void Template_Animation_UIPanel::Animator_FireEnds() {
    OnAnimationEnds.Invoke();
}

// ---- AnimatorEvents ------------------------------------------------------------------

void AnimatorEvents::RemapReferences(const engine::CloneMap& map) {
    // A copied component still holds the source's references; this points them at the matching
    // objects of the clone.
    map.RemapField(animatorA);
    map.RemapField(animatorB);
    map.RemapField(targetGameObject);
    map.RemapField(particleSystem);
}

void AnimatorEvents::SwitchAnimators() {
    if (animatorA) animatorA->SetEnabled(false);
    if (animatorB) animatorB->SetEnabled(true);
}
void AnimatorEvents::DisableAnimatorA() {
    if (animatorA) animatorA->SetEnabled(false);
}
void AnimatorEvents::EnableGameObject() {
    if (targetGameObject) targetGameObject->SetActive(true);
}
void AnimatorEvents::DisableGameObject() {
    if (targetGameObject) targetGameObject->SetActive(false);
}
void AnimatorEvents::DestroyGameObject() {
    if (targetGameObject) engine::Destroy(targetGameObject.Get());
}
void AnimatorEvents::Callback() {
    if (callback) callback();
}
void AnimatorEvents::EmitParticles() {
    if (particleSystem) particleSystem->Emit();
}
void AnimatorEvents::PlaySound() {
    // Naming a sound is not enough: playSound is off by default and must be set too.
    if (!playSound) return;
    if (SoundSystem* s = SoundSystem::i()) s->PlayClipAlias(sound, false, 0, 0, nullptr);
}

// ---- AnimatorUtils -------------------------------------------------------------------

void AnimatorUtils::Start() {
    // Images assigned beforehand are kept, and the search below fills in only the missing ones.
    // Without the canvas or its "Extras" child they stay empty, and ExecuteUpdate skips them.
    if (flash && circle) return;
    engine::Canvas* canvas = nullptr;
    for (engine::Canvas* c : engine::FindObjectsOfType<engine::Canvas>())
        if (c->gameObject()->Name() == canvasName) {
            canvas = c;
            break;
        }
    if (!canvas) return;
    engine::GameObject* extras = canvas->gameObject()->Find("Extras");
    if (!extras) return;
    if (!flash)
        if (engine::GameObject* f = extras->Find("Flash")) flash = f->GetComponent<engine::Image>();
    if (!circle)
        if (engine::GameObject* c = extras->Find("CicleFlash")) circle = c->GetComponent<engine::Image>();
}

void AnimatorUtils::ExecuteUpdate() {
    if (screenShake) {
        lastScreenShake = true;
        // With screenShakeFrames at 3 the counter goes 1, 2, 3, so a new offset is drawn on every
        // third update and held in between.
        if (++screenShakeFramesCount >= screenShakeFrames) {
            ScreenShakeOffset = {engine::Random::Range(-screenShakeScale.x, screenShakeScale.x),
                                 engine::Random::Range(-screenShakeScale.y, screenShakeScale.y)};
            screenShakeFramesCount = 0;
        }
    } else if (lastScreenShake) {
        // Reset once, on the update after the shake stops. The offset is static, so writing zero
        // on every idle update would wipe out a shake run by another instance.
        ScreenShakeOffset = {0, 0};
        lastScreenShake = false;
    }
    if (flashEnable && flash) {
        // The colour is shared by all instances while the alpha belongs to this one, so it is
        // written in just before use. Once flashEnable is off, the image keeps its last alpha and
        // scale.
        flashColor.a = flashAlpha;
        flash->color = flashColor;
        flashScaleInternal.x = flashScaleInternal.y = flashScale;
        engine::RectTransform::Of(flash->gameObject())->localScale = flashScaleInternal;
    }
    if (circleEnable && circle) {
        circleColor.a = circleAlpha;
        circle->color = circleColor;
        circleScaleInternal.x = circleScaleInternal.y = circleScale;
        engine::RectTransform::Of(circle->gameObject())->localScale = circleScaleInternal;
    }
}

// Animated values arrive as floats, so a flag counts as on above 0.5; exactly 0.5 is off. The
// answer is false for a name that is not handled here.
bool AnimatorUtils::SetAnimatedProperty(std::string_view property, float value) {
    struct Flag {
        std::string_view name;
        bool* v;
    };
    for (Flag f : {Flag{"screenShake", &screenShake}, Flag{"flashEnable", &flashEnable},
                   Flag{"circleEnable", &circleEnable}})
        if (property == f.name) {
            *f.v = value > 0.5f;
            return true;
        }
    struct Num {
        std::string_view name;
        float* v;
    };
    for (Num n : {Num{"flashAlpha", &flashAlpha}, Num{"flashScale", &flashScale},
                  Num{"circleAlpha", &circleAlpha}, Num{"circleScale", &circleScale}})
        if (property == n.name) {
            *n.v = value;
            return true;
        }
    return false;
}
