#pragma once

// What the three parts of the Redis backend share: RedisBackend.cpp (settings,
// connections and their pool, key names), RedisBackendCommit.cpp (reads,
// commits and queries) and RedisBackendWatch.cpp (listeners and the watch
// thread). Private to platform_db: include it from those files only.

#include <hiredis/hiredis.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/database/RedisBackend.h"
#include "platform/database/RedisCluster.h"

namespace platform {

namespace redis_internal {

struct ReplyDeleter {
    void operator()(redisReply* r) const {
        if (r) freeReplyObject(r);
    }
};
using Reply = std::unique_ptr<redisReply, ReplyDeleter>;

std::string ReplyString(const redisReply* r);
std::int64_t ReplyInt(const redisReply* r);
DbValue ParseStored(const std::string& text);
// The SHA-1 of a record's text in hex, as the server's functions write it.
std::string TextDigest(std::string_view text);

}  // namespace redis_internal

using namespace redis_internal;

// One server: a hiredis connection. A cluster: a router with a connection per
// primary; pipelined commands then run one by one (each may go to another
// node) and their replies wait in order.
struct RedisBackend::Conn {
    redisContext* c = nullptr;
    std::unique_ptr<ClusterRouter> cluster;
    std::deque<Reply> queued;
    bool failed = false;  // the last cluster command reached no answer
    bool lost = false;    // the last command was sent and its answer lost
    std::uint64_t loginGeneration = 0;  // the backend's login when it was made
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
        if (name == "XREAD") {
            for (std::size_t i = 1; i + 1 < args.size(); ++i)
                if (args[i] == "STREAMS") return args[i + 1];
            return {};
        }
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

namespace redis_internal {

DbStatus Connect(const RedisSettings& s, std::unique_ptr<RedisBackend::Conn>* out);
DbStatus ConnectNode(const RedisSettings& s, const std::string& host, int port,
                     std::unique_ptr<RedisBackend::Conn>* out);
DbStatus ReplyStatus(const Reply& r, const RedisBackend::Conn& c);

}  // namespace redis_internal

}  // namespace platform
