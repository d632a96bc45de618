/*
 * Passes the game's sign-in requests on to the authentication component and folds its two
 * callbacks, completed and failed, into one Done call carrying an account or nothing. The
 * component is looked up on every call and nothing is cached here, so the state stays with the
 * component and the SDK.
 */
#include "online/auth/AuthSignInService.h"

#include "engine/MainThread.h"
#include "online/auth/AuthManager.h"

namespace {
SignedInAccount ToAccount(const AuthenticatedAccount& a) { return {a.UserId, a.DisplayName, a.PhotoUrl}; }
// Posted, not called here, so a caller does not get its answer inside its own request.
void NotSignedIn(const ISignInService::Done& done) {
    if (done) engine::MainThreadQueue::Get().Post([done] { done(std::nullopt); });
}
}  // namespace

void AuthSignInService::SignIn(Done done) {
    AuthManager_Template* auth = AuthManager_Template::i();
    if (!auth) return NotSignedIn(done);
    auth->SignInWithFacebook([done](const AuthenticatedAccount& a) { if (done) done(ToAccount(a)); },
                             [done] { if (done) done(std::nullopt); });
}

void AuthSignInService::SignInSilently(const std::string& accessToken, Done done) {
    AuthManager_Template* auth = AuthManager_Template::i();
    if (!auth) return NotSignedIn(done);
    auth->SignInWithFacebookSilently(accessToken, [done](const AuthenticatedAccount& a) { if (done) done(ToAccount(a)); },
                                     [done] { if (done) done(std::nullopt); });
}

void AuthSignInService::SignOut() { platform::social::SocialSdk::Get().LogOut(); }

std::optional<SignedInAccount> AuthSignInService::CurrentAccount() const {
    AuthManager_Template* auth = AuthManager_Template::i();
    if (!auth || !auth->FirebaseUser()) return std::nullopt;
    return ToAccount(*auth->FirebaseUser());
}
