#pragma once

// The game's sign-in service (ISignInService) over the "Authentication" module:
// installed by the app so the home screen and the login pop-up offer the connection.
//
//   SignInServices::Install(std::make_shared<AuthSignInService>());

#include "online/multiplayer/ISignInService.h"

class AuthSignInService final : public ISignInService {
  public:
    // The interactive login; a request while signed in completes with the signed-in
    // account; no "Authentication" module: not signed in.
    void SignIn(Done done) override;
    // An empty token, or a sign-in already done: nothing runs.
    void SignInSilently(const std::string& accessToken, Done done) override;
    // Forgets the SDK's login (the service's account stays for the run).
    void SignOut() override;
    std::optional<SignedInAccount> CurrentAccount() const override;
};
