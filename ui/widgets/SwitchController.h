#pragma once
// The on/off switch of the settings screen. The state text changes when the switch
// animation reaches its "Callback" event, not at the tap.
//
//   auto* sw = go->AddComponent<SwitchController>();
//   sw->title = soundKey;  sw->onText = onKey;  sw->offText = offKey;   // localization keys
//   sw->state = volume > 0;  sw->action = [sw] { SetVolume(sw->state ? 1 : 0); };
//   sw->Initialize();

#include <functional>
#include <string>

#include "engine/Object.h"
#include "engine/gfx/Animator.h"
#include "engine/gfx/EventSystem.h"
#include "engine/gfx/Graphic.h"

class SwitchController : public engine::ComponentT<SwitchController> {
  public:
    engine::Weak<engine::Label> titleText, stateText;
    // Texts or localization keys, shown translated when a translation exists.
    std::string title, onText, offText;
    bool state = false;
    engine::Weak<engine::Button> button;
    engine::Weak<engine::Animator> animator;
    std::function<void()> action = [] {};

    void Initialize();
    void SetState(bool value);
    void Translate();

    SwitchController() = default;
    SwitchController(const SwitchController& o)
        : ComponentT(o),
          titleText(o.titleText),
          stateText(o.stateText),
          title(o.title),
          onText(o.onText),
          offText(o.offText),
          state(o.state),
          button(o.button),
          animator(o.animator) {}
    void RemapReferences(const engine::CloneMap& map) override {
        map.RemapField(titleText);
        map.RemapField(stateText);
        map.RemapField(button);
        map.RemapField(animator);
    }
    void DumpState(nlohmann::json& out) const override { out["state"] = state; }

  private:
    // The button's click is listened to once, however often the switch is initialised.
    bool listening_ = false;
};
