/*
 * Signs the player in with a social account and keeps the verified account for the rest of the
 * game. Initialization waits until the Firebase dependencies are valid and then announces itself
 * through a static event, which lets the initializer report that it is ready. Both the interactive
 * and the silent sign-in end in the same token check, which runs on a worker thread and brings its
 * result back to the main thread. The completion and failure actions are kept as members, so the
 * latest caller's actions receive the result.
 */
#include "online/auth/AuthManager.h"

#include "engine/MainThread.h"
#include "engine/WorkerPool.h"
#include "framework/Trace.h"
#include "framework/remote/RemoteConfigManager.h"
#include "online/gate/Firebase_Template.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"

using platform::social::LoginResult;
using platform::social::SocialSdk;

// A missing key keeps its default, but a key of the wrong type rejects the whole settings object,
// so a half-read one is never returned.
std::optional<AuthSettings> AuthSettings::FromJson(const nlohmann::ordered_json& j, std::string* error) {
    if (!j.is_object()) {
        if (error) *error = "not an object";
        return std::nullopt;
    }
    AuthSettings s;
    auto text = [&](const char* key, std::string& out) {
        auto it = j.find(key);
        if (it == j.end()) return true;
        if (!it->is_string()) return false;
        out = it->get<std::string>();
        return true;
    };
    auto flag = [&](const char* key, bool& out) {
        auto it = j.find(key);
        if (it == j.end()) return true;
        if (!it->is_boolean()) return false;
        out = it->get<bool>();
        return true;
    };
    // The braced list runs all five reads before the loop starts, and the loop reports the first
    // failure in list order. With "RequestEmail": "yes" the error is "RequestEmail" has the wrong
    // type.
    for (auto [ok, key] : {std::pair{text("WebIdClient", s.WebIdClient), "WebIdClient"},
                           std::pair{flag("RequestEmail", s.RequestEmail), "RequestEmail"},
                           std::pair{flag("RequestIdToken", s.RequestIdToken), "RequestIdToken"},
                           std::pair{flag("UseGameSignIn", s.UseGameSignIn), "UseGameSignIn"},
                           std::pair{text("FbAppID", s.FbAppID), "FbAppID"}})
        if (!ok) {
            if (error) *error = std::string("\"") + key + "\" has the wrong type";
            return std::nullopt;
        }
    return s;
}

// Clears what is shared by all managers: the listeners and the two replaceable hooks.
void AuthManager_Template::ResetStaticState() {
    OnAuthInitialized.Clear();
    Service = nullptr;
    UseFlags = nullptr;
}

bool AuthManager_Template::DependencyChecked() { return Firebase_Template::DependenciesValid; }

void AuthManager_Template::Initialize(SettingsAsset settings) {
    // This text stays only when there is no asset at all; otherwise FromJson replaces it with its
    // own reason.
    std::string error = "missing";
    std::optional<AuthSettings> parsed = settings ? AuthSettings::FromJson(*settings, &error) : std::nullopt;
    if (!parsed) {
        Trace::LogError("ERROR: Authentication settings \"AuthSettings\" are missing or wrong (" + error + ")");
        return;
    }
    set = std::move(parsed);
    // The settings are already replaced at this point, so a repeated call can update them without
    // announcing the initialization again.
    if (isInitialized) return;
    if (DependencyChecked()) {
        InitializeAuth();
    } else {
        // Removing first keeps a repeated call from registering the same manager twice.
        Firebase_Template::OnDependenciesValid.Remove(this);
        Firebase_Template::OnDependenciesValid.Add([this] { InitializeAuth(); }, this);
    }
}

void AuthManager_Template::InitializeAuth() {
    Firebase_Template::OnDependenciesValid.Remove(this);
    if (isInitialized) return;
    // Set before the event is raised, so listeners already see an initialized manager and a nested
    // call returns early.
    isInitialized = true;
    OnAuthInitialized.Invoke();
}

void AuthManager_Template::OnDestroy() {
    *alive_ = false;
    // The registered handler captures this manager, so it has to be gone before the manager is.
    Firebase_Template::OnDependenciesValid.Remove(this);
}

std::vector<std::string> AuthManager_Template::ReadPermissions() {
    std::vector<std::string> p = {"public_profile", "email"};
    // The UseFlags hook wins over the remote configuration when it is set. The result has four
    // permissions with flags and two without.
    const bool flags = UseFlags ? UseFlags() : RemoteConfigManager::GamePlaySettings().USE_FLAGS;
    if (flags) {
        p.push_back("user_location");
        p.push_back("user_hometown");
    }
    return p;
}

void AuthManager_Template::SignInWithFacebook(Completed completed, Failed failed) {
    if (user_) {
        // A sign-in while signed in goes on with the signed-in account (the caller is waiting).
        std::weak_ptr<bool> alive = alive_;
        // Posted rather than called directly, so the caller gets its answer after this method has
        // returned, as with a real login. The account is copied into the task.
        engine::MainThreadQueue::Get().Post([alive, completed, account = *user_] {
            if (alive.lock() && completed) completed(account);
        });
        return;
    }
    // An empty action leaves the earlier one in place; a given one replaces it, even while a login
    // is open.
    if (completed) OnAuthCompleted = std::move(completed);
    if (failed) OnAutFailed = std::move(failed);
    if (loginOpen_) return;  // the open login reports through the actions just kept
    loginOpen_ = true;
    std::weak_ptr<bool> alive = alive_;
    SocialSdk::Get().LogInWithReadPermissions(ReadPermissions(), [this, alive](const LoginResult& r) {
        if (!alive.lock()) return;
        // Cleared before the result is handled, so a failure action can start a new login right
        // away.
        loginOpen_ = false;
        OnFacebookLoginCompleted(r);
    });
}

void AuthManager_Template::OnFacebookLoginCompleted(const LoginResult& result) {
    SocialSdk& sdk = SocialSdk::Get();
    // Both conditions are needed; a cancelled login, an error or a missing session all end in the
    // failure action below.
    if (result.ok() && sdk.IsLoggedIn()) {
        const std::string token = sdk.AccessToken();
        if (Profile* p = ProfileServices::Get().Profile_()) p->AccessTokenFB(token);
        SignInFacebookWithToken(token);
        return;
    }
    if (!result.error.empty()) Trace::LogWarning("Social login failed: " + result.error);
    Trace::Log("User cancelled login");
    if (OnAutFailed) OnAutFailed();
}

// Uses a token the caller already has and opens no login. When an account is signed in or the
// token is empty it returns without calling either action.
void AuthManager_Template::SignInWithFacebookSilently(const std::string& token, Completed completed,
                                                      Failed failed) {
    if (user_ || token.empty()) return;
    if (completed) OnAuthCompleted = std::move(completed);
    if (failed) OnAutFailed = std::move(failed);
    SignInFacebookWithToken(token);
}

void AuthManager_Template::SignInFacebookWithToken(const std::string& token) {
    Trace::Log("Auth: social sign-in starts");
    // Counts attempts, including those that are refused later.
    ++signInsStarted_;
    std::weak_ptr<bool> alive = alive_;
    SignInWithFacebookOnFirebase(token, [this, alive, token](std::optional<AuthenticatedAccount> account,
                                                             std::string error) {
        if (!alive.lock()) return;
        if (!account) {
            Trace::LogError("Auth: the social sign-in was refused: " + error);
            if (OnAutFailed) OnAutFailed();
            return;
        }
        // Stored before the completion action runs, so code called from there already finds the
        // player signed in.
        user_ = *account;
        // The SDK acts for this account from now on (graph requests).
        SocialSdk::Get().UseAccessToken(token);
        Trace::Log("Auth: signed in");
        if (OnAuthCompleted) OnAuthCompleted(*user_);
    });
}

void AuthManager_Template::SignInWithFacebookOnFirebase(
    const std::string& token, std::function<void(std::optional<AuthenticatedAccount>, std::string)> done) {
    std::shared_ptr<platform::social::ISocialServer> service = Service ? Service() : SocialSdk::Get().Server();
    if (!service) {
        // Posted so that the answer comes later on the main thread here too, just as it does after
        // a real check.
        engine::MainThreadQueue::Get().Post([done] { done(std::nullopt, "the authentication service cannot be reached"); });
        return;
    }
    // The check runs off the main thread so that it cannot hold up a frame. The task holds its own
    // copies and the service pointer, and the result is posted back because the callback changes
    // the manager's state.
    engine::WorkerPool::Shared().Submit([service, token, done] {
        platform::social::SocialAccountInfo who;
        platform::social::SocialResult r = service->Verify(token, &who);
        engine::MainThreadQueue::Get().Post([r, who, done] {
            // An accepted token without an account id counts as a failure, since the id is what
            // identifies the player.
            if (!r.ok || who.id.empty())
                return done(std::nullopt, r.error.empty() ? "no account" : r.error);
            done(AuthenticatedAccount{who.id, who.name, who.photoUrl}, "");
        });
    });
}

void AuthManager_Template::DumpState(nlohmann::json& out) const {
    out["isInitialized"] = isInitialized;
    out["signedIn"] = user_.has_value();
    if (user_) out["userId"] = user_->UserId;
    out["signInsStarted"] = signInsStarted_;
}

void AuthInitializer::Initialize(VelmorInitParameters p) {
    ready_ = p.Callback;
    AuthManager_Template::OnAuthInitialized.Remove(this);
    // Subscribed before the manager is initialized, because the event can fire inside that call
    // when the dependencies are already valid.
    AuthManager_Template::OnAuthInitialized.Add([this] { AfterAuth(); }, this);
    if (!p.gameObject) return;
    AuthManager* manager = p.gameObject->GetComponent<AuthManager>();
    if (!manager) manager = p.gameObject->AddComponent<AuthManager>();
    // The loader may answer later, so the callback holds a weak reference and does nothing if the
    // manager has gone.
    engine::Weak<AuthManager> weak = manager;
    if (!p.ScriptableObjectLoaderHelper) {
        manager->Initialize(nullptr);
        return;
    }
    p.ScriptableObjectLoaderHelper(AuthManager_Template::prefsPathFromResources, [weak](SettingsAsset asset) {
        if (AuthManager* m = weak.Get()) m->Initialize(asset);
    });
}

void AuthInitializer::AfterAuth() {
    AuthManager_Template::OnAuthInitialized.Remove(this);
    // Moved out and cleared before the call, so it runs once and may itself start a new
    // initialization without its new callback being wiped.
    auto ready = std::move(ready_);
    ready_ = nullptr;
    if (ready) ready();
}

void RegisterAuthModules() {
    // The reset comes first because it clears the listeners and hooks, so the modules start from
    // an empty state.
    AuthManager_Template::ResetStaticState();
    AuthInitializer::AttachToInitialization();
}
