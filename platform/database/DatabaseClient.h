#pragma once

// The game's client of the online realtime database.
//
//   auto client = std::make_shared<platform::DatabaseClient>(backend, options);
//   client->Set("production/users/ab12/level", 3, [](platform::DbStatus s) { ... });
//   auto id = client->AddValueListener("production/games/g1/data",
//                                      [](const platform::DataSnapshot& s) { ... });
//
// Operations run in call order on the client's worker thread; every completion
// and listener call is handed to the deliver function (by default the engine's
// main-thread queue). A listener is called with the present value when added
// and then after every change. Writes made while the server cannot be reached
// are kept in order (in the offline queue file when one is given, so they last
// across restarts) and sent when it is back; their completions come only then,
// but the client's own listeners see them at once.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/database/DatabaseBackend.h"
#include "platform/database/DbValue.h"

namespace platform {

// One read of a node: its key and value.
class DataSnapshot {
  public:
    DataSnapshot() = default;
    DataSnapshot(std::string key, DbValue canonical);

    const std::string& Key() const { return key_; }
    bool Exists() const { return !read_.IsNull(); }
    // The plain value (lists where the keys are "0".."n-1").
    const DbValue& Value() const { return read_; }
    // The value as JSON text; nullopt when nothing is stored.
    std::optional<std::string> GetRawJsonValue() const;
    std::vector<DataSnapshot> Children() const;  // in key order
    std::int64_t ChildrenCount() const;
    DataSnapshot Child(const std::string& key) const;

  private:
    std::string key_;
    DbValue canonical_;
    DbValue read_;
};

// The node's data handed to a transaction function.
class MutableData {
  public:
    explicit MutableData(DbValue value) : value_(std::move(value)) {}
    const DbValue& Value() const { return value_; }
    void SetValue(DbValue value) { value_ = std::move(value); }

  private:
    DbValue value_;
};

struct TransactionResult {
    bool success = false;
    DbValue value;
    static TransactionResult Success(const MutableData& data) { return {true, data.Value()}; }
    static TransactionResult Abort() { return {}; }
};

struct DatabaseClientOptions {
    // Where writes made offline are kept; empty keeps them in memory only.
    std::filesystem::path offlineQueueFile;
    // Runs completions and listener calls; default: engine::MainThreadQueue.
    std::function<void(std::function<void()>)> deliver;
    // How often an unreachable server is tried again.
    std::chrono::milliseconds reconnectInterval{200};
};

class DatabaseClient {
  public:
    using StatusCallback = std::function<void(DbStatus)>;
    using ReadCallback = std::function<void(DbStatus, DataSnapshot)>;
    using RemoveCallback = std::function<void(DbStatus, bool existed)>;
    using TransactionFunction = std::function<TransactionResult(MutableData&)>;
    using TransactionCallback = std::function<void(DbStatus, bool committed, DataSnapshot)>;
    using ValueListener = std::function<void(const DataSnapshot&)>;
    using ListenerId = std::uint64_t;

    DatabaseClient(std::shared_ptr<IDatabaseBackend> backend, DatabaseClientOptions options = {});
    ~DatabaseClient();
    DatabaseClient(const DatabaseClient&) = delete;
    DatabaseClient& operator=(const DatabaseClient&) = delete;

    // Paths are "/"-separated keys; an empty key anywhere is refused with an
    // Invalid status. Read and QueryEqual accept one trailing "/".
    void Read(const std::string& path, ReadCallback done);
    // Replaces the node; a null value deletes it.
    void Set(const std::string& path, DbValue value, StatusCallback done);
    // Replaces the node but keeps its present children named in keep when the
    // new value does not give them (records whose children others write).
    void SetKeepingChildren(const std::string& path, DbValue value, std::vector<std::string> keep,
                            StatusCallback done);
    // Writes under a new generated child key, which is returned (empty when
    // the path is refused).
    std::string Push(const std::string& path, DbValue value, StatusCallback done);
    // existed tells whether there was anything to remove.
    void Remove(const std::string& path, RemoveCallback done);
    void RunTransaction(const std::string& path, TransactionFunction fn, TransactionCallback done);
    // The children of path whose child `child` equals value (snapshot of path).
    void QueryEqual(const std::string& path, const std::string& child, DbValue value,
                    ReadCallback done);

    // Asks a service beside the database ("accounts") in call order with the
    // other operations; the answer (a map) or the service's refusal comes on
    // the deliver function. Never queued offline: an unreachable server or a
    // service that does not answer fails with Unavailable.
    using CallCallback = std::function<void(DbStatus, DbValue answer)>;
    void Call(const std::string& service, DbValue request, CallCallback done);
    // The login this client acts as for every later operation (empty user: the
    // newcomer's). Unsupported from a database without logins.
    void SetLogin(DbLogin login, StatusCallback done);

    // 0 when the path is refused.
    ListenerId AddValueListener(const std::string& path, ValueListener fn);
    void RemoveValueListener(ListenerId id);

    // The storage this client works on (for its optional operations: services, logins and
    // the analytics stream).
    const std::shared_ptr<IDatabaseBackend>& Backend() const { return backend_; }

    // False after an operation found the server unreachable, until it answers.
    bool IsConnected() const { return connected_.load(); }
    std::size_t PendingWriteCount() const;

    // A new child key: time-ordered, unique within the process.
    static std::string GeneratePushKey();

  private:
    struct PendingWrite {
        enum class Kind { Set, SetKeep, Remove } kind = Kind::Set;
        DbPath path;
        DbValue value;
        std::vector<std::string> keep;
        RemoveCallback done;  // may be empty (restored from the queue file)
    };
    struct Listener {
        DbPath path;
        ValueListener fn;
        DbValue last;
        bool heard = false;
        std::uint64_t watchId = 0;
        // Values shown for this device's queued writes that the server has not
        // yet reported back, oldest first, and how many of those writes are
        // still on their way: the server's reports of them (or of older
        // versions) are not heard twice.
        std::deque<DbValue> echoes;
        int unsent = 0;
        // This device's acknowledged writes the server has not reported back
        // yet, oldest first: where in the node each landed and what it holds
        // there. A value shown for a write made offline would step over them,
        // so they are shown first.
        struct Landed {
            std::vector<std::string> rel;
            DbValue value;
        };
        std::deque<Landed> acked;
        // What the server reported while one of this device's writes was on
        // its way: its report may come before its answer.
        std::vector<DbValue> heardDuringWrite;
    };
    struct Shared {
        std::mutex mutex;
        std::atomic<bool> alive{true};
        std::map<ListenerId, Listener> listeners;
        bool writing = false;  // a write of this device is on its way (worker thread)
    };

    void Enqueue(std::function<void()> op);
    void Deliver(std::function<void()> fn);
    void SubmitWrite(PendingWrite w);
    DbStatus Execute(PendingWrite& w, bool* existed, DbValue* committed);
    void TryFlush();
    void PersistQueue();
    void LoadQueue();
    void ApplyLocally(const PendingWrite& w);
    void Sent(const PendingWrite& w);
    // Around a write sent at once (not queued): the answer's value is kept
    // for the listeners until the server reports it.
    void BeginWrite();
    void EndWrite(const DbPath* path, const DbValue& committed);
    // Shows l's acknowledged writes not yet reported (shared mutex held).
    void ShowAcknowledged(ListenerId id, Listener& l);
    // Shows next to listener id ahead of the server (shared mutex held).
    void ShowAhead(ListenerId id, Listener& l, const DbValue& next);
    void OnWatch(ListenerId id, const DbValue& value);
    void WorkerLoop();
    void FailLater(const StatusCallback& done, const std::string& message);

    std::shared_ptr<IDatabaseBackend> backend_;
    DatabaseClientOptions options_;
    std::shared_ptr<Shared> shared_;
    std::atomic<bool> connected_{true};
    std::atomic<ListenerId> nextListener_{1};

    mutable std::mutex opsMutex_;
    std::condition_variable opsCv_;
    std::deque<std::function<void()>> ops_;
    bool stop_ = false;
    // Worker thread only (size mirrored for PendingWriteCount).
    std::deque<PendingWrite> pending_;
    std::atomic<std::size_t> pendingCount_{0};
    bool offline_ = false;
    std::chrono::steady_clock::time_point lastTry_{};
    std::thread worker_;
};

}  // namespace platform
