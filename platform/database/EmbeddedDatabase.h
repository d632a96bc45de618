#pragma once

// The in-process database: the whole tree in memory, shared by every client of
// the process that holds it (several game instances in one process can play
// each other through one of these). Optionally kept in a JSON file.

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/database/DatabaseBackend.h"

namespace platform {

class EmbeddedDatabase : public IDatabaseBackend {
  public:
    // No file: the data lives as long as the object.
    EmbeddedDatabase();
    // Loads the file when it exists and rewrites it after every commit.
    explicit EmbeddedDatabase(std::filesystem::path file);
    ~EmbeddedDatabase() override;

    // The process's shared in-memory database.
    static std::shared_ptr<EmbeddedDatabase> Shared();

    DbStatus Read(const DbPath& path, DbValue* out) override;
    DbStatus Transact(const DbPath& path, const TxFunction& fn, DbValue* committed) override;
    DbStatus QueryEqual(const DbPath& path, const std::string& child, const DbValue& value,
                        DbValue* out) override;
    std::uint64_t Watch(const DbPath& path, WatchFunction fn) override;
    void Unwatch(std::uint64_t id) override;
    DbStatus Ping() override;
    // Asks the service registered under that name (on the caller's thread);
    // Unavailable when none is.
    DbStatus Call(const std::string& service, const DbValue& request, DbValue* answer) override;

    // A service beside the database (the account service): answers a
    // request map with an answer map, or an error status. It runs on the
    // calling client's thread, without the database's lock held, and may use
    // the database itself. An empty handler takes the service away again.
    using ServiceHandler = std::function<DbStatus(const DbValue& request, DbValue* answer)>;
    void RegisterService(const std::string& name, ServiceHandler handler);

    // Simulates the server going away and coming back: while unavailable every
    // call fails with Unavailable and watchers hear nothing; on return every
    // watcher gets the present value if it changed meanwhile.
    void SetAvailable(bool available);
    std::uint64_t CommitCount() const;

  private:
    struct Watcher {
        DbPath path;
        std::shared_ptr<const WatchFunction> fn;
        DbValue last;
    };
    // The watchers by path, one tree node per key: a commit visits the
    // watchers on its path and below it only, never the whole list.
    struct WatchNode {
        std::map<std::string, std::unique_ptr<WatchNode>> children;
        std::vector<std::uint64_t> ids;  // watchers of exactly this path
    };
    // One version for one watcher, taken while the data lock is held and
    // handed to its watch function after it is let go.
    struct Delivery {
        std::shared_ptr<const WatchFunction> fn;
        DbValue value;
    };
    using Deliveries = std::vector<Delivery>;
    // The versions a change at `changed` gives its watchers.
    Deliveries CollectLocked(const DbPath& changed);
    // Queues the versions in commit order (the data lock is held) and gives
    // back their ticket; 0 when there are none.
    std::uint64_t EnqueueLocked(Deliveries deliveries);
    // Returns once every queued version up to `ticket` was delivered. Whoever
    // finds nobody delivering delivers the queue in order, its own and the
    // next commits' versions, so a writer never waits for another to wake up
    // before its listeners hear of its commit.
    void DeliverUpTo(std::uint64_t ticket);
    void SaveLocked();
    DbStatus CheckAvailableLocked() const;

    // The data lock: the tree, the watcher list and the settings. Watch
    // functions are called one at a time without it, so commits go on while
    // the last ones are heard.
    mutable std::recursive_mutex mutex_;
    // The queue of versions not delivered yet, and who delivers.
    struct Queued {
        std::uint64_t ticket;
        Deliveries deliveries;
    };
    std::mutex queueMutex_;
    std::condition_variable queueCv_;
    std::deque<Queued> queue_;
    std::uint64_t queuedTicket_ = 0;     // the last ticket queued
    std::uint64_t deliveredTicket_ = 0;  // every ticket up to it was delivered
    bool delivering_ = false;
    DbValue root_;
    std::map<std::uint64_t, Watcher> watchers_;
    WatchNode watchTree_;
    std::map<std::string, std::shared_ptr<const ServiceHandler>> services_;
    std::uint64_t nextWatch_ = 1;
    std::uint64_t commits_ = 0;
    bool available_ = true;
    std::filesystem::path file_;
};

}  // namespace platform
