#pragma once

// The storage side of the online database. Calls are synchronous, thread-safe
// and take canonical values (DbValue::Normalized form). DatabaseClient puts the
// asynchronous, main-thread API on top of one of these.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/database/DbValue.h"

namespace platform {

enum class DbErrorCode {
    None,
    Unavailable,  // the server cannot be reached (offline)
    Invalid,      // refused: bad path or value
    Aborted,      // a transaction function gave up
    Conflict,     // a transaction kept losing to other writers
    Unsupported,  // an operation this backend cannot do
    Internal,
};

struct DbStatus {
    DbErrorCode code = DbErrorCode::None;
    std::string message;

    bool ok() const { return code == DbErrorCode::None; }
    static DbStatus Ok() { return {}; }
    static DbStatus Error(DbErrorCode c, std::string m) { return {c, std::move(m)}; }
};

// A database login: the user name and its password. The password is a
// secret: it is never logged and lives only in the credential store.
struct DbLogin {
    std::string user;
    std::string password;
};

class IDatabaseBackend {
  public:
    // Returns the new value for the node or nullopt to abort. May run more than
    // once (again with fresh data after a conflict) and on any thread.
    using TxFunction = std::function<std::optional<DbValue>(const DbValue& current)>;
    // One committed version of a watched node (canonical value).
    using WatchFunction = std::function<void(const DbValue& value)>;

    virtual ~IDatabaseBackend() = default;

    virtual DbStatus Read(const DbPath& path, DbValue* out) = 0;
    // Atomic read-modify-write of the node. On success *committed holds the
    // node's new value.
    virtual DbStatus Transact(const DbPath& path, const TxFunction& fn, DbValue* committed) = 0;
    // The children of path whose child `child` equals `value`, as a map.
    virtual DbStatus QueryEqual(const DbPath& path, const std::string& child, const DbValue& value,
                                DbValue* out) = 0;
    // Calls fn with the node's present value, then with every later committed
    // version whose value differs, in commit order. Calls come from a backend
    // thread; fn must not call back into the backend.
    virtual std::uint64_t Watch(const DbPath& path, WatchFunction fn) = 0;
    virtual void Unwatch(std::uint64_t id) = 0;
    // Whether the server answers now.
    virtual DbStatus Ping() = 0;

    // Asks a service that runs beside the database (the account service:
    // "accounts") and waits for its answer. The request and the answer are
    // maps; a refusal comes back as an error status with the service's text.
    virtual DbStatus Call(const std::string& service, const DbValue& request, DbValue* answer) {
        (void)service, (void)request, (void)answer;
        return DbStatus::Error(DbErrorCode::Unsupported, "this database runs no services");
    }
    // The login this client acts as from now on (the server checks it and
    // applies its rules to every later call). An empty user is the newcomer's
    // login, which may only ask the account service for an account.
    virtual DbStatus SetLogin(const DbLogin& login) {
        (void)login;
        return DbStatus::Error(DbErrorCode::Unsupported, "this database has no logins");
    }
    // Appends one analytics record (JSON text) to the server's capped
    // analytics stream.
    virtual DbStatus AppendAnalytics(const std::string& jsonLine) {
        (void)jsonLine;
        return DbStatus::Error(DbErrorCode::Unsupported, "this database keeps no analytics");
    }
};

}  // namespace platform
