#pragma once

// The database on a Redis server (or a Redis Cluster: every operation touches
// the keys of one record, which share a hash tag and so one slot).
//
// A record is the node at recordDepth keys ("production/games/<id>"); it is kept
// as opaque JSON text in a hash with its version, and every commit also appends
// the new text to the record's short history stream and publishes the version.
// Commits are compare-and-set on the version through the server's functions
// (config/redis/functions.lua, loaded by the operator): they never decode the
// JSON, check everything before their first write, and seal each version with
// a secret only the server knows. Reads go through the functions as well, so a
// value some client wrote with a raw command is never taken for a committed one
// (it is logged and ignored). Transactions are optimistic and retried.
// Listeners treat the published version (a sharded notice, subscribed on the
// node that serves the record's slot) only as a wake-up: they re-read the
// history from the last version they saw (also after a reconnect or a move of
// the slot), so each committed version reaches them once, in commit order. A
// version is known by its number and the SHA-1 of its text: one lost in a
// failover and written again with another text is delivered anew, and a
// commit made on it is refused and made again on what the store holds. Listeners above record level (a whole
// collection) are polled every watchPollInterval instead.
//
// Credentials come from the settings or the environment and are never logged.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/database/DatabaseBackend.h"

namespace platform {

struct RedisSettings {
    std::string host = "127.0.0.1";
    int port = 6379;
    // A Redis Cluster: the nodes to learn the slot map from (host and port
    // above are the first). Empty: one server.
    std::vector<std::pair<std::string, int>> clusterNodes;
    // How long a cluster command waits out a failover, a redirect storm or
    // TRYAGAIN / CLUSTERDOWN before it fails as unavailable.
    std::chrono::milliseconds clusterRetryBudget{8000};
    std::string user;
    std::string password;
    // Every key and channel the game uses starts with this.
    std::string keyPrefix = "game:";
    std::size_t recordDepth = 3;
    int historyLength = 64;
    std::chrono::milliseconds connectTimeout{1000};
    std::chrono::milliseconds commandTimeout{3000};
    // How often listened records are checked even without a notice.
    std::chrono::milliseconds watchPollInterval{1000};
    // Children of records with an index for QueryEqual.
    std::vector<std::string> indexedChildren{"facebookID"};
    // Values longer than this (JSON text) are refused before they are sent; the
    // server's functions hold a limit of their own.
    std::size_t maxValueBytes = 256 * 1024;
    // Analytics lines longer than this are refused before they are sent (the
    // server's game_analytics holds the same limit).
    std::size_t maxAnalyticsBytes = 16 * 1024;
    // How long Call waits for a service's answer before it fails as
    // unavailable (no service running, or one that is far behind).
    std::chrono::milliseconds serviceTimeout{10000};
    // Called between the steps of a write: "listed" once the record's
    // collection sets hold it, "committed" once the commit was answered (its
    // index sets not written yet). A test stops the process there to show
    // what a crash at that point leaves.
    std::function<void(std::string_view step)> writeStepHook;
    // The records every player shares (games, their presence records and the
    // queues): a player's login only reads and listens there, and its writes
    // go as requests to the trusted writer serving `recordService`
    // (SharedRecordService), which commits them with its own login.
    std::vector<std::string> sharedCollections{"games", "alives", "queue"};
    std::string recordService = "records";

    // How long a record of `collection` (the key above the record's own) and
    // its history are kept after a write whose `when` child is true (every
    // write when `when` is empty); a later write without it keeps them again.
    struct Retention {
        std::string collection;
        std::vector<std::string> when;
        std::chrono::milliseconds keep;
    };
    std::vector<Retention> retention{
        {"games", {"data", "gameFinished"}, std::chrono::hours(24 * 7)},
        {"alives", {}, std::chrono::hours(1)},
    };

    // "redis://[user[:password]@]host[:port]", or for a cluster
    // "redis+cluster://[user[:password]@]host:port,host:port,...". The password may also come from
    // the environment (ApplyEnvironment).
    static std::optional<RedisSettings> FromUrl(std::string_view url, std::string* error);
    // Fills an unset user or password from GAME_REDIS_USER / GAME_REDIS_PASSWORD.
    void ApplyEnvironment();
    // host:port (every seed of a cluster) only, for logs.
    std::string Describe() const;
};

class RedisBackend : public IDatabaseBackend {
  public:
    explicit RedisBackend(RedisSettings settings);
    ~RedisBackend() override;

    DbStatus Read(const DbPath& path, DbValue* out) override;
    DbStatus Transact(const DbPath& path, const TxFunction& fn, DbValue* committed) override;
    DbStatus QueryEqual(const DbPath& path, const std::string& child, const DbValue& value,
                        DbValue* out) override;
    std::uint64_t Watch(const DbPath& path, WatchFunction fn) override;
    void Unwatch(std::uint64_t id) override;
    DbStatus Ping() override;
    // Checks the login on a connection of its own, then every pooled and
    // listening connection logs in again with it (RedisBackendLogin.cpp). An
    // empty user is the newcomer's login: "newcomer", its password from
    // GAME_REDIS_NEWCOMER_PASSWORD unless the login names one.
    DbStatus SetLogin(const DbLogin& login) override;
    // One line onto "<keyPrefix>analytics:stream" through the server's
    // game_analytics, which caps the stream's length.
    DbStatus AppendAnalytics(const std::string& jsonLine) override;
    std::string AnalyticsStreamKey() const { return settings_.keyPrefix + "analytics:stream"; }
    // Sends the request to the service's request stream and waits for the
    // answer under the request's one-time answer key (RedisBackendCall.cpp).
    DbStatus Call(const std::string& service, const DbValue& request, DbValue* answer) override;

    // The service's side of Call: waits up to `wait` for requests after the
    // last one handled, answers each through the handler, then records it as
    // handled (a service-only key: a restarted service goes on from there) and
    // deletes it from the stream. Requests older than an answer's lifetime,
    // and requests naming an answer key that is not one of the service's own,
    // are dropped unanswered. *handled counts the answered ones. One server of
    // a service at a time: the first holds a lease (renewed by every call,
    // lapsing kLeaseLifetime after its last) and any other fails as
    // Unavailable, naming it, until the lease is given back or lapses.
    using ServiceHandler = std::function<DbStatus(const DbValue& request, DbValue* answer)>;
    DbStatus ServeCalls(const std::string& service, const ServiceHandler& handler,
                        std::chrono::milliseconds wait, std::size_t* handled = nullptr);
    // The same, the handler also given the request's one-time answer key (a
    // signed request names it, so a proof is good for one request only).
    using KeyedServiceHandler = std::function<DbStatus(
        const DbValue& request, const std::string& answerKey, DbValue* answer)>;
    DbStatus ServeKeyedCalls(const std::string& service, const KeyedServiceHandler& handler,
                             std::chrono::milliseconds wait, std::size_t* handled = nullptr);

    // The trusted writer's commit of a shared record (SharedRecordService,
    // with a login that may write it): on the version `expected` whose text
    // has the SHA-1 `base`, the record's text becomes `text` ('' removes it)
    // when `check` allows the change from the stored value to the new one.
    // The history length and the expiry are this backend's settings, never
    // the asker's. A record on another version or text comes back
    // uncommitted with what it holds now.
    struct SharedCommit {
        bool committed = false;
        std::int64_t version = 0;  // the new version, or the one the record is on
        std::string text;          // not committed: the record's text now
    };
    using CommitCheck = std::function<DbStatus(const DbValue& before, const DbValue& after)>;
    DbStatus CommitText(const DbPath& record, std::int64_t expected, const std::string& base,
                        const std::string& text, const CommitCheck& check, SharedCommit* out);
    // Whether a write of this record by the login the client acts as goes to
    // the trusted writer (a player's login on a shared record).
    bool RoutedToWriter(const DbPath& record) const;
    // The text a commit request's proof is made over: every field the
    // writer acts on, and the request's one-time answer key.
    static std::string CommitProofText(const std::string& uid, const std::string& record,
                                       std::int64_t version, const std::string& base,
                                       const std::string& text, const std::string& answerKey);
    // The keys of a service's requests ("<prefix>svc:<service>:requests"), of
    // its last handled request and the start of its answer keys.
    std::string ServiceRequestsKey(const std::string& service) const;
    std::string ServiceLastKey(const std::string& service) const;
    std::string ServiceAnswerPrefix(const std::string& service) const;
    std::string ServiceOwnerKey(const std::string& service) const;
    // Gives the lease of ServeCalls back (a service that stops).
    void StopServing(const std::string& service);
    static constexpr std::chrono::milliseconds kLeaseLifetime{15000};
    // How long an answer waits for its caller.
    static constexpr std::chrono::milliseconds kAnswerLifetime{60000};

    const RedisSettings& Settings() const { return settings_; }

    struct Conn;  // one hiredis connection
    struct ConnLease;

  private:
    struct WatchEntry {
        DbPath path;
        std::string record;  // record key
        std::vector<std::string> rel;
        WatchFunction fn;
        bool initialized = false;
        std::int64_t version = 0;
        DbValue last;
        // The record's last versions this listener passed, with the SHA-1 of
        // their text: a version the store lost (a failover) and wrote again
        // holds another text, and the listener goes on from the newest one
        // the store still holds as it saw it.
        std::deque<std::pair<std::int64_t, std::string>> seen;
        bool lookBack = false;  // the next read reaches back to seen.front()
    };
    using Node = std::pair<std::string, int>;
    struct RecordState {
        bool sent = false;       // SSUBSCRIBE written to `node`
        bool confirmed = false;  // subscription active
        bool dirty = false;
        bool denied = false;     // the login may not read it: its listeners hear nothing
        Node node;               // the node it is subscribed on
        std::int64_t polledVersion = -1;  // the record's version and seal at the last poll
        std::string seal;
        // Subscribe again, then read back what was missed.
        void Again() {
            sent = confirmed = false;
            dirty = true;
            node = {};
        }
    };

    std::unique_ptr<Conn> Acquire(DbStatus* status);
    void Release(std::unique_ptr<Conn> conn);
    std::string RecordKey(const DbPath& record) const;
    std::string MembersKey(const std::vector<std::string>& path) const;
    std::string IndexKey(const std::vector<std::string>& parent, const std::string& child,
                         const DbValue& value) const;
    // digest: the SHA-1 (hex) of the record's text, when asked for. A record
    // with no sealed state the server can trust fails the read, unless `lost`
    // is given: it is then set, and the record reads as absent at the highest
    // version the server still shows (a write starts it anew from there).
    DbStatus ReadRecord(Conn& c, const std::string& key, std::int64_t* version, DbValue* value,
                        std::string* digest = nullptr, bool* lost = nullptr,
                        std::string* text = nullptr);
    DbStatus ReadAt(Conn& c, const DbPath& path, DbValue* out);
    DbStatus TransactOnce(const DbPath& path, const TxFunction& fn, DbValue* committed);
    // A player's commit of a shared record, signed and sent to the trusted
    // writer.
    DbStatus CommitThroughWriter(const DbPath& record, std::int64_t version,
                                 const std::string& base, const std::string& text,
                                 SharedCommit* out);
    // Sends a request's text to a service under the answer key and waits for
    // the answer.
    DbStatus SendAndWait(const std::string& service, const std::string& text,
                         const std::string& answerKey, DbValue* answer);
    DbStatus QueryOnce(const DbPath& path, const std::string& child, const DbValue& value,
                       DbValue* out);
    // What a commit whose answer was lost did, read back from the record.
    struct LostCommit {
        enum Outcome { Unknown, Stored, NotStored, Overtaken } outcome = Unknown;
        std::int64_t version = 0;  // Overtaken: the record now
        DbValue value;
        std::string digest;
    };
    LostCommit CheckLostCommit(Conn& c, const std::string& key, std::int64_t expected,
                               const std::string& text);
    // Adds the record to its collection sets (each level above it), before
    // its commit: a crash between the two leaves a listed id without a
    // record, which readers skip, never a record its collection misses.
    DbStatus ListRecord(Conn& c, const DbPath& record);
    void AfterCommit(Conn& c, const DbPath& record, const DbValue& before, const DbValue& after);
    std::chrono::milliseconds KeepFor(const DbPath& record, const DbValue& value) const;

    void WatchLoop();
    bool WatchConnect();
    void WatchDisconnect();
    // The node whose shard carries a record's notices (the server itself
    // without a cluster); false when the slot has no reachable owner.
    bool NoticeNode(const std::string& record, Node* node);
    Conn* Subscriber(const Node& node);
    // A subscriber connection failed: its records subscribe again (and read
    // back what they missed) wherever their slots are served now.
    void DropSubscriber(const Node& node);
    // Reads the notices, confirmations and redirects a subscriber received;
    // false when its connection failed.
    bool ReadSubscriber(const Node& node, Conn& sub);
    bool WatchRefresh(const std::vector<std::string>& records);
    // A record the login may not read: no longer subscribed, read or polled
    // (until the next login or reconnect).
    void Deny(const std::string& record, RecordState& rec);
    bool WatchPoll();
    void Wake();

    // The settings with the login set by SetLogin, for a new connection.
    RedisSettings ConnectSettings(std::uint64_t* generation = nullptr) const;

    RedisSettings settings_;
    std::string serveToken_;  // this backend's name for the lease of ServeCalls

    mutable std::mutex loginMutex_;
    std::optional<DbLogin> login_;          // set by SetLogin
    std::uint64_t loginGeneration_ = 0;     // connections made before a change are dropped
    std::atomic<bool> watchRelogin_{false};

    std::mutex poolMutex_;
    std::vector<std::unique_ptr<Conn>> pool_;

    std::mutex cacheMutex_;
    // What this client last read or wrote of a record: version, value and
    // the SHA-1 of its text (the base a commit names).
    struct Cached {
        std::int64_t version = 0;
        DbValue value;
        std::string digest;
    };
    std::unordered_map<std::string, Cached> cache_;

    // Watches: guarded by watchMutex_; callbacks run while it is held.
    std::mutex watchMutex_;
    std::map<std::uint64_t, WatchEntry> watches_;
    std::uint64_t nextWatch_ = 1;
    std::set<std::string> addedRecords_;
    std::atomic<bool> pollSoon_{false};
    bool stop_ = false;
    // Watch thread only.
    std::map<std::string, RecordState> records_;
    std::map<Node, std::unique_ptr<Conn>> subs_;  // one per node with listened records
    bool remap_ = false;                           // the slot map needs reading again
    std::unique_ptr<Conn> watchCmd_;
    std::chrono::steady_clock::time_point nextPoll_{};
    int wakeFd_ = -1;
    std::thread watchThread_;
};

}  // namespace platform
