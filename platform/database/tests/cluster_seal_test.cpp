// On the cluster: raw commands of a login around the server's functions
// (RawAttacks.h), and a writer killed between a record's membership and its
// commit, whose steps are on different slots.
#include <gtest/gtest.h>
#include <hiredis/hiredis.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "RawAttacks.h"
#include "platform/database/RedisBackend.h"
#include "platform/database/RedisCluster.h"
#include "platform/database/TestRedisCluster.h"

// The killed writer is started with this process's environment plus its own login, so the test
// walks this array itself; POSIX has programs declare it.
extern char** environ;

using namespace platform;
using namespace std::chrono_literals;

namespace {

// Settings of a service login for one key prefix. The parsed address is dereferenced unchecked, so
// the cluster's URL has to parse. Each test uses a prefix of its own, which keeps their records
// apart on the shared cluster.
RedisSettings GameSettings(TestRedisCluster& c, const std::string& prefix) {
    RedisSettings s = *RedisSettings::FromUrl(c.Url(), nullptr);
    s.user = "matcher";
    s.password = c.MatcherPassword();
    s.keyPrefix = prefix;
    s.connectTimeout = 300ms;
    s.watchPollInterval = 200ms;
    return s;
}

// Raw commands as the admin login, each sent to the node serving its key.
class AdminRouter {
  public:
    // The router starts from the first three nodes and opens connections through this function,
    // which hands out a context only once it is logged in as admin and otherwise returns null.
    explicit AdminRouter(TestRedisCluster& c)
        : router_({{"127.0.0.1", c.Port(0)}, {"127.0.0.1", c.Port(1)}, {"127.0.0.1", c.Port(2)}},
                  [password = c.AdminPassword()](const ClusterRouter::Endpoint& node) -> redisContext* {
                      redisContext* ctx = redisConnect(node.first.c_str(), node.second);
                      // hiredis returns null only when it cannot allocate; a refused connection
                      // comes back as a context with err set, which still has to be freed.
                      if (!ctx || ctx->err) {
                          if (ctx) redisFree(ctx);
                          return nullptr;
                      }
                      auto* r = static_cast<redisReply*>(
                          redisCommand(ctx, "AUTH admin %b", password.data(), password.size()));
                      // A successful AUTH answers with a status reply, a refused one with an error
                      // reply, and a broken connection with none at all.
                      const bool ok = r && r->type == REDIS_REPLY_STATUS;
                      if (r) freeReplyObject(r);
                      if (!ok) {
                          redisFree(ctx);
                          return nullptr;
                      }
                      return ctx;
                  },
                  10s) {}
    std::vector<std::string> Run(const std::vector<std::string>& args) {
        redisReply* r = nullptr;
        // Most commands carry their key second: SISMEMBER key member routes by args[1]. FCALL name
        // 1 key routes by args[3], since args[1] is the function's name there. A command without
        // arguments routes by the empty string.
        const std::string key = args.size() > 1 ? args[1] : std::string();
        // FCALL names its first key third.
        const std::string route = args[0].rfind("FCALL", 0) == 0 && args.size() > 3 ? args[3] : key;
        router_.Command(args, route, &r);
        // Takes over the reply so that it is freed after Flatten has turned it into strings, also
        // when r is still null.
        std::unique_ptr<redisReply, rawattack::ReplyFree> hold(r);
        return rawattack::Flatten(r);
    }

  private:
    ClusterRouter router_;
};

TEST(ClusterSeal, RawAttacksNeitherRollBackNorEmptyNorJamARecord) {
    TestRedisCluster* cluster = TestRedisCluster::Shared();
    if (!cluster) GTEST_SKIP() << "the Redis cluster could not be started";
    const std::string prefix = "game:seal:";
    AdminRouter admin(*cluster);
    rawattack::RunTable(
        prefix, "c", [&] { return std::make_shared<RedisBackend>(GameSettings(*cluster, prefix)); },
        [&](const std::vector<std::string>& args) { return admin.Run(args); });
}

TEST(ClusterSeal, AWriterKilledBetweenMembershipAndCommitLeavesNoRecordOut) {
    TestRedisCluster* cluster = TestRedisCluster::Shared();
    if (!cluster) GTEST_SKIP() << "the Redis cluster could not be started";
    const std::string prefix = "game:kill:";
    const RedisSettings settings = GameSettings(*cluster, prefix);
    for (const char* step : {"listed", "committed"}) {
        SCOPED_TRACE(step);
        // Each step writes a record of its own, so the second round cannot find what the first one
        // left behind.
        const std::string id = std::string("k-") + step;
        const std::string path = "production/users/" + id + "/level";
        std::vector<std::string> args{GAME_KILL_WRITER, cluster->Url(), prefix, path, "7", step};
        // The pointers refer into the strings of args, which must not change until the spawn; the
        // array ends with a null pointer, as exec requires.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // The login comes before the inherited variables, so a lookup that takes the first match
        // finds it even if the test run has the same names set.
        std::vector<std::string> env{"GAME_REDIS_USER=matcher",
                                     "GAME_REDIS_PASSWORD=" + cluster->MatcherPassword()};
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        // Collected only once env is complete, because growing env could move its strings and
        // leave these pointers dangling.
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, GAME_KILL_WRITER, nullptr, nullptr, argv.data(), envp.data()), 0);
        int status = 0;
        waitpid(pid, &status, 0);
        // Only a death by SIGKILL counts. A writer that exits by itself, with whatever code, never
        // reached its step, and the reads below would prove nothing.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the writer did not die at its step (status " << status << ")";
        RedisBackend reader(settings);
        DbValue users;
        ASSERT_TRUE(reader.Read(rawattack::P("production/users"), &users).ok());
        // After "listed" the record is a member without a commit, so the read yields the default
        // -1; after "committed" the 7 is already there.
        EXPECT_EQ(users.At({id, "level"}).AsInt(-1), std::string(step) == "committed" ? 7 : -1);
        // Listed before its commit: a later write finds it in its collection.
        ASSERT_TRUE(rawattack::SetInt(reader, path, 8).ok());
        ASSERT_TRUE(reader.Read(rawattack::P("production/users"), &users).ok());
        EXPECT_EQ(users.At({id, "level"}).AsInt(-1), 8);
    }
}

// A write lists its record in every collection above it, each set on a slot
// (and mostly a node) of its own: memberships lost from all of them at once
// come back with the next write.
TEST(ClusterSeal, TheNextWriteListsARecordInEveryCollectionItMissed) {
    TestRedisCluster* cluster = TestRedisCluster::Shared();
    if (!cluster) GTEST_SKIP() << "the Redis cluster could not be started";
    const std::string prefix = "game:relist:";
    AdminRouter admin(*cluster);
    RedisBackend db(GameSettings(*cluster, prefix));
    // The sets above production/users/r10, from the root down: each holds the name of the next
    // path segment. The root's tag is empty, so its whole key is hashed.
    const std::vector<std::pair<std::string, std::string>> sets{
        {prefix + "m:{}", "production"},
        {prefix + "m:{production}", "users"},
        {prefix + "m:{production/users}", "r10"}};
    ASSERT_TRUE(rawattack::SetInt(db, "production/users/r10/level", 1).ok());
    for (const auto& [key, member] : sets) {
        ASSERT_EQ(admin.Run({"SISMEMBER", key, member}), std::vector<std::string>{"1"}) << key;
        admin.Run({"SREM", key, member});
    }
    DbValue users;
    ASSERT_TRUE(db.Read(rawattack::P("production/users"), &users).ok());
    // The record itself is still stored; a collection read goes by the membership sets, so without
    // them it does not appear.
    ASSERT_TRUE(users.At({"r10"}).IsNull());
    ASSERT_TRUE(rawattack::SetInt(db, "production/users/r10/level", 2).ok());
    for (const auto& [key, member] : sets)
        EXPECT_EQ(admin.Run({"SISMEMBER", key, member}), std::vector<std::string>{"1"}) << key;
    ASSERT_TRUE(db.Read(rawattack::P("production/users"), &users).ok());
    EXPECT_EQ(users.At({"r10", "level"}).AsInt(-1), 2);
}

}  // namespace
