// Raw commands of a login that reaches a record, around the server's
// functions, on one server with the shipped logins: no roll-back, no absent
// record, no jam (RawAttacks.h).
#include <gtest/gtest.h>
#include <hiredis/hiredis.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "RawAttacks.h"
#include "platform/database/RedisBackend.h"
#include "platform/database/TestRedisServer.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

TEST(RawAttacks, NeitherRollBackNorEmptyNorJamARecord) {
    if (!TestRedisServer::Available()) GTEST_SKIP() << "redis-server is not installed";
    TestRedisServer server;
    server.UseShippedLogins();
    ASSERT_TRUE(server.Start());
    redisContext* admin = redisConnect("127.0.0.1", server.Port());
    ASSERT_TRUE(admin && !admin->err);
    const std::string adminPassword = server.Password("admin");
    // The %b format takes a pointer and a length, so the password travels as one argument whatever
    // bytes it holds. A refused AUTH comes back as an error reply, not a status, and fails the
    // assert below.
    std::unique_ptr<redisReply, rawattack::ReplyFree> auth(static_cast<redisReply*>(
        redisCommand(admin, "AUTH admin %b", adminPassword.data(), adminPassword.size())));
    ASSERT_TRUE(auth && auth->type == REDIS_REPLY_STATUS);
    // Sends one command as the admin and flattens its reply. The explicit lengths keep spaces and
    // zero bytes inside an argument; argv only borrows from args, which outlives the call.
    auto raw = [&](const std::vector<std::string>& args) {
        std::vector<const char*> argv;
        std::vector<size_t> lens;
        for (const auto& a : args) {
            argv.push_back(a.data());
            lens.push_back(a.size());
        }
        std::unique_ptr<redisReply, rawattack::ReplyFree> r(static_cast<redisReply*>(
            redisCommandArgv(admin, static_cast<int>(args.size()), argv.data(), lens.data())));
        return rawattack::Flatten(r.get());
    };
    // Each call builds a separate backend under the matcher login, so the database side of the
    // table has that role's rights while raw has the admin's.
    auto make = [&]() -> std::shared_ptr<IDatabaseBackend> {
        RedisSettings s = *RedisSettings::FromUrl(server.Url(), nullptr);
        s.user = "matcher";
        s.password = server.Password("matcher");
        s.connectTimeout = 300ms;
        s.watchPollInterval = 200ms;
        return std::make_shared<RedisBackend>(s);
    };
    rawattack::RunTable("game:", "raw", make, raw);
    // raw uses this connection, so it is closed only after the table has run.
    redisFree(admin);
}

}  // namespace
