/*
 * Turns pointer events into listener calls, a press animation and a sound. Each event goes through
 * Accept, which refuses it, drops it while an earlier one of its kind is pending, or runs the
 * immediate listeners and then schedules the delayed ones. KindOf maps the event to its settings,
 * lists and guard flag, so click, press and release share one path. The guards and the remembered
 * animator speed are shared between the event methods and the coroutines they start, and OnDisable
 * resets both because it stops those coroutines.
 */
#include "ui/widgets/TButton.h"

#include <cmath>

#include "engine/Routine.h"
#include "engine/Time.h"
#include "ui/sound/SoundSystem.h"

// Guards, the destroying flag and the remembered speed keep their defaults, so a copy taken in the
// middle of a press does not start out locked.
TButton::TButton(const TButton& o)
    : ComponentT(o),
      waitTime_click(o.waitTime_click),
      waitTime_anim_click(o.waitTime_anim_click),
      allow_dobleClick_click(o.allow_dobleClick_click),
      waitTime_down(o.waitTime_down),
      waitTime_anim_down(o.waitTime_anim_down),
      allow_dobleClick_down(o.allow_dobleClick_down),
      waitTime_up(o.waitTime_up),
      waitTime_anim_up(o.waitTime_anim_up),
      allow_dobleClick_up(o.allow_dobleClick_up),
      myAnimator(o.myAnimator),
      animation_state_name(o.animation_state_name),
      Animate_OnClick(o.Animate_OnClick),
      Animate_OnDown(o.Animate_OnDown),
      Animate_OnUp(o.Animate_OnUp),
      animator_speed(o.animator_speed),
      Animate_Disabled(o.Animate_Disabled),
      animation_state_name_disabled(o.animation_state_name_disabled),
      animator_speed_disabled(o.animator_speed_disabled),
      use_click(o.use_click),
      use_down(o.use_down),
      use_up(o.use_up),
      sound_alias(o.sound_alias),
      Sound_OnClick(o.Sound_OnClick),
      Sound_OnDown(o.Sound_OnDown),
      Sound_OnUp(o.Sound_OnUp),
      sound_delay(o.sound_delay),
      sound_disabled(o.sound_disabled),
      sound_alias_disabled(o.sound_alias_disabled),
      sound_delay_disabled(o.sound_delay_disabled),
      _Interactable(o._Interactable),
      myImage(o.myImage),
      use_Advanced(o.use_Advanced),
      color_Enabled(o.color_Enabled),
      color_disabled(o.color_disabled),
      Sprite_enabled(o.Sprite_enabled),
      Sprite_disabled(o.Sprite_disabled) {
    // Which lists a screen has is part of its settings.
    OnClick.SetExists(o.OnClick.exists());
    OnClick_data.SetExists(o.OnClick_data.exists());
    OnClickDown.SetExists(o.OnClickDown.exists());
    OnPointerDown_data.SetExists(o.OnPointerDown_data.exists());
    OnClickUp.SetExists(o.OnClickUp.exists());
    OnClickUp_data.SetExists(o.OnClickUp_data.exists());
}

void TButton::Interactable(bool value) {
    _Interactable = value;
    ChangeImageProperties();
}

void TButton::ChangeImageProperties() {
    engine::Image* img = myImage.Get();
    if (!img || !use_Advanced) return;
    if (_Interactable) {
        if (Sprite_enabled) img->sprite = Sprite_enabled;
        img->color = color_Enabled;
    } else {
        if (Sprite_disabled) img->sprite = Sprite_disabled;
        img->color = color_disabled;
    }
}

// The result holds copies of the settings but pointers to the guard and the lists, so writes
// through it reach this button. An unknown value is treated as a release.
TButton::Kind TButton::KindOf(clickType type) {
    switch (type) {
        case clickType::Click:
            return {Animate_OnClick, waitTime_click,   waitTime_anim_click, allow_dobleClick_click,
                    &launched_Click, Sound_OnClick,    &OnClick_zero,       &OnClick_zero_data,
                    &OnClick,        &OnClick_data};
        case clickType::Down:
            return {Animate_OnDown,           waitTime_down, waitTime_anim_down,
                    allow_dobleClick_down,    &launched_Down, Sound_OnDown,
                    &OnClickDown_zero,        &OnPointerDown_zero_data, &OnClickDown,
                    &OnPointerDown_data};
        case clickType::Up:
        default:
            return {Animate_OnUp,     waitTime_up,   waitTime_anim_up,     allow_dobleClick_up,
                    &launched_Up,     Sound_OnUp,    &OnClickUp_zero,      &OnClickUp_zero_data,
                    &OnClickUp,       &OnClickUp_data};
    }
}

// Looks at layer 0 first, then at the others in order, and in each prefers the current clip to the
// next one. Without an animator the length is 0; with an animator that has no clip it is 1 second.
// The result is not divided by the animator's speed; callers do that.
float TButton::ClipTime() const {
    engine::Animator* a = myAnimator.Get();
    if (!a) return 0;
    auto lengthOf = [a](int layer) -> std::optional<float> {
        auto current = a->GetCurrentAnimatorClipInfo(layer);
        if (!current.empty() && current.front().clip) return current.front().clip->length;
        auto next = a->GetNextAnimatorClipInfo(layer);
        if (!next.empty() && next.front().clip) return next.front().clip->length;
        return std::nullopt;
    };
    const int layers = a->layerCount();
    if (layers > 0)
        if (auto l = lengthOf(0)) return *l;
    if (layers < 2) return 1;
    for (int i = 1; i < layers; ++i)
        if (auto l = lengthOf(i)) return *l;
    return 1;
}

// Order matters here. Refusal is decided before the guard, so a disabled button answers even
// repeated events. The immediate listeners run before anything is scheduled, and one of them may
// deactivate the object; AnimateAndSchedule and PlaySound therefore check again whether it is
// active.
void TButton::Accept(clickType type, engine::PointerEventData& e) {
    Kind k = KindOf(type);
    if (!_Interactable) {
        PlaySound(k.sound && sound_disabled, sound_alias_disabled, sound_delay_disabled);
        RefusalAnimation(type);
        return;
    }
    if (!k.repeat && *k.guard) return;
    k.immediate->Invoke();
    k.immediateData->Invoke(e);
    AnimateAndSchedule(type, e);
    PlaySound(k.sound, sound_alias, sound_delay);
}

void TButton::RaiseSpeed(float to) {
    engine::Animator* a = myAnimator.Get();
    if (!a) return;
    // Only the first raise records the speed. A second press before the restore would otherwise
    // remember the raised value, say 4 instead of 1, and the animator would stay fast.
    if (!speedBeforePress_) speedBeforePress_ = a->speed;
    a->speed = to;
}

// Skips the write when the original speed equals the raised one within 1e-5. The memory is cleared
// in either case, so the next press records afresh.
void TButton::RestoreSpeed(float raisedTo) {
    engine::Animator* a = myAnimator.Get();
    if (a && speedBeforePress_ && std::fabs(*speedBeforePress_ - raisedTo) > 1e-5f)
        a->speed = *speedBeforePress_;
    speedBeforePress_.reset();
}

void TButton::AnimateAndSchedule(clickType type, const engine::PointerEventData& e) {
    if (!gameObject()->ActiveInHierarchy()) return;
    Kind k = KindOf(type);
    // This asks whether a list exists, not whether it has listeners. An empty list, the default,
    // still holds the guard for the whole wait.
    const bool hasDelayed = k.delayed->exists() || k.delayedData->exists();
    const bool animated = k.animate && myAnimator;
    if (animated) {
        RaiseSpeed(animator_speed);
        myAnimator->Play(animation_state_name, 0, 0);
    }
    // Must follow Play, since ClipTime reads the state just requested. A 0.4 s clip at speed 4
    // gives 0.1 s, and an animator without clips gives 1 / 4 = 0.25 s. A speed of zero or less
    // gives 0 and avoids the division.
    const float T = k.animate && animator_speed > 0 ? ClipTime() / animator_speed : 0;
    bool* guard = k.guard;
    if (animated) {
        // With delayed lists the other coroutine owns the guard. If this one cleared it too, a
        // kind with a fixed wait longer than the clip would accept a second event while the first
        // was still pending.
        if (!hasDelayed) *guard = true;
        const float raised = animator_speed;
        StartCoroutine([this, guard, hasDelayed, T, raised]() -> engine::Routine {
            co_await engine::WaitForSecondsRealtime(T);
            if (destroying) co_return;
            if (!hasDelayed) *guard = false;
            RestoreSpeed(raised);
        });
    }
    if (hasDelayed) {
        *guard = true;
        // For example, a fixed wait of 0.5 s, a factor of 1 and T = 0.1 s give 0.6 s; a factor of
        // 0 makes the wait independent of the clip.
        const float wait = k.wait + k.factor * T;
        ButtonListeners* delayed = k.delayed;
        ButtonDataListeners* delayedData = k.delayedData;
        StartCoroutine([this, guard, wait, delayed, delayedData, e]() -> engine::Routine {
            co_await engine::WaitForSecondsRealtime(wait);
            if (destroying) co_return;
            delayed->Invoke();
            // The event was captured by value because the caller's may be gone by now. The
            // captured copy is const inside this lambda, while listeners take a mutable reference,
            // so they get a local copy.
            engine::PointerEventData press = e;
            delayedData->Invoke(press);
            *guard = false;
        });
    }
}

void TButton::PlaySound(bool flag, const std::string& alias, float delay) {
    if (!flag || alias.empty() || !SoundSystem::i()) return;
    // A delay shorter than the current frame is not worth a coroutine. This path also works on an
    // inactive object, so an undelayed sound is heard even when a listener has just closed the
    // button.
    if (delay <= 0 || delay < engine::Time::UnscaledDeltaTime()) {
        PlayAlias(alias);
        return;
    }
    if (!gameObject()->ActiveInHierarchy()) return;
    StartCoroutine([this, alias, delay]() -> engine::Routine {
        co_await engine::WaitForSecondsRealtime(delay);
        if (destroying) co_return;
        PlayAlias(alias);
    });
}

void TButton::PlayAlias(const std::string& alias) {
    if (SoundSystem* s = SoundSystem::i()) s->PlayClipAlias(alias, false, 0, 0, nullptr);
}

void TButton::RefusalAnimation(clickType type) {
    Kind k = KindOf(type);
    // Needs the kind's own animation flag as well: with the default flags only a press can shake,
    // not a click or a release.
    if (!Animate_Disabled || !k.animate || !gameObject()->ActiveInHierarchy()) return;
    engine::Animator* a = myAnimator.Get();
    if (a) {
        RaiseSpeed(animator_speed_disabled);
        a->Play(animation_state_name_disabled, 0, 0);
    }
    float t = ClipTime();
    if (!a) return;
    const float raised = animator_speed_disabled;
    // The refusal clip is timed at its own speed: 0.2 s at speed 2 is restored after 0.1 s.
    const float wait = raised > 0 ? t / raised : 0;
    StartCoroutine([this, wait, raised]() -> engine::Routine {
        co_await engine::WaitForSecondsRealtime(wait);
        if (destroying) co_return;
        RestoreSpeed(raised);
    });
}

void TButton::OnEnable() {
    // An image assigned beforehand is kept; the lookup only fills an empty reference.
    if (!myImage) myImage = GetComponent<engine::Image>();
    ChangeImageProperties();
    destroying = false;
}

void TButton::OnDisable() {
    destroying = true;
    StopAllCoroutines();
    // The stopped coroutines would have cleared these guards. Left set, they would make the button
    // drop events of that kind after it is enabled again.
    launched_Click = launched_Down = launched_Up = false;
    // A press cut short leaves the animator at the speed it had before.
    if (engine::Animator* a = myAnimator.Get(); a && speedBeforePress_) a->speed = *speedBeforePress_;
    speedBeforePress_.reset();
}

void TButton::DumpState(nlohmann::json& out) const {
    out["interactable"] = _Interactable;
    out["launched"] = {launched_Click, launched_Down, launched_Up};
}

// ---- TButtonAnim -----------------------------------------------------------------------

void TButtonAnim::Awake() {
    TButton* b = GetComponent<TButton>();
    button_ = b;
    if (!b) return;
    engine::Weak<TButton> weak(b);
    // The immediate lists run only for accepted events, so a refused or dropped press plays
    // nothing here. The weak handle keeps the listener harmless once the button is gone.
    down_ = b->OnClickDown_zero.Add([weak] {
        if (weak && weak->myAnimator) weak->myAnimator->Play("ButtonDown");
    });
    up_ = b->OnClickUp_zero.Add([weak] {
        if (weak && weak->myAnimator) weak->myAnimator->Play("ButtonUse");
    });
}

void TButtonAnim::OnDestroy() {
    // The button may have been destroyed first, hence the weak handle. A token of 0, left when a
    // list was absent, matches no entry because real tokens start at 1.
    if (TButton* b = button_.Get()) {
        b->OnClickDown_zero.Remove(down_);
        b->OnClickUp_zero.Remove(up_);
    }
}

// ---- ButtonAnim ------------------------------------------------------------------------

void ButtonAnim::Awake() {
    // Components already on the object are reused, so a button set up elsewhere keeps its own
    // listeners.
    auto* button = GetComponent<engine::Button>();
    if (!button) button = gameObject()->AddComponent<engine::Button>();
    auto* trigger = GetComponent<engine::EventTrigger>();
    if (!trigger) trigger = gameObject()->AddComponent<engine::EventTrigger>();
    button->AddListener(action);
    engine::Weak<engine::GameObject> self(gameObject());
    // The animator is looked up at each event rather than once here, so it may be added after
    // Awake.
    auto play = [self](const char* state) {
        if (!self) return;
        if (auto* a = self->GetComponent<engine::Animator>()) a->Play(state);
    };
    trigger->Add(engine::EventTrigger::EventTriggerType::PointerDown,
                 [play](engine::PointerEventData&) { play("ButtonDown"); });
    trigger->Add(engine::EventTrigger::EventTriggerType::PointerUp,
                 [play](engine::PointerEventData&) { play("ButtonUse"); });
}
