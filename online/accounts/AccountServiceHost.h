#pragma once

// Where the account service runs, and what the game reaches it with.
//
//   AccountServiceThread host(embeddedDb, service);   // inside the game's process
//   RedisAccountService redis(backend, service);      // the `accounts` executable
//   while (!stop) redis.ServeOnce(std::chrono::milliseconds(1000));
//   AccountsSocialServer social(backend);             // a client's ISocialServer
//
// The access rules and the social network the service is given come from
// AccountServiceParts (MakeAccountAccess / MakeAccountSocialServer).

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "online/accounts/AccountService.h"
#include "platform/database/ServiceLoop.h"
#include "platform/database/EmbeddedDatabase.h"
#include "platform/database/RedisBackend.h"

// The service inside the process of an embedded database: its handler is
// registered under "accounts" while this lives, and runs on the thread of
// the client that calls.
class AccountServiceThread {
  public:
    AccountServiceThread(std::shared_ptr<platform::EmbeddedDatabase> db,
                         std::shared_ptr<AccountService> service);
    ~AccountServiceThread();
    AccountServiceThread(const AccountServiceThread&) = delete;
    AccountServiceThread& operator=(const AccountServiceThread&) = delete;

  private:
    std::shared_ptr<platform::EmbeddedDatabase> db_;
};

// The service over a Redis server's request stream.
class RedisAccountService {
  public:
    RedisAccountService(std::shared_ptr<platform::RedisBackend> backend,
                        std::shared_ptr<AccountService> service);
    ~RedisAccountService();
    // Answers the requests that wait or come within `wait`.
    platform::DbStatus ServeOnce(std::chrono::milliseconds wait, std::size_t* handled = nullptr);
    // Serves on a thread of its own until Stop (or destruction).
    void Start();
    void Stop();
    std::size_t Answered() const { return answered_.load(); }

  private:
    std::shared_ptr<platform::RedisBackend> backend_;
    std::shared_ptr<AccountService> service_;
    std::atomic<std::size_t> answered_{0};
    platform::ServiceLoop loop_;  // last: stopped before the members it uses go
};

// The social network's server side as a client reaches it: the "social.*"
// requests of the account service.
class AccountsSocialServer : public platform::social::ISocialServer {
  public:
    explicit AccountsSocialServer(std::shared_ptr<platform::IDatabaseBackend> backend);
    platform::social::SocialResult TestAccounts(
        std::vector<platform::social::SocialAccountInfo>* out) override;
    platform::social::SocialResult IssueToken(const std::string& accountId,
                                              const std::vector<std::string>& permissions,
                                              std::string* token) override;
    platform::social::SocialResult Verify(const std::string& token,
                                          platform::social::SocialAccountInfo* account) override;
    platform::social::SocialResult Revoke(const std::string& token) override;
    platform::social::SocialResult Graph(const std::string& token, const std::string& query,
                                         std::string* json) override;

  private:
    platform::social::SocialResult Ask(platform::DbValue::Map request, platform::DbValue* answer);
    std::shared_ptr<platform::IDatabaseBackend> backend_;
};

// What the service is given, set by the game at start-up (app/) or by a
// test, before the database module starts its service.
struct AccountServiceParts {
    // The access rules of the database the service hands logins out of.
    static inline std::function<std::shared_ptr<platform::IAccessControl>(
        std::shared_ptr<platform::IDatabaseBackend>)>
        access;
    // The social network the service hosts, kept in the data folder given.
    static inline std::function<std::shared_ptr<platform::social::ISocialServer>(
        const std::filesystem::path&)>
        social;
};
// The parts above; without them a database without logins (every change
// answers Unsupported, so accounts come without a login) and no social
// network (every request fails with a clear text).
std::shared_ptr<platform::IAccessControl> MakeAccountAccess(
    std::shared_ptr<platform::IDatabaseBackend> db);
std::shared_ptr<platform::social::ISocialServer> MakeAccountSocialServer(
    const std::filesystem::path& dataDir);
