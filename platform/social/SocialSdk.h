#pragma once

// The social network's client SDK, our stand-in: initialisation, the app's
// activation, login with read permissions through a login dialog, the current
// access token, graph requests and app events.
//
//   SocialSdk& sdk = SocialSdk::Get();
//   sdk.SetServer(store);                  // the app installs the network's server side
//   sdk.SetDialog(dialog);                 // the window's dialog (or a scripted one in tests)
//   sdk.Init([&] { sdk.ActivateApp(); });
//   sdk.LogInWithReadPermissions({"public_profile", "email"}, [](const LoginResult& r) { ... });
//   sdk.GraphRequest("/me/friends", "GET", [](const GraphResult& g) { ... });
//   sdk.LogAppEvent("fb_mobile_level_achieved", 3.f, {{"fb_level", "3"}});
//
// Server calls run on the worker pool; every callback is posted to the main
// thread (headless runs deliver it on a fixed frame). App events are appended,
// one JSON line each, to "social_events.jsonl" in the persistent-data folder
// under an exclusive lock; events logged before the SDK is initialised wait and
// go out with the initialisation. The access token is a secret: it is never
// logged, never in an error text and in no event line.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/social/ISocialServer.h"

namespace platform::social {

// What the login dialog shows and what the player chose.
struct LoginDialogRequest {
    std::string appName;
    std::vector<std::string> permissions;
    std::vector<SocialAccountInfo> accounts;
};
struct LoginDialogAnswer {
    bool allowed = false;    // false: cancelled
    std::string accountId;   // empty with allowed: a new test account
    static LoginDialogAnswer Cancel() { return {}; }
    static LoginDialogAnswer Allow(std::string id) { return {true, std::move(id)}; }
};

// The login dialog: shows the request and answers once (on the main thread).
class ILoginDialog {
  public:
    virtual ~ILoginDialog() = default;
    virtual void Ask(const LoginDialogRequest& request, std::function<void(LoginDialogAnswer)> answer) = 0;
};

// Answers without a view, as scripted: the next queued answer, else cancel. Keeps every request.
class ScriptedLoginDialog final : public ILoginDialog {
  public:
    void Queue(LoginDialogAnswer a) { answers_.push_back(std::move(a)); }
    void Ask(const LoginDialogRequest& request, std::function<void(LoginDialogAnswer)> answer) override;
    const std::vector<LoginDialogRequest>& Requests() const { return requests_; }

  private:
    std::vector<LoginDialogAnswer> answers_;
    std::vector<LoginDialogRequest> requests_;
};

struct LoginResult {
    bool cancelled = false;
    std::string error;  // set when the login failed (never holds the token)
    std::vector<std::string> grantedPermissions;
    bool ok() const { return !cancelled && error.empty(); }
};

struct GraphResult {
    std::string rawResult;  // the answer's JSON text on success
    std::string error;      // empty on success
    bool ok() const { return error.empty(); }
};

class SocialSdk {
  public:
    static constexpr const char* EVENTS_FILE = "social_events.jsonl";
    static constexpr const char* ACTIVATE_APP_EVENT = "fb_mobile_activate_app";
    static constexpr const char* PURCHASE_EVENT = "fb_mobile_purchase";

    static SocialSdk& Get();
    // Back to a fresh SDK (a new run in the same process, tests).
    static void Reset();

    void SetServer(std::shared_ptr<ISocialServer> server);
    std::shared_ptr<ISocialServer> Server() const;
    void SetDialog(std::shared_ptr<ILoginDialog> dialog);
    void SetAppName(std::string name);
    // Default: the persistent-data folder's "social_events.jsonl".
    void SetEventsFile(std::filesystem::path file);
    std::filesystem::path EventsFile() const;

    void Init(std::function<void()> completion);
    bool IsInitialized() const;
    void ActivateApp();

    // Opens the dialog; the callback runs once on the main thread. A login while one is
    // open fails at once. No server or no dialog: an error.
    void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                  std::function<void(const LoginResult&)> callback);
    bool IsLoggedIn() const;
    std::string AccessToken() const;
    // A token the game kept from an earlier login (after the service accepted it).
    void UseAccessToken(std::string token);
    void LogOut();
    bool LoginOpen() const;

    void GraphRequest(const std::string& query, const std::string& method,
                      std::function<void(const GraphResult&)> callback);

    void LogAppEvent(const std::string& name, std::optional<float> valueToSum,
                     const std::map<std::string, std::string>& parameters);
    void LogPurchase(float amount, const std::string& currency,
                     const std::map<std::string, std::string>& parameters);

    // The event lines of a file, oldest first; torn lines are skipped.
    static std::vector<nlohmann::json> ReadEvents(const std::filesystem::path& file);

    void DumpState(nlohmann::json& out) const;

  private:
    void Append(const nlohmann::json& line);
    void RunOnServer(std::function<void(ISocialServer&)> job, std::function<void()> noServer);

    mutable std::mutex mutex_;
    std::shared_ptr<ISocialServer> server_;
    std::shared_ptr<ILoginDialog> dialog_;
    std::string appName_ = "Game";
    std::filesystem::path eventsFile_;
    bool initialized_ = false;
    bool initializing_ = false;
    bool loginOpen_ = false;
    std::string token_;
    std::vector<std::string> granted_;
    std::vector<nlohmann::json> waiting_;  // events before the initialisation
    std::vector<std::function<void()>> initCompletions_;
    int activations_ = 0;
    int logins_ = 0;
};

}  // namespace platform::social
