/*
 * Parses Redis settings, opens and pools connections, and turns replies into DbStatus codes.
 * Connect opens either one server connection or a cluster router that gets its node connections
 * through ConnectNode. Acquire and Release move connections out of and into the pool, and the
 * login generation stamped on each one weeds out those opened under an earlier login. ReplyStatus
 * steers the retries: Ping repeats a command only on Unavailable.
 */
#include "platform/database/RedisBackend.h"

#include "engine/Log.h"
#include "platform/database/RedisBackendInternal.h"

#include <hiredis/hiredis.h>
#include <openssl/evp.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>
#include "engine/ThreadName.h"

namespace platform {

namespace redis_internal {

// Integers become decimal text. Null, nil and array replies all give an empty string, so the
// result does not tell them from an empty value. Using r->len keeps zero bytes inside the text.
std::string ReplyString(const redisReply* r) {
    if (!r) return {};
    if (r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS ||
        r->type == REDIS_REPLY_ERROR)
        return std::string(r->str, r->len);
    if (r->type == REDIS_REPLY_INTEGER) return std::to_string(r->integer);
    return {};
}

// A numeric string counts too: "42" gives 42. Text without leading digits gives 0, like a null
// reply.
std::int64_t ReplyInt(const redisReply* r) {
    if (!r) return 0;
    if (r->type == REDIS_REPLY_INTEGER) return r->integer;
    if (r->type == REDIS_REPLY_STRING) return std::strtoll(r->str, nullptr, 10);
    return 0;
}

// Text that does not parse gives the same default value as empty text, so a caller gets no
// separate sign of a bad record.
DbValue ParseStored(const std::string& text) {
    if (text.empty()) return DbValue();
    auto v = DbValue::Parse(text);
    return v ? v->Normalized() : DbValue();
}

// The SHA-1 of a record's text in hex, as the server's functions write it.
std::string TextDigest(std::string_view text) {
    // An empty result means the digest failed; a real one has 40 characters.
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(text.data(), text.size(), md, &n, EVP_sha1(), nullptr) != 1) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < n; ++i) {
        // The high four bits come first and letters are lower case, so byte 0xAF gives "af".
        out.push_back(kHex[md[i] >> 4]);
        out.push_back(kHex[md[i] & 15]);
    }
    return out;
}

}  // namespace redis_internal

namespace {

// tv_usec must stay below one million, hence the split: 1500 ms becomes 1 s and 500000 us.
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
    // The last '@' ends the credentials and the first ':' splits them, so "u:a@b@h1" gives user
    // "u", password "a@b" and host "h1". Without a colon the whole part is the user name.
    if (auto at = url.rfind('@'); at != std::string_view::npos) {
        std::string_view cred = url.substr(0, at);
        url.remove_prefix(at + 1);
        auto colon = cred.find(':');
        s.user = std::string(cred.substr(0, colon));
        if (colon != std::string_view::npos) s.password = std::string(cred.substr(colon + 1));
    }
    // Leaves *port alone when the node names none, so the caller's default stands. After a colon
    // the number must run to the end of the text: "h1:", "h1:70x" and "h1:0" are all errors.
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
    // "h1:7000,h2" gives h1 on 7000 and h2 on 6379. A trailing comma leaves an empty last node,
    // which fails for want of a host.
    while (true) {
        auto comma = url.find(',');
        std::string host;
        int port = 6379;
        if (!parseNode(url.substr(0, comma), &host, &port)) return std::nullopt;
        s.clusterNodes.emplace_back(host, port);
        if (comma == std::string_view::npos) break;
        url.remove_prefix(comma + 1);
    }
    // The first node also fills host and port. What marks the settings as a cluster is that
    // clusterNodes is not empty.
    s.host = s.clusterNodes.front().first;
    s.port = s.clusterNodes.front().second;
    return s;
}

// Fills only what is blank, so the address wins over the environment. User and password are looked
// at separately, and one may come from each source.
void RedisSettings::ApplyEnvironment() {
    if (user.empty())
        if (const char* u = std::getenv("GAME_REDIS_USER")) user = u;
    if (password.empty())
        if (const char* p = std::getenv("GAME_REDIS_PASSWORD")) password = p;
}

// Leaves out user and password, because the text ends up in error messages.
std::string RedisSettings::Describe() const {
    if (clusterNodes.empty()) return host + ":" + std::to_string(port);
    std::string out = "cluster ";
    // 8 is the length of "cluster ", so the first node gets no comma: "cluster h1:7000,h2:7001".
    for (const auto& [h, p] : clusterNodes)
        out += (out.size() > 8 ? "," : "") + h + ":" + std::to_string(p);
    return out;
}

// ---- connections ----

namespace redis_internal {

DbStatus Connect(const RedisSettings& s, std::unique_ptr<RedisBackend::Conn>* out) {
    if (s.clusterNodes.empty()) return ConnectNode(s, s.host, s.port, out);
    auto conn = std::make_unique<RedisBackend::Conn>();
    // The lambda captures a copy of the settings, so it does not depend on the caller's object
    // staying alive.
    conn->cluster = std::make_unique<ClusterRouter>(
        s.clusterNodes,
        [s](const ClusterRouter::Endpoint& node) -> redisContext* {
            std::unique_ptr<RedisBackend::Conn> one;
            if (!ConnectNode(s, node.first, node.second, &one).ok()) return nullptr;
            // Hands over the raw context and leaves null in the temporary Conn, so that Conn no
            // longer refers to it when it is destroyed.
            return std::exchange(one->c, nullptr);
        },
        s.clusterRetryBudget);
    ClusterRouter::Endpoint any;
    // The endpoint itself is not used; the call tests that the router can find an owner before the
    // connection is handed out.
    if (!conn->cluster->OwnerOf("", &any)) {
        // A refused login is a setting to fix, not an outage.
        std::unique_ptr<RedisBackend::Conn> probe;
        DbStatus seed = ConnectNode(s, s.clusterNodes.front().first, s.clusterNodes.front().second, &probe);
        // ConnectNode returns Internal only for a refused AUTH. Any other outcome of the probe,
        // even success, is reported as the cluster being unreachable.
        if (seed.code == DbErrorCode::Internal) return seed;
        return DbStatus::Error(DbErrorCode::Unavailable,
                               "redis cluster unreachable at " + s.Describe());
    }
    *out = std::move(conn);
    return DbStatus::Ok();
}

// *out is set only after the login succeeded; on an error the caller's pointer stays as it was.
DbStatus ConnectNode(const RedisSettings& s, const std::string& host, int port,
                     std::unique_ptr<RedisBackend::Conn>* out) {
    auto conn = std::make_unique<RedisBackend::Conn>();
    conn->c = redisConnectWithTimeout(host.c_str(), port, ToTimeval(s.connectTimeout));
    if (!conn->c || conn->c->err)
        return DbStatus::Error(DbErrorCode::Unavailable,
                               "redis server unreachable at " + host + ":" + std::to_string(port));
    // Set before AUTH, so the login exchange is bound by the command timeout as well.
    redisSetTimeout(conn->c, ToTimeval(s.commandTimeout));
    // Without a password no AUTH is sent, even if a user is set. A password alone logs in as the
    // default user.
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

// A null reply or a broken connection is handled before the reply is read. Error replies are then
// sorted by their text, and whatever is not an error, nil included, is Ok.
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
        // Searched anywhere in the text, since Redis puts a general error code in front of this
        // message.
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

}  // namespace redis_internal

RedisBackend::RedisBackend(RedisSettings settings) : settings_(std::move(settings)) {
    // The descriptor is made before the thread that may use it starts.
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    watchThread_ = engine::StartNamedThread("db-watch", [this] { WatchLoop(); });
}

RedisBackend::~RedisBackend() {
    {
        std::lock_guard lock(watchMutex_);
        stop_ = true;
    }
    // stop_ is set before the wake-up, so the woken thread can see it. The descriptor is closed
    // only after the join, when the thread can no longer use it.
    Wake();
    if (watchThread_.joinable()) watchThread_.join();
    if (wakeFd_ >= 0) close(wakeFd_);
}

// Returns null with *status set when no connection can be opened. Pooled connections are not
// tested here, so a stale one shows up at its first command and the caller has to deal with it.
std::unique_ptr<RedisBackend::Conn> RedisBackend::Acquire(DbStatus* status) {
    std::uint64_t current;
    {
        std::lock_guard login(loginMutex_);
        current = loginGeneration_;
    }
    {
        std::lock_guard lock(poolMutex_);
        while (!pool_.empty()) {
            auto c = std::move(pool_.back());
            pool_.pop_back();
            // The connection has already left the pool, so skipping it also destroys it.
            if (c->loginGeneration != current) continue;
            *status = DbStatus::Ok();
            return c;
        }
    }
    std::unique_ptr<Conn> c;
    std::uint64_t generation = 0;
    *status = Connect(ConnectSettings(&generation), &c);
    if (status->ok()) {
        // The stamp is the generation reported along with the settings used, not `current`, which
        // may be out of date if the login changed meanwhile.
        c->loginGeneration = generation;
        // A fresh connection may follow a server restart: cached versions may lie.
        std::lock_guard lock(cacheMutex_);
        cache_.clear();
    }
    return c;
}

// The generation test comes first, so a broken connection from an earlier login does not empty the
// pool of current ones.
void RedisBackend::Release(std::unique_ptr<Conn> conn) {
    {
        // Made under a login this client no longer acts as.
        std::lock_guard login(loginMutex_);
        if (conn && conn->loginGeneration != loginGeneration_) return;
    }
    // A null connection is treated like a broken one and empties the pool too.
    std::lock_guard lock(poolMutex_);
    if (!conn || !conn->ok()) {
        // One broken connection usually means the server went away: the
        // others are stale too.
        pool_.clear();
        return;
    }
    pool_.push_back(std::move(conn));
}

// Must keep the same layout as RedisAccessControl::RecordKey, whose ACL patterns are matched
// against these keys.
std::string RedisBackend::RecordKey(const DbPath& record) const {
    return settings_.keyPrefix + "{" + record.ToString() + "}";
}

// PlayerRules opens "m:*" under the same prefix for SADD; changing one without the other would
// shut players out of these sets.
std::string RedisBackend::MembersKey(const std::vector<std::string>& path) const {
    return settings_.keyPrefix + "m:{" + DbPath{path}.ToString() + "}";
}

// Only the parent is inside the braces, so all index keys of a collection share one cluster slot,
// also with its members key, whatever the child or value.
std::string RedisBackend::IndexKey(const std::vector<std::string>& parent, const std::string& child,
                                   const DbValue& value) const {
    return settings_.keyPrefix + "i:{" + DbPath{parent}.ToString() + "}:" + child + ":" +
           value.Dump();
}

DbStatus RedisBackend::Ping() {
    DbStatus st;
    // The second attempt is for a pooled connection that has gone stale. A failed Acquire returns
    // at once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ConnLease c(this, Acquire(&st));
        if (!st.ok()) return st;
        Reply r = c->Command({"PING"});
        st = ReplyStatus(r, *c);
        if (st.code != DbErrorCode::Unavailable) break;
    }
    return st;
}

// The size is checked before a connection is taken; a line of exactly maxAnalyticsBytes still
// passes. Unlike Ping, this makes a single attempt.
DbStatus RedisBackend::AppendAnalytics(const std::string& jsonLine) {
    if (jsonLine.empty() || jsonLine.size() > settings_.maxAnalyticsBytes)
        return DbStatus::Error(DbErrorCode::Invalid,
                               "analytics line of " + std::to_string(jsonLine.size()) +
                                   " bytes; the limit is " +
                                   std::to_string(settings_.maxAnalyticsBytes));
    DbStatus st;
    ConnLease c(this, Acquire(&st));
    if (!st.ok()) return st;
    // "1" tells FCALL that one key follows, the stream; jsonLine is then a plain argument.
    Reply r = c->Command({"FCALL", "game_analytics", "1", AnalyticsStreamKey(), jsonLine});
    // A line whose answer was lost may be in the stream already: sending it
    // again could count it twice, so it is reported as unavailable only when
    // it was never written.
    if (!r && c->lost) return DbStatus::Error(DbErrorCode::Internal, "redis: analytics answer lost");
    return ReplyStatus(r, *c);
}

}  // namespace platform
