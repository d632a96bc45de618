/*
 * Runs database calls one at a time, in the order they were made, on a worker thread and hands the
 * answers to the deliver function, by default the main-thread queue. A write that finds the server
 * unavailable joins pending_, is kept in a file and is sent later in order, while ApplyLocally
 * already shows listeners its effect. Listeners bypass that queue: they are opened on the backend
 * directly and their reports reach OnWatch on a backend thread. Each listener holds committed
 * writes not yet reported (acked) and values shown before their report (echoes). Once the worker
 * runs, it alone touches pending_ and offline_; listener state needs shared_->mutex.
 */
#include "platform/database/DatabaseClient.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include "engine/Log.h"
#include "engine/MainThread.h"
#include "platform/database/PrivateFile.h"
#include "engine/ThreadName.h"

namespace platform {

// ---- DataSnapshot ----

DataSnapshot::DataSnapshot(std::string key, DbValue canonical)
    : key_(std::move(key)), canonical_(std::move(canonical)), read_(canonical_.ReadForm()) {}

// A null node gives nullopt, so a caller can tell "nothing there" from JSON text.
std::optional<std::string> DataSnapshot::GetRawJsonValue() const {
    if (read_.IsNull()) return std::nullopt;
    return read_.Dump();
}

// Built from the canonical value, because the constructor takes that form and derives each child's
// read form itself.
std::vector<DataSnapshot> DataSnapshot::Children() const {
    std::vector<DataSnapshot> out;
    for (const auto& [k, v] : canonical_.AsMap()) out.emplace_back(k, v);
    return out;
}

std::int64_t DataSnapshot::ChildrenCount() const {
    return static_cast<std::int64_t>(canonical_.AsMap().size());
}

DataSnapshot DataSnapshot::Child(const std::string& key) const {
    return DataSnapshot(key, canonical_.At({key}));
}

// ---- DatabaseClient ----

namespace {

// Bounds of what a listener keeps for the device's own writes: reports heard
// while one write is on its way, and acknowledged writes not yet reported
// (the oldest go first: a server that far behind starts again from its
// present value).
constexpr std::size_t kHeardDuringWriteLimit = 1024;
constexpr std::size_t kAckedLimit = 64;

// True when one node lies on the way to the other, so that a write to either can change both:
// "games/7" overlaps "games/7/turn" but not "games/8".
bool Overlaps(const DbPath& a, const DbPath& b) {
    return a.IsPrefixOf(b) || b.IsPrefixOf(a);
}

// The words LoadQueue looks for in the offline file. The numbers are PendingWrite::Kind values
// cast by PersistQueue, so 1 must stay SetKeep and 2 Remove: reordering that enum would store the
// wrong word.
const char* KindName(int kind) {
    switch (kind) {
        case 1:
            return "setKeep";
        case 2:
            return "remove";
        default:
            return "set";
    }
}

// Carries the children named in keep over from current unless value brings its own. Value {a:1}
// over current {a:0, b:2, c:3} with keep [b] gives {a:1, b:2}: c is gone and a is the new one. A
// value that is neither null nor a map has no room for children and replaces the node as it is.
DbValue MergeKept(const DbValue& value, const DbValue& current,
                  const std::vector<std::string>& keep) {
    if (!value.IsNull() && !value.IsMap()) return value;
    DbValue merged = value;
    for (const auto& k : keep) {
        const DbValue* old = current.IsMap() ? current.Find({k}) : nullptr;
        if (old && !merged.Find({k})) merged.MutableMap()[k] = *old;
    }
    return merged;
}

}  // namespace

DatabaseClient::DatabaseClient(std::shared_ptr<IDatabaseBackend> backend,
                               DatabaseClientOptions options)
    : backend_(std::move(backend)),
      options_(std::move(options)),
      shared_(std::make_shared<Shared>()) {
    if (!options_.deliver)
        options_.deliver = [](std::function<void()> fn) {
            engine::MainThreadQueue::Get().Post(std::move(fn));
        };
    // Before the worker starts, because pending_ and offline_ have no lock of their own.
    LoadQueue();
    worker_ = engine::StartNamedThread("db-client", [this] { WorkerLoop(); });
}

DatabaseClient::~DatabaseClient() {
    // First of all, so that answers already posted to the deliver function do nothing when their
    // turn comes.
    shared_->alive = false;
    {
        // The flag changes under the lock the worker waits with; otherwise the worker could test
        // it, miss the notification and sleep on. Operations not yet started are dropped without
        // an answer.
        std::lock_guard lock(opsMutex_);
        stop_ = true;
    }
    opsCv_.notify_all();
    if (worker_.joinable()) worker_.join();
    std::vector<std::uint64_t> watches;
    {
        std::lock_guard lock(shared_->mutex);
        for (auto& [id, l] : shared_->listeners)
            if (l.watchId) watches.push_back(l.watchId);
        shared_->listeners.clear();
    }
    // Called with the mutex free, since OnWatch takes the same mutex on a backend thread.
    for (auto w : watches) backend_->Unwatch(w);
}

// The lambda holds its own reference to shared_, so it can still check alive after the client is
// gone.
void DatabaseClient::Deliver(std::function<void()> fn) {
    options_.deliver([shared = shared_, fn = std::move(fn)] {
        if (shared->alive) fn();
    });
}

void DatabaseClient::Enqueue(std::function<void()> op) {
    // Tracked: headless frames deliver what the operation answers at a fixed frame.
    op = engine::MainThreadQueue::Get().Tracked(std::move(op),
                                                engine::MainThreadQueue::kNetworkWaitLimit);
    {
        std::lock_guard lock(opsMutex_);
        ops_.push_back(std::move(op));
    }
    opsCv_.notify_one();
}

// A refused argument takes the same route as a server's answer, so callers need only handle one
// kind of reply.
void DatabaseClient::FailLater(const StatusCallback& done, const std::string& message) {
    if (!done) return;
    Deliver([done, message] { done(DbStatus::Error(DbErrorCode::Invalid, message)); });
}

void DatabaseClient::Read(const std::string& path, ReadCallback done) {
    std::string error;
    auto p = DbPath::Parse(path, true, &error);
    if (!p) {
        if (done)
            Deliver([done, error] { done(DbStatus::Error(DbErrorCode::Invalid, error), {}); });
        return;
    }
    // Reads are not kept for later: with the server away, done gets the backend's error. What the
    // node holds on the server is returned, without the writes still waiting in pending_.
    Enqueue([this, p = *p, done = std::move(done)] {
        DbValue value;
        DbStatus st = backend_->Read(p, &value);
        if (st.code == DbErrorCode::Unavailable) connected_ = false;
        if (!done) return;
        std::string key = p.keys.empty() ? std::string() : p.keys.back();
        Deliver([done, st, snap = DataSnapshot(key, std::move(value))] { done(st, snap); });
    });
}

void DatabaseClient::QueryEqual(const std::string& path, const std::string& child, DbValue value,
                                ReadCallback done) {
    std::string error;
    auto p = DbPath::Parse(path, true, &error);
    if (p && !DbKeyIsValid(child)) {
        error = "invalid child key \"" + child + "\"";
        p.reset();
    }
    if (!p) {
        if (done)
            Deliver([done, error] { done(DbStatus::Error(DbErrorCode::Invalid, error), {}); });
        return;
    }
    Enqueue([this, p = *p, child, value = std::move(value), done = std::move(done)] {
        DbValue out;
        DbStatus st = backend_->QueryEqual(p, child, value, &out);
        if (st.code == DbErrorCode::Unavailable) connected_ = false;
        if (!done) return;
        std::string key = p.keys.empty() ? std::string() : p.keys.back();
        Deliver([done, st, snap = DataSnapshot(key, std::move(out))] { done(st, snap); });
    });
}

void DatabaseClient::Set(const std::string& path, DbValue value, StatusCallback done) {
    SetKeepingChildren(path, std::move(value), {}, std::move(done));
}

void DatabaseClient::SetKeepingChildren(const std::string& path, DbValue value,
                                        std::vector<std::string> keep, StatusCallback done) {
    std::string error;
    auto p = DbPath::Parse(path, false, &error);
    if (p && !value.Validate(&error)) p.reset();
    if (!p) return FailLater(done, error);
    // The value is validated as the caller gave it and only then normalized, so an error speaks of
    // the caller's own value. The existed flag matters to Remove alone and is dropped here.
    PendingWrite w;
    w.kind = keep.empty() ? PendingWrite::Kind::Set : PendingWrite::Kind::SetKeep;
    w.path = std::move(*p);
    w.value = value.Normalized();
    w.keep = std::move(keep);
    if (done) w.done = [done](DbStatus s, bool) { done(std::move(s)); };
    SubmitWrite(std::move(w));
}

// The key is returned at once, before the write has run; whether it was stored is told only
// through done. A bad path returns an empty key. A bad value still returns a key, and the error
// comes through done.
std::string DatabaseClient::Push(const std::string& path, DbValue value, StatusCallback done) {
    std::string key = GeneratePushKey();
    std::string error;
    auto p = DbPath::Parse(path, false, &error);
    if (!p) {
        FailLater(done, error);
        return {};
    }
    Set(path + "/" + key, std::move(value), std::move(done));
    return key;
}

void DatabaseClient::Remove(const std::string& path, RemoveCallback done) {
    std::string error;
    auto p = DbPath::Parse(path, false, &error);
    if (!p) {
        if (done)
            Deliver([done, error] { done(DbStatus::Error(DbErrorCode::Invalid, error), false); });
        return;
    }
    PendingWrite w;
    w.kind = PendingWrite::Kind::Remove;
    w.path = std::move(*p);
    w.done = std::move(done);
    SubmitWrite(std::move(w));
}

void DatabaseClient::RunTransaction(const std::string& path, TransactionFunction fn,
                                    TransactionCallback done) {
    std::string error;
    auto p = DbPath::Parse(path, false, &error);
    if (!p) {
        if (done)
            Deliver(
                [done, error] { done(DbStatus::Error(DbErrorCode::Invalid, error), false, {}); });
        return;
    }
    Enqueue([this, p = *p, fn = std::move(fn), done = std::move(done)] {
        std::string invalid;
        // May run several times after conflicts and on another thread than the caller's, so fn
        // must depend only on the data it is given. Capturing by reference works because Transact
        // returns only when it has finished with the function.
        auto txfn = [&fn, &invalid](const DbValue& current) -> std::optional<DbValue> {
            MutableData data(current.ReadForm());
            TransactionResult r = fn(data);
            if (!r.success) return std::nullopt;
            std::string why;
            if (!r.value.Validate(&why)) {
                invalid = why;
                return std::nullopt;
            }
            // Forgets a failure from an earlier attempt, so that invalid describes the last run
            // only.
            invalid.clear();
            return r.value.Normalized();
        };
        DbValue committed;
        BeginWrite();
        DbStatus st = backend_->Transact(p, txfn, &committed);
        bool didCommit = st.ok();
        EndWrite(didCommit ? &p : nullptr, committed);
        // Two cases end as Aborted. If fn itself gave up, that is no error: done gets Ok with
        // didCommit false. If fn returned an invalid value, done gets Invalid with the reason. In
        // both the node is read again, so that the snapshot holds its present value. Unlike plain
        // writes, a transaction that finds the server away is not queued, as its result depends on
        // data it cannot see.
        if (st.code == DbErrorCode::Aborted) {
            st = invalid.empty() ? DbStatus::Ok() : DbStatus::Error(DbErrorCode::Invalid, invalid);
            backend_->Read(p, &committed);
        }
        if (st.code == DbErrorCode::Unavailable) connected_ = false;
        if (!done) return;
        std::string key = p.keys.empty() ? std::string() : p.keys.back();
        Deliver([done, st, didCommit, snap = DataSnapshot(key, std::move(committed))] {
            done(st, didCommit, snap);
        });
    });
}

void DatabaseClient::Call(const std::string& service, DbValue request, CallCallback done) {
    if (!request.IsMap()) {
        if (done)
            Deliver([done] {
                done(DbStatus::Error(DbErrorCode::Invalid, "a service request must be a map"), {});
            });
        return;
    }
    Enqueue([this, service, request = std::move(request), done = std::move(done)] {
        DbValue answer;
        DbStatus st = backend_->Call(service, request, &answer);
        if (!done) return;
        Deliver([done, st, answer = answer.ReadForm()] { done(st, answer); });
    });
}

// Takes its turn in the operation queue: calls made earlier run under the old login, later ones
// under the new. AddValueListener does not wait in that queue, so a listener that needs the new
// login has to be added after done reports success.
void DatabaseClient::SetLogin(DbLogin login, StatusCallback done) {
    Enqueue([this, login = std::move(login), done = std::move(done)] {
        DbStatus st = backend_->SetLogin(login);
        if (done) Deliver([done, st] { done(st); });
    });
}

// Returns 0, with no listener added, for a bad path or an empty function.
DatabaseClient::ListenerId DatabaseClient::AddValueListener(const std::string& path,
                                                            ValueListener fn) {
    auto p = DbPath::Parse(path, false, nullptr);
    if (!p || !fn) return 0;
    ListenerId id = nextListener_++;
    {
        // Registered before Watch, because the backend may report the present value before Watch
        // returns and OnWatch drops reports for an unknown id.
        std::lock_guard lock(shared_->mutex);
        Listener& l = shared_->listeners[id];
        l.path = *p;
        l.fn = std::move(fn);
    }
    std::uint64_t watch = backend_->Watch(*p, [this, id](const DbValue& v) { OnWatch(id, v); });
    bool gone = false;
    {
        std::lock_guard lock(shared_->mutex);
        auto it = shared_->listeners.find(id);
        if (it == shared_->listeners.end())
            gone = true;
        else
            it->second.watchId = watch;
    }
    // RemoveValueListener ran while Watch was being opened. It found watchId still 0 and could not
    // close the watch, so that is done here.
    if (gone) backend_->Unwatch(watch);
    return id;
}

// An unknown id, or one already removed, is ignored. Deliveries posted earlier but not yet begun
// look the id up again, find nothing and stay silent.
void DatabaseClient::RemoveValueListener(ListenerId id) {
    std::uint64_t watch = 0;
    {
        std::lock_guard lock(shared_->mutex);
        auto it = shared_->listeners.find(id);
        if (it == shared_->listeners.end()) return;
        watch = it->second.watchId;
        shared_->listeners.erase(it);
    }
    if (watch) backend_->Unwatch(watch);
}

void DatabaseClient::OnWatch(ListenerId id, const DbValue& value) {
    std::lock_guard lock(shared_->mutex);
    auto it = shared_->listeners.find(id);
    if (it == shared_->listeners.end()) return;
    Listener& l = it->second;
    // A report of one of the device's acknowledged writes (or of a later
    // version): those up to it need no showing ahead any more.
    if (shared_->writing && l.heardDuringWrite.size() < kHeardDuringWriteLimit)
        l.heardDuringWrite.push_back(value);
    // Entries stand in commit order, so a match settles all before it too. With turn=3 and turn=4
    // acknowledged, a report with turn=4 clears both, while one with turn=3 leaves turn=4 waiting.
    auto reported = std::find_if(l.acked.begin(), l.acked.end(), [&](const Listener::Landed& a) {
        return value.At(a.rel) == a.value;
    });
    if (reported != l.acked.end()) l.acked.erase(l.acked.begin(), reported + 1);
    if (!l.echoes.empty()) {
        // The server caught up with a value already shown: heard once is enough.
        auto echo = std::find(l.echoes.begin(), l.echoes.end(), value);
        if (echo != l.echoes.end()) {
            // Earlier echoes go as well, since the server may skip versions: of the shown values
            // A, B and C, a report of B removes A and B and leaves C expected.
            l.echoes.erase(l.echoes.begin(), echo + 1);
            return;
        }
        // Older than what the device's own queued writes show: they are still
        // on their way, and this value would step back.
        if (l.unsent > 0) return;
        // None of the device's writes is waiting and the value was never shown ahead, so the
        // server's version counts and is delivered below.
        l.echoes.clear();
    }
    // The heard flag is needed beside last: an empty node reports null, and that first report must
    // get through even though it equals a default DbValue.
    if (l.heard && l.last == value) return;
    l.heard = true;
    l.last = value;
    std::string key = l.path.keys.empty() ? std::string() : l.path.keys.back();
    // The function is looked up at delivery time and called with the mutex released, so a callback
    // may itself add or remove listeners.
    Deliver([shared = shared_, id, snap = DataSnapshot(key, value)] {
        ValueListener fn;
        {
            std::lock_guard lock(shared->mutex);
            auto it = shared->listeners.find(id);
            if (it == shared->listeners.end()) return;
            fn = it->second.fn;
        }
        fn(snap);
    });
}

std::size_t DatabaseClient::PendingWriteCount() const {
    return pendingCount_.load();
}

void DatabaseClient::SubmitWrite(PendingWrite w) {
    // Held by pointer so that the lambda, whose captures are const, can still move the write into
    // pending_.
    auto shared = std::make_shared<PendingWrite>(std::move(w));
    Enqueue([this, shared] {
        PendingWrite& w = *shared;
        // With anything waiting, a new write must line up behind it; sent directly, it would
        // overtake older writes to the same node. Its done stays with it and is called only once
        // the server has given a final answer.
        if (!pending_.empty() || offline_) {
            pending_.push_back(std::move(w));
            pendingCount_ = pending_.size();
            PersistQueue();
            ApplyLocally(pending_.back());
            TryFlush();
            return;
        }
        bool existed = false;
        DbValue committed;
        BeginWrite();
        DbStatus st = Execute(w, &existed, &committed);
        // Only a committed write is recorded for the listeners; a null path just ends the
        // collecting of reports.
        EndWrite(st.ok() ? &w.path : nullptr, committed);
        if (st.code == DbErrorCode::Unavailable) {
            offline_ = true;
            connected_ = false;
            pending_.push_back(std::move(w));
            pendingCount_ = pending_.size();
            PersistQueue();
            ApplyLocally(pending_.back());
            return;
        }
        // Any other error is the final answer: the write is reported to the caller and not tried
        // again.
        if (w.done) Deliver([done = w.done, st, existed] { done(st, existed); });
    });
}

// Kept children are merged with what the server holds when the write runs, so a write queued
// offline keeps the children as they are at sending time. Only Remove sets *existed, and a rerun
// after a conflict sets it anew from fresh data.
DbStatus DatabaseClient::Execute(PendingWrite& w, bool* existed, DbValue* committed) {
    switch (w.kind) {
        case PendingWrite::Kind::Set:
            return backend_->Transact(
                w.path, [&w](const DbValue&) { return std::optional<DbValue>(w.value); },
                committed);
        case PendingWrite::Kind::SetKeep:
            return backend_->Transact(
                w.path,
                [&w](const DbValue& cur) {
                    return std::optional<DbValue>(MergeKept(w.value, cur, w.keep).Normalized());
                },
                committed);
        case PendingWrite::Kind::Remove:
            return backend_->Transact(
                w.path,
                [existed](const DbValue& cur) {
                    *existed = !cur.IsNull();
                    return std::optional<DbValue>(DbValue());
                },
                committed);
    }
    return DbStatus::Error(DbErrorCode::Internal, "unknown write");
}

void DatabaseClient::TryFlush() {
    auto now = std::chrono::steady_clock::now();
    // The interval limits attempts only while offline, because every new operation leads here too
    // and would otherwise try the dead server each time.
    if (now - lastTry_ < options_.reconnectInterval && offline_) return;
    lastTry_ = now;
    if (pending_.empty()) {
        if (backend_->Ping().ok()) {
            offline_ = false;
            connected_ = true;
        }
        return;
    }
    while (!pending_.empty()) {
        bool existed = false;
        DbValue committed;
        DbStatus st = Execute(pending_.front(), &existed, &committed);
        if (st.code == DbErrorCode::Unavailable) {
            offline_ = true;
            connected_ = false;
            return;
        }
        // Reached on success and on refusal alike: a refused write leaves the queue with its
        // error, so it cannot block those behind it. The file is rewritten only after the answer,
        // so a crash in between sends the write again instead of losing it.
        Sent(pending_.front());
        auto done = std::move(pending_.front().done);
        pending_.pop_front();
        pendingCount_ = pending_.size();
        PersistQueue();
        if (done) Deliver([done, st, existed] { done(st, existed); });
    }
    offline_ = false;
    connected_ = true;
}

// Counterpart of the count in ApplyLocally. The test for a positive count is needed because writes
// loaded from the file, or queued before the listener was added, were never counted for it.
void DatabaseClient::Sent(const PendingWrite& w) {
    std::lock_guard lock(shared_->mutex);
    for (auto& [id, l] : shared_->listeners)
        if ((w.path.IsPrefixOf(l.path) || l.path.IsPrefixOf(w.path)) && l.unsent > 0) --l.unsent;
}

// Opens the span in which OnWatch collects reports; each BeginWrite needs its EndWrite, with the
// backend call between them.
void DatabaseClient::BeginWrite() {
    std::lock_guard lock(shared_->mutex);
    shared_->writing = true;
    for (auto& [id, l] : shared_->listeners) l.heardDuringWrite.clear();
}

void DatabaseClient::EndWrite(const DbPath* path, const DbValue& committed) {
    std::lock_guard lock(shared_->mutex);
    shared_->writing = false;
    for (auto& [id, l] : shared_->listeners) {
        std::vector<DbValue> heard = std::move(l.heardDuringWrite);
        l.heardDuringWrite.clear();
        if (!path || !Overlaps(*path, l.path)) continue;
        Listener::Landed landed;
        // Expresses the write from the listener's node. For a listener on "games/7", a write to
        // "games" leaves rel empty and takes child 7 of the committed value; a write to
        // "games/7/turn" gives rel "turn" and the whole committed value.
        if (path->IsPrefixOf(l.path)) {
            landed.value = committed.At(l.path.RelativeTo(*path));
        } else {
            landed.rel = path->RelativeTo(l.path);
            landed.value = committed;
        }
        // Already reported (the report came before the answer).
        if (std::any_of(heard.begin(), heard.end(),
                        [&](const DbValue& v) { return v.At(landed.rel) == landed.value; }))
            continue;
        // No change to what the listener will have heard by then.
        const DbValue* base = &l.last;
        // The comparison is with last plus the acknowledged writes still to be reported. With last
        // turn=2 and turn=3 acknowledged, a new write of turn=2 equals last but is a real change.
        // A write that changes nothing brings no report, so an entry for it would wait in vain.
        DbValue expected;
        if (!l.acked.empty()) {
            expected = l.last;
            for (const auto& a : l.acked) expected.SetAt(a.rel, a.value);
            base = &expected;
        }
        if (l.heard && base->At(landed.rel) == landed.value) continue;
        l.acked.push_back(std::move(landed));
        while (l.acked.size() > kAckedLimit) l.acked.pop_front();
    }
}

// The caller holds shared_->mutex. Each value shown is remembered as an echo: offline writes of 3
// and then 4 are heard at once, and when the server later reports 3 and 4, OnWatch swallows both.
void DatabaseClient::ShowAhead(ListenerId id, Listener& l, const DbValue& next) {
    if (l.heard && l.last == next) return;
    l.heard = true;
    l.last = next;
    l.echoes.push_back(next);
    std::string key = l.path.keys.empty() ? std::string() : l.path.keys.back();
    Deliver([shared = shared_, id, snap = DataSnapshot(key, next)] {
        ValueListener fn;
        {
            std::lock_guard lock(shared->mutex);
            auto it = shared->listeners.find(id);
            if (it == shared->listeners.end()) return;
            fn = it->second.fn;
        }
        fn(snap);
    });
}

// Needed before an offline change is built on last. If turn=3 is acknowledged but last still has
// turn=2, a queued change of another child would show the old turn again, and the result would
// never match the server's report.
void DatabaseClient::ShowAcknowledged(ListenerId id, Listener& l) {
    // Shown ahead like the offline value after them: the server's reports
    // of them, when it answers again, are not heard twice.
    for (const auto& a : l.acked) {
        if (!a.rel.empty() && !l.heard) continue;  // no base to apply the change to
        DbValue next = l.last;
        next.SetAt(a.rel, a.value);
        ShowAhead(id, l, next);
    }
    l.acked.clear();
}

void DatabaseClient::ApplyLocally(const PendingWrite& w) {
    std::lock_guard lock(shared_->mutex);
    for (auto& [id, l] : shared_->listeners) {
        if (!Overlaps(w.path, l.path)) continue;
        // Counted even where nothing is shown below, because Sent takes one off by the same path
        // test.
        ++l.unsent;
        // What the server acknowledged comes before what waits for it.
        ShowAcknowledged(id, l);
        DbValue next;
        if (w.path.IsPrefixOf(l.path)) {
            auto rel = l.path.RelativeTo(w.path);
            if (w.kind == PendingWrite::Kind::Remove) {
                next = DbValue();
            } else if (w.kind == PendingWrite::Kind::SetKeep && !rel.empty() &&
                       std::find(w.keep.begin(), w.keep.end(), rel[0]) != w.keep.end() &&
                       !w.value.Find({rel[0]})) {
                // For a listener on "users/1/stats/wins" and a write to "users/1" that keeps
                // "stats", rel[0] is "stats"; unless the new value brings its own "stats", there
                // is nothing to show.
                continue;  // a kept child is unchanged
            } else {
                next = w.value.At(rel);
            }
        } else {
            if (!l.heard) continue;  // no base to apply the change to
            // The write lies below the listened node, so it is worked into the last value heard
            // and the listener gets the whole node.
            auto rel = w.path.RelativeTo(l.path);
            next = l.last;
            if (w.kind == PendingWrite::Kind::Remove)
                next.SetAt(rel, DbValue());
            else if (w.kind == PendingWrite::Kind::SetKeep)
                next.SetAt(rel, MergeKept(w.value, next.At(rel), w.keep));
            else
                next.SetAt(rel, w.value);
        }
        ShowAhead(id, l, next);
    }
}

// Rewrites the whole file, one JSON record per line, so Dump must not break a line. Callbacks
// cannot be stored: writes loaded after a restart are sent without telling anyone. Without a file
// name the queue lives in memory only.
void DatabaseClient::PersistQueue() {
    if (options_.offlineQueueFile.empty()) return;
    std::string text;
    for (const auto& w : pending_) {
        DbValue::Map line;
        line["kind"] = KindName(static_cast<int>(w.kind));
        line["path"] = w.path.ToString();
        // A missing value is read back as null, which is what Remove carries.
        if (!w.value.IsNull()) line["value"] = w.value;
        DbValue::List keep;
        for (const auto& k : w.keep) keep.emplace_back(k);
        if (!keep.empty()) line["keep"] = std::move(keep);
        text += DbValue(std::move(line)).Dump();
        text += '\n';
    }
    std::error_code ec;
    std::filesystem::create_directories(options_.offlineQueueFile.parent_path(), ec);
    // The queue may hold the player's data: only the owner reads it.
    if (!WritePrivateFile(options_.offlineQueueFile, text))
        engine::LogError("Database: the offline writes could not be kept in " +
                         options_.offlineQueueFile.string());
}

// Lines that do not parse or have a bad path are skipped one by one, so a damaged line does not
// cost the others.
void DatabaseClient::LoadQueue() {
    if (options_.offlineQueueFile.empty()) return;
    std::ifstream in(options_.offlineQueueFile, std::ios::binary);
    if (!in) return;
    std::string text;
    while (std::getline(in, text)) {
        auto line = DbValue::Parse(text);
        if (!line || !line->IsMap()) continue;
        auto p = DbPath::Parse(line->At({"path"}).AsString(), false, nullptr);
        if (!p) continue;
        PendingWrite w;
        const std::string& kind = line->At({"kind"}).AsString();
        // A line of unknown kind is skipped: read as a plain set of nothing it
        // would delete the node.
        if (kind != "set" && kind != "setKeep" && kind != "remove") continue;
        w.kind = kind == "remove"    ? PendingWrite::Kind::Remove
                 : kind == "setKeep" ? PendingWrite::Kind::SetKeep
                                     : PendingWrite::Kind::Set;
        w.path = std::move(*p);
        w.value = line->At({"value"}).Normalized();
        const DbValue keep = line->At({"keep"}).ReadForm();
        for (const auto& k : keep.AsList()) w.keep.push_back(k.AsString());
        pending_.push_back(std::move(w));
    }
    pendingCount_ = pending_.size();
    // Starts as offline until a flush gets all of them through; new writes line up behind them.
    if (!pending_.empty()) offline_ = true;
}

void DatabaseClient::WorkerLoop() {
    while (true) {
        std::function<void()> op;
        {
            std::unique_lock lock(opsMutex_);
            auto ready = [this] { return stop_ || !ops_.empty(); };
            // With nothing to send the worker sleeps until an operation comes. Otherwise it also
            // wakes after the reconnect interval, with op left empty, just to try the server
            // again.
            if (pending_.empty() && !offline_)
                opsCv_.wait(lock, ready);
            else
                opsCv_.wait_for(lock, options_.reconnectInterval, ready);
            if (stop_) return;
            if (!ops_.empty()) {
                op = std::move(ops_.front());
                ops_.pop_front();
            }
        }
        // Before the operation, so that a read made after offline writes sees them if the server
        // is back. Both run without opsMutex_, so other threads can go on adding operations.
        if (offline_ || !pending_.empty()) TryFlush();
        if (op) op();
    }
}

// Makes a 20-character key: 8 digits of milliseconds, then 12 random ones, in base 64. The
// characters of kChars stand in ASCII order, so keys sort as text in the order they were made;
// changing that order would break this.
std::string DatabaseClient::GeneratePushKey() {
    static const char kChars[] = "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
    static std::mutex mutex;
    static std::int64_t lastTime = 0;
    static int lastRandom[12] = {};
    static std::mt19937_64 rng(std::random_device{}());
    std::lock_guard lock(mutex);
    std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    // Also true when the clock has stepped back: the last time is used again, so keys never go
    // backwards with it.
    bool same = now <= lastTime;
    if (same) now = lastTime;
    lastTime = now;
    char out[20];
    std::int64_t t = now;
    // Fills from the right, lowest digit first: a time of 323 is 5 * 64 + 3, which ends in
    // kChars[5] and kChars[3], "42", after six "-".
    for (int i = 7; i >= 0; --i) {
        out[i] = kChars[t % 64];
        t /= 64;
    }
    if (!same) {
        for (int& r : lastRandom) r = static_cast<int>(rng() % 64);
    } else {
        // Within one millisecond the random part counts up by one instead of being drawn again,
        // which keeps the order: digits ending in 5, 63 become 6, 0.
        int i = 11;
        while (i >= 0 && lastRandom[i] == 63) lastRandom[i--] = 0;
        if (i >= 0) ++lastRandom[i];
    }
    for (int i = 0; i < 12; ++i) out[8 + i] = kChars[lastRandom[i]];
    // The length is given because out has no terminating zero.
    return std::string(out, 20);
}

}  // namespace platform
