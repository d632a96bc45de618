#pragma once

// The home screen's trophy counter: on the trophy button, the running challenge's trophy (the
// default one between challenges) and "won/known" below it, refreshed at every update of the
// player's user record.
//
//   trophy_counter::Attach(homeCanvas);   // finds the "TrophiesButton" and decorates it

#include <string>

#include "engine/Object.h"
#include "engine/gfx/Graphic.h"
#include "framework/GEvent.h"

class TrophyUIButton : public engine::ComponentT<TrophyUIButton> {
  public:
    engine::Weak<engine::Image> icon;
    engine::Weak<engine::Label> trophiesText;

    void SetIcon();
    void SetTrophiesText();
    void OnUserDataUpdated();

    // "{0}/{1}": ids won, ids known.
    static std::string CounterText(int won, int known);

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void RemapReferences(const engine::CloneMap& map) override;
    void DumpState(nlohmann::json& out) const override;

  private:
    void Subscribe();
    GEventListenerToken token_{};
    bool started_ = false;
};

namespace trophy_counter {
// Puts the counter on the home screen's "TrophiesButton" under `homeCanvas` (nothing when the
// screen has no such button).
void Attach(engine::GameObject* homeCanvas);
}  // namespace trophy_counter
