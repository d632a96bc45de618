// The shipped server configuration: append-only persistence and logins that
// each reach only what their role needs.
#include <gtest/gtest.h>
#include <hiredis/hiredis.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/MainThread.h"
#include "platform/database/DatabaseClient.h"
#include "platform/database/RedisBackend.h"
#include "platform/database/TestRedisServer.h"
#include "platform/database/tests/MainThreadPump.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

// Starts a server on the repository's own redis.conf for each test, so a change to that file or to
// the shipped logins is what these tests measure. A failed assert in SetUp keeps the test body
// from running.
class ShippedRedisConfig : public ::testing::Test {
  protected:
    void SetUp() override {
        // Without GAME_SOURCE_DIR the working directory must be the repository root, or the config
        // file is not found and SetUp fails.
        std::filesystem::path repo =
            std::getenv("GAME_SOURCE_DIR") ? std::getenv("GAME_SOURCE_DIR") : ".";
        auto conf = repo / "config/redis/redis.conf";
        ASSERT_TRUE(std::filesystem::exists(conf));
        server = std::make_unique<TestRedisServer>("include " + conf.string());
        // The logins have to be chosen before Start, which launches the server with them.
        server->UseShippedLogins();
        ASSERT_TRUE(server->Start());
    }
    RedisSettings ServiceUser() {
        RedisSettings s = *RedisSettings::FromUrl(server->Url(), nullptr);
        s.user = "matcher";
        s.password = server->Password("matcher");
        return s;
    }
    std::unique_ptr<TestRedisServer> server;
};

// Returns the context even when the connection failed, so the caller checks err and frees it. The
// AUTH reply is dropped: a refused login shows up only in the replies to later commands.
redisContext* Login(int port, const std::string& user, const std::string& pass) {
    redisContext* c = redisConnect("127.0.0.1", port);
    if (!c || c->err) return c;
    freeReplyObject(redisCommand(c, "AUTH %s %s", user.c_str(), pass.c_str()));
    return c;
}

// Gives the text of a status, error or string reply, and an empty string for no reply or one
// without text, such as an integer or an array. hiredis splits cmd at spaces and reads it as a
// format, so a literal percent sign would need doubling.
std::string RunCmd(redisContext* c, const char* cmd) {
    auto* r = static_cast<redisReply*>(redisCommand(c, cmd));
    std::string out = r && r->str ? std::string(r->str, r->len) : std::string();
    if (r) freeReplyObject(r);
    return out;
}

using dbtest::PumpUntil;

TEST_F(ShippedRedisConfig, ServiceLoginRunsTheClient) {
    DatabaseClient client(std::make_shared<RedisBackend>(ServiceUser()));
    std::vector<std::int64_t> seen;
    client.AddValueListener("production/users/count",
                            [&](const DataSnapshot& s) { seen.push_back(s.Value().AsInt(-1)); });
    // Empty until the callback runs, so the wait below also ends when the transaction is refused,
    // and the value then tells which it was.
    std::optional<bool> committed;
    client.RunTransaction(
        "production/users/count",
        [](MutableData& d) {
            // An absent counter reads as 0, so the first run on this fresh server commits 1, the
            // value the listener is then waited on to hear.
            d.SetValue(DbValue(static_cast<long long>(d.Value().AsInt(0) + 1)));
            return TransactionResult::Success(d);
        },
        [&](DbStatus s, bool c, DataSnapshot) { committed = s.ok() && c; });
    ASSERT_TRUE(PumpUntil([&] { return committed.has_value(); }));
    EXPECT_TRUE(*committed);
    ASSERT_TRUE(PumpUntil([&] { return !seen.empty() && seen.back() == 1; }));
    std::optional<DataSnapshot> q;
    // The server holds no users with this ID; the point is that the login may run the query at
    // all, so only the status is checked.
    client.QueryEqual("production/users/", "facebookID", DbValue("x"),
                      [&](DbStatus s, DataSnapshot d) {
                          EXPECT_TRUE(s.ok()) << s.message;
                          q = d;
                      });
    ASSERT_TRUE(PumpUntil([&] { return q.has_value(); }));
    // The append-only file is on.
    redisContext* admin = Login(server->Port(), "admin", server->Password("admin"));
    // CONFIG GET answers with a name and value pair, hence two elements with the setting in the
    // second. It takes the admin login, since the service logins are refused CONFIG.
    auto* r = static_cast<redisReply*>(redisCommand(admin, "CONFIG GET appendonly"));
    ASSERT_TRUE(r && r->type == REDIS_REPLY_ARRAY && r->elements == 2);
    EXPECT_EQ(std::string(r->element[1]->str), "yes");
    freeReplyObject(r);
    redisFree(admin);
}

TEST_F(ShippedRedisConfig, ServiceLoginsAreConfinedToTheirCommandsAndKeys) {
    for (const char* user : {"matcher", "accounts"}) {
        redisContext* c = Login(server->Port(), user, server->Password(user));
        ASSERT_TRUE(c && !c->err);
        EXPECT_EQ(RunCmd(c, "PING"), "PONG") << user;
        // rfind with position 0 matches only at the start, so 0 means the reply begins with
        // NOPERM. The list mixes forbidden commands with a key and a channel outside the game:
        // prefix.
        for (const char* cmd : {"FLUSHALL", "KEYS *", "CONFIG GET dir", "HGET other:{x} v",
                                "SUBSCRIBE other", "FUNCTION DUMP", "EVAL return 0"})
            EXPECT_EQ(RunCmd(c, cmd).rfind("NOPERM", 0), 0u) << user << ": " << cmd;
        redisFree(c);
    }
    redisContext* m = Login(server->Port(), "matcher", server->Password("matcher"));
    // These keys do carry the game: prefix, so here it is the command that is refused, not the
    // key.
    for (const char* cmd : {"GET game:x", "DEL game:{x}"})
        EXPECT_EQ(RunCmd(m, cmd).rfind("NOPERM", 0), 0u) << cmd;
    redisFree(m);
    // A fresh client may only hand the account service a request and take
    // its answer, and report its analytics as every player does.
    redisContext* n = Login(server->Port(), "newcomer", server->Password("newcomer"));
    EXPECT_EQ(RunCmd(n, "PING"), "PONG");
    // npos means the reply does not begin with NOPERM; this looks at the permission alone, not at
    // what the command returned.
    EXPECT_EQ(RunCmd(n, "XADD game:svc:accounts:requests * req {} ans x").rfind("NOPERM", 0),
              std::string::npos);
    EXPECT_EQ(RunCmd(n, "FCALL game_analytics 1 game:analytics:stream {}").rfind("NOPERM", 0),
              std::string::npos);
    // game_analytics is refused here on a record's key though it was allowed above on the
    // analytics stream: the right depends on the key as well as the function. Likewise XADD is
    // allowed on the request stream but not on another, and reading the requests back is refused.
    for (const char* cmd : {"FCALL_RO game_read 1 game:{production/users/count}",
                            "HGET game:{production/users/count} v", "XRANGE game:svc:accounts:requests - +",
                            "XADD game:other:stream * j {}", "SADD game:m:{production/users} x",
                            "FCALL game_analytics 1 game:{production/users/count} {}",
                            "LPUSH game:svc:accounts:answer:x y", "ACL LIST"})
        EXPECT_EQ(RunCmd(n, cmd).rfind("NOPERM", 0), 0u) << cmd;
    redisFree(n);
    // The shared game login is gone.
    redisContext* g = redisConnect("127.0.0.1", server->Port());
    // Redis gives WRONGPASS for an unknown user as well as for a bad password.
    EXPECT_EQ(RunCmd(g, "AUTH game x").rfind("WRONGPASS", 0), 0u);
    redisFree(g);
    redisContext* anon = redisConnect("127.0.0.1", server->Port());
    EXPECT_EQ(RunCmd(anon, "HGET game:{x} v").rfind("NOAUTH", 0), 0u);
    redisFree(anon);
}

// Uses a real user with a bad password, then checks that neither the password tried nor the right
// one appears in the error text.
TEST_F(ShippedRedisConfig, WrongPasswordIsAConfigurationErrorThatNamesNoSecret) {
    RedisSettings s = ServiceUser();
    s.password = "wrong-secret";
    RedisBackend backend(s);
    DbStatus st = backend.Ping();
    EXPECT_EQ(st.code, DbErrorCode::Internal);
    EXPECT_EQ(st.message.find("wrong-secret"), std::string::npos);
    EXPECT_EQ(st.message.find(server->Password("matcher")), std::string::npos);
}

TEST(RedisSettings, AddressForms) {
    std::string err;
    auto s = RedisSettings::FromUrl("redis://10.0.0.2:7000", &err);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->host, "10.0.0.2");
    EXPECT_EQ(s->port, 7000);
    auto withUser = RedisSettings::FromUrl("redis://game:pw@host", &err);
    ASSERT_TRUE(withUser);
    EXPECT_EQ(withUser->user, "game");
    // The URL names no port, so the default 6379 is filled in.
    EXPECT_EQ(withUser->Describe(), "host:6379");  // no credentials in logs
    EXPECT_FALSE(RedisSettings::FromUrl("http://host", &err));
    // Port 0 is refused, as is any scheme like http above.
    EXPECT_FALSE(RedisSettings::FromUrl("redis://host:0", &err));
}

}  // namespace
