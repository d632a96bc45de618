/*
 * Keeps logins and tokens in memory so that a test can drive the account service and then read
 * back what was handed out. FakeAccess adds a password for each login made, and FakeSocial maps
 * each token it issues to one of its listed accounts until the token is revoked. Each class holds
 * its own mutex in every method that touches its tables, because the service may call from its own
 * thread while the test looks.
 */
#pragma once

// Small stand-ins for the access rules and the social network the account
// service is given: logins and passwords kept in a table, tokens that verify
// until revoked.

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/database/AccessControl.h"
#include "platform/social/ISocialServer.h"

class FakeAccess : public platform::IAccessControl {
  public:
    platform::DbStatus CreatePlayerLogin(const std::string& uid, platform::DbLogin* login) override {
        std::lock_guard lock(m);
        login->user = "p:" + uid;
        // The counter is shared by all uids, so no two passwords match: the first login, for aaa,
        // gets secret-aaa-1 and a second for aaa gets secret-aaa-2.
        login->password = "secret-" + uid + "-" + std::to_string(++made);
        passwords[uid].push_back(login->password);
        return platform::DbStatus::Ok();
    }
    bool HasPlayerLogin(const std::string& uid) override {
        std::lock_guard lock(m);
        return passwords.count(uid) > 0;
    }
    // Accepts the grant without recording it, and Grants reports an empty list, so grants cannot
    // be checked through this class.
    platform::DbStatus Grant(const std::string&, const std::vector<std::string>&) override {
        return platform::DbStatus::Ok();
    }
    platform::DbStatus Revoke(const std::string&, const std::vector<std::string>&) override {
        return platform::DbStatus::Ok();
    }
    std::vector<std::string> Grants(const std::string&) override { return {}; }
    // The passwords made for uid so far (the service may run on another thread).
    std::vector<std::string> Passwords(const std::string& uid) {
        std::lock_guard lock(m);
        auto it = passwords.find(uid);
        // Looks up with find, not operator[], because an entry added here would make
        // HasPlayerLogin report a login nobody created.
        return it == passwords.end() ? std::vector<std::string>{} : it->second;
    }

    std::mutex m;
    int made = 0;
    std::map<std::string, std::vector<std::string>> passwords;
};

class FakeSocial : public platform::social::ISocialServer {
  public:
    using Info = platform::social::SocialAccountInfo;
    using Result = platform::social::SocialResult;
    Result TestAccounts(std::vector<Info>* out) override {
        std::lock_guard lock(m);
        *out = accounts;
        return Result::Ok();
    }
    Result IssueToken(const std::string& id, const std::vector<std::string>& permissions,
                      std::string* token) override {
        std::lock_guard lock(m);
        for (const auto& a : accounts)
            if (a.id == id) {
                *token = "tok-" + id + "-" + std::to_string(++issued);
                live[*token] = a;
                granted[*token] = permissions;
                return Result::Ok();
            }
        return Result::Fail("unknown account");
    }
    Result Verify(const std::string& token, Info* account) override {
        std::lock_guard lock(m);
        auto it = live.find(token);
        if (it == live.end()) return Result::Fail("invalid or revoked access token");
        *account = it->second;
        return Result::Ok();
    }
    Result Revoke(const std::string& token) override {
        std::lock_guard lock(m);
        // Erases from live only, so Granted still lists the permissions afterwards; a second
        // Revoke of the same token erases nothing and fails.
        return live.erase(token) ? Result::Ok() : Result::Fail("invalid access token");
    }
    Result Graph(const std::string& token, const std::string& query, std::string* json) override {
        std::lock_guard lock(m);
        auto it = live.find(token);
        if (it == live.end()) return Result::Fail("invalid or revoked access token");
        *json = "{\"id\":\"" + it->second.id + "\",\"query\":\"" + query + "\"}";
        return Result::Ok();
    }

    std::vector<std::string> Granted(const std::string& token) {
        std::lock_guard lock(m);
        return granted[token];
    }

    std::mutex m;
    int issued = 0;
    // Tests rely on this order and count: Ana is accounts[0] and Ben accounts[1].
    std::vector<Info> accounts{{"1000001", "Ana Lima", "https://img.test/ana.png"},
                               {"1000002", "Ben Roth", "https://img.test/ben.png"}};
    std::map<std::string, Info> live;
    std::map<std::string, std::vector<std::string>> granted;
};
