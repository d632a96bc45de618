// A player's client on Redis (the shipped logins) cannot make the matcher
// create a game of its choosing: a claim written with the function or raw is
// refused, one sent to the shared records' writer is refused, and listing the
// rank is harmless. The matcher then pairs only the players who queued.
#include <gtest/gtest.h>
#include <hiredis/hiredis.h>

#include <map>
#include <set>
#include <string>

#include "online/matcher/MatchingService.h"
#include "platform/database/RedisAccessControl.h"
#include "platform/database/RedisBackend.h"
#include "platform/database/SharedRecordService.h"
#include "platform/database/TestRedisServer.h"

using namespace platform;

namespace {

// The parse result is dereferenced unchecked, so only well-formed paths may be passed.
DbPath P(const std::string& s) { return *DbPath::Parse(s, false, nullptr); }

DbValue Entry(const std::string& uid) {
    return DbValue(DbValue::Map{{"uid", DbValue(uid)},
                                {"username", DbValue("Guest " + uid)},
                                {"photoURL", DbValue("")},
                                {"level", DbValue(3)},
                                {"exp", DbValue(40)},
                                {"boosterID", DbValue("Ovni")},
                                {"avatarName", DbValue("Dog001")},
                                {"countryCode", DbValue("")}});
}

// An unconditional write: the callback ignores the current value and returns a copy of v, which
// leaves v intact should the callback run again.
DbStatus Put(IDatabaseBackend& db, const std::string& path, DbValue v) {
    DbValue out;
    return db.Transact(P(path), [&](const DbValue&) { return std::optional<DbValue>(v); }, &out);
}

// A raw command as the login; the reply's text.
std::string Raw(int port, const DbLogin& login, const std::vector<std::string>& args) {
    redisContext* c = redisConnect("127.0.0.1", port);
    if (!c || c->err) return "unreachable";
    std::string out;
    std::vector<std::string> all{"AUTH", login.user, login.password};
    // Round 0 sends AUTH and round 1 sends args on the same connection, because Redis ties a login
    // to its connection. The second reply overwrites the first, so the caller sees the command's
    // own answer.
    for (int round = 0; round < 2; ++round) {
        std::vector<const char*> argv;
        std::vector<size_t> lens;
        // The pointers refer to the strings inside all, and the explicit lengths let arguments
        // such as JSON go out whole, with no quoting or format parsing.
        for (const auto& a : all) {
            argv.push_back(a.data());
            lens.push_back(a.size());
        }
        auto* r = static_cast<redisReply*>(
            redisCommandArgv(c, static_cast<int>(all.size()), argv.data(), lens.data()));
        // An error reply carries its text in str, which is how "NOPERM ..." reaches the caller. An
        // integer reply has no str and becomes "<reply>", and a null reply becomes "lost".
        out = r && r->str ? std::string(r->str, r->len) : (r ? "<reply>" : "lost");
        if (r) freeReplyObject(r);
        all = args;
    }
    redisFree(c);
    return out;
}

TEST(PlayerClaims, AClaimAPlayerForgesNeverBecomesAGame) {
    if (!TestRedisServer::Available()) GTEST_SKIP() << "redis-server is not installed";
    TestRedisServer server;
    // Chosen before Start, so that the server runs under the permissions this test is about.
    server.UseShippedLogins();
    ASSERT_TRUE(server.Start());
    RedisSettings matcher = *RedisSettings::FromUrl(server.Url(), nullptr);
    matcher.user = "matcher";
    matcher.password = server.Password("matcher");
    // Copied from matcher so that both logins reach the same server; only the user and password
    // differ.
    RedisSettings writerLogin = matcher;
    writerLogin.user = "accounts";
    writerLogin.password = server.Password("accounts");
    SharedRecordService writer(std::make_shared<RedisBackend>(writerLogin),
                               std::make_shared<RedisAccessControl>(writerLogin));
    writer.Start();
    RedisAccessControl access(matcher);
    std::map<std::string, DbLogin> logins;
    for (const char* uid : {"qa", "qb", "qc", "qd"})
        ASSERT_TRUE(access.CreatePlayerLogin(uid, &logins[uid]).ok());
    // Only the four uids created above may be passed: operator[] would insert an empty login for
    // an unknown one.
    auto client = [&](const std::string& uid) {
        RedisSettings s = matcher;
        s.user = logins[uid].user;
        s.password = logins[uid].password;
        return std::make_unique<RedisBackend>(s);
    };
    // qa and qd queue as the game does, each its own entry.
    for (const char* uid : {"qa", "qd"})
        ASSERT_TRUE(Put(*client(uid), std::string("production/queue/3/") + uid, Entry(uid)).ok());
    // qa forges a claim pairing qb and qc, who never queued.
    DbValue::Map claim;
    claim["a"] = Entry("qb");
    claim["b"] = Entry("qc");
    claim["first"] = "qb";
    const DbValue claims(DbValue::Map{{"forged1", DbValue(claim)}});
    // The genuine entries of qa and qd are kept, so the forged document differs from an honest
    // queue by its claim alone.
    DbValue forged = DbValue(DbValue::Map{{"qa", Entry("qa")}, {"qd", Entry("qd")}, {"~claims", claims}});
    // The braces are a Redis hash tag: key and key + ":h" hash to the same cluster slot. In the
    // FCALL below, the "2" after the function name is the number of keys.
    const std::string key = "game:{production/queue/3}";
    for (const auto& command : std::vector<std::vector<std::string>>{
             {"FCALL", "game_commit", "2", key, key + ":h", "2", forged.Normalized().Dump(), "64", "0"},
             {"HSET", key, "j", forged.Normalized().Dump()}})
        EXPECT_EQ(Raw(server.Port(), logins["qa"], command).rfind("NOPERM", 0), 0u) << command[0];
    DbStatus st = Put(*client("qa"), "production/queue/3/~claims", claims);
    EXPECT_EQ(st.code, DbErrorCode::Invalid) << st.message;
    // Listing the rank opens nothing by itself.
    EXPECT_EQ(Raw(server.Port(), logins["qa"], {"SADD", "game:m:{production/queue}", "3"}).rfind("NOPERM", 0),
              std::string::npos);

    // access is passed by address; being declared earlier, it outlives the service.
    MatchingService service(std::make_shared<RedisBackend>(matcher), MatcherSettings{}, {}, &access);
    // Open claims are finished before new pairing starts, which gives a planted claim its chance
    // to become a game.
    service.FinishOpenClaims();
    const auto games = service.RunOnce();
    // Two queued players make one pair. This is an ASSERT because games[0] is indexed below.
    ASSERT_EQ(games.size(), 1u);
    EXPECT_NE(games[0].gameId, "forged1");
    // Compared as a set because either player may come first.
    EXPECT_EQ((std::set<std::string>{games[0].firstPlayer, games[0].secondPlayer}),
              (std::set<std::string>{"qa", "qd"}));
    RedisBackend db(matcher);
    DbValue forgedGame, current;
    // The status is asserted apart from the value: a failed read could also leave forgedGame null
    // and would then pass for "no such game".
    ASSERT_TRUE(db.Read(P("production/games/forged1"), &forgedGame).ok());
    EXPECT_TRUE(forgedGame.IsNull());
    for (const char* uid : {"qb", "qc"}) {
        ASSERT_TRUE(db.Read(P(std::string("production/users/") + uid + "/currentGame"), &current).ok());
        EXPECT_TRUE(current.IsNull()) << uid;
        EXPECT_TRUE(access.Grants(uid).empty()) << uid;
    }
}

}  // namespace
