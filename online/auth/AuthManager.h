#pragma once

// Module "Authentication": signs the player in to the authentication service with a
// social-network account, interactively (the network's login dialog) or silently with
// the token saved by an earlier login. The service turns the token into an account.
//
//   AuthManager_Template::i()->SignInWithFacebook(
//       [](const AuthenticatedAccount& who) { ... },    // signed in (at once when signed in already)
//       [] { ... });                            // cancelled, refused or unreachable
//   AuthManager_Template::i()->SignInWithFacebookSilently(savedToken, done, nullptr);
//
// Settings "AuthSettings" (resources/Auth/AuthSettings.json) are the game's registrations
// (ids and flags; no secrets). The token is kept only in the credential store
// (Profile::AccessTokenFB), goes only to the SDK and the service, and is never logged.
// Main thread; the service is asked on the worker pool.

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "framework/Signal.h"
#include "framework/Singleton.h"
#include "framework/VelmorInitializer.h"
#include "platform/social/ISocialServer.h"
#include "platform/social/SocialSdk.h"

struct AuthSettings {
    std::string WebIdClient;
    bool RequestEmail = true;
    bool RequestIdToken = true;
    bool UseGameSignIn = false;
    std::string FbAppID;
    // Missing fields keep their defaults; a field of the wrong type is an error.
    static std::optional<AuthSettings> FromJson(const nlohmann::ordered_json& j, std::string* error);
};

// The account the authentication service answers with.
struct AuthenticatedAccount {
    std::string UserId;
    std::string DisplayName;
    std::string PhotoUrl;
};

class AuthManager_Template
    : public engine::ComponentT<AuthManager_Template, SingletonNonPersistant<AuthManager_Template>> {
  public:
    static constexpr const char* prefsPathFromResources = "AuthSettings";
    static inline Signal<> OnAuthInitialized;
    // The authentication service (default: the social SDK's server); tests may set it.
    static inline std::function<std::shared_ptr<platform::social::ISocialServer>()> Service;
    // The remote setting USE_FLAGS (default: the remote gameplay settings); tests may set it.
    static inline std::function<bool()> UseFlags;

    using Completed = std::function<void(const AuthenticatedAccount&)>;
    using Failed = std::function<void()>;

    bool isInitialized = false;
    std::optional<AuthSettings> set;

    void Initialize(SettingsAsset settings);
    void InitializeAuth();
    static bool DependencyChecked();
    std::optional<AuthenticatedAccount> FirebaseUser() const { return user_; }

    // Already signed in: `completed` runs (on the next drain) with the signed-in account.
    void SignInWithFacebook(Completed completed, Failed failed);
    // Signed in already or an empty token: nothing happens.
    void SignInWithFacebookSilently(const std::string& token, Completed completed, Failed failed);
    void SignInFacebookWithToken(const std::string& token);
    void OnFacebookLoginCompleted(const platform::social::LoginResult& result);
    // The account for a token, from the service, on the main thread (none on a refusal).
    void SignInWithFacebookOnFirebase(const std::string& token,
                                      std::function<void(std::optional<AuthenticatedAccount>, std::string error)> done);
    // The read permissions of a login: "public_profile", "email", and with USE_FLAGS
    // "user_location", "user_hometown".
    static std::vector<std::string> ReadPermissions();

    int SignInsStarted() const { return signInsStarted_; }
    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override;
    static void ResetStaticState();

  private:
    std::optional<AuthenticatedAccount> user_;
    Completed OnAuthCompleted;
    Failed OnAutFailed;
    bool loginOpen_ = false;
    int signInsStarted_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class AuthManager : public engine::ComponentT<AuthManager, AuthManager_Template> {};

class AuthInitializer : public VelmorInitializerT<AuthInitializer> {
  public:
    static constexpr const char* Name = "Authentication";
    static constexpr bool isRequiredVelmor = false;
    static constexpr const char* ScriptingSymbol = "VM_AUT";
    static std::vector<std::string> Dependencies() { return {"Firebase"}; }
    void Initialize(VelmorInitParameters p) override;
    void AfterAuth();

  private:
    std::function<void()> ready_;
};

void RegisterAuthModules();
