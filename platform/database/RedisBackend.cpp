#include "platform/database/RedisBackend.h"

#include "engine/Log.h"
#include "platform/database/RedisCluster.h"

#include <hiredis/hiredis.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <utility>
#include <random>

namespace platform {

namespace {

struct ReplyDeleter {
    void operator()(redisReply* r) const {
        if (r) freeReplyObject(r);
    }
};
using Reply = std::unique_ptr<redisReply, ReplyDeleter>;

std::string ReplyString(const redisReply* r) {
    if (!r) return {};
    if (r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS ||
        r->type == REDIS_REPLY_ERROR)
        return std::string(r->str, r->len);
    if (r->type == REDIS_REPLY_INTEGER) return std::to_string(r->integer);
    return {};
}

std::int64_t ReplyInt(const redisReply* r) {
    if (!r) return 0;
    if (r->type == REDIS_REPLY_INTEGER) return r->integer;
    if (r->type == REDIS_REPLY_STRING) return std::strtoll(r->str, nullptr, 10);
    return 0;
}

DbValue ParseStored(const std::string& text) {
    if (text.empty()) return DbValue();
    auto v = DbValue::Parse(text);
    return v ? v->Normalized() : DbValue();
}

// The SHA-1 of a record's text in hex, as the server's functions write it.
std::string TextDigest(std::string_view text) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(text.data(), text.size(), md, &n, EVP_sha1(), nullptr) != 1) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < n; ++i) {
        out.push_back(kHex[md[i] >> 4]);
        out.push_back(kHex[md[i] & 15]);
    }
    return out;
}

timeval ToTimeval(std::chrono::milliseconds ms) {
    timeval tv;
    tv.tv_sec = static_cast<time_t>(ms.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms.count() % 1000) * 1000);
    return tv;
}

}  // namespace

// ---- settings ----

std::optional<RedisSettings> RedisSettings::FromUrl(std::string_view url, std::string* error) {
    RedisSettings s;
    constexpr std::string_view scheme = "redis://";
    constexpr std::string_view clusterScheme = "redis+cluster://";
    const bool cluster = url.substr(0, clusterScheme.size()) == clusterScheme;
    if (!cluster && url.substr(0, scheme.size()) != scheme) {
        if (error) *error = "database address must start with redis:// or redis+cluster://";
        return std::nullopt;
    }
    url.remove_prefix(cluster ? clusterScheme.size() : scheme.size());
    if (auto slash = url.find('/'); slash != std::string_view::npos) url = url.substr(0, slash);
    if (auto at = url.rfind('@'); at != std::string_view::npos) {
        std::string_view cred = url.substr(0, at);
        url.remove_prefix(at + 1);
        auto colon = cred.find(':');
        s.user = std::string(cred.substr(0, colon));
        if (colon != std::string_view::npos) s.password = std::string(cred.substr(colon + 1));
    }
    auto parseNode = [&](std::string_view node, std::string* host, int* port) {
        auto colon = node.rfind(':');
        *host = std::string(node.substr(0, colon));
        if (colon != std::string_view::npos) {
            std::string text(node.substr(colon + 1));
            char* end = nullptr;
            long p = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || *end || p <= 0 || p > 65535) {
                if (error) *error = "invalid port in database address";
                return false;
            }
            *port = static_cast<int>(p);
        }
        if (host->empty()) {
            if (error) *error = "no host in database address";
            return false;
        }
        return true;
    };
    if (!cluster) {
        if (!parseNode(url, &s.host, &s.port)) return std::nullopt;
        return s;
    }
    while (true) {
        auto comma = url.find(',');
        std::string host;
        int port = 6379;
        if (!parseNode(url.substr(0, comma), &host, &port)) return std::nullopt;
        s.clusterNodes.emplace_back(host, port);
        if (comma == std::string_view::npos) break;
        url.remove_prefix(comma + 1);
    }
    s.host = s.clusterNodes.front().first;
    s.port = s.clusterNodes.front().second;
    return s;
}

void RedisSettings::ApplyEnvironment() {
    if (user.empty())
        if (const char* u = std::getenv("GAME_REDIS_USER")) user = u;
    if (password.empty())
        if (const char* p = std::getenv("GAME_REDIS_PASSWORD")) password = p;
}

std::string RedisSettings::Describe() const {
    if (clusterNodes.empty()) return host + ":" + std::to_string(port);
    std::string out = "cluster ";
    for (const auto& [h, p] : clusterNodes)
        out += (out.size() > 8 ? "," : "") + h + ":" + std::to_string(p);
    return out;
}

// ---- connections ----

// One server: a hiredis connection. A cluster: a router with a connection per
// primary; pipelined commands then run one by one (each may go to another
// node) and their replies wait in order.
struct RedisBackend::Conn {
    redisContext* c = nullptr;
    std::unique_ptr<ClusterRouter> cluster;
    std::deque<Reply> queued;
    bool failed = false;  // the last cluster command reached no answer
    bool lost = false;    // the last command was sent and its answer lost
    ~Conn() {
        if (c) redisFree(c);
    }
    bool ok() const { return cluster ? !failed : (c && !c->err); }

    // The key a command routes by (the game's commands name one key, or keys
    // of one slot).
    static std::string_view KeyOf(const std::vector<std::string>& args) {
        if (args.empty()) return {};
        const std::string& name = args[0];
        if (name == "FCALL" || name == "FCALL_RO")
            return args.size() > 3 && args[2] != "0" ? std::string_view(args[3]) : std::string_view();
        if (name == "PING" || name == "CLUSTER") return {};
        return args.size() > 1 ? std::string_view(args[1]) : std::string_view();
    }

    // Cluster: commands appended and not yet sent, sent together by Next.
    std::vector<std::vector<std::string>> pending;
    void Flush() {
        if (pending.empty()) return;
        std::vector<std::string_view> keys;
        for (const auto& args : pending) keys.push_back(KeyOf(args));
        std::vector<redisReply*> replies;
        cluster->Batch(pending, keys, &replies);
        for (auto* r : replies) queued.push_back(Reply(r));
        pending.clear();
    }

    Reply Command(const std::vector<std::string>& args) {
        if (cluster) {
            Flush();
            redisReply* r = nullptr;
            auto outcome = cluster->Command(args, KeyOf(args), &r);
            failed = outcome != ClusterRouter::Outcome::Answered;
            lost = outcome == ClusterRouter::Outcome::AnswerLost;
            return Reply(r);
        }
        std::vector<const char*> argv;
        std::vector<size_t> lens;
        for (const auto& a : args) {
            argv.push_back(a.data());
            lens.push_back(a.size());
        }
        auto* r = static_cast<redisReply*>(
            redisCommandArgv(c, static_cast<int>(args.size()), argv.data(), lens.data()));
        // Written, then no answer: it may have run.
        lost = !r && c->err && c->err != REDIS_ERR_OTHER;
        return Reply(r);
    }
    bool Append(const std::vector<std::string>& args) {
        if (cluster) {
            pending.push_back(args);
            return true;
        }
        std::vector<const char*> argv;
        std::vector<size_t> lens;
        for (const auto& a : args) {
            argv.push_back(a.data());
            lens.push_back(a.size());
        }
        return redisAppendCommandArgv(c, static_cast<int>(args.size()), argv.data(), lens.data()) ==
               REDIS_OK;
    }
    Reply Next() {
        if (cluster) {
            Flush();
            if (queued.empty()) return nullptr;
            Reply r = std::move(queued.front());
            queued.pop_front();
            failed = !r;
            return r;
        }
        void* r = nullptr;
        if (redisGetReply(c, &r) != REDIS_OK) return nullptr;
        return Reply(static_cast<redisReply*>(r));
    }
};

namespace {

DbStatus ConnectNode(const RedisSettings& s, const std::string& host, int port,
                     std::unique_ptr<RedisBackend::Conn>* out);

DbStatus Connect(const RedisSettings& s, std::unique_ptr<RedisBackend::Conn>* out) {
    if (s.clusterNodes.empty()) return ConnectNode(s, s.host, s.port, out);
    auto conn = std::make_unique<RedisBackend::Conn>();
    conn->cluster = std::make_unique<ClusterRouter>(
        s.clusterNodes,
        [s](const ClusterRouter::Endpoint& node) -> redisContext* {
            std::unique_ptr<RedisBackend::Conn> one;
            if (!ConnectNode(s, node.first, node.second, &one).ok()) return nullptr;
            return std::exchange(one->c, nullptr);
        },
        s.clusterRetryBudget);
    ClusterRouter::Endpoint any;
    if (!conn->cluster->OwnerOf("", &any))
        return DbStatus::Error(DbErrorCode::Unavailable,
                               "redis cluster unreachable at " + s.Describe());
    *out = std::move(conn);
    return DbStatus::Ok();
}

DbStatus ConnectNode(const RedisSettings& s, const std::string& host, int port,
                     std::unique_ptr<RedisBackend::Conn>* out) {
    auto conn = std::make_unique<RedisBackend::Conn>();
    conn->c = redisConnectWithTimeout(host.c_str(), port, ToTimeval(s.connectTimeout));
    if (!conn->c || conn->c->err)
        return DbStatus::Error(DbErrorCode::Unavailable,
                               "redis server unreachable at " + host + ":" + std::to_string(port));
    redisSetTimeout(conn->c, ToTimeval(s.commandTimeout));
    if (!s.password.empty()) {
        std::vector<std::string> args{"AUTH"};
        if (!s.user.empty()) args.push_back(s.user);
        args.push_back(s.password);
        Reply r = conn->Command(args);
        if (!r) return DbStatus::Error(DbErrorCode::Unavailable, "redis connection lost");
        if (r->type == REDIS_REPLY_ERROR)
            return DbStatus::Error(DbErrorCode::Internal, "redis authentication failed");
    }
    *out = std::move(conn);
    return DbStatus::Ok();
}

DbStatus ReplyStatus(const Reply& r, const RedisBackend::Conn& c) {
    if (!r || !c.ok()) return DbStatus::Error(DbErrorCode::Unavailable, "redis connection lost");
    if (r->type == REDIS_REPLY_ERROR) {
        std::string text = ReplyString(r.get());
        // A server that is starting, failing over or busy: try again later.
        for (const char* transient : {"LOADING", "BUSY", "TRYAGAIN", "CLUSTERDOWN", "MASTERDOWN"})
            if (text.rfind(transient, 0) == 0)
                return DbStatus::Error(DbErrorCode::Unavailable, "redis: " + text);
        // A full server: the write waits, like one made offline.
        if (text.rfind("OOM", 0) == 0) {
            engine::LogError("Database: the Redis server is out of memory; writes are refused");
            return DbStatus::Error(DbErrorCode::Unavailable, "redis: out of memory");
        }
        if (text.rfind("TOOLARGE", 0) == 0)
            return DbStatus::Error(DbErrorCode::Invalid, "redis: " + text);
        if (text.rfind("INTEGRITY", 0) == 0) {
            engine::LogError("Database: " + text);
            return DbStatus::Error(DbErrorCode::Internal, "redis: " + text);
        }
        if (text.find("Function not found") != std::string::npos) {
            engine::LogError(
                "Database: the Redis server has not loaded the game's functions "
                "(config/redis/load-functions.sh)");
            return DbStatus::Error(DbErrorCode::Internal, "redis: the game's functions are missing");
        }
        return DbStatus::Error(DbErrorCode::Internal, "redis: " + text);
    }
    return DbStatus::Ok();
}

}  // namespace

// Returns its connection to the pool when done (or drops the pool when the
// connection broke).
struct RedisBackend::ConnLease {
    RedisBackend* owner;
    std::unique_ptr<Conn> conn;
    ConnLease(RedisBackend* o, std::unique_ptr<Conn> c) : owner(o), conn(std::move(c)) {}
    ~ConnLease() {
        if (conn) owner->Release(std::move(conn));
    }
    Conn& operator*() { return *conn; }
    Conn* operator->() { return conn.get(); }
};

RedisBackend::RedisBackend(RedisSettings settings) : settings_(std::move(settings)) {
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    watchThread_ = std::thread([this] { WatchLoop(); });
}

RedisBackend::~RedisBackend() {
    {
        std::lock_guard lock(watchMutex_);
        stop_ = true;
    }
    Wake();
    if (watchThread_.joinable()) watchThread_.join();
    if (wakeFd_ >= 0) close(wakeFd_);
}

std::unique_ptr<RedisBackend::Conn> RedisBackend::Acquire(DbStatus* status) {
    {
        std::lock_guard lock(poolMutex_);
        if (!pool_.empty()) {
            auto c = std::move(pool_.back());
            pool_.pop_back();
            *status = DbStatus::Ok();
            return c;
        }
    }
    std::unique_ptr<Conn> c;
    *status = Connect(settings_, &c);
    if (status->ok()) {
        // A fresh connection may follow a server restart: cached versions may lie.
        std::lock_guard lock(cacheMutex_);
        cache_.clear();
    }
    return c;
}

void RedisBackend::Release(std::unique_ptr<Conn> conn) {
    std::lock_guard lock(poolMutex_);
    if (!conn || !conn->ok()) {
        // One broken connection usually means the server went away: the
        // others are stale too.
        pool_.clear();
        return;
    }
    pool_.push_back(std::move(conn));
}

std::string RedisBackend::RecordKey(const DbPath& record) const {
    return settings_.keyPrefix + "{" + record.ToString() + "}";
}

std::string RedisBackend::MembersKey(const std::vector<std::string>& path) const {
    return settings_.keyPrefix + "m:{" + DbPath{path}.ToString() + "}";
}

std::string RedisBackend::IndexKey(const std::vector<std::string>& parent, const std::string& child,
                                   const DbValue& value) const {
    return settings_.keyPrefix + "i:{" + DbPath{parent}.ToString() + "}:" + child + ":" +
           value.Dump();
}

DbStatus RedisBackend::ReadRecord(Conn& c, const std::string& key, std::int64_t* version,
                                  DbValue* value, std::string* digest) {
    Reply r = c.Command({"FCALL_RO", "game_read", "1", key});
    DbStatus st = ReplyStatus(r, c);
    if (!st.ok()) return st;
    if (r->type != REDIS_REPLY_ARRAY || r->elements != 3)
        return DbStatus::Error(DbErrorCode::Internal, "redis: unexpected reply");
    if (ReplyInt(r->element[2]) != 1) {
        engine::LogError("Database: record " + key +
                         " was not written through the game's functions; it is not read");
        return DbStatus::Error(DbErrorCode::Internal, "redis: record " + key + " failed its check");
    }
    *version = ReplyInt(r->element[0]);
    const std::string text = ReplyString(r->element[1]);
    *value = ParseStored(text);
    if (digest) *digest = TextDigest(text);
    return DbStatus::Ok();
}

DbStatus RedisBackend::ReadAt(Conn& c, const DbPath& path, DbValue* out) {
    const std::size_t depth = settings_.recordDepth;
    if (path.keys.size() >= depth) {
        DbPath record{std::vector<std::string>(path.keys.begin(),
                                               path.keys.begin() + static_cast<long>(depth))};
        std::int64_t v = 0;
        DbValue value;
        DbStatus st = ReadRecord(c, RecordKey(record), &v, &value);
        if (!st.ok()) return st;
        *out = value.At(path.RelativeTo(record));
        return DbStatus::Ok();
    }
    Reply r = c.Command({"SMEMBERS", MembersKey(path.keys)});
    DbStatus st = ReplyStatus(r, c);
    if (!st.ok()) return st;
    DbValue::Map m;
    std::vector<std::string> children;
    for (size_t i = 0; r->type == REDIS_REPLY_ARRAY && i < r->elements; ++i)
        children.push_back(ReplyString(r->element[i]));
    for (const auto& child : children) {
        DbPath sub = path;
        sub.keys.push_back(child);
        DbValue v;
        st = ReadAt(c, sub, &v);
        if (!st.ok()) return st;
        if (!v.IsNull()) m.emplace(child, std::move(v));
    }
    *out = m.empty() ? DbValue() : DbValue(std::move(m));
    return DbStatus::Ok();
}

DbStatus RedisBackend::Read(const DbPath& path, DbValue* out) {
    DbStatus st;
    for (int attempt = 0; attempt < 2; ++attempt) {
        ConnLease c(this, Acquire(&st));
        if (!st.ok()) return st;
        st = ReadAt(*c, path, out);
        // A pooled connection may have died with an earlier server.
        if (st.code != DbErrorCode::Unavailable) break;
    }
    return st;
}

DbStatus RedisBackend::Transact(const DbPath& path, const TxFunction& fn, DbValue* committed) {
    DbStatus st = TransactOnce(path, fn, committed);
    // A pooled connection may have died with an earlier server: one more try
    // (never after a write whose outcome is unknown: it may be stored).
    if (st.code == DbErrorCode::Unavailable && st.message.find(" is unknown") == std::string::npos)
        st = TransactOnce(path, fn, committed);
    return st;
}

DbStatus RedisBackend::TransactOnce(const DbPath& path, const TxFunction& fn, DbValue* committed) {
    const std::size_t depth = settings_.recordDepth;
    if (path.keys.size() < depth)
        return DbStatus::Error(DbErrorCode::Unsupported,
                               "writes above record level are not supported: " + path.ToString());
    DbPath record{
        std::vector<std::string>(path.keys.begin(), path.keys.begin() + static_cast<long>(depth))};
    const auto rel = path.RelativeTo(record);
    const std::string key = RecordKey(record);
    DbStatus st;
    ConnLease c(this, Acquire(&st));
    if (!st.ok()) return st;

    // The version the write is made on, and the digest of its text: the
    // server refuses the commit when either differs from what it holds.
    std::int64_t version = 0;
    DbValue value;
    std::string base;
    bool known = false;
    {
        std::lock_guard lock(cacheMutex_);
        if (auto it = cache_.find(key); it != cache_.end()) {
            version = it->second.version;
            value = it->second.value;
            base = it->second.digest;
            known = true;
        }
    }
    if (!known) {
        st = ReadRecord(*c, key, &version, &value, &base);
        if (!st.ok()) return st;
    }
    bool fresh = !known;  // a cached copy may be old: trust no abort made on it
    thread_local std::minstd_rand rng(std::random_device{}());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::optional<DbValue> next = fn(value.At(rel));
        if (!next) {
            if (fresh) return DbStatus::Error(DbErrorCode::Aborted, "transaction aborted");
            st = ReadRecord(*c, key, &version, &value, &base);
            if (!st.ok()) return st;
            fresh = true;
            continue;
        }
        DbValue after = value;
        after.SetAt(rel, std::move(*next));
        std::string text = after.IsNull() ? std::string() : after.Dump();
        if (text.size() > settings_.maxValueBytes)
            return DbStatus::Error(DbErrorCode::Invalid,
                                   "value of " + std::to_string(text.size()) + " bytes for " +
                                       path.ToString() + " is over the limit of " +
                                       std::to_string(settings_.maxValueBytes));
        Reply r = c->Command({"FCALL", "game_commit", "2", key, key + ":h",
                              std::to_string(version), text,
                              std::to_string(settings_.historyLength),
                              std::to_string(KeepFor(record, after).count()), base});
        std::optional<std::int64_t> stored;
        if (!r && c->lost) {
            // Sent, and the answer lost (the node failed over or went away):
            // nothing is reported before the record says whether it holds
            // this write.
            Release(std::move(c.conn));
            c.conn = Acquire(&st);
            if (!st.ok())
                return DbStatus::Error(DbErrorCode::Unavailable,
                                       "redis: the outcome of a write to " + path.ToString() +
                                           " is unknown");
            LostCommit check = CheckLostCommit(*c, key, version, text);
            if (check.outcome == LostCommit::Unknown)
                return DbStatus::Error(DbErrorCode::Unavailable,
                                       "redis: the outcome of a write to " + path.ToString() +
                                           " is unknown");
            if (check.outcome == LostCommit::NotStored) continue;  // same version: send again
            if (check.outcome == LostCommit::Overtaken) {
                version = check.version;
                value = std::move(check.value);
                base = std::move(check.digest);
                fresh = true;
                continue;
            }
            stored = version + 1;
        } else {
            st = ReplyStatus(r, *c);
            if (!st.ok()) return st;
            if (r->type != REDIS_REPLY_ARRAY || r->elements < 2)
                return DbStatus::Error(DbErrorCode::Internal, "redis: unexpected reply");
            if (ReplyInt(r->element[0]) == 1) stored = ReplyInt(r->element[1]);
        }
        if (stored) {
            std::int64_t newVersion = *stored;
            {
                std::lock_guard lock(cacheMutex_);
                if (cache_.size() > 20000) cache_.clear();
                cache_[key] = {newVersion, after, TextDigest(text)};
            }
            AfterCommit(*c, record, value, after);
            if (committed) *committed = after.At(rel);
            return DbStatus::Ok();
        }
        version = ReplyInt(r->element[1]);
        const std::string storedText = r->elements > 2 ? ReplyString(r->element[2]) : std::string();
        value = ParseStored(storedText);
        base = TextDigest(storedText);
        fresh = true;
        {
            std::lock_guard lock(cacheMutex_);
            cache_[key] = {version, value, base};
        }
        if (std::chrono::steady_clock::now() > deadline) break;
        if (attempt > 2) {
            int cap = std::min(50 * attempt, 2000);
            std::this_thread::sleep_for(std::chrono::microseconds(rng() % cap));
        }
    }
    return DbStatus::Error(DbErrorCode::Conflict,
                           "transaction kept conflicting: " + path.ToString());
}

RedisBackend::LostCommit RedisBackend::CheckLostCommit(Conn& c, const std::string& key,
                                                       std::int64_t expected,
                                                       const std::string& text) {
    LostCommit out;
    Reply r = c.Command({"FCALL_RO", "game_since", "2", key, key + ":h", std::to_string(expected)});
    if (!ReplyStatus(r, c).ok() || r->type != REDIS_REPLY_ARRAY || r->elements < 4) return out;
    const std::int64_t current = ReplyInt(r->element[0]);
    const std::int64_t state = ReplyInt(r->element[2]);
    if (current == expected) {
        out.outcome = LostCommit::NotStored;
        return out;
    }
    for (size_t i = 4; i + 1 < r->elements; i += 2) {
        if (ReplyInt(r->element[i]) != expected + 1) continue;
        if (ReplyString(r->element[i + 1]) == text) {
            out.outcome = LostCommit::Stored;
            return out;
        }
        // Another writer's version followed ours: ours never ran.
        if (state == 1 || state == 2) {
            out.outcome = LostCommit::Overtaken;
            out.version = current;
            const std::string now = ReplyString(r->element[state == 1 ? 1 : r->elements - 1]);
            out.value = ParseStored(now);
            out.digest = TextDigest(now);
        }
        return out;
    }
    return out;  // the version went back or its entry was trimmed: unknown
}

std::chrono::milliseconds RedisBackend::KeepFor(const DbPath& record, const DbValue& value) const {
    if (record.keys.size() < 2 || value.IsNull()) return std::chrono::milliseconds(0);
    const std::string& collection = record.keys[record.keys.size() - 2];
    for (const auto& rule : settings_.retention)
        if (rule.collection == collection && (rule.when.empty() || value.At(rule.when).AsBool(false)))
            return rule.keep;
    return std::chrono::milliseconds(0);
}

void RedisBackend::AfterCommit(Conn& c, const DbPath& record, const DbValue& before,
                               const DbValue& after) {
    // Collection membership: added when a record appears, never removed (a
    // removal racing a re-creation would hide a live record; readers skip
    // members whose record is gone).
    int replies = 0;
    if (before.IsNull() && !after.IsNull()) {
        for (std::size_t i = 0; i < record.keys.size(); ++i) {
            std::vector<std::string> parent(record.keys.begin(),
                                            record.keys.begin() + static_cast<long>(i));
            if (c.Append({"SADD", MembersKey(parent), record.keys[i]})) ++replies;
        }
    }
    std::vector<std::string> parent(record.keys.begin(), record.keys.end() - 1);
    const std::string& id = record.keys.back();
    for (const auto& child : settings_.indexedChildren) {
        DbValue was = before.At({child});
        DbValue now = after.At({child});
        if (was == now) continue;
        if (!was.IsNull() && !was.IsMap() && c.Append({"SREM", IndexKey(parent, child, was), id}))
            ++replies;
        if (!now.IsNull() && !now.IsMap() && c.Append({"SADD", IndexKey(parent, child, now), id}))
            ++replies;
    }
    for (int i = 0; i < replies; ++i) c.Next();
}

DbStatus RedisBackend::QueryEqual(const DbPath& path, const std::string& child,
                                  const DbValue& value, DbValue* out) {
    DbStatus st = QueryOnce(path, child, value, out);
    if (st.code == DbErrorCode::Unavailable) st = QueryOnce(path, child, value, out);
    return st;
}

DbStatus RedisBackend::QueryOnce(const DbPath& path, const std::string& child, const DbValue& value,
                                 DbValue* out) {
    DbStatus st;
    ConnLease c(this, Acquire(&st));
    if (!st.ok()) return st;
    const DbValue want = value.Normalized();
    const std::size_t depth = settings_.recordDepth;
    DbValue::Map matches;
    if (path.keys.size() < depth) {
        bool indexed = path.keys.size() + 1 == depth &&
                       std::find(settings_.indexedChildren.begin(), settings_.indexedChildren.end(),
                                 child) != settings_.indexedChildren.end() &&
                       !want.IsMap();
        Reply r = c->Command(
            {"SMEMBERS", indexed ? IndexKey(path.keys, child, want) : MembersKey(path.keys)});
        st = ReplyStatus(r, *c);
        if (!st.ok()) return st;
        std::vector<std::string> candidates;
        for (size_t i = 0; r->type == REDIS_REPLY_ARRAY && i < r->elements; ++i)
            candidates.push_back(ReplyString(r->element[i]));
        for (const auto& key : candidates) {
            DbPath sub = path;
            sub.keys.push_back(key);
            DbValue entry;
            st = ReadAt(*c, sub, &entry);
            if (!st.ok()) return st;
            if (entry.At({child}) == want) matches.emplace(key, std::move(entry));
        }
    } else {
        DbValue node;
        st = ReadAt(*c, path, &node);
        if (!st.ok()) return st;
        for (const auto& [key, entry] : node.AsMap())
            if (entry.At({child}) == want) matches.emplace(key, entry);
    }
    *out = matches.empty() ? DbValue() : DbValue(std::move(matches));
    return DbStatus::Ok();
}

DbStatus RedisBackend::Ping() {
    DbStatus st;
    for (int attempt = 0; attempt < 2; ++attempt) {
        ConnLease c(this, Acquire(&st));
        if (!st.ok()) return st;
        Reply r = c->Command({"PING"});
        st = ReplyStatus(r, *c);
        if (st.code != DbErrorCode::Unavailable) break;
    }
    return st;
}

// ---- listeners ----

std::uint64_t RedisBackend::Watch(const DbPath& path, WatchFunction fn) {
    const std::size_t depth = settings_.recordDepth;
    std::uint64_t id;
    {
        std::lock_guard lock(watchMutex_);
        id = nextWatch_++;
        WatchEntry w;
        w.path = path;
        w.fn = std::move(fn);
        if (path.keys.size() >= depth) {
            DbPath record{std::vector<std::string>(path.keys.begin(),
                                                   path.keys.begin() + static_cast<long>(depth))};
            w.record = RecordKey(record);
            w.rel = path.RelativeTo(record);
        }
        if (!w.record.empty())
            addedRecords_.insert(w.record);
        else
            pollSoon_ = true;
        watches_.emplace(id, std::move(w));
    }
    Wake();
    return id;
}

void RedisBackend::Unwatch(std::uint64_t id) {
    {
        std::lock_guard lock(watchMutex_);
        watches_.erase(id);
    }
    Wake();
}

void RedisBackend::Wake() {
    if (wakeFd_ < 0) return;
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = write(wakeFd_, &one, sizeof(one));
}

bool RedisBackend::WatchConnect() {
    std::unique_ptr<Conn> cmd;
    if (!Connect(settings_, &cmd).ok()) return false;
    watchCmd_ = std::move(cmd);
    subs_.clear();
    for (auto& [key, rec] : records_) rec = RecordState{};
    {
        std::lock_guard lock(watchMutex_);
        // Re-read every listened node from the store: notices sent while
        // disconnected are lost, the history is not.
        for (auto& [id, w] : watches_)
            if (!w.record.empty()) addedRecords_.insert(w.record);
    }
    return true;
}

void RedisBackend::WatchDisconnect() {
    subs_.clear();
    watchCmd_.reset();
    for (auto& [key, rec] : records_) rec = RecordState{};
    std::lock_guard lock(cacheMutex_);
    cache_.clear();
}

bool RedisBackend::NoticeNode(const std::string& record, Node* node) {
    if (!watchCmd_->cluster) {
        *node = {settings_.host, settings_.port};
        return true;
    }
    return watchCmd_->cluster->OwnerOf(record, node);
}

RedisBackend::Conn* RedisBackend::Subscriber(const Node& node) {
    if (auto it = subs_.find(node); it != subs_.end()) return it->second.get();
    std::unique_ptr<Conn> sub;
    if (watchCmd_->cluster) {
        sub = std::make_unique<Conn>();
        sub->c = watchCmd_->cluster->Open(node);
        if (!sub->c) return nullptr;
    } else if (!ConnectNode(settings_, node.first, node.second, &sub).ok()) {
        return nullptr;
    }
    // The subscriber waits in poll(); its own reads must not time out.
    redisSetTimeout(sub->c, timeval{0, 0});
    return subs_.emplace(node, std::move(sub)).first->second.get();
}

void RedisBackend::DropSubscriber(const Node& node) {
    subs_.erase(node);
    for (auto& [key, rec] : records_)
        if (rec.sent && rec.node == node) rec.Again();
    remap_ = true;
}

bool RedisBackend::ReadSubscriber(const Node& node, Conn& sub) {
    while (true) {
        void* raw = nullptr;
        if (redisReaderGetReply(sub.c->reader, &raw) != REDIS_OK) return false;
        if (!raw) return true;
        Reply r(static_cast<redisReply*>(raw));
        if (r->type == REDIS_REPLY_ERROR) {
            // MOVED (the map was old), CLUSTERDOWN, ...: subscriptions still
            // waiting for their answer are sent again once the map is read.
            remap_ = true;
            for (auto& [key, rec] : records_)
                if (rec.sent && !rec.confirmed && rec.node == node) rec.sent = false;
            continue;
        }
        if (r->type != REDIS_REPLY_ARRAY || r->elements < 3) continue;
        const std::string kind = ReplyString(r->element[0]);
        auto it = records_.find(ReplyString(r->element[1]));
        if (it == records_.end() || !it->second.sent || it->second.node != node) continue;
        RecordState& rec = it->second;
        if (kind == "ssubscribe") {
            rec.confirmed = true;
            rec.dirty = true;  // what was written before the subscription took hold
        } else if (kind == "smessage") {
            rec.dirty = true;
        } else if (kind == "sunsubscribe") {
            // The node no longer serves the slot (moved, or failed over).
            rec.Again();
            remap_ = true;
        }
    }
}

bool RedisBackend::WatchRefresh(const std::vector<std::string>& records) {
    struct Entry {
        std::int64_t version;
        DbValue value;
        std::string digest;
    };
    struct Plan {
        std::string record;
        std::int64_t minVersion = INT64_MAX;
        std::vector<Entry> history;
        bool sealed = false;
        std::int64_t currentVersion = 0;
        DbValue current;
        std::string currentDigest;
    };
    // The oldest version a listener checks the store against: the last one
    // it saw, or the oldest it remembers when it looks back.
    auto checkFrom = [](const WatchEntry& w) {
        return w.lookBack && !w.seen.empty() ? w.seen.front().first : w.version;
    };
    std::vector<Plan> plans;
    {
        std::lock_guard lock(watchMutex_);
        for (const auto& record : records) {
            Plan plan;
            plan.record = record;
            for (auto& [id, w] : watches_)
                if (w.record == record && w.initialized)
                    plan.minVersion = std::min(plan.minVersion, checkFrom(w));
            plans.push_back(std::move(plan));
        }
    }
    // The record and its history from the oldest version a listener checks
    // (that version's own entry included), read at once: one function call
    // per record, all records in one round trip.
    for (const auto& plan : plans) {
        const std::string from = plan.minVersion == INT64_MAX
                                     ? std::string("-1")
                                     : std::to_string(std::max<std::int64_t>(0, plan.minVersion - 1));
        if (!watchCmd_->Append(
                {"FCALL_RO", "game_since", "2", plan.record, plan.record + ":h", from}))
            return false;
    }
    for (auto& plan : plans) {
        Reply r = watchCmd_->Next();
        if (!ReplyStatus(r, *watchCmd_).ok()) return false;
        if (r->type != REDIS_REPLY_ARRAY || r->elements < 4) return false;
        plan.currentVersion = ReplyInt(r->element[0]);
        const std::int64_t state = ReplyInt(r->element[2]);
        plan.sealed = state == 1 || state == 2;
        if (state == 1) {
            const std::string text = ReplyString(r->element[1]);
            plan.current = ParseStored(text);
            plan.currentDigest = TextDigest(text);
        }
        if (!plan.sealed)
            engine::LogError("Database: record " + plan.record +
                             " was not written through the game's functions; listeners skip it");
        if (std::int64_t refused = ReplyInt(r->element[3]); refused > 0)
            engine::LogWarning("Database: " + std::to_string(refused) + " history entries of " +
                               plan.record +
                               " were not written through the game's functions; ignored");
        for (size_t i = 4; i + 1 < r->elements; i += 2) {
            const std::string text = ReplyString(r->element[i + 1]);
            plan.history.push_back({ReplyInt(r->element[i]), ParseStored(text), TextDigest(text)});
        }
        // The record is its last history entry.
        if (state == 2 && !plan.history.empty()) {
            plan.current = plan.history.back().value;
            plan.currentDigest = plan.history.back().digest;
        }
    }

    constexpr std::size_t kSeen = 16;
    bool again = false;
    std::lock_guard lock(watchMutex_);
    for (const auto& plan : plans) {
        const auto& history = plan.history;
        // The digest of version u as the store holds it now, if the reply shows it.
        auto held = [&](std::int64_t u) -> const std::string* {
            for (const auto& e : history)
                if (e.version == u) return &e.digest;
            if (u == plan.currentVersion && plan.sealed) return &plan.currentDigest;
            return nullptr;
        };
        for (auto& [id, w] : watches_) {
            if (w.record != plan.record) continue;
            auto remember = [&w](std::int64_t version, const std::string& digest) {
                w.seen.emplace_back(version, digest);
                while (w.seen.size() > kSeen) w.seen.pop_front();
            };
            // Start again from what the record holds now.
            auto deliverCurrent = [&] {
                w.version = plan.currentVersion;
                w.seen.clear();
                w.lookBack = false;
                remember(plan.currentVersion, plan.currentDigest);
                DbValue v = plan.current.At(w.rel);
                if (w.initialized && v == w.last) return;
                w.initialized = true;
                w.last = std::move(v);
                w.fn(w.last);
            };
            if (!w.initialized) {
                if (plan.sealed) deliverCurrent();
                continue;
            }
            if (plan.minVersion > checkFrom(w)) continue;  // added after the plan was made
            // The newest version this listener saw that the store still holds
            // with the same text; versions above it are new to the listener
            // (versions lost in a failover may have been written again, or
            // the record expired and started again).
            std::optional<std::int64_t> common;
            bool unsure = false;  // an older version it saw is not in the reply
            bool gone = false;    // a version it saw is no longer kept
            for (auto it = w.seen.rbegin(); it != w.seen.rend(); ++it) {
                if (it->first == 0) {  // no record yet: alike in every store
                    common = 0;
                    break;
                }
                if (it->first > plan.currentVersion) continue;  // lost
                const std::string* digest = held(it->first);
                if (!digest) {
                    (it->first < plan.minVersion ? unsure : gone) = true;
                    break;
                }
                if (*digest == it->second) {
                    common = it->first;
                    break;
                }
            }
            // Every version it remembers since it started was written again.
            if (!common && !unsure && !gone && !w.seen.empty() && w.seen.size() < kSeen &&
                w.seen.front().first <= plan.currentVersion)
                common = w.seen.front().first - 1;
            if (!common) {
                if (unsure && !w.lookBack) {
                    // The reply did not reach back far enough: read again.
                    w.lookBack = true;
                    again = true;
                } else if (plan.sealed) {
                    deliverCurrent();
                }
                continue;
            }
            w.lookBack = false;
            // Entries trimmed away: start again from the present value.
            auto next = std::find_if(history.begin(), history.end(),
                                     [&](const Entry& e) { return e.version > *common; });
            const bool gap = next == history.end() ? plan.currentVersion > *common
                                                   : next->version != *common + 1;
            if (gap) {
                if (plan.sealed) deliverCurrent();
                continue;
            }
            for (; next != history.end(); ++next) {
                w.version = next->version;
                remember(next->version, next->digest);
                DbValue v = next->value.At(w.rel);
                if (v == w.last) continue;
                w.last = std::move(v);
                w.fn(w.last);
            }
        }
        if (again) records_[plan.record].dirty = true;
        again = false;
    }
    return true;
}

bool RedisBackend::WatchPoll() {
    // Listeners above record level (a whole collection) are polled.
    std::vector<std::pair<std::uint64_t, DbPath>> wide;
    {
        std::lock_guard lock(watchMutex_);
        for (auto& [id, w] : watches_)
            if (w.record.empty()) wide.emplace_back(id, w.path);
    }
    for (const auto& [id, path] : wide) {
        DbValue v;
        if (!ReadAt(*watchCmd_, path, &v).ok()) return false;
        std::lock_guard lock(watchMutex_);
        auto it = watches_.find(id);
        if (it == watches_.end()) continue;
        WatchEntry& w = it->second;
        if (w.initialized && v == w.last) continue;
        w.initialized = true;
        w.last = std::move(v);
        w.fn(w.last);
    }
    std::vector<std::string> keys;
    for (auto& [key, rec] : records_)
        if (rec.confirmed) keys.push_back(key);
    // A version and its seal: the same version with another seal was lost
    // and written again.
    for (const auto& k : keys)
        if (!watchCmd_->Append({"HMGET", k, "v", "m"})) return false;
    for (const auto& k : keys) {
        Reply r = watchCmd_->Next();
        if (!ReplyStatus(r, *watchCmd_).ok()) return false;
        if (r->type != REDIS_REPLY_ARRAY || r->elements != 2) return false;
        std::int64_t v = ReplyInt(r->element[0]);
        std::string seal = ReplyString(r->element[1]);
        RecordState& rec = records_[k];
        if (v == rec.polledVersion && seal != rec.seal) rec.dirty = true;
        rec.polledVersion = v;
        rec.seal = std::move(seal);
        std::lock_guard lock(watchMutex_);
        for (auto& [id, w] : watches_)
            if (w.record == k && (!w.initialized || w.version != v)) rec.dirty = true;
    }
    return true;
}

void RedisBackend::WatchLoop() {
    auto sleepOrWake = [this](int ms) {
        pollfd p{wakeFd_, POLLIN, 0};
        poll(&p, 1, ms);
        std::uint64_t n;
        [[maybe_unused]] auto r = read(wakeFd_, &n, sizeof(n));
    };
    while (true) {
        bool needConnection;
        {
            std::lock_guard lock(watchMutex_);
            if (stop_) break;
            needConnection = !watches_.empty();
        }
        if (!needConnection) {
            if (watchCmd_) WatchDisconnect();
            sleepOrWake(200);
            continue;
        }
        if (!watchCmd_ && !WatchConnect()) {
            WatchDisconnect();
            sleepOrWake(200);
            continue;
        }
        bool failed = false;
        bool subscriberLost = false;
        if (remap_ && watchCmd_->cluster) watchCmd_->cluster->Refresh();
        remap_ = false;
        // Subscriptions to add, move and drop: each record's notices are
        // published on its own shard, so it is subscribed on the node that
        // serves its slot now.
        std::set<std::string> wanted;
        {
            std::lock_guard lock(watchMutex_);
            for (auto& [id, w] : watches_)
                if (!w.record.empty()) wanted.insert(w.record);
            for (const auto& key : addedRecords_) records_[key].dirty = true;
            addedRecords_.clear();
        }
        for (auto it = records_.begin(); it != records_.end();) {
            if (!wanted.count(it->first)) {
                if (it->second.sent)
                    if (auto s = subs_.find(it->second.node); s != subs_.end())
                        s->second->Append({"SUNSUBSCRIBE", it->first});
                it = records_.erase(it);
            } else {
                ++it;
            }
        }
        for (const auto& key : wanted) {
            auto& rec = records_[key];
            Node node;
            if (!NoticeNode(key, &node)) {
                subscriberLost = true;
                continue;
            }
            if (rec.sent && rec.node != node) {
                // The slot moved: subscribe where it is served now and read
                // back what was written meanwhile.
                if (auto s = subs_.find(rec.node); s != subs_.end())
                    s->second->Append({"SUNSUBSCRIBE", key});
                rec.Again();
            }
            if (rec.sent) continue;
            Conn* sub = Subscriber(node);
            if (!sub) {
                subscriberLost = true;
                remap_ = true;
                continue;
            }
            sub->Append({"SSUBSCRIBE", key});
            rec.sent = true;
            rec.node = node;
        }
        // A node none of the records is subscribed on any more: closing the
        // connection ends its subscriptions.
        std::set<Node> used;
        for (const auto& [key, rec] : records_)
            if (rec.sent) used.insert(rec.node);
        for (auto it = subs_.begin(); it != subs_.end();)
            it = used.count(it->first) ? std::next(it) : subs_.erase(it);
        std::vector<Node> broken;
        for (auto& [node, sub] : subs_) {
            int doneWriting = 0;
            while (!doneWriting)
                if (redisBufferWrite(sub->c, &doneWriting) == REDIS_ERR) {
                    broken.push_back(node);
                    break;
                }
        }
        for (const auto& node : broken) DropSubscriber(node);
        subscriberLost |= !broken.empty();
        broken.clear();

        // Wait for notices (or a wake-up), then read what arrived.
        auto now = std::chrono::steady_clock::now();
        int timeout = static_cast<int>(std::clamp<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(nextPoll_ - now).count(), 0L,
            100L));
        std::vector<pollfd> fds{{wakeFd_, POLLIN, 0}};
        std::vector<Node> polled;
        for (auto& [node, sub] : subs_) {
            fds.push_back({sub->c->fd, POLLIN, 0});
            polled.push_back(node);
        }
        if (poll(fds.data(), static_cast<nfds_t>(fds.size()), timeout) > 0 &&
            (fds[0].revents & POLLIN)) {
            std::uint64_t n;
            [[maybe_unused]] auto r = read(wakeFd_, &n, sizeof(n));
        }
        for (std::size_t i = 0; i < polled.size(); ++i) {
            Conn& sub = *subs_[polled[i]];
            if ((fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) &&
                redisBufferRead(sub.c) == REDIS_ERR) {
                broken.push_back(polled[i]);
                continue;
            }
            if (!ReadSubscriber(polled[i], sub)) broken.push_back(polled[i]);
        }
        for (const auto& node : broken) DropSubscriber(node);
        subscriberLost |= !broken.empty();

        if (pollSoon_.exchange(false)) nextPoll_ = std::chrono::steady_clock::now();
        if (std::chrono::steady_clock::now() >= nextPoll_) {
            nextPoll_ = std::chrono::steady_clock::now() + settings_.watchPollInterval;
            if (!WatchPoll()) failed = true;
        }
        std::vector<std::string> dirty;
        for (auto& [key, rec] : records_) {
            if (!rec.confirmed || !rec.dirty) continue;
            rec.dirty = false;
            dirty.push_back(key);
        }
        if (!failed && !dirty.empty() && !WatchRefresh(dirty)) failed = true;
        if (failed) {
            WatchDisconnect();
            sleepOrWake(100);
        } else if (subscriberLost) {
            // A node went away or a slot has no owner yet (a failover under
            // way): the other subscriptions go on; these are tried again.
            sleepOrWake(50);
        }
    }
    WatchDisconnect();
}

}  // namespace platform
