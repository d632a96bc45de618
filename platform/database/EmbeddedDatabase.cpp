/*
 * Keeps one tree of values in memory and serves reads, transactions, equality queries, watches and
 * service calls from it, with its state guarded by one recursive mutex. A commit holds the lock
 * throughout: the caller's function computes the new value, the tree takes it, the file is
 * rewritten, then watchers whose value changed are called. Since the mutex is recursive, a
 * database call made from inside such a function on the same thread does not deadlock. Service
 * handlers run with the lock released.
 */
#include "platform/database/EmbeddedDatabase.h"

#include "platform/database/PrivateFile.h"

#include <fstream>
#include <sstream>

namespace platform {

EmbeddedDatabase::EmbeddedDatabase() = default;

// A file that cannot be opened or parsed leaves the tree empty, and construction still succeeds.
EmbeddedDatabase::EmbeddedDatabase(std::filesystem::path file) : file_(std::move(file)) {
    std::ifstream in(file_, std::ios::binary);
    if (!in) return;
    std::stringstream ss;
    ss << in.rdbuf();
    if (auto v = DbValue::Parse(ss.str())) root_ = v->Normalized();
}

EmbeddedDatabase::~EmbeddedDatabase() = default;

std::shared_ptr<EmbeddedDatabase> EmbeddedDatabase::Shared() {
    static std::shared_ptr<EmbeddedDatabase> db = std::make_shared<EmbeddedDatabase>();
    return db;
}

// The caller must hold mutex_.
DbStatus EmbeddedDatabase::CheckAvailableLocked() const {
    if (!available_) return DbStatus::Error(DbErrorCode::Unavailable, "database unavailable");
    return DbStatus::Ok();
}

DbStatus EmbeddedDatabase::Read(const DbPath& path, DbValue* out) {
    std::lock_guard lock(mutex_);
    if (auto s = CheckAvailableLocked(); !s.ok()) return s;
    *out = root_.At(path.keys);
    return DbStatus::Ok();
}

DbStatus EmbeddedDatabase::Transact(const DbPath& path, const TxFunction& fn, DbValue* committed) {
    std::lock_guard lock(mutex_);
    if (auto s = CheckAvailableLocked(); !s.ok()) return s;
    // fn runs under the lock, so nothing can change the value in between and no retry is needed.
    // An empty result leaves before the tree, the commit count, the file or a watcher is touched.
    std::optional<DbValue> next = fn(root_.At(path.keys));
    if (!next) return DbStatus::Error(DbErrorCode::Aborted, "transaction aborted");
    DbValue value = next->Normalized();
    root_.SetAt(path.keys, value);
    ++commits_;
    if (committed) *committed = root_.At(path.keys);
    SaveLocked();
    NotifyLocked(path);
    return DbStatus::Ok();
}

DbStatus EmbeddedDatabase::QueryEqual(const DbPath& path, const std::string& child,
                                      const DbValue& value, DbValue* out) {
    std::lock_guard lock(mutex_);
    if (auto s = CheckAvailableLocked(); !s.ok()) return s;
    // Stored values went through Normalized, so the wanted value must too, or equal values could
    // compare as different.
    DbValue want = value.Normalized();
    DbValue::Map matches;
    const DbValue node = root_.At(path.keys);
    for (const auto& [key, entry] : node.AsMap()) {
        if (entry.At({child}) == want) matches.emplace(key, entry);
    }
    *out = matches.empty() ? DbValue() : DbValue(std::move(matches));
    return DbStatus::Ok();
}

std::uint64_t EmbeddedDatabase::Watch(const DbPath& path, WatchFunction fn) {
    std::lock_guard lock(mutex_);
    std::uint64_t id = nextWatch_++;
    DbValue present = root_.At(path.keys);
    watchers_.push_back({id, path, std::move(fn), present});
    // The first call comes before Watch returns, so fn can run before its caller knows the id.
    if (available_) watchers_.back().fn(present);
    return id;
}

void EmbeddedDatabase::Unwatch(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    std::erase_if(watchers_, [id](const Watcher& w) { return w.id == id; });
}

DbStatus EmbeddedDatabase::Ping() {
    std::lock_guard lock(mutex_);
    return CheckAvailableLocked();
}

DbStatus EmbeddedDatabase::Call(const std::string& service, const DbValue& request,
                                DbValue* answer) {
    // The shared pointer keeps the handler alive after the lock is released, even if
    // RegisterService replaces or removes it during the call.
    std::shared_ptr<const ServiceHandler> handler;
    {
        std::lock_guard lock(mutex_);
        if (auto s = CheckAvailableLocked(); !s.ok()) return s;
        if (auto it = services_.find(service); it != services_.end()) handler = it->second;
    }
    if (!handler)
        return DbStatus::Error(DbErrorCode::Unavailable,
                               "no \"" + service + "\" service runs beside this database");
    DbValue out;
    DbStatus st = (*handler)(request.Normalized(), &out);
    if (st.ok() && answer) *answer = out.Normalized();
    return st;
}

void EmbeddedDatabase::RegisterService(const std::string& name, ServiceHandler handler) {
    std::lock_guard lock(mutex_);
    if (handler)
        services_[name] = std::make_shared<const ServiceHandler>(std::move(handler));
    else
        services_.erase(name);
}

void EmbeddedDatabase::SetAvailable(bool available) {
    std::lock_guard lock(mutex_);
    if (available_ == available) return;
    available_ = available;
    // The empty path stands for the root, so each watch is compared with its last value.
    if (available) NotifyLocked(DbPath{});
}

std::uint64_t EmbeddedDatabase::CommitCount() const {
    std::lock_guard lock(mutex_);
    return commits_;
}

void EmbeddedDatabase::NotifyLocked(const DbPath& changed) {
    // Index loop: a watch function may not add watchers, but stay safe anyway.
    for (std::size_t i = 0; i < watchers_.size(); ++i) {
        auto& w = watchers_[i];
        // Overlap counts in both directions: a commit at a/b concerns watches on a and on a/b/c,
        // but not one on a/d.
        if (!changed.IsPrefixOf(w.path) && !w.path.IsPrefixOf(changed)) continue;
        DbValue now = root_.At(w.path.keys);
        if (now == w.last) continue;
        // Set before the call, so a commit made inside fn compares with the value being delivered
        // and does not report it again.
        w.last = now;
        w.fn(now);
    }
}

void EmbeddedDatabase::SaveLocked() {
    if (file_.empty()) return;
    WritePrivateFile(file_, root_.Dump(), false);
}

}  // namespace platform
