// Collection membership is written by the commit path: a writer killed at any
// step of a write leaves no record its collection misses.
#include <gtest/gtest.h>
#include <hiredis/hiredis.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/database/RedisBackend.h"
#include "platform/database/TestRedisServer.h"

extern char** environ;

using namespace platform;
using namespace std::chrono_literals;

namespace {

DbPath P(const std::string& s) {
    return *DbPath::Parse(s, false, nullptr);
}

// Runs the kill writer; its wait status.
int RunWriter(const std::string& url, const std::string& prefix, const std::string& path,
              const std::string& value, const std::string& step) {
    std::vector<std::string> args{GAME_KILL_WRITER, url, prefix, path, value, step};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, GAME_KILL_WRITER, nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

RedisSettings Settings(const TestRedisServer& server) {
    RedisSettings s = *RedisSettings::FromUrl(server.Url(), nullptr);
    s.keyPrefix = "kill:";
    s.connectTimeout = 300ms;
    return s;
}

TEST(Membership, AWriterKilledAtAnyStepLeavesNoRecordOutOfItsCollection) {
    if (!TestRedisServer::Available()) GTEST_SKIP() << "redis-server is not installed";
    TestRedisServer server;
    ASSERT_TRUE(server.Start());
    struct Case {
        const char* step;
        bool stored;  // the commit ran before the writer died
    } cases[] = {{"committed", true}, {"listed", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        const std::string id = std::string("k-") + c.step;
        const std::string path = "production/users/" + id + "/level";
        const int status = RunWriter(server.Url(), "kill:", path, "7", c.step);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the writer did not die at its step (status " << status << ")";
        RedisBackend reader(Settings(server));
        DbValue users;
        ASSERT_TRUE(reader.Read(P("production/users"), &users).ok());
        if (c.stored) {
            EXPECT_EQ(users.At({id, "level"}).AsInt(-1), 7);
        } else {
            // Listed without a record: the collection's readers skip it.
            EXPECT_TRUE(users.At({id}).IsNull());
        }
        // A later write finds it listed.
        RedisBackend writer(Settings(server));
        DbValue out;
        ASSERT_TRUE(writer
                        .Transact(
                            P(path),
                            [](const DbValue& was) {
                                return std::optional<DbValue>(DbValue(was.AsInt(0) + 1));
                            },
                            &out)
                        .ok());
        ASSERT_TRUE(reader.Read(P("production/users"), &users).ok());
        EXPECT_EQ(users.At({id, "level"}).AsInt(-1), c.stored ? 8 : 1);
    }
}

// A record whose membership was lost (a writer that died between a commit
// and its membership in an earlier release) is listed again by its next write.
TEST(Membership, TheNextWriteListsARecordItsCollectionMissed) {
    if (!TestRedisServer::Available()) GTEST_SKIP() << "redis-server is not installed";
    TestRedisServer server;
    ASSERT_TRUE(server.Start());
    RedisBackend db(Settings(server));
    DbValue out;
    auto set = [&](long long v) {
        return db.Transact(
            P("production/users/ka10/level"),
            [v](const DbValue&) { return std::optional<DbValue>(DbValue(v)); }, &out);
    };
    ASSERT_TRUE(set(1).ok());
    redisContext* admin = redisConnect("127.0.0.1", server.Port());
    ASSERT_TRUE(admin && !admin->err);
    freeReplyObject(redisCommand(admin, "SREM kill:m:{production/users} ka10"));
    redisFree(admin);
    DbValue users;
    ASSERT_TRUE(db.Read(P("production/users"), &users).ok());
    ASSERT_TRUE(users.At({"ka10"}).IsNull());
    ASSERT_TRUE(set(2).ok());
    ASSERT_TRUE(db.Read(P("production/users"), &users).ok());
    EXPECT_EQ(users.At({"ka10", "level"}).AsInt(-1), 2);
}

}  // namespace
