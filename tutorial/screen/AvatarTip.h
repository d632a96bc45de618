#pragma once
// The home screen's tip "AvatarTip": the screen darkens except around the avatar button, an
// arrow points at it and a card explains it; the pulsing button, a tap on the background or
// the back key dismisses it, and the completion is saved so it never returns.
//
//   avatar_tip::Build(homeCanvasRoot);   // when the home screen is built
//   avatar_tip::StartIfNew();            // when its start-up queue has run its last command

#include <nlohmann/json.hpp>

#include "engine/Object.h"
#include "engine/gfx/EventSystem.h"
#include "framework/GEvent.h"

class Tutorial;
class TutorialComponent_FinishButton;

namespace avatar_tip {

inline constexpr const char* kAlias = "AvatarTip";
// Drawn above the home screen (0), below pop-ups (500) and toasts (600).
inline constexpr int kSortingOrder = 300;
// Where the home screen keeps the avatar button, under its canvas root.
inline constexpr const char* kAvatarButtonPath = "Arena/AvatarButton";

// Builds the tip's overlay for the home screen whose canvas root is `home`; null (with an
// error) when the avatar button is missing.
Tutorial* Build(engine::GameObject* home);
// Starts the tip unless the player has completed it or is still on the newcomer road (before
// the tutorial matches), as soon as no pop-up shows.
void StartIfNew();

}  // namespace avatar_tip

// A tap on its object's graphic runs `OnTap`.
class TipTap : public engine::Component, public engine::IPointerClickHandler {
  public:
    std::function<void()> OnTap;
    void OnPointerClick(engine::PointerEventData& e) override {
        e.Use();
        if (OnTap) OnTap();
    }
};

// Runs the tip on the home screen: waits for the pop-ups to close before starting it, lets
// the back key finish it (the screen below counts that press as over a panel), and saves the
// profile once it finished.
class AvatarTipController : public engine::Component {
  public:
    engine::Weak<Tutorial> tutorial;
    engine::Weak<TutorialComponent_FinishButton> button;

    void StartIfNew();
    // A tap on the finish button or (`background`) beside it.
    void Tapped(bool background);
    bool Showing() const { return counted_; }

    void OnEnable() override;
    void OnDisable() override;
    void DumpState(nlohmann::json& out) const override;

  private:
    void Begin();
    void Finished();
    void BackKey(bool popUpShowing);
    void Uncount();
    GEventListenerToken back_;
    bool listening_ = false;
    bool counted_ = false;
    bool finishing_ = false;
    bool waiting_ = false;
};
