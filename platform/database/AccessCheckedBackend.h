#pragma once

// One client's view of the shared embedded database under the per-player
// rules: every Read, Transact, QueryEqual and Watch is checked against the
// login the client acts as (EmbeddedAccessControl::Allows), as a Redis server
// checks a player's ACL user. A fresh client is the newcomer: it may only ask
// the services beside the database (Call) until SetLogin gives it a player's
// login. The account service and the matcher use the unwrapped database.
//
//   auto client = std::make_shared<AccessCheckedBackend>(EmbeddedDatabase::Shared(),
//                                                        EmbeddedAccessControl::Shared());
//   client->Call("accounts", request, &answer);   // a newcomer's only call
//   client->SetLogin({"p:" + uid, password});     // checked against the table

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/database/DatabaseBackend.h"
#include "platform/database/EmbeddedAccessControl.h"

namespace platform {

class AccessCheckedBackend : public IDatabaseBackend {
  public:
    AccessCheckedBackend(std::shared_ptr<IDatabaseBackend> database,
                         std::shared_ptr<EmbeddedAccessControl> access);
    ~AccessCheckedBackend() override;

    DbStatus Read(const DbPath& path, DbValue* out) override;
    DbStatus Transact(const DbPath& path, const TxFunction& fn, DbValue* committed) override;
    DbStatus QueryEqual(const DbPath& path, const std::string& child, const DbValue& value,
                        DbValue* out) override;
    // A listener on a path the login does not reach hears nothing.
    std::uint64_t Watch(const DbPath& path, WatchFunction fn) override;
    void Unwatch(std::uint64_t id) override;
    DbStatus Ping() override;
    DbStatus Call(const std::string& service, const DbValue& request, DbValue* answer) override;
    // "p:<uid>" with one of its passwords; an empty user goes back to the
    // newcomer. A refused login leaves the current one.
    DbStatus SetLogin(const DbLogin& login) override;
    DbStatus AppendAnalytics(const std::string& jsonLine) override;

    // The uid this client acts as (empty: the newcomer).
    std::string Uid() const;

  private:
    DbStatus Check(const DbPath& path) const;

    std::shared_ptr<IDatabaseBackend> db_;
    std::shared_ptr<EmbeddedAccessControl> access_;
    mutable std::mutex mutex_;
    std::string uid_;
    std::set<std::uint64_t> watches_;  // the wrapped database's ids this client opened
    std::uint64_t nextRefused_ = 1ull << 62;  // ids of listeners that hear nothing
};

}  // namespace platform
