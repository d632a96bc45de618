/*
 * Keeps one tree of values in memory and tells watchers when their part of it changes. A commit
 * replaces a node under the data lock, saves the tree if a file was given, compares the affected
 * watchers' values with what they last got, and puts the differences on a queue under a numbered
 * ticket. The lock is then released and the committing thread delivers the queue up to its ticket,
 * or waits for the thread already doing so. Tickets are drawn while the data lock is held, so
 * versions go out in commit order.
 */
#include "platform/database/EmbeddedDatabase.h"

#include "platform/database/PrivateFile.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

// Whether Normalized() would give the value back unchanged.
bool IsStoredForm(const DbValue& v) {
    switch (v.type()) {
        // An integral double is stored as an integer, so 3.0 is not in stored form while 2.5 is.
        case DbValue::Type::Double:
            return v.Normalized().IsDouble();
        case DbValue::Type::List:
            return false;
        case DbValue::Type::Map: {
            const auto& m = v.AsMap();
            if (m.empty()) return false;
            for (const auto& [key, child] : m)
                if (child.IsNull() || !IsStoredForm(child)) return false;
            return true;
        }
        default:
            return true;
    }
}

}  // namespace

EmbeddedDatabase::EmbeddedDatabase() = default;

EmbeddedDatabase::EmbeddedDatabase(std::filesystem::path file) : file_(std::move(file)) {
    std::ifstream in(file_, std::ios::binary);
    if (!in) return;
    std::stringstream ss;
    ss << in.rdbuf();
    // A hand-written list in the file becomes a map keyed "0".."n-1" here, so the tree starts out
    // in the same form that commits leave it in.
    if (auto v = DbValue::Parse(ss.str())) root_ = v->Normalized();
}

EmbeddedDatabase::~EmbeddedDatabase() = default;

std::shared_ptr<EmbeddedDatabase> EmbeddedDatabase::Shared() {
    static std::shared_ptr<EmbeddedDatabase> db = std::make_shared<EmbeddedDatabase>();
    return db;
}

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
    std::unique_lock lock(mutex_);
    if (auto s = CheckAvailableLocked(); !s.ok()) return s;
    // The function runs with the data lock held, so no other commit can come between the value it
    // is given and the one it returns.
    std::optional<DbValue> next = fn(root_.At(path.keys));
    // Leaving here changes nothing: no commit is counted, no file is written and no watcher is
    // told.
    if (!next) return DbStatus::Error(DbErrorCode::Aborted, "transaction aborted");
    // Most writers hand in stored form already: no second copy of it then.
    root_.SetAt(path.keys, IsStoredForm(*next) ? std::move(*next) : next->Normalized());
    ++commits_;
    // Read back from the tree rather than taken from the function's result, so the caller gets the
    // stored form: a list handed in comes back as a map.
    if (committed) *committed = root_.At(path.keys);
    SaveLocked();
    const std::uint64_t ticket = EnqueueLocked(CollectLocked(path));
    // A watch function may call back into the database from another delivering thread. Waiting for
    // it with the data lock held would block both threads.
    lock.unlock();
    DeliverUpTo(ticket);
    return DbStatus::Ok();
}

DbStatus EmbeddedDatabase::QueryEqual(const DbPath& path, const std::string& child,
                                      const DbValue& value, DbValue* out) {
    std::lock_guard lock(mutex_);
    if (auto s = CheckAvailableLocked(); !s.ok()) return s;
    // Stored values are normalized, so the wanted one must be too: a query for 3.0 finds a stored
    // 3.
    DbValue want = value.Normalized();
    DbValue::Map matches;
    const DbValue node = root_.At(path.keys);
    for (const auto& [key, entry] : node.AsMap()) {
        // A missing child reads as null, so a query for null matches the entries that lack this
        // child.
        if (entry.At({child}) == want) matches.emplace(key, entry);
    }
    *out = matches.empty() ? DbValue() : DbValue(std::move(matches));
    return DbStatus::Ok();
}

std::uint64_t EmbeddedDatabase::Watch(const DbPath& path, WatchFunction fn) {
    std::unique_lock lock(mutex_);
    // Ids only grow and are not reused, which lets CollectLocked sort by id to get the order of
    // adding.
    std::uint64_t id = nextWatch_++;
    WatchNode* node = &watchTree_;
    for (const auto& key : path.keys) {
        auto& child = node->children[key];
        if (!child) child = std::make_unique<WatchNode>();
        node = child.get();
    }
    node->ids.push_back(id);
    Watcher& w = watchers_
                     .emplace(id, Watcher{path, std::make_shared<const WatchFunction>(std::move(fn)),
                                          root_.At(path.keys)})
                     .first->second;
    // The present value goes out after every version committed before it
    // and before any committed after it.
    if (available_) {
        const std::uint64_t ticket = EnqueueLocked(Deliveries{{w.fn, w.last}});
        lock.unlock();
        // Outside a delivery, the watch function gets its first value before Watch returns, so it
        // can run before the caller knows the id.
        DeliverUpTo(ticket);
    }
    return id;
}

void EmbeddedDatabase::Unwatch(std::uint64_t id) {
    std::unique_lock lock(mutex_);
    auto it = watchers_.find(id);
    if (it == watchers_.end()) return;
    // Out of the tree first: no later commit names it.
    std::vector<WatchNode*> trail{&watchTree_};
    for (const auto& key : it->second.path.keys) {
        auto child = trail.back()->children.find(key);
        if (child == trail.back()->children.end()) break;
        trail.push_back(child->second.get());
    }
    if (trail.size() == it->second.path.keys.size() + 1) std::erase(trail.back()->ids, id);
    // Prunes nodes left with neither watchers nor children, deepest first. With watchers on a/b
    // and a/b/c, removing the latter drops only node c, because b still holds an id.
    for (std::size_t depth = trail.size() - 1; depth > 0; --depth) {
        WatchNode* n = trail[depth];
        if (!n->ids.empty() || !n->children.empty()) break;
        trail[depth - 1]->children.erase(it->second.path.keys[depth - 1]);
    }
    // Versions queued for it before go out first: once this returns, its
    // function is never called again.
    std::uint64_t queued;
    {
        std::lock_guard q(queueMutex_);
        queued = queuedTicket_;
    }
    lock.unlock();
    DeliverUpTo(queued);
    lock.lock();
    // Erased by id because the lock was let go meanwhile and another Unwatch of the same id may
    // have come first.
    watchers_.erase(id);
}

DbStatus EmbeddedDatabase::Ping() {
    std::lock_guard lock(mutex_);
    return CheckAvailableLocked();
}

DbStatus EmbeddedDatabase::Call(const std::string& service, const DbValue& request,
                                DbValue* answer) {
    std::shared_ptr<const ServiceHandler> handler;
    {
        std::lock_guard lock(mutex_);
        if (auto s = CheckAvailableLocked(); !s.ok()) return s;
        // Holding a share of the handler keeps it alive for this call even if RegisterService
        // replaces or removes it while it runs.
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
    std::unique_lock lock(mutex_);
    if (available_ == available) return;
    available_ = available;
    if (!available) return;
    // The empty path stands for the root, so every watcher is compared with its last value.
    const std::uint64_t ticket = EnqueueLocked(CollectLocked(DbPath{}));
    lock.unlock();
    DeliverUpTo(ticket);
}

std::uint64_t EmbeddedDatabase::CommitCount() const {
    std::lock_guard lock(mutex_);
    return commits_;
}

EmbeddedDatabase::Deliveries EmbeddedDatabase::CollectLocked(const DbPath& changed) {
    // The watchers above the changed node, on it and below it.
    std::vector<std::uint64_t> affected;
    const WatchNode* node = &watchTree_;
    for (const auto& key : changed.keys) {
        // Ids are taken before stepping down, so this loop covers only the strict ancestors. For a
        // change at a/b it takes the root's and a's watchers, and the walk below takes b's and
        // deeper ones.
        affected.insert(affected.end(), node->ids.begin(), node->ids.end());
        auto child = node->children.find(key);
        node = child == node->children.end() ? nullptr : child->second.get();
        if (!node) break;
    }
    if (node) {
        std::vector<const WatchNode*> below{node};
        while (!below.empty()) {
            const WatchNode* n = below.back();
            below.pop_back();
            affected.insert(affected.end(), n->ids.begin(), n->ids.end());
            for (const auto& [key, child] : n->children) below.push_back(child.get());
        }
    }
    // In the order they were added, as one list would give them.
    std::sort(affected.begin(), affected.end());
    Deliveries out;
    for (std::uint64_t id : affected) {
        // The lookup cannot miss: Watch adds an id to tree and map under one lock, and Unwatch
        // takes it out of the tree first.
        Watcher& w = watchers_.find(id)->second;
        const DbValue& now = root_.At(w.path.keys);
        // Writing an equal value, or changing a sibling of the watched node, produces no delivery.
        if (now == w.last) continue;
        w.last = now;
        out.push_back({w.fn, w.last});
    }
    return out;
}

std::uint64_t EmbeddedDatabase::EnqueueLocked(Deliveries deliveries) {
    if (deliveries.empty()) return 0;
    // Lock order is data lock, then queue lock. DeliverUpTo holds no queue lock while it calls
    // watch functions, so the reverse order does not arise there.
    std::lock_guard q(queueMutex_);
    // The first ticket is 1, which leaves 0 free to mean that nothing was queued.
    queue_.push_back({++queuedTicket_, std::move(deliveries)});
    return queuedTicket_;
}

namespace {
// The database whose queue this thread delivers now (a watch function that
// writes must not wait for its own delivery).
thread_local const void* tDeliveringFor = nullptr;
}  // namespace

void EmbeddedDatabase::DeliverUpTo(std::uint64_t ticket) {
    // For a write made inside a watch function, the outer loop on this same thread picks up the
    // new versions after the current ones.
    if (ticket == 0 || tDeliveringFor == this) return;
    std::unique_lock q(queueMutex_);
    while (deliveredTicket_ < ticket) {
        if (delivering_) {
            queueCv_.wait(q);
            continue;
        }
        delivering_ = true;
        tDeliveringFor = this;
        // Its own versions and those queued meanwhile, up to a bound: the one
        // delivering has a commit of its own to return from.
        const std::uint64_t until = ticket + 256;
        while (!queue_.empty() && deliveredTicket_ < until) {
            Queued next = std::move(queue_.front());
            queue_.pop_front();
            q.unlock();
            for (const auto& d : next.deliveries) (*d.fn)(d.value);
            q.lock();
            // Advanced only after the functions have returned, since Unwatch relies on it to know
            // that no earlier call is still running.
            deliveredTicket_ = next.ticket;
            queueCv_.notify_all();
        }
        tDeliveringFor = nullptr;
        delivering_ = false;
        queueCv_.notify_all();
    }
}

void EmbeddedDatabase::SaveLocked() {
    if (file_.empty()) return;
    // The whole tree is written on each commit with the data lock held, so the cost grows with the
    // tree and not with the change.
    WritePrivateFile(file_, root_.Dump(), false);
}

}  // namespace platform
