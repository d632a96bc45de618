/*
 * Runs the matching service against real backends and checks the records it leaves: queues, games
 * and each player's currentGame. Players are queued through the same kind of transaction the app
 * uses, a pass or a set of matcher threads pairs them, and one shared check then compares every
 * game with the rank each player queued in. The parameterised tests run on both the embedded
 * database and a Redis server, and skip when the server cannot start. The crash test forks a
 * matcher, kills it before a chosen write and lets a second one finish its claims. Both of those
 * need the same secret and the same fixed clock.
 */
#include <gtest/gtest.h>
#include <hiredis/hiredis.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "engine/MainThread.h"
#include "online/matcher/MatchingService.h"
#include "platform/database/DatabaseClient.h"
#include "platform/database/EmbeddedDatabase.h"
#include "platform/database/RedisBackend.h"
#include "platform/database/TestRedisCluster.h"
#include "platform/database/TestRedisServer.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

// Test paths are literals or built from plain ids, so the parse result is dereferenced directly; a
// malformed path would have no value to return.
DbPath P(const std::string& s) {
    return *DbPath::Parse(s, false, nullptr);
}

// The entry the app's queue transaction writes.
DbValue AppEntry(const std::string& uid, int rank) {
    // There is no queuedAt here: the matcher adds that stamp on its first pass over the entry.
    return DbValue(DbValue::Map{{"uid", DbValue(uid)},
                                {"username", DbValue("Guest " + uid)},
                                {"photoURL", DbValue("")},
                                {"level", DbValue(rank)},
                                {"exp", DbValue(40)},
                                {"boosterID", DbValue("Ovni")},
                                {"avatarName", DbValue("Dog001")},
                                {"countryCode", DbValue("")}});
}

// Adds a player to the queue of a rank in one transaction on the whole queue record, so players
// joining at the same time as a matcher's claim are not lost.
void Queue(IDatabaseBackend& db, int rank, const std::string& uid) {
    DbValue entry = AppEntry(uid, rank);
    DbValue out;
    ASSERT_TRUE(db.Transact(
                      P("production/queue/" + std::to_string(rank)),
                      [&](const DbValue& cur) -> std::optional<DbValue> {
                          DbValue q = cur;
                          // An entry already there is left alone and keeps its stamp, so queueing
                          // twice does not restart the wait. A queue that does not exist arrives
                          // as null and becomes a map with its first player.
                          if (!q.Find({uid})) q.MutableMap()[uid] = entry;
                          return q;
                      },
                      &out)
                    .ok());
}

// Holds the database of one test. The Redis server, when used, must outlive the backends made from
// it, so tests create the fixture first.
struct Fixture {
    std::unique_ptr<TestRedisServer> server;
    std::shared_ptr<EmbeddedDatabase> embedded;
    bool redis;

    explicit Fixture(bool useRedis) : redis(useRedis) {
        if (redis) {
            server = std::make_unique<TestRedisServer>();
            // A server that did not start is dropped, which makes Ready() false and lets the test
            // skip.
            if (!server->Start()) server.reset();
        } else {
            embedded = std::make_shared<EmbeddedDatabase>();
        }
    }
    bool Ready() const { return !redis || server; }
    // The embedded database is one shared object for all callers. With Redis each call makes a
    // backend of its own on the same server, so several matchers meet only in the stored data.
    std::shared_ptr<IDatabaseBackend> Backend() {
        if (!redis) return embedded;
        return std::make_shared<RedisBackend>(*RedisSettings::FromUrl(server->Url(), nullptr));
    }
};

// Checks every assignment and game against the queued players.
void ExpectSoundGames(IDatabaseBackend& db, const std::map<std::string, int>& rankOf,
                      std::size_t expectedGames) {
    DbValue games, users;
    ASSERT_TRUE(db.Read(P("production/games"), &games).ok());
    ASSERT_TRUE(db.Read(P("production/users"), &users).ok());
    EXPECT_EQ(games.ChildrenCount(), expectedGames);
    std::set<std::string> seenPlayers;
    for (const auto& [id, stored] : games.AsMap()) {
        // The stored record is turned into its read form first, since players is used as a list
        // below.
        DbValue g = stored.ReadForm();
        EXPECT_EQ(g.At({"id"}).AsString(), id);
        EXPECT_EQ(id.size(), 32u);
        const auto& players = g.At({"players"}).AsList();
        ASSERT_EQ(players.size(), 2u) << id;
        std::string a = players[0].At({"uid"}).AsString(), b = players[1].At({"uid"}).AsString();
        EXPECT_NE(a, b);
        // The set spans all the games, so the second game of a player fails the insert.
        EXPECT_TRUE(seenPlayers.insert(a).second) << a << " in two games";
        EXPECT_TRUE(seenPlayers.insert(b).second) << b << " in two games";
        // at() throws for an id that was never queued, so an invented player fails the test as
        // well.
        EXPECT_EQ(rankOf.at(a), rankOf.at(b)) << "cross-rank pair";
        // The stamp serves the queue alone and must not be copied into the game.
        EXPECT_FALSE(players[0].Find({"queuedAt"}));
        std::string turn = g.At({"data", "player"}).AsString();
        EXPECT_TRUE(turn == a || turn == b);
        EXPECT_EQ(g.At({"data", "turnTime"}).AsDouble(), 20.0);
        EXPECT_TRUE(g.At({"data", "gameFinished"}).IsBool());
        // The default of true makes a missing flag fail here rather than read as an unfinished
        // game.
        EXPECT_FALSE(g.At({"data", "gameFinished"}).AsBool(true));
        EXPECT_EQ(users.At({a, "currentGame"}).AsString(), id);
        EXPECT_EQ(users.At({b, "currentGame"}).AsString(), id);
    }
}

// `matcherCount` matchers, each on a backend of its own, run while 200 players of four ranks
// (ids `idPrefix`0 to 199) join the queues: within `limit` they make 100 games, leave the
// queues empty and never assign a player twice.
void PairTwoHundredWhileMatching(int matcherCount,
                                 const std::function<std::shared_ptr<IDatabaseBackend>()>& backend,
                                 const std::string& idPrefix, std::chrono::seconds limit) {
    MatcherSettings s;
    s.interval = 5ms;
    std::vector<std::unique_ptr<MatcherThread>> matchers;
    // The threads are already matching while the players below join, so claims and joins compete
    // for the same queue records.
    for (int i = 0; i < matcherCount; ++i)
        matchers.push_back(std::make_unique<MatcherThread>(
            backend(), s, [](const std::string& t) { std::fprintf(stderr, "%s\n", t.c_str()); }));
    auto db = backend();
    std::map<std::string, int> rankOf;
    for (int i = 0; i < 200; ++i) {  // players arrive while the matchers run
        // For i = 0, 1, 2, 3 the ranks are 2, 5, 4, 3, and then they repeat. Each rank gets 50
        // players, an even number, so all can be paired: 25 games in each of four ranks make the
        // 100 expected.
        int rank = 2 + (i * 7) % 4;
        std::string uid = idPrefix + std::to_string(i);
        rankOf[uid] = rank;
        Queue(*db, rank, uid);
    }
    auto deadline = std::chrono::steady_clock::now() + limit;
    auto created = [&] {
        std::size_t n = 0;
        for (auto& m : matchers) n += m->GamesCreated();
        return n;
    };
    // The wait ends at 100 games or at the deadline. Running out of time is reported by the check
    // of the total, not here.
    while (created() < 100 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    std::size_t total = created();
    // The total was taken first because the counters go away with the matchers. The records are
    // read only after this, when matching is over.
    matchers.clear();
    EXPECT_EQ(total, 100u);
    DbValue left;
    EXPECT_TRUE(db->Read(P("production/queue"), &left).ok());
    // Null rather than an empty map: a queue that loses its last player must disappear.
    EXPECT_TRUE(left.IsNull()) << left.Dump();
    ExpectSoundGames(*db, rankOf, 100);
}

class Matcher : public ::testing::TestWithParam<bool> {};

TEST_P(Matcher, PairsTwoHundredPlayersByRankIntoOneHundredGames) {
    Fixture f(GetParam());
    if (!f.Ready()) GTEST_SKIP() << "redis-server could not be started";
    auto db = f.Backend();
    std::map<std::string, int> rankOf;
    for (int i = 0; i < 200; ++i) {
        int rank = 2 + i % 5;  // 40 players in each of five ranks
        std::string uid = "p" + std::to_string(i);
        rankOf[uid] = rank;
        Queue(*db, rank, uid);
    }
    // A single pass has to be enough for all the players, as nothing runs after it.
    MatchingService service(db, MatcherSettings{});
    auto games = service.RunOnce();
    EXPECT_EQ(games.size(), 100u);
    ExpectSoundGames(*db, rankOf, 100);
    DbValue queues;
    ASSERT_TRUE(db->Read(P("production/queue"), &queues).ok());
    EXPECT_TRUE(queues.IsNull()) << queues.Dump();
}

TEST_P(Matcher, AFrozenClockStillGivesEveryGameItsOwnId) {
    Fixture f(GetParam());
    if (!f.Ready()) GTEST_SKIP() << "redis-server could not be started";
    auto db = f.Backend();
    std::map<std::string, int> rankOf;
    for (int i = 0; i < 40; ++i) {
        const std::string uid = "f" + std::to_string(i);
        rankOf[uid] = 3;
        Queue(*db, 3, uid);
    }
    // Every game is made in the same millisecond.
    MatchingService service(db, MatcherSettings{}, [] { return std::int64_t{1767225600000}; });
    // A set keeps one copy of equal ids, so fewer than 20 would show that two of the games from 40
    // players shared an id.
    std::set<std::string> ids;
    for (const auto& g : service.RunOnce()) ids.insert(g.gameId);
    EXPECT_EQ(ids.size(), 20u);
    ExpectSoundGames(*db, rankOf, 20);
}

TEST_P(Matcher, ThreeMatchersAtOnceNeverAssignAPlayerTwice) {
    Fixture f(GetParam());
    if (!f.Ready()) GTEST_SKIP() << "redis-server could not be started";
    // With Redis every matcher has its own backend, while the embedded run puts all three on one
    // database object.
    PairTwoHundredWhileMatching(3, [&] { return f.Backend(); }, "q", 20s);
}

TEST_P(Matcher, MalformedEntriesAreDroppedAndExtraKeysNeverReachAGame) {
    Fixture f(GetParam());
    if (!f.Ready()) GTEST_SKIP() << "redis-server could not be started";
    auto db = f.Backend();
    // Writes raw JSON below production, without the checks of the app's own queue transaction, so
    // any shape of entry can be stored.
    auto put = [&](const std::string& path, const std::string& json) {
        const DbValue v = *DbValue::Parse(json);
        DbValue out;
        ASSERT_TRUE(db->Transact(P("production/" + path),
                                 [&](const DbValue&) -> std::optional<DbValue> { return v; }, &out)
                        .ok());
    };
    // The seven fields that follow uid, without braces, so that each entry can add its own uid and
    // extras around them.
    const std::string good =
        R"("username":"G","photoURL":"","level":3,"exp":7,"boosterID":"Ovni","avatarName":"Dog001","countryCode":"")";
    // Each entry breaks one rule: a missing name, a number for a name, text for a level, an exp
    // beyond the accepted range, a uid that differs from its key, a map for a photo, and a value
    // that is no map at all.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"noname", R"({"uid":"noname","photoURL":"","level":3,"exp":7,"boosterID":"Ovni","avatarName":"Dog001","countryCode":""})"},
        {"numname", R"({"uid":"numname","username":5,"photoURL":"","level":3,"exp":7,"boosterID":"Ovni","avatarName":"Dog001","countryCode":""})"},
        {"textlevel", R"({"uid":"textlevel","username":"G","photoURL":"","level":"3","exp":7,"boosterID":"Ovni","avatarName":"Dog001","countryCode":""})"},
        {"hugeexp", R"({"uid":"hugeexp","username":"G","photoURL":"","level":3,"exp":9999999999,"boosterID":"Ovni","avatarName":"Dog001","countryCode":""})"},
        {"other", "{\"uid\":\"someone\"," + good + "}"},
        {"mapphoto", R"({"uid":"mapphoto","username":"G","photoURL":{"a":1},"level":3,"exp":7,"boosterID":"Ovni","avatarName":"Dog001","countryCode":""})"},
        {"plain", R"("just text")"},
    };
    // They share the queue with the two good players, so one that was accepted would show up as a
    // wrong pairing or another game.
    for (const auto& [key, json] : bad) put("queue/3/" + key, json);
    put("queue/3/a", "{\"uid\":\"a\"," + good + ",\"admin\":true}");
    put("queue/3/b", "{\"uid\":\"b\"," + good + "}");
    MatchingService service(db, MatcherSettings{});
    auto games = service.RunOnce();
    ASSERT_EQ(games.size(), 1u);
    DbValue game;
    ASSERT_TRUE(db->Read(P("production/games/" + games[0].gameId), &game).ok());
    game = game.ReadForm();
    std::set<std::string> uids;
    for (const auto& p : game.At({"players"}).AsList()) {
        uids.insert(p.At({"uid"}).AsString());
        EXPECT_FALSE(p.Find({"admin"}));
        // uid and the seven fields above make eight: neither the added admin key nor the matcher's
        // stamp came along.
        EXPECT_EQ(p.ChildrenCount(), 8u);
    }
    EXPECT_EQ(uids, (std::set<std::string>{"a", "b"}));
    DbValue queue;
    ASSERT_TRUE(db->Read(P("production/queue/3"), &queue).ok());
    // The bad entries are removed by the pass and not merely skipped, otherwise they would still
    // be here.
    EXPECT_TRUE(queue.IsNull()) << queue.Dump();
}

TEST_P(Matcher, LeavesTheOddPlayerAndDropsStaleEntries) {
    Fixture f(GetParam());
    if (!f.Ready()) GTEST_SKIP() << "redis-server could not be started";
    auto db = f.Backend();
    // The service's clock reads this variable by reference, so adding to it moves time forward
    // between passes.
    std::int64_t now = 1'000'000;
    MatcherSettings s;
    // An entry may wait BOT_WAIT_TIME plus staleMargin, 12 + 3 = 15 seconds. Stamped at 1'000'000
    // ms, it is kept at 1'015'000 and dropped at 1'015'001.
    s.BOT_WAIT_TIME = 12;
    s.staleMargin = 3;
    MatchingService service(db, s, [&] { return now; });
    Queue(*db, 4, "old");
    EXPECT_TRUE(service.RunOnce().empty());  // alone: stamped, kept
    DbValue entry;
    ASSERT_TRUE(db->Read(P("production/queue/4/old/queuedAt"), &entry).ok());
    EXPECT_EQ(entry.AsInt(), now);
    now += 15'000;  // exactly the limit: kept
    service.RunOnce();
    ASSERT_TRUE(db->Read(P("production/queue/4/old"), &entry).ok());
    EXPECT_FALSE(entry.IsNull());
    now += 1;
    Queue(*db, 4, "new");
    EXPECT_TRUE(service.RunOnce().empty());  // "old" is dropped, not paired
    ASSERT_TRUE(db->Read(P("production/queue/4"), &entry).ok());
    // Had the old entry still counted, the two would have been paired and the queue left empty.
    EXPECT_EQ(entry.ChildrenCount(), 1u);
    EXPECT_TRUE(entry.Find({"new"}));
}

TEST_P(Matcher, ForgedStampsAreReplacedWithTheMatchersOwn) {
    Fixture f(GetParam());
    if (!f.Ready()) GTEST_SKIP() << "redis-server could not be started";
    auto db = f.Backend();
    const std::int64_t now = 1'000'000;
    MatcherSettings s;
    MatchingService service(db, s, [&] { return now; });
    // The extremes also test the arithmetic: the age of an INT64_MIN stamp does not fit in 64
    // bits, and an INT64_MAX stamp would never grow old.
    const std::pair<const char*, long long> forged[] = {
        {"past", INT64_MIN}, {"future", INT64_MAX}, {"negative", -5}};
    for (const auto& [uid, stamp] : forged) {
        Queue(*db, 3, uid);
        DbValue out;
        // Only the stamp inside the queued entry is overwritten; the rest stays valid, so the
        // stamp alone decides what happens to the player.
        ASSERT_TRUE(db->Transact(P(std::string("production/queue/3/") + uid + "/queuedAt"),
                                 [stamp = stamp](const DbValue&) -> std::optional<DbValue> {
                                     return DbValue(stamp);
                                 },
                                 &out)
                        .ok());
    }
    // Restamped, not dropped and not kept forever: two of the three are paired.
    EXPECT_EQ(service.RunOnce().size(), 1u);
    DbValue queue;
    ASSERT_TRUE(db->Read(P("production/queue/3"), &queue).ok());
    ASSERT_EQ(queue.ChildrenCount(), 1u);
    // Whichever of the three is left over, its stamp must be the service's time and not the forged
    // one.
    EXPECT_EQ(queue.AsMap().begin()->second.At({"queuedAt"}).AsInt(), now);
}

TEST_P(Matcher, AClaimedPlayersOwnRemovalFindsNothingAndTheAssignmentWaits) {
    Fixture f(GetParam());
    if (!f.Ready()) GTEST_SKIP() << "redis-server could not be started";
    auto db = f.Backend();
    Queue(*db, 3, "alice");
    Queue(*db, 3, "bob");
    MatchingService service(db, MatcherSettings{});
    auto games = service.RunOnce();
    ASSERT_EQ(games.size(), 1u);
    // Alice's wait runs out just now: her removal reports that the entry was
    // already gone, so she takes the assignment instead of the computer.
    DatabaseClient client(db);
    // Both results stay empty until their callback has run, so a missing answer is not mistaken
    // for a false one.
    std::optional<std::pair<bool, bool>> removed;
    client.Remove("production/queue/3/alice",
                  [&](DbStatus s, bool existed) { removed = std::make_pair(s.ok(), existed); });
    std::optional<std::string> assigned;
    // The assignment was written before this listener was added, so it must be delivered as the
    // current value. A snapshot without a value is ignored.
    client.AddValueListener("production/users/alice/currentGame", [&](const DataSnapshot& s) {
        if (s.Exists()) assigned = s.Value().AsString();
    });
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while ((!removed || !assigned) && std::chrono::steady_clock::now() < deadline) {
        // The client's callbacks wait in the main thread's queue and run only when it is drained,
        // which this test has to do itself. It sleeps only when there was nothing to run.
        if (engine::MainThreadQueue::Get().Drain() == 0) std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(removed && assigned);
    // The removal succeeds but reports that no entry existed, which is how the client learns that
    // she was already claimed.
    EXPECT_EQ(*removed, std::make_pair(true, false));
    EXPECT_EQ(*assigned, games[0].gameId);
}

TEST_P(Matcher, APlayerQueuedInTwoRanksOrWithAWaitingAssignmentGetsOneGame) {
    Fixture f(GetParam());
    if (!f.Ready()) GTEST_SKIP() << "redis-server could not be started";
    auto db = f.Backend();
    std::int64_t now = 1'000'000;
    MatchingService service(db, MatcherSettings{}, [&] { return now; });
    Queue(*db, 3, "ann");
    Queue(*db, 3, "ben");
    service.RunOnce();  // stamps both, pairs them
    Queue(*db, 4, "cat");
    Queue(*db, 4, "dan");
    Queue(*db, 5, "eve");
    // Ann has a game waiting for her, and Cat searches again in rank 5 later.
    now += 1000;
    Queue(*db, 3, "ann");
    Queue(*db, 3, "fay");
    Queue(*db, 5, "cat");
    now += 1000;
    // No pass ran since Cat queued twice, so both her entries are first seen, and stamped, in this
    // one at 1'002'000. The entry in rank 5 is used and the one in rank 4 goes, which leaves Dan
    // alone.
    service.RunOnce();
    DbValue games, users, queues;
    ASSERT_TRUE(db->Read(P("production/games"), &games).ok());
    ASSERT_TRUE(db->Read(P("production/users"), &users).ok());
    ASSERT_TRUE(db->Read(P("production/queue"), &queues).ok());
    std::map<std::string, int> gamesOf;
    for (const auto& [id, stored] : games.AsMap()) {
        const DbValue g = stored.ReadForm();
        for (const auto& p : g.At({"players"}).AsList()) {
            const std::string uid = p.At({"uid"}).AsString();
            ++gamesOf[uid];
            // This also shows that Ann's waiting assignment was not replaced by a second one.
            EXPECT_EQ(users.At({uid, "currentGame"}).AsString(), id) << uid;
        }
    }
    EXPECT_EQ(gamesOf["ann"], 1);
    EXPECT_EQ(gamesOf["ben"], 1);
    EXPECT_EQ(gamesOf["cat"], 1);  // from rank 5, with Eve
    EXPECT_EQ(gamesOf["eve"], 1);
    // operator[] gives 0 for a player who is in no game.
    EXPECT_EQ(gamesOf["dan"], 0);
    EXPECT_EQ(gamesOf["fay"], 0);
    EXPECT_TRUE(queues.Find({"3", "ann"}));  // left for her to take her game
    // Ann was the only other player in rank 3 and cannot be paired, so Fay stays queued.
    EXPECT_TRUE(queues.Find({"3", "fay"}));
    EXPECT_FALSE(queues.Find({"4", "cat"}));
    EXPECT_TRUE(queues.Find({"4", "dan"}));
}

// A matcher process killed before the k-th write of a pass over 400 queued
// players, then a new one: every player is queued or in exactly one whole game.
TEST(MatcherCrash, KilledAtAnyStepOfAPassLeavesNoPlayerWithoutAWholeGame) {
    if (!TestRedisServer::Available()) GTEST_SKIP() << "redis-server is not installed";
    TestRedisServer server;
    ASSERT_TRUE(server.Start());
    const RedisSettings settings = *RedisSettings::FromUrl(server.Url(), nullptr);
    // Writes per game: claim, game, two assignments, closing the claim. Both matchers read
    // one fixed clock: a pass that runs long on a busy machine must not age the entries
    // into the queue's stale drop, which would be a different outcome from the one tested.
    const std::int64_t start = 1'700'000'000'000;
    const MatchingService::Clock fixed = [start] { return start; };
    // The killed matcher and the one after it seal and check claims under one secret.
    MatcherSettings shared;
    // With a secret of its own the second matcher would refuse the claims of the killed one as
    // forged, and their players would be lost.
    shared.claimSecret = std::string(64, 'e');
    // The first five values stop the pass at each kind of write of a game; the later ones stop it
    // after some games are done. 400 players make 200 games of five writes, about 1000 in all, so
    // 998 falls near the end.
    for (int kill : {1, 2, 3, 4, 5, 6, 9, 13, 257, 998}) {
        SCOPED_TRACE("killed before write " + std::to_string(kill));
        redisContext* admin = redisConnect("127.0.0.1", server.Port());
        // Each round starts on an empty database, since the checks below count every game and
        // player stored.
        freeReplyObject(redisCommand(admin, "FLUSHDB"));
        redisFree(admin);
        std::map<std::string, int> rankOf;
        {
            RedisBackend db(settings);
            // Each rank's queue is built here and written once, so setting up takes four
            // transactions instead of 400.
            std::map<int, DbValue::Map> queues;
            for (int i = 0; i < 400; ++i) {
                const int rank = 2 + i % 4;
                const std::string uid = "k" + std::to_string(i);
                rankOf[uid] = rank;
                queues[rank][uid] = AppEntry(uid, rank);
            }
            for (auto& [rank, queue] : queues) {
                DbValue out, value(std::move(queue));
                ASSERT_TRUE(db.Transact(P("production/queue/" + std::to_string(rank)),
                                        [&](const DbValue&) { return std::optional(value); },
                                        &out)
                                .ok());
            }
        }  // no thread of this process runs across the fork
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child opens its own connection after the fork; one taken over from the parent
            // would have two processes reading replies from the same socket.
            auto db = std::make_shared<RedisBackend>(settings);
            MatchingService service(db, shared, fixed);
            int writes = 0;
            service.beforeWrite = [&] {
                // The count goes up before the write takes place, so kill = 1 dies with nothing
                // written and kill = 3 after two writes. SIGKILL cannot be caught, so no
                // destructor gets to tidy up.
                if (++writes == kill) raise(SIGKILL);
            };
            service.RunOnce();
            // Reached only when the pass made fewer writes than kill; the parent then fails, as
            // the child was not ended by a signal. _exit leaves out the exit handlers and static
            // destructors copied from the test process.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        auto db = std::make_shared<RedisBackend>(settings);
        MatchingService restarted(db, shared, fixed);
        // This only completes what was claimed and pairs nobody new, so players the killed matcher
        // had not reached must still be queued.
        restarted.FinishOpenClaims();
        DbValue queues, games, users;
        ASSERT_TRUE(db->Read(P("production/queue"), &queues).ok());
        ASSERT_TRUE(db->Read(P("production/games"), &games).ok());
        ASSERT_TRUE(db->Read(P("production/users"), &users).ok());
        std::map<std::string, int> gamesOf;
        for (const auto& [id, stored] : games.AsMap()) {
            const DbValue g = stored.ReadForm();
            const auto& players = g.At({"players"}).AsList();
            ASSERT_EQ(players.size(), 2u);
            for (const auto& p : players) {
                const std::string uid = p.At({"uid"}).AsString();
                ++gamesOf[uid];
                EXPECT_EQ(users.At({uid, "currentGame"}).AsString(), id) << uid;
            }
        }
        for (const auto& [uid, rank] : rankOf) {
            const bool queued = queues.Find({std::to_string(rank), uid}) != nullptr;
            // A player in no game must be queued (1 = 1 - 0) and one in a single game must not be
            // (0 = 1 - 1). Two games give -1, which neither case can match.
            EXPECT_EQ(queued ? 1 : 0, 1 - gamesOf[uid]) << uid << " queued and in games";
            EXPECT_LE(gamesOf[uid], 1) << uid;
        }
        for (const auto& [rank, queue] : queues.AsMap())
            EXPECT_FALSE(queue.Find({MatchingService::CLAIMS})) << "claim left open";
    }
}

TEST(MatcherSettings, ReadsWaitTimesFromTheRemoteDefaults) {
    MatcherSettings s;
    std::string error;
    ASSERT_TRUE(s.LoadRemoteDefaults(
        std::string(GAME_RESOURCES_DIR) + "/RemoteConfig/RemoteConfigSettings.json", &error))
        << error;
    EXPECT_GT(s.TURN_MAX_TIME, 0);
    EXPECT_GT(s.BOT_WAIT_TIME, 0);
    // A file that cannot be read is reported as false, on which the matcher's main goes on with
    // the built-in times.
    EXPECT_FALSE(s.LoadRemoteDefaults("/nonexistent/file.json", &error));
}

TEST(MatchingService, GameIdsAreRandomHex) {
    std::set<std::string> ids;
    for (int i = 0; i < 100; ++i) {
        auto id = MatchingService::NewGameId();
        // 32 hexadecimal digits hold 128 bits, so a repeat among 100 random ids is not to be
        // expected.
        ASSERT_EQ(id.size(), 32u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 100u);
}

INSTANTIATE_TEST_SUITE_P(Backends, Matcher, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Redis" : "Embedded"; });

}  // namespace

// Two matchers against a three-primary cluster, each with its own router:
// every rank queue is one record, so each claim stays on one slot.
TEST(MatcherCluster, TwoMatchersPairTwoHundredPlayersOfMixedRanks) {
    // A null pointer means no cluster could be started, and the test skips.
    TestRedisCluster* cluster = TestRedisCluster::Shared();
    if (!cluster) GTEST_SKIP() << "the Redis cluster could not be started";
    RedisSettings rs = *RedisSettings::FromUrl(cluster->Url(), nullptr);
    // The matchers and the queueing players all use the matcher's login here; the test is about
    // slots and routing, not about what a player may write.
    rs.user = "matcher";
    rs.password = cluster->MatcherPassword();
    // The process id in the prefix keeps this run's keys apart from others on the shared cluster,
    // so the game count and the empty queues are its own.
    rs.keyPrefix = "game:m" + std::to_string(::getpid()) + ":";
    PairTwoHundredWhileMatching(
        2, [&] { return std::make_shared<RedisBackend>(rs); }, "c", 30s);
}
