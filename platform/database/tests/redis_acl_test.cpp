// The shipped server configuration: append-only persistence and a game user
// that can run the client but nothing else.
#include <gtest/gtest.h>
#include <hiredis/hiredis.h>
#include <openssl/sha.h>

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

// Test-only secrets.
constexpr const char* kGamePassword = "test-game-secret";
constexpr const char* kAdminPassword = "test-admin-secret";

std::string Sha256Hex(const std::string& s) {
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(s.data()), s.size(), d);
    std::string out;
    for (unsigned char b : d) {
        char buf[3];
        std::snprintf(buf, sizeof(buf), "%02x", b);
        out += buf;
    }
    return out;
}

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
    auto at = s.find(from);
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

class ShippedRedisConfig : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::path repo =
            std::getenv("GAME_SOURCE_DIR") ? std::getenv("GAME_SOURCE_DIR") : ".";
        auto conf = repo / "config/redis/redis.conf";
        ASSERT_TRUE(std::filesystem::exists(conf));
        std::string acl = ReadFile(repo / "config/redis/users.acl.template");
        acl = Replace(acl, "@GAME_PASSWORD_SHA256@", Sha256Hex(kGamePassword));
        acl = Replace(acl, "@ADMIN_PASSWORD_SHA256@", Sha256Hex(kAdminPassword));
        server = std::make_unique<TestRedisServer>("include " + conf.string());
        auto aclFile = server->Folder() / "users.acl";
        std::ofstream(aclFile) << acl;
        server->SetExtraAfter("aclfile " + aclFile.string());
        server->SetAdmin("admin", kAdminPassword);
        ASSERT_TRUE(server->Start());
    }
    RedisSettings GameUser() {
        RedisSettings s = *RedisSettings::FromUrl(server->Url(), nullptr);
        s.user = "game";
        s.password = kGamePassword;
        return s;
    }
    std::unique_ptr<TestRedisServer> server;
};

redisContext* Login(int port, const char* user, const char* pass) {
    redisContext* c = redisConnect("127.0.0.1", port);
    if (!c || c->err) return c;
    freeReplyObject(redisCommand(c, "AUTH %s %s", user, pass));
    return c;
}

std::string RunCmd(redisContext* c, const char* cmd) {
    auto* r = static_cast<redisReply*>(redisCommand(c, cmd));
    std::string out = r && r->str ? std::string(r->str, r->len) : std::string();
    if (r) freeReplyObject(r);
    return out;
}

using dbtest::PumpUntil;

TEST_F(ShippedRedisConfig, GameUserRunsTheClient) {
    DatabaseClient client(std::make_shared<RedisBackend>(GameUser()));
    std::vector<std::int64_t> seen;
    client.AddValueListener("production/users/count",
                            [&](const DataSnapshot& s) { seen.push_back(s.Value().AsInt(-1)); });
    std::optional<bool> committed;
    client.RunTransaction(
        "production/users/count",
        [](MutableData& d) {
            d.SetValue(DbValue(static_cast<long long>(d.Value().AsInt(0) + 1)));
            return TransactionResult::Success(d);
        },
        [&](DbStatus s, bool c, DataSnapshot) { committed = s.ok() && c; });
    ASSERT_TRUE(PumpUntil([&] { return committed.has_value(); }));
    EXPECT_TRUE(*committed);
    ASSERT_TRUE(PumpUntil([&] { return !seen.empty() && seen.back() == 1; }));
    std::optional<DataSnapshot> q;
    client.QueryEqual("production/users/", "facebookID", DbValue("x"),
                      [&](DbStatus s, DataSnapshot d) {
                          EXPECT_TRUE(s.ok()) << s.message;
                          q = d;
                      });
    ASSERT_TRUE(PumpUntil([&] { return q.has_value(); }));
    // The append-only file is on.
    redisContext* admin = Login(server->Port(), "admin", kAdminPassword);
    auto* r = static_cast<redisReply*>(redisCommand(admin, "CONFIG GET appendonly"));
    ASSERT_TRUE(r && r->type == REDIS_REPLY_ARRAY && r->elements == 2);
    EXPECT_EQ(std::string(r->element[1]->str), "yes");
    freeReplyObject(r);
    redisFree(admin);
}

TEST_F(ShippedRedisConfig, GameUserIsConfinedToItsCommandsAndKeys) {
    redisContext* c = Login(server->Port(), "game", kGamePassword);
    ASSERT_TRUE(c && !c->err);
    EXPECT_EQ(RunCmd(c, "PING"), "PONG");
    for (const char* cmd : {"FLUSHALL", "KEYS *", "CONFIG GET dir", "GET game:x",
                            "HGET other:{x} v", "SUBSCRIBE other", "DEL game:{x}"})
        EXPECT_EQ(RunCmd(c, cmd).rfind("NOPERM", 0), 0u) << cmd;
    redisFree(c);
    redisContext* anon = redisConnect("127.0.0.1", server->Port());
    EXPECT_EQ(RunCmd(anon, "HGET game:{x} v").rfind("NOAUTH", 0), 0u);
    redisFree(anon);
}

TEST_F(ShippedRedisConfig, WrongPasswordIsAConfigurationErrorThatNamesNoSecret) {
    RedisSettings s = GameUser();
    s.password = "wrong-secret";
    RedisBackend backend(s);
    DbStatus st = backend.Ping();
    EXPECT_EQ(st.code, DbErrorCode::Internal);
    EXPECT_EQ(st.message.find("wrong-secret"), std::string::npos);
    EXPECT_EQ(st.message.find(kGamePassword), std::string::npos);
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
    EXPECT_EQ(withUser->Describe(), "host:6379");  // no credentials in logs
    EXPECT_FALSE(RedisSettings::FromUrl("http://host", &err));
    EXPECT_FALSE(RedisSettings::FromUrl("redis://host:0", &err));
}

}  // namespace
