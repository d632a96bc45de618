#pragma once

// The share sheet in the window: a modal sheet above every other canvas with what goes out
// (subject, text and the attached file) and the desktop's ways out: Copy (the text to the
// clipboard), E-mail (the desktop's mail composer, shown only when there is one) and Close.
// Escape is Close.
//
//   platform::share::ShareSheet::Install(std::make_shared<ShareSheetView>());   // the app
//   ShareSheetPanel* open = ShareSheetPanel::Current();                          // tests
//   open->Copy();
//
// The sheet lives on a canvas of its own that survives scene loads; a new request replaces an
// open sheet. Its texts come from the localization tables.

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/gfx/Graphic.h"
#include "platform/share/NativeShare.h"

class ShareSheetPanel : public engine::ComponentT<ShareSheetPanel> {
  public:
    static constexpr int kSortingOrder = 2100;  // above the pop-ups, the toasts and the login dialog

    static ShareSheetPanel* Current();
    // Whether a sheet shows; the app points the back key at it while it does.
    static inline std::function<void(bool showing)> OnShowing;
    // Puts a text on the clipboard (false with a reason); the app installs the desktop's.
    static inline std::function<bool(const std::string& text, std::string& error)> Clipboard;

    static ShareSheetPanel* Open(const platform::share::ShareRequest& request);

    void Copy();
    void Email();
    void Close();
    const platform::share::ShareRequest& Request() const { return request_; }
    const std::string& Status() const { return status_; }

    void Update() override;
    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override;

  private:
    void ShowStatus(const std::string& key, const std::string& why);

    platform::share::ShareRequest request_;
    std::string status_;  // the last way out's result key ("" before one)
    std::string why_;     // the reason of a failed one
    engine::Weak<engine::Label> statusLabel_;
    bool closed_ = false;
    long openedFrame_ = 0;
};

// The ShareSheet the game installs: the sheet above; it also keeps every request (the dump's
// "shared" list), so a headless run shows what went out.
class ShareSheetView final : public platform::share::ShareSheet {
  public:
    void Open(const platform::share::ShareRequest& request) override;
    static const std::vector<platform::share::ShareRequest>& Shared();
    static void ForgetShared();
};
