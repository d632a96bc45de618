#pragma once
// The home side menu: a sliding panel with the social connect button (and the coins it pays),
// the roulette with its free-spin badge, the settings pop-up and the privacy question. Every
// button closes the panel after its work; the panel is deactivated 0.2 s after "Hide".

#include "engine/Object.h"
#include "engine/gfx/Animator.h"
#include "engine/gfx/Graphic.h"

class TButton;

class SettingsMenuPanel : public engine::ComponentT<SettingsMenuPanel> {
  public:
    engine::Weak<engine::Animator> anim;
    engine::Weak<TButton> fbButton;
    engine::Weak<engine::Label> spinAlertsText;
    engine::Weak<engine::Label> fbCoinsText;
    // The panel's object (shown by ShowSettings, deactivated after CloseSettings).
    engine::Weak<engine::GameObject> panel;

    void ShowSettings();
    void CloseSettings();
    void ShowSettingsPanel();
    void ShowSpinPanel();
    void ShowPrivacyPolicy();
    void ConnectWithFB();
    void SetSpinAlertsText();
    void SetFBCointsText();

    void DumpState(nlohmann::json& out) const override;
    void RemapReferences(const engine::CloneMap& map) override {
        map.RemapField(anim);
        map.RemapField(fbButton);
        map.RemapField(spinAlertsText);
        map.RemapField(fbCoinsText);
        map.RemapField(panel);
    }

  private:
    unsigned closes_ = 0;
};
