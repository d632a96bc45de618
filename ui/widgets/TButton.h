#pragma once
// The game's button: immediate and delayed listeners for click, press and release, a press
// animation and a click sound; a button that is not interactable refuses with its own
// animation and sound and runs no listener.
//
//   auto* b = go->AddComponent<TButton>();           // beside an engine::Image
//   b->myAnimator = go->AddComponent<engine::Animator>();
//   b->OnClick.Add([] { OpenShop(); });              // after the press animation
//   b->OnClickDown_zero.Add([] { Haptic(); });       // at once on the press
//   b->Interactable(false);                          // refuses from now on
//
// The delayed lists of a kind run W + F × T seconds of real time after an accepted event
// (W its fixed wait, F its animation factor, T the press clip's length / animator_speed);
// while they are pending a second event of that kind is dropped whole unless the kind
// allows double events. Disabling the button cancels what is pending.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Object.h"
#include "engine/gfx/Animator.h"
#include "engine/gfx/EventSystem.h"
#include "engine/gfx/Graphic.h"

enum class clickType { Click = 0, Down = 1, Up = 2 };

// A listener list with add and remove by token. A list may be absent (a button whose screen
// has none): adding and removing then do nothing, and nothing runs.
template <typename... Args>
class ListenerList {
  public:
    using Fn = std::function<void(Args...)>;
    using Token = std::uint64_t;

    Token Add(Fn fn) {
        if (!exists_ || !fn) return 0;
        items_.push_back({++next_, std::move(fn)});
        return next_;
    }
    bool Remove(Token token) {
        for (auto it = items_.begin(); it != items_.end(); ++it)
            if (it->first == token) {
                items_.erase(it);
                return true;
            }
        return false;
    }
    void Clear() { items_.clear(); }
    // Runs the listeners present when the call began, in order.
    void Invoke(Args... args) const {
        auto copy = items_;
        for (auto& [token, fn] : copy) fn(args...);
    }
    bool exists() const { return exists_; }
    void SetExists(bool exists) {
        exists_ = exists;
        if (!exists) items_.clear();
    }
    std::size_t size() const { return items_.size(); }

  private:
    bool exists_ = true;
    Token next_ = 0;
    std::vector<std::pair<Token, Fn>> items_;
};

using ButtonListeners = ListenerList<>;
using ButtonDataListeners = ListenerList<engine::PointerEventData&>;

class TButton : public engine::ComponentT<TButton>,
                public engine::IPointerClickHandler,
                public engine::IPointerDownHandler,
                public engine::IPointerUpHandler {
  public:
    float waitTime_click = 0, waitTime_anim_click = 1;
    bool allow_dobleClick_click = false;
    float waitTime_down = 0, waitTime_anim_down = 1;
    bool allow_dobleClick_down = false;
    float waitTime_up = 0, waitTime_anim_up = 1;
    bool allow_dobleClick_up = false;
    engine::Weak<engine::Animator> myAnimator;
    std::string animation_state_name = "pulse";
    bool Animate_OnClick = false, Animate_OnDown = true, Animate_OnUp = false;
    float animator_speed = 4;
    bool Animate_Disabled = false;
    std::string animation_state_name_disabled = "shake";
    float animator_speed_disabled = 2;
    bool use_click = false, use_down = false, use_up = false;
    std::string sound_alias = "click";
    bool Sound_OnClick = false, Sound_OnDown = true, Sound_OnUp = false;
    float sound_delay = 0;
    bool sound_disabled = false;
    std::string sound_alias_disabled = "noclick";
    float sound_delay_disabled = 0;
    bool _Interactable = true;
    engine::Weak<engine::Image> myImage;
    bool use_Advanced = false;
    engine::Color color_Enabled{1, 1, 1, 1}, color_disabled{1, 1, 1, 1};
    engine::SpritePtr Sprite_enabled, Sprite_disabled;

    // Immediate and delayed listeners of each kind, without and with the pointer event.
    ButtonListeners OnClick_zero, OnClick, OnClickDown_zero, OnClickDown, OnClickUp_zero, OnClickUp;
    ButtonDataListeners OnClick_zero_data, OnClick_data, OnPointerDown_zero_data,
        OnPointerDown_data, OnClickUp_zero_data, OnClickUp_data;

    bool launched_Click = false, launched_Down = false, launched_Up = false;
    bool destroying = false;

    bool Interactable() const { return _Interactable; }
    void Interactable(bool value);
    bool Active() const { return _Interactable; }
    void Active(bool value) { Interactable(value); }
    void UseAdvance(bool value) { use_Advanced = value; }
    // Removes every run-time listener of the delayed click list only.
    void RemoveAllOnClickListerners() { OnClick.Clear(); }
    void ChangeImageProperties();

    // The length of the clip behind the state just requested (see the clip-time rule).
    float ClipTime() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnPointerClick(engine::PointerEventData& e) override { Accept(clickType::Click, e); }
    void OnPointerDown(engine::PointerEventData& e) override { Accept(clickType::Down, e); }
    void OnPointerUp(engine::PointerEventData& e) override { Accept(clickType::Up, e); }
    void DumpState(nlohmann::json& out) const override;

    TButton() = default;
    // Settings are copied; listeners belong to the original's screen and are not.
    TButton(const TButton& o);
    void RemapReferences(const engine::CloneMap& map) override {
        map.RemapField(myAnimator);
        map.RemapField(myImage);
    }

  private:
    struct Kind {
        bool animate;
        float wait, factor;
        bool repeat;
        bool* guard;
        bool sound;
        ButtonListeners* immediate;
        ButtonDataListeners* immediateData;
        ButtonListeners* delayed;
        ButtonDataListeners* delayedData;
    };
    Kind KindOf(clickType type);
    void Accept(clickType type, engine::PointerEventData& e);
    void AnimateAndSchedule(clickType type, const engine::PointerEventData& e);
    void PlaySound(bool flag, const std::string& alias, float delay);
    void RefusalAnimation(clickType type);
    // Raises the animator's speed for a press and remembers what to restore.
    void RaiseSpeed(float to);
    void RestoreSpeed(float raisedTo);
    static void PlayAlias(const std::string& alias);

    std::optional<float> speedBeforePress_;
};

// Plays "ButtonDown" and "ButtonUse" on a TButton's animator at its accepted press and release.
class TButtonAnim : public engine::ComponentT<TButtonAnim> {
  public:
    void Awake() override;
    void OnDestroy() override;
    TButtonAnim() = default;
    TButtonAnim(const TButtonAnim& o) : ComponentT(o) {}

  private:
    engine::Weak<TButton> button_;
    ButtonListeners::Token down_ = 0, up_ = 0;
};

// The same two states for a standard button of the presentation layer.
class ButtonAnim : public engine::ComponentT<ButtonAnim> {
  public:
    std::function<void()> action = [] {};
    void SetListener(std::function<void()> a) { action = std::move(a); }
    void Awake() override;
    ButtonAnim() = default;
    ButtonAnim(const ButtonAnim& o) : ComponentT(o) {}
};
