#pragma once

// Our stand-in for the phone's native share facility: a request (subject, title, text and
// files) handed to the share sheet that is installed.
//
//   platform::share::NativeShare request;
//   request.SetSubject("Match Duel").SetText("Play with me").SetTitle("Match Duel");
//   request.AddFile("/tmp/share.png");
//   request.Share();                       // opens the installed sheet; false when there is none
//
//   platform::share::ShareSheet::Install(std::make_shared<MySheetView>());   // the app
//   auto recorder = std::make_shared<platform::share::RecordingShareSheet>(); // tests
//
// What happens after the sheet opened (sent, cancelled) is the sheet's own business: the
// request is done once the sheet has it. The desktop's e-mail composer (xdg-email), when
// present, is one of the sheet's ways out (EmailComposer).

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::share {

struct ShareFile {
    std::string path;
    std::string mediaType;  // empty: none given
};

struct ShareRequest {
    std::string subject, title, text;
    std::vector<ShareFile> files;
};

// The sheet that shows a request: the window's view, or a recording one in tests.
class ShareSheet {
  public:
    virtual ~ShareSheet() = default;
    virtual void Open(const ShareRequest& request) = 0;

    static void Install(std::shared_ptr<ShareSheet> sheet);
    static std::shared_ptr<ShareSheet> Installed();
};

// Keeps every request it was given (tests, and what a headless run shares).
class RecordingShareSheet final : public ShareSheet {
  public:
    void Open(const ShareRequest& request) override { requests.push_back(request); }
    std::vector<ShareRequest> requests;
};

// One share request, built by the facility's five operations.
class NativeShare {
  public:
    NativeShare& SetSubject(std::string subject);
    NativeShare& SetText(std::string text);
    NativeShare& SetTitle(std::string title);
    NativeShare& AddFile(std::string path, std::string mediaType = {});
    // Opens the installed sheet with the request; false (logged) when no sheet is installed.
    bool Share();

    const ShareRequest& Request() const { return request_; }

  private:
    ShareRequest request_;
};

// The desktop's e-mail composer: xdg-email on the PATH, started with the request's subject,
// text and files as separate arguments (never through a shell).
class EmailComposer {
  public:
    // Starts a program (argv[0] is its path) and does not wait for it; false with a reason when
    // it cannot be started. Tests replace it.
    using Runner = std::function<bool(const std::vector<std::string>& argv, std::string& error)>;

    // The composer's path, or none when the desktop has none.
    static std::optional<std::filesystem::path> Find();
    static bool Available() { return Find().has_value(); }
    // The composer's arguments for a request (after its path).
    static std::vector<std::string> Arguments(const ShareRequest& request);
    // Opens a new mail with the request; false with a reason when there is no composer or it
    // cannot be started.
    static bool Compose(const ShareRequest& request, std::string& error);

    static void SetRunner(Runner runner);  // none: posix_spawn, reaped on a thread of its own
};

}  // namespace platform::share
