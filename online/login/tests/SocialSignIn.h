#pragma once

// Social accounts in tests as the game meets them: made by the social network the account
// service beside the database hosts, signed in with a token it issued (saved as the profile's
// access token, as the real authentication does), and known accounts linked to their record
// through the service (a record that merely names the account is never found).
//
//   auto account = socialtest::NewAccount();             // an account of the network
//   signIn->answer = SignedInAccount{account->id, "Ana Sol", ""};
//   socialtest::StoreLinkedAccount("old-uid", record, account->id, [](bool ok) { ... });

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "engine/MainThread.h"
#include "online/database/FirebaseDBManager.h"
#include "online/database/tests/EmbeddedLogins.h"
#include "online/multiplayer/ISignInService.h"
#include "online/multiplayer/VelmorUsersManager.h"
#include "platform/social/ISocialServer.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"

namespace socialtest {

// A fresh token of the social network for `accountId` (empty: a new test account), with the
// account it verifies as; none when the database or the service refuses.
inline std::optional<std::pair<std::string, platform::social::SocialAccountInfo>> IssueToken(
    const std::string& accountId = "") {
    FirebaseDBManager_Template* db = FirebaseDBManager_Template::i();
    auto social = db ? db->SocialServer() : nullptr;
    if (!social) return std::nullopt;
    std::string token;
    if (!social->IssueToken(accountId, {"public_profile", "email"}, &token).ok) return std::nullopt;
    platform::social::SocialAccountInfo info;
    if (!social->Verify(token, &info).ok) return std::nullopt;
    return std::make_pair(token, info);
}

// A new account of the social network (its id and name).
inline std::optional<platform::social::SocialAccountInfo> NewAccount() {
    auto issued = IssueToken();
    if (!issued) return std::nullopt;
    return issued->second;
}

// Writes "users/<uid>" (its "facebookID" set to the account) in the embedded database, as a
// device that signed in before did under its own login, and links it to the social account
// through the account service, asked as this device asks.
inline void StoreLinkedAccount(const std::string& uid, nlohmann::ordered_json record,
                               const std::string& accountId, std::function<void(bool ok)> done) {
    FirebaseDBManager_Template* db = FirebaseDBManager_Template::i();
    auto issued = IssueToken(accountId);
    if (!db || !issued) return done(false);
    record["facebookID"] = accountId;
    if (!dbtest::Seed(*db, VelmorUsersManager::USERS_PATH + uid, *platform::DbValue::Parse(record.dump())))
        return done(false);
    auto users = std::make_shared<VelmorUsersManager>([] { return FirebaseDBManager_Template::i(); },
                                                      [] { return nullptr; });
    users->LinkFacebookAccount(issued->first, uid, [users, done](bool linked) { done(linked); });
}

// A social sign-in answered with `answer` (none: refused or cancelled) on the main thread's
// next drain, as a real one answers later. A sign-in that succeeds gets a token for the
// answer's account from the social network and saves it as the profile's access token first.
class TokenSignIn : public ISignInService {
  public:
    std::optional<SignedInAccount> answer;
    int requests = 0;
    std::string lastToken;
    void SignInSilently(const std::string&, Done done) override { Answer(std::move(done)); }
    void SignIn(Done done) override { Answer(std::move(done)); }
    void SignOut() override {}
    std::optional<SignedInAccount> CurrentAccount() const override { return answer; }

  private:
    void Answer(Done done) {
        ++requests;
        std::optional<SignedInAccount> a = answer;
        std::string token;
        if (a) {
            auto issued = IssueToken(a->userId);
            if (issued) token = issued->first;
            else a.reset();  // the network refused: no sign-in
        }
        lastToken = token;
        engine::MainThreadQueue::Get().Post([done = std::move(done), a, token] {
            if (a)
                if (Profile* p = ProfileServices::Get().Profile_()) p->AccessTokenFB(token);
            done(a);
        });
    }
};

}  // namespace socialtest
