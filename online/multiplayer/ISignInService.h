#pragma once

// The sign-in interface the multiplayer facade and the home screen use.
//
//   SignInServices::Get().SignInSilently(token, [](std::optional<SignedInAccount> a) { ... });
//   if (!SignInServices::Provided()) HideConnectButtons();
//
// The game installs the "Authentication" module's service (online/auth/AuthSignInService);
// until a service is installed every request answers "not signed in" on the main thread's
// next drain, and SignedInAccount() is empty.

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The account an authentication service answers with.
struct SignedInAccount {
    std::string userId;  // the service's id of the linked social account
    std::string displayName;
    std::string photoUrl;
};

class ISignInService {
  public:
    using Done = std::function<void(std::optional<SignedInAccount>)>;
    virtual ~ISignInService() = default;
    // With a saved social access token; never shows anything.
    virtual void SignInSilently(const std::string& accessToken, Done done) = 0;
    // Interactive sign-in (the login pop-up's connect button).
    virtual void SignIn(Done done) = 0;
    virtual void SignOut() = 0;
    virtual std::optional<SignedInAccount> CurrentAccount() const = 0;
};

// Answers every request with "not signed in".
class NotSignedInService final : public ISignInService {
  public:
    void SignInSilently(const std::string& accessToken, Done done) override;
    void SignIn(Done done) override;
    void SignOut() override {}
    std::optional<SignedInAccount> CurrentAccount() const override { return std::nullopt; }
    int Requests() const { return requests_; }

  private:
    void Answer(Done done);
    int requests_ = 0;
};

class SignInServices {
  public:
    // The installed service, or the not-signed-in one.
    static ISignInService& Get();
    // True once a real service is installed: screens show their connect buttons.
    static bool Provided();
    // nullptr goes back to the not-signed-in service.
    static void Install(std::shared_ptr<ISignInService> service);
};
