#pragma once

// The social network's server side, as our stand-in SDK reaches it: its
// accounts (id, name, photo address, country codes, friends) and the random,
// revocable access tokens it issues. In-process (SocialAccountStore) or
// through the account service beside the database.
//
//   std::string token;
//   server.IssueToken("1000001", {"public_profile", "email"}, &token);  // the login dialog's Allow
//   SocialAccountInfo who;
//   server.Verify(token, &who);   // the authentication service
//
// Calls are synchronous (the SDK runs them off the main thread) and
// thread-safe. Tokens are secrets: never logged, never in an error text.

#include <string>
#include <vector>

namespace platform::social {

struct SocialAccountInfo {
    std::string id;        // the network's user id (digits)
    std::string name;
    std::string photoUrl;  // an address the image service can load
};

struct SocialResult {
    bool ok = true;
    std::string error;  // the network's text when !ok
    static SocialResult Ok() { return {}; }
    static SocialResult Fail(std::string e) { return {false, std::move(e)}; }
};

class ISocialServer {
  public:
    virtual ~ISocialServer() = default;
    // The test accounts the login dialog offers, in order.
    virtual SocialResult TestAccounts(std::vector<SocialAccountInfo>* out) = 0;
    // A fresh random token for the account with the permissions granted; an empty account
    // id makes a new test account first (the login dialog's "new test account").
    virtual SocialResult IssueToken(const std::string& accountId,
                                    const std::vector<std::string>& permissions,
                                    std::string* token) = 0;
    // The account a live token belongs to; fails for an unknown or revoked token.
    virtual SocialResult Verify(const std::string& token, SocialAccountInfo* account) = 0;
    virtual SocialResult Revoke(const std::string& token) = 0;
    // A graph query ("/me?fields=...", "/me/friends") answered as JSON text;
    // the fields a token's permissions do not cover are left out.
    virtual SocialResult Graph(const std::string& token, const std::string& query,
                               std::string* json) = 0;
};

}  // namespace platform::social
