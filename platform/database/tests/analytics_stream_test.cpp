// The capped analytics stream: lines appended through the server's game_analytics land on
// "<keyPrefix>analytics:stream" in order; the function refuses oversized lines and keys that
// are not an analytics stream; the embedded database keeps none.
#include <gtest/gtest.h>
#include <hiredis/hiredis.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/database/EmbeddedDatabase.h"
#include "platform/database/RedisBackend.h"
#include "platform/database/TestRedisServer.h"

using namespace platform;

namespace {

struct RedisContext {
    redisContext* c = nullptr;
    explicit RedisContext(int port) { c = redisConnect("127.0.0.1", port); }
    ~RedisContext() {
        if (c) redisFree(c);
    }
    // The reply's text (an error's message too, an integer in decimal); the elements of an
    // array are not read.
    std::string Command(const std::vector<std::string>& args, int* type = nullptr) {
        std::vector<const char*> argv;
        std::vector<size_t> lens;
        for (const auto& a : args) {
            argv.push_back(a.data());
            lens.push_back(a.size());
        }
        auto* r = static_cast<redisReply*>(
            redisCommandArgv(c, static_cast<int>(args.size()), argv.data(), lens.data()));
        if (!r) return "<no reply>";
        if (type) *type = r->type;
        std::string out = r->type == REDIS_REPLY_INTEGER ? std::to_string(r->integer)
                          : r->str                       ? std::string(r->str, r->len)
                                                         : std::string();
        freeReplyObject(r);
        return out;
    }
    // The "line" field of every entry of a stream, oldest first.
    std::vector<std::string> StreamLines(const std::string& key) {
        std::vector<std::string> out;
        auto* r =
            static_cast<redisReply*>(redisCommand(c, "XRANGE %b - +", key.data(), key.size()));
        if (!r) return out;
        for (size_t i = 0; r->type == REDIS_REPLY_ARRAY && i < r->elements; ++i) {
            const redisReply* fields = r->element[i]->element[1];
            for (size_t f = 0; f + 1 < fields->elements; f += 2)
                if (std::string(fields->element[f]->str) == "line")
                    out.emplace_back(fields->element[f + 1]->str, fields->element[f + 1]->len);
        }
        freeReplyObject(r);
        return out;
    }
};

class AnalyticsStream : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!TestRedisServer::Available()) GTEST_SKIP() << "redis-server is not installed";
        ASSERT_TRUE(server.Start());
        RedisSettings s = *RedisSettings::FromUrl(server.Url(), nullptr);
        s.keyPrefix = "game:";
        db = std::make_shared<RedisBackend>(s);
        raw = std::make_unique<RedisContext>(server.Port());
        ASSERT_TRUE(raw->c && !raw->c->err);
    }
    TestRedisServer server;
    std::shared_ptr<RedisBackend> db;
    std::unique_ptr<RedisContext> raw;
};

}  // namespace

TEST_F(AnalyticsStream, LinesLandOnThePrefixedStreamInOrder) {
    EXPECT_EQ(db->AnalyticsStreamKey(), "game:analytics:stream");
    const std::vector<std::string> lines{R"({"kind":"event","name":"Booster_LatadeComida"})",
                                         R"({"kind":"screen","name":"Home"})"};
    for (const auto& l : lines) ASSERT_TRUE(db->AppendAnalytics(l).ok());
    EXPECT_EQ(raw->StreamLines("game:analytics:stream"), lines);
}

TEST_F(AnalyticsStream, OversizedLinesAreRefusedByTheClientAndByTheServer) {
    const std::string big(20000, 'x');
    const DbStatus st = db->AppendAnalytics(big);
    EXPECT_EQ(st.code, DbErrorCode::Invalid);
    EXPECT_EQ(db->AppendAnalytics("").code, DbErrorCode::Invalid);
    // A client that skips its own check meets the server's.
    int type = 0;
    const std::string reply =
        raw->Command({"FCALL", "game_analytics", "1", "game:analytics:stream", big}, &type);
    EXPECT_EQ(type, REDIS_REPLY_ERROR);
    EXPECT_EQ(reply.rfind("TOOLARGE", 0), 0u) << reply;
    EXPECT_TRUE(raw->StreamLines("game:analytics:stream").empty());
}

TEST_F(AnalyticsStream, TheFunctionWritesNoOtherKey) {
    // A record's history stream, a hash and a made-up key are all refused.
    for (const char* key :
         {"game:{production/users/u1}:h", "game:{production/users/u1}", "game:other"}) {
        int type = 0;
        const std::string reply = raw->Command({"FCALL", "game_analytics", "1", key, "{}"}, &type);
        EXPECT_EQ(type, REDIS_REPLY_ERROR) << key;
        EXPECT_NE(reply.find("not an analytics stream"), std::string::npos) << reply;
        EXPECT_EQ(raw->Command({"EXISTS", key}), "0") << key;
    }
    // A key of another kind under the stream's name is left alone.
    raw->Command({"SET", "game:analytics:stream", "text"});
    int type = 0;
    const std::string reply =
        raw->Command({"FCALL", "game_analytics", "1", "game:analytics:stream", "{}"}, &type);
    EXPECT_EQ(type, REDIS_REPLY_ERROR);
    EXPECT_EQ(reply.rfind("INTEGRITY", 0), 0u) << reply;
    EXPECT_EQ(raw->Command({"GET", "game:analytics:stream"}), "text");
}

TEST(AnalyticsStreamEmbedded, TheEmbeddedDatabaseKeepsNoStream) {
    EmbeddedDatabase db;
    EXPECT_EQ(db.AppendAnalytics("{}").code, DbErrorCode::Unsupported);
}

// A copy that has no account yet (the newcomer's login) already reports its analytics, and
// reaches nothing else through the functions.
TEST(AnalyticsStreamLogins, TheNewcomerAppendsToTheStreamAndReachesNoRecord) {
    if (!TestRedisServer::Available()) GTEST_SKIP() << "redis-server is not installed";
    TestRedisServer server;
    server.UseShippedLogins();
    ASSERT_TRUE(server.Start());
    RedisSettings s = *RedisSettings::FromUrl(server.Url(), nullptr);
    s.user = "newcomer";
    s.password = server.Password("newcomer");
    RedisBackend db(s);
    EXPECT_TRUE(db.AppendAnalytics(R"({"kind":"event","name":"NewUser_EN"})").ok());
    DbValue out;
    EXPECT_FALSE(db.Read(*DbPath::Parse("production/users/u1", false, nullptr), &out).ok());
    EXPECT_FALSE(db.Transact(*DbPath::Parse("production/users/u1", false, nullptr),
                             [](const DbValue&) { return std::optional<DbValue>(DbValue("x")); }, &out)
                     .ok());
    RedisContext raw(server.Port());
    ASSERT_TRUE(raw.c && !raw.c->err);
    raw.Command({"AUTH", "admin", server.Password("admin")});
    EXPECT_EQ(raw.StreamLines("game:analytics:stream"),
              std::vector<std::string>{R"({"kind":"event","name":"NewUser_EN"})"});
    EXPECT_EQ(raw.Command({"EXISTS", "game:{production/users/u1}"}), "0");
}
