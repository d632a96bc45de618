#pragma once

// The restore panel: a social sign-in found an online account the directory already holds,
// and the player chooses between taking over its data ("RestoreBtn") and keeping this
// device's progress under it ("NoRestoreBtn", also the back key).
//
//   panel->Initialize(found, [] { /* the owner's close action */ });
//
// Restore reads the found account's stored balances first, as that account's database login
// (kept when the account service found it); only when that read succeeds is
// the account made the profile's record and are its balances applied, all in one step (a
// failed read changes nothing, says so, and the panel stays for another try). A stored
// value below 0 is no balance and keeps the device's; the standard boosters never go below
// one, and the default booster always stays unlocked. The panel lives inside the login
// pop-up and, for the home screen, in a canvas of its own (template "Login/RestoreDataPanel").

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "engine/Object.h"
#include "framework/GEvent.h"
#include "player/user/VelmorUser.h"

namespace engine {
class Image;
class Label;
}  // namespace engine
class TButton;
class Template_Animation_UIPanel;

// What the panel needs of the game above it; the app fills these.
struct RestoreDataServices {
    // Continue with this device's progress under the found account (the multiplayer
    // facade's CreateNewUserFromOldUser). Unset: the continuation fails (toast, panel open).
    std::function<void(const VelmorUser& old, std::function<void()> completed, std::function<void()> failed)>
        CreateNewUserFromOldUser;
    // Every balance display refreshed from the balances (the currency counters').
    std::function<void()> UpdateAllCurrencies;

    static RestoreDataServices& Get();
    static void Reset();
};

class RestoreDataPanel : public engine::ComponentT<RestoreDataPanel> {
  public:
    static constexpr const char* TEMPLATE = "Login/RestoreDataPanel";
    using Balances = std::map<std::string, long long>;

    engine::Weak<Template_Animation_UIPanel> animator;
    engine::Weak<engine::Label> usernameText, scoreText;
    engine::Weak<engine::Image> photoImage;
    // When not set, the children named "RestoreBtn" and "NoRestoreBtn".
    engine::Weak<TButton> restoreBtn, nonRestoreBtn;
    std::function<void()> doOnClose;
    std::string userID;

    // Shows the panel for the found record; `close` runs once the panel has closed.
    void Initialize(const VelmorUser& record, std::function<void()> close);
    void RestoreUserData();
    void NonRestoreUserData();
    // Plays the exit animation, then runs the close action and hides the panel.
    void ClosePopup();

    // Whether the buttons act (shown, not closing, no request of the panel pending).
    bool Interactable() const { return state_ == State::Shown && !busy_; }
    const std::string& LastToast() const { return lastToast_; }

    // Applies a read balances map to the profile: the found record becomes the profile's
    // with exactly the booster names of the map unlocked (and the default booster), its
    // balances replace the device's as described above, and the profile's experience
    // becomes the record's. False, and nothing changed, without a profile or balances.
    static bool ApplyRestore(const VelmorUser& found, const std::optional<Balances>& balances);

    // The panel of a screen that holds none of its own (the home screen): on a canvas of its
    // own in the active scene, made at the first use and gone with the scene; shown for the
    // record. Null when the template is not registered.
    static RestoreDataPanel* ShowOnScreen(const VelmorUser& record, std::function<void()> close);
    static constexpr const char* SCREEN_CANVAS = "RestoreDataCanvas";

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override;
    RestoreDataPanel() = default;
    RestoreDataPanel(const RestoreDataPanel& o);
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    enum class State { Hidden, Shown, Closing };
    void Bind();
    void ShowToast(const std::string& key);
    void LoadPhoto();

    State state_ = State::Hidden;
    bool busy_ = false;
    bool bound_ = false;
    bool counted_ = false;
    int opening_ = 0;
    VelmorUser record_;
    std::string lastToast_;
    GEventListenerToken backToken_{};
};

// Builds the panel (hidden) under `parent`, filling it with the project's art.
RestoreDataPanel* BuildRestoreDataPanel(engine::GameObject* parent);
// The template "Login/RestoreDataPanel": the panel on a canvas of its own (the home screen's).
void RegisterRestoreDataPanelTemplate();
