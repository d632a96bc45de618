#pragma once

// The social network's accounts and access tokens, in process: the listed test
// accounts (resources "Social/SocialAccounts.json") plus accounts made on demand
// (the login dialog's "new test account": a fresh random id and a generated name).
//
//   auto store = SocialAccountStore::FromResources(dataDir / SocialAccountStore::FILE_NAME);
//   std::string token;
//   store->IssueToken("1000001", {"public_profile", "email"}, &token);
//   store->IssueToken("", {"public_profile"}, &token);   // a new test account
//
// Tokens are 32 random bytes (OpenSSL) written as hex; the store keeps only their
// SHA-256 digests with the account and the granted permissions. With a file, the
// made accounts and the live digests are kept there (mode 0600, written whole
// through a temporary file), so a token outlives a restart. Thread-safe.

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/social/ISocialServer.h"

namespace platform::social {

struct SocialAccount {
    std::string id;
    std::string name;
    std::string photoUrl;
    std::string hometownCountry;  // empty: not set on the account
    std::string locationCountry;
    std::vector<std::string> friends;  // ids
};

class SocialAccountStore final : public ISocialServer {
  public:
    static constexpr const char* FILE_NAME = "social_accounts.json";
    static constexpr const char* RESOURCE = "Social/SocialAccounts";

    // persistFile empty: nothing outlives the store.
    explicit SocialAccountStore(std::vector<SocialAccount> listed, std::filesystem::path persistFile = {});
    // The listed accounts of the resources (none when the file is missing or bad, logged).
    static std::shared_ptr<SocialAccountStore> FromResources(std::filesystem::path persistFile = {});
    // {"accounts": [{"id", "name", "photo", "hometown", "location", "friends"}]}; entries
    // without a digit id or a name are skipped. False (with the reason) when it is no such list.
    static bool ParseAccounts(const std::string& json, std::vector<SocialAccount>* out, std::string* error);

    SocialResult TestAccounts(std::vector<SocialAccountInfo>* out) override;
    // An empty account id makes a new test account first.
    SocialResult IssueToken(const std::string& accountId, const std::vector<std::string>& permissions,
                            std::string* token) override;
    SocialResult Verify(const std::string& token, SocialAccountInfo* account) override;
    SocialResult Revoke(const std::string& token) override;
    SocialResult Graph(const std::string& token, const std::string& query, std::string* json) override;

    // The permissions a live token was granted (empty for an unknown one).
    std::vector<std::string> Permissions(const std::string& token);
    std::size_t LiveTokens();

  private:
    struct Grant {
        std::string account;
        std::vector<std::string> permissions;
    };
    const SocialAccount* Find(const std::string& id) const;
    const Grant* Live(const std::string& token) const;
    SocialAccount MakeAccount();
    void Load();
    bool Save();

    mutable std::mutex mutex_;
    std::vector<SocialAccount> accounts_;  // listed first, then made ones
    std::size_t listed_ = 0;
    std::map<std::string, Grant> grants_;  // SHA-256 hex of the token → grant
    std::filesystem::path file_;
};

// Lower-case hex of SHA-256 of the text.
std::string Sha256Hex(const std::string& text);
// n random bytes from OpenSSL as lower-case hex; empty when the generator fails.
std::string RandomHex(std::size_t bytes);

}  // namespace platform::social
