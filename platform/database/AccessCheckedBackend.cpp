/*
 * Wraps a database so that one client reaches only the paths its login allows. Read, Transact,
 * QueryEqual and Watch pass through Check, which asks the access control about the current uid,
 * before they go on to the wrapped database; Ping and Call go straight through. SetLogin changes
 * the uid that later checks use. The mutex guards the uid and the watch ids, and is released
 * before the wrapped database is called, because listeners take it too.
 */
#include "platform/database/AccessCheckedBackend.h"

namespace platform {

AccessCheckedBackend::AccessCheckedBackend(std::shared_ptr<IDatabaseBackend> database,
                                           std::shared_ptr<EmbeddedAccessControl> access)
    : db_(std::move(database)), access_(std::move(access)) {}

AccessCheckedBackend::~AccessCheckedBackend() {
    std::set<std::uint64_t> open;
    {
        std::lock_guard lock(mutex_);
        // The ids are moved out under the lock and closed after it is released, since a running
        // listener needs the same mutex through Uid. The listeners capture this object, so they
        // must be closed before it goes away.
        open.swap(watches_);
    }
    for (auto id : open) db_->Unwatch(id);
}

std::string AccessCheckedBackend::Uid() const {
    std::lock_guard lock(mutex_);
    return uid_;
}

DbStatus AccessCheckedBackend::Check(const DbPath& path) const {
    // Uid returns a copy, so the rules are consulted without holding the mutex.
    const std::string uid = Uid();
    if (uid.empty())
        return DbStatus::Error(DbErrorCode::Invalid,
                               "the newcomer's login may only ask for an account");
    if (!access_->Allows(uid, path))
        return DbStatus::Error(DbErrorCode::Invalid, "access denied: " + path.ToString());
    return DbStatus::Ok();
}

DbStatus AccessCheckedBackend::Read(const DbPath& path, DbValue* out) {
    if (DbStatus st = Check(path); !st.ok()) return st;
    return db_->Read(path, out);
}

DbStatus AccessCheckedBackend::Transact(const DbPath& path, const TxFunction& fn, DbValue* committed) {
    if (DbStatus st = Check(path); !st.ok()) return st;
    return db_->Transact(path, fn, committed);
}

DbStatus AccessCheckedBackend::QueryEqual(const DbPath& path, const std::string& child,
                                          const DbValue& value, DbValue* out) {
    // A query over a collection ("users" by "facebookID") is the account
    // service's to answer: players query inside records they reach.
    if (DbStatus st = Check(path); !st.ok()) return st;
    return db_->QueryEqual(path, child, value, out);
}

std::uint64_t AccessCheckedBackend::Watch(const DbPath& path, WatchFunction fn) {
    if (!Check(path).ok()) {
        // A refused watch still gets an id of its own, counted up from 1 << 62. It is not put in
        // watches_, so Unwatch drops it without asking the database.
        std::lock_guard lock(mutex_);
        return nextRefused_++;
    }
    // A later login that does not reach the path stops what it hears.
    const std::uint64_t id = db_->Watch(path, [this, path, fn = std::move(fn)](const DbValue& v) {
        // The login is looked up at each delivery, not fixed when the watch was opened, so a
        // listener falls silent after a logout and hears again once a login reaches the path.
        const std::string uid = Uid();
        if (!uid.empty() && access_->Allows(uid, path)) fn(v);
    });
    // The lock is taken only after the database has returned the id, because a listener called
    // during Watch would need it.
    std::lock_guard lock(mutex_);
    watches_.insert(id);
    return id;
}

void AccessCheckedBackend::Unwatch(std::uint64_t id) {
    {
        std::lock_guard lock(mutex_);
        // Erasing first also means that a second Unwatch of the same id does not reach the
        // database.
        if (!watches_.erase(id)) return;  // refused, or not this client's
    }
    db_->Unwatch(id);
}

DbStatus AccessCheckedBackend::Ping() { return db_->Ping(); }

DbStatus AccessCheckedBackend::Call(const std::string& service, const DbValue& request, DbValue* answer) {
    // No login is needed here, because a newcomer has to ask for an account before it can have
    // one.
    return db_->Call(service, request, answer);
}

DbStatus AccessCheckedBackend::AppendAnalytics(const std::string& jsonLine) {
    // There is no path to check, so having a login is enough.
    if (Uid().empty())
        return DbStatus::Error(DbErrorCode::Invalid, "the newcomer's login may only ask for an account");
    return db_->AppendAnalytics(jsonLine);
}

DbStatus AccessCheckedBackend::SetLogin(const DbLogin& login) {
    // Going back to the newcomer leaves open watches registered; they stay silent while the uid is
    // empty.
    if (login.user.empty()) {
        std::lock_guard lock(mutex_);
        uid_.clear();
        return DbStatus::Ok();
    }
    std::string uid = access_->Check(login);
    // Adopt is tried only when Check yields no uid. uid_ is not touched until one of them gives a
    // result, so a refused login keeps the present one.
    if (uid.empty()) uid = access_->Adopt(login);
    if (uid.empty()) return DbStatus::Error(DbErrorCode::Invalid, "the database refused the login " + login.user);
    std::lock_guard lock(mutex_);
    uid_ = uid;
    return DbStatus::Ok();
}

}  // namespace platform
