#pragma once

// The social network's login dialog, our own: a modal sheet above everything where the game's
// name asks for the listed read permissions, the player picks one of the test accounts (or a
// new test account) and answers Allow or Cancel. Escape is Cancel.
//
//   SocialSdk::Get().SetDialog(std::make_shared<LoginDialogView>());   // the app, at start-up
//   LoginDialog* open = LoginDialog::Current();                        // tests: the open sheet
//   open->Select(1); open->Allow();
//
// The sheet lives on a canvas of its own (drawn over the pop-ups and toasts) that survives
// scene loads; a sheet destroyed before it was answered answers Cancel.

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "platform/social/SocialSdk.h"

class TButton;

class LoginDialog : public engine::ComponentT<LoginDialog> {
  public:
    static constexpr int kSortingOrder = 2000;
    static constexpr std::size_t kMaxRows = 6;  // accounts shown (then "new test account")

    // The open sheet, or none.
    static LoginDialog* Current();
    // Whether a sheet shows; the app points the back key at it while it does.
    static inline std::function<void(bool showing)> OnShowing;

    // Builds the sheet on a new root object.
    static LoginDialog* Open(const platform::social::LoginDialogRequest& request,
                             std::function<void(platform::social::LoginDialogAnswer)> answer);

    // Row i of the accounts (the last row is the new test account).
    void Select(std::size_t row);
    std::size_t Selected() const { return selected_; }
    std::size_t Rows() const { return rowIds_.size(); }
    void Allow();
    void Cancel();

    void Update() override;
    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override;

  private:
    void Answer(platform::social::LoginDialogAnswer a);

    std::function<void(platform::social::LoginDialogAnswer)> answer_;
    std::vector<std::string> rowIds_;  // "" for the new test account
    std::vector<engine::Weak<engine::GameObject>> rowMarks_, rowOn_;
    std::vector<std::string> permissions_;
    std::size_t selected_ = 0;
    bool answered_ = false;
    long openedFrame_ = 0;
};

// The ILoginDialog the SDK opens: the sheet above.
class LoginDialogView final : public platform::social::ILoginDialog {
  public:
    void Ask(const platform::social::LoginDialogRequest& request,
             std::function<void(platform::social::LoginDialogAnswer)> answer) override;
};
