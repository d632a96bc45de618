#pragma once

// The login pop-up, one-instance pop-up "LoginPopUp": invites a guest to connect a social
// account, for the coins shown on it.
//
//   LoginPopUp::DoOnClose = [] { ... };                 // the opener's wait
//   PopUp_Template::ShowAdvancedPopUp(LoginPopUp::ALIAS);
//
// "GuestButton" (and the back key) closes it; "FacebookButton" runs the multiplayer facade's
// social sign-in, once however often it is pressed. A new linked account pays `FB_COINS`
// once and closes the pop-up; an account the directory already knows opens the restore
// panel the pop-up carries, and the pop-up closes when the panel does; a failure says so
// and the buttons act again. The buttons are inert while the pop-up animates in or out and
// while a sign-in runs.

#include <functional>
#include <optional>
#include <string>

#include "engine/Object.h"
#include "player/user/VelmorUser.h"
#include "ui/popups/PopUps.h"
#include "ui/widgets/Panels.h"

namespace engine {
class Label;
}
class RestoreDataPanel;
class TButton;

// The pop-up's analytics; the app fills them with the analytics module's events.
struct LoginPopUpServices {
    // The screen event: games played and the screen tag.
    std::function<void(int games, const std::string& tag)> FireScreenAnalitycs;
    // A social account was connected (a new one or a known one).
    std::function<void()> FireConnectedWithFacebookAnalitycs;

    static LoginPopUpServices& Get();
    static void Reset();
};

class LoginPopUp : public engine::ComponentT<LoginPopUp, AdvancedPopUp> {
  public:
    static constexpr const char* ALIAS = "LoginPopUp";
    static constexpr const char* TEMPLATE = "PopUpPrefabs/LoginPopUp";
    static constexpr const char* SCREEN_TAG = "Login";

    // Run once the pop-up has closed; set by the opener just before showing it.
    static inline std::function<void()> DoOnClose;

    engine::Weak<Template_Animation_UIPanel> animator;
    engine::Weak<RestoreDataPanel> restoreDataPanel;
    // When not set, the children named "GuestButton" and "FacebookButton".
    engine::Weak<TButton> guestBtn, fbBtn;
    engine::Weak<engine::Label> getCoinsText;

    bool Interactable() const { return interactable; }
    void Interactable(bool value) { interactable = value; }

    void InitializePopUp() override;
    void ClosePopUp() override;
    void LoginFacebookUser();
    void OnLoginFacebookUserCompleted(std::optional<VelmorUser> found);
    void OnLoginFacebookUserFailed();

    // How many sign-ins this pop-up started (for the state dump and tests).
    int SignIns() const { return signIns_; }
    const std::string& LastToast() const { return lastToast_; }

    void Awake() override;
    void DumpState(nlohmann::json& out) const override;
    LoginPopUp() = default;
    LoginPopUp(const LoginPopUp& o);
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    enum class State { Closed, Opening, Open, SigningIn, Restoring, Closing };
    void Bind();
    void CloseAfterAnim();
    void UpdateUserDataAndClose();
    void Say(const std::string& key);

    bool interactable = false;
    bool bound_ = false;
    State state_ = State::Closed;
    PanelOpenings showing_;
    int signIns_ = 0;
    std::string lastToast_;
};

// The template "PopUpPrefabs/LoginPopUp" (its canvas, the window and the restore panel).
void RegisterLoginPopUp();
