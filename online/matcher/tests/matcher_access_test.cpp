// The matcher under per-player logins: both players of a game it makes reach
// the game and its presence record (nobody else does) before either hears of
// it, a matcher killed at any step leaves no grant without a game, and a claim
// rolled back takes its grants along.
#include <gtest/gtest.h>
#include <hiredis/hiredis.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>

#include "online/matcher/MatchingService.h"
#include "platform/database/AccessCheckedBackend.h"
#include "platform/database/EmbeddedAccessControl.h"
#include "platform/database/EmbeddedDatabase.h"
#include "platform/database/RedisAccessControl.h"
#include "platform/database/RedisBackend.h"
#include "platform/database/SharedRecordService.h"
#include "platform/database/TestRedisServer.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

DbPath P(const std::string& s) { return *DbPath::Parse(s, false, nullptr); }

DbValue AppEntry(const std::string& uid) {
    return DbValue(DbValue::Map{{"uid", DbValue(uid)},
                                {"username", DbValue("Guest " + uid)},
                                {"photoURL", DbValue("")},
                                {"level", DbValue(3)},
                                {"exp", DbValue(40)},
                                {"boosterID", DbValue("Ovni")},
                                {"avatarName", DbValue("Dog001")},
                                {"countryCode", DbValue("")}});
}

DbStatus Put(IDatabaseBackend& db, const std::string& path, DbValue v) {
    DbValue out;
    return db.Transact(P(path), [&](const DbValue&) { return std::optional<DbValue>(v); }, &out);
}

// Checks, at every grant, that the game exists and that neither player has
// heard of it yet.
struct CheckedGrants : IAccessControl {
    IAccessControl& inner;
    IDatabaseBackend& db;
    std::vector<std::string> problems;
    int grants = 0;
    CheckedGrants(IAccessControl& i, IDatabaseBackend& d) : inner(i), db(d) {}
    DbStatus CreatePlayerLogin(const std::string& uid, DbLogin* login) override {
        return inner.CreatePlayerLogin(uid, login);
    }
    bool HasPlayerLogin(const std::string& uid) override { return inner.HasPlayerLogin(uid); }
    DbStatus Grant(const std::string& uid, const std::vector<std::string>& records) override {
        ++grants;
        for (const auto& r : records) {
            if (r.rfind("games/", 0) != 0) continue;
            DbValue game;
            db.Read(P("production/" + r), &game);
            if (game.IsNull()) problems.push_back(r + " granted before it exists");
            const DbValue stored = game.ReadForm();
            const auto& players = stored.At({"players"}).AsList();
            if (players.size() != 2) problems.push_back(r + " has no two players");
            for (const auto& p : players) {
                DbValue current;
                db.Read(P("production/users/" + p.At({"uid"}).AsString() + "/currentGame"), &current);
                if (!current.IsNull()) problems.push_back(r + " assigned before it was granted");
            }
        }
        return inner.Grant(uid, records);
    }
    DbStatus Revoke(const std::string& uid, const std::vector<std::string>& records) override {
        return inner.Revoke(uid, records);
    }
    std::vector<std::string> Grants(const std::string& uid) override { return inner.Grants(uid); }
};

TEST(MatcherAccess, BothPlayersReachTheirGameBeforeTheyHearOfItAndNobodyElseDoes) {
    auto db = std::make_shared<EmbeddedDatabase>();
    auto table = std::make_shared<EmbeddedAccessControl>();
    std::map<std::string, DbLogin> logins;
    for (const char* uid : {"pa", "pb", "pc"}) ASSERT_TRUE(table->CreatePlayerLogin(uid, &logins[uid]).ok());
    ASSERT_TRUE(Put(*db, "production/queue/3",
                    DbValue(DbValue::Map{{"pa", AppEntry("pa")}, {"pb", AppEntry("pb")}}))
                    .ok());
    CheckedGrants checked(*table, *db);
    MatchingService service(db, MatcherSettings{}, {}, &checked);
    auto games = service.RunOnce();
    ASSERT_EQ(games.size(), 1u);
    EXPECT_TRUE(checked.problems.empty()) << checked.problems.front();
    EXPECT_EQ(checked.grants, 2);
    const std::string id = games[0].gameId;
    for (const char* uid : {"pa", "pb", "pc"}) {
        AccessCheckedBackend client(db, table);
        ASSERT_TRUE(client.SetLogin(logins[uid]).ok());
        const bool player = std::string(uid) != "pc";
        DbValue current;
        ASSERT_TRUE(client.Read(P(std::string("production/users/") + uid + "/currentGame"), &current).ok());
        EXPECT_EQ(current.AsString(), player ? id : "") << uid;
        EXPECT_EQ(Put(client, "production/games/" + id + "/data/seen/" + uid, DbValue(true)).ok(), player)
            << uid;
        EXPECT_EQ(Put(client, "production/alives/" + id + "/" + uid, DbValue(1)).ok(), player) << uid;
    }
}

TEST(MatcherAccess, AClaimRolledBackTakesItsGrantsAlong) {
    auto db = std::make_shared<EmbeddedDatabase>();
    auto table = std::make_shared<EmbeddedAccessControl>();
    DbLogin login;
    for (const char* uid : {"pa", "pb", "pc", "pd"}) ASSERT_TRUE(table->CreatePlayerLogin(uid, &login).ok());
    // A claim left open (of pa and pb) whose id another game (of pc and pa)
    // took meanwhile, and grants of that id to the claim's players.
    const std::string id = "0123456789abcdef0123456789abcdef";
    MatchingService service(db, MatcherSettings{}, {}, table.get());
    auto stamped = [](const char* uid) {
        DbValue e = AppEntry(uid);
        e.MutableMap()["queuedAt"] = DbValue(1'700'000'000'000LL);
        return e;
    };
    const DbValue claim = service.SealedClaim("3", id, stamped("pa"), stamped("pb"), "pa");
    ASSERT_TRUE(Put(*db, "production/queue/3",
                    DbValue(DbValue::Map{{MatchingService::CLAIMS, DbValue(DbValue::Map{{id, claim}})}}))
                    .ok());
    ASSERT_TRUE(Put(*db, "production/games/" + id,
                    DbValue(DbValue::Map{{"id", DbValue("other")},
                                         {"players", DbValue(DbValue::List{AppEntry("pc"), AppEntry("pa")})}}))
                    .ok());
    for (const char* uid : {"pa", "pb", "pc"})
        ASSERT_TRUE(table->Grant(uid, {"games/" + id, "alives/" + id}).ok());
    EXPECT_TRUE(service.FinishOpenClaims().empty());
    EXPECT_TRUE(table->Grants("pb").empty());
    // The other game's players keep theirs.
    EXPECT_EQ(table->Grants("pa").size(), 2u);
    EXPECT_EQ(table->Grants("pc").size(), 2u);
    DbValue queue;
    ASSERT_TRUE(db->Read(P("production/queue/3"), &queue).ok());
    EXPECT_TRUE(queue.Find({"pa"}) && queue.Find({"pb"}));
    EXPECT_FALSE(queue.Find({MatchingService::CLAIMS}));
}

// A matcher process killed before its k-th write (grants included), then a
// new one: a grant never exists without its game, and the finished claim
// leaves both players granted and assigned.
TEST(MatcherAccess, KilledAtAnyStepLeavesNoGrantWithoutAGame) {
    if (!TestRedisServer::Available()) GTEST_SKIP() << "redis-server is not installed";
    TestRedisServer server;
    server.UseShippedLogins();
    ASSERT_TRUE(server.Start());
    RedisSettings settings = *RedisSettings::FromUrl(server.Url(), nullptr);
    settings.user = "matcher";
    settings.password = server.Password("matcher");
    const std::int64_t start = 1'700'000'000'000;
    const MatchingService::Clock fixed = [start] { return start; };
    // The killed matcher and the one after it seal and check claims under one secret.
    MatcherSettings shared;
    shared.claimSecret = std::string(64, 'e');
    // Writes of one game: the look-up pass, claim, game, two grants, two assignments,
    // closing the claim.
    for (int kill = 1; kill <= 8; ++kill) {
        SCOPED_TRACE("killed before write " + std::to_string(kill));
        const std::string a = "ka" + std::to_string(kill), b = "kb" + std::to_string(kill);
        std::map<std::string, DbLogin> logins;
        {
            RedisAccessControl access(settings);
            for (const auto& uid : {a, b}) ASSERT_TRUE(access.CreatePlayerLogin(uid, &logins[uid]).ok());
            RedisBackend db(settings);
            ASSERT_TRUE(Put(db, "production/queue/3",
                            DbValue(DbValue::Map{{a, AppEntry(a)}, {b, AppEntry(b)}}))
                            .ok());
        }  // no thread of this process runs across the fork
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            RedisAccessControl access(settings);
            MatchingService service(std::make_shared<RedisBackend>(settings), shared, fixed,
                                    &access);
            int writes = 0;
            service.beforeWrite = [&] {
                if (++writes == kill) raise(SIGKILL);
            };
            service.RunOnce();
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        auto db = std::make_shared<RedisBackend>(settings);
        RedisAccessControl access(settings);
        auto expectNoGrantWithoutGame = [&] {
            for (const auto& uid : {a, b})
                for (const auto& g : access.Grants(uid)) {
                    const std::string game = "games/" + g.substr(g.find('/') + 1);
                    DbValue record;
                    ASSERT_TRUE(db->Read(P("production/" + game), &record).ok());
                    EXPECT_FALSE(record.IsNull()) << uid << " holds " << g << " without its game";
                }
        };
        expectNoGrantWithoutGame();
        MatchingService restarted(db, shared, fixed, &access);
        restarted.FinishOpenClaims();
        expectNoGrantWithoutGame();
        DbValue current;
        ASSERT_TRUE(db->Read(P("production/users/" + a + "/currentGame"), &current).ok());
        if (current.IsNull()) {
            // Killed before the claim was written: the players are still queued.
            EXPECT_LE(kill, 2);
            EXPECT_TRUE(access.Grants(a).empty());
            continue;
        }
        const std::string id = current.AsString();
        // The players' game writes go to the shared records' writer (started
        // after the fork: no thread of this process crosses it).
        RedisSettings writerLogin = settings;
        writerLogin.user = "accounts";
        writerLogin.password = server.Password("accounts");
        SharedRecordService writer(std::make_shared<RedisBackend>(writerLogin),
                                   std::make_shared<RedisAccessControl>(writerLogin));
        writer.Start();
        for (const auto& uid : {a, b}) {
            EXPECT_EQ(access.Grants(uid), (std::vector<std::string>{"alives/" + id, "games/" + id}));
            RedisSettings as = settings;
            as.user = logins[uid].user;
            as.password = logins[uid].password;
            RedisBackend client(as);
            EXPECT_TRUE(Put(client, "production/games/" + id + "/data/seen", DbValue(uid)).ok()) << uid;
        }
    }
}

}  // namespace
