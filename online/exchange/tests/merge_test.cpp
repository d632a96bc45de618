/*
 * Checks how two devices' states of one match are joined, and which records read from the database
 * are accepted. A table first runs MergeMatchData on its own, with states turned into their stored
 * form and back. Then two clients write crossing states through MergeTransaction on an embedded
 * database, a Redis server and a Redis cluster, where whichever commits second has to merge into
 * the other's result. The last tests cover the checks on ids, players, turn times, texts and photo
 * addresses.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "engine/MainThread.h"
#include "online/exchange/MatchRecordChecks.h"
#include "online/exchange/MatchRecordMerge.h"
#include "platform/database/EmbeddedDatabase.h"
#include "platform/database/RedisBackend.h"
#include "platform/database/TestRedisCluster.h"
#include "platform/database/TestRedisServer.h"
#include "platform/database/tests/MainThreadPump.h"
#include "platform/database/tests/TestBackends.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

// Takes the event by value and sets the id on that copy, so one constant such as kMove can appear
// under several ids and in several states.
template <typename E>
std::shared_ptr<MatchEvent> Ev(std::int64_t id, E e) {
    e.id = id;
    return std::make_shared<E>(e);
}

MatchData Data(std::string player, float time, std::vector<std::shared_ptr<MatchEvent>> events,
               bool finished = false) {
    MatchData d;
    d.player = std::move(player);
    d.turnTime = time;
    d.events = std::move(events);
    d.gameFinished = finished;
    return d;
}

// Passes through the JSON text, as a state does on its way into the database.
DbValue Stored(const MatchData& d) { return *DbValue::Parse(d.GetSerializedData().dump()); }

// The way back, as a reader takes it. A state that cannot be read fails the test but yields an
// empty one, so the caller can go on without a null check.
MatchData Back(const DbValue& v) {
    std::string error;
    auto d = MatchData::Read(nlohmann::json::parse(v.ReadForm().Dump()), &error);
    EXPECT_TRUE(d) << error;
    return d ? *d : MatchData{};
}

// Leaves out what a move contains: two different moves under one id look equal here.
std::vector<std::pair<std::int64_t, std::string>> IdsAndKinds(const MatchData& d) {
    std::vector<std::pair<std::int64_t, std::string>> out;
    for (const auto& e : d.events) out.emplace_back(e->id, e->type);
    return out;
}

// Two moves that differ in place and direction, so that under the same id they count as different
// events.
const MatchMove kMove(1, 2, Board::Directions::Right);
const MatchMove kMove2(3, 3, Board::Directions::Top);

// The stored state is the base. Turn and time change hands only together with a new event: a
// writer with nothing to add keeps the stored "a" and 5, although it sent "b" and 9.
TEST(MatchRecordMerge, KeepsStoredEventsAndAppendsTheWritersNewOnes) {
    struct Case {
        const char* name;
        MatchData stored;
        MatchData mine;
        std::vector<std::pair<std::int64_t, std::string>> events;
        std::string player;
        float turnTime;
        bool finished;
    };
    // An id already taken by another event is replaced by the next free one. With 1 and 2 stored,
    // a surrender sent as 2 becomes 3; sent once more as 2, it is recognised in the stored 3 and
    // not added. The next id follows the highest stored one, not the count: after 1 and 1000000
    // comes 1000001. Equal content alone is no duplicate, since a repeated move under a new id is
    // kept.
    const std::vector<Case> cases = {
        {"nothing new keeps the stored turn",
         Data("a", 5, {Ev(1, kMove)}), Data("b", 9, {Ev(1, kMove)}),
         {{1, "MatchMove"}}, "a", 5, false},
        {"an appended move brings its turn and time",
         Data("a", 5, {Ev(1, kMove)}), Data("a", 7, {Ev(1, kMove), Ev(2, kMove2)}),
         {{1, "MatchMove"}, {2, "MatchMove"}}, "a", 7, false},
        {"a surrender crossing a move takes the next id",
         Data("a", 4, {Ev(1, kMove), Ev(2, kMove2)}),
         Data("a", 9, {Ev(1, kMove), Ev(2, MatchSurrender{})}),
         {{1, "MatchMove"}, {2, "MatchMove"}, {3, "MatchSurrender"}}, "a", 9, false},
        {"a writer that missed stored events keeps them",
         Data("b", 3, {Ev(1, kMove), Ev(2, MatchTurnFinish{})}), Data("a", 8, {}, true),
         {{1, "MatchMove"}, {2, "MatchTurnFinish"}}, "b", 3, true},
        {"its own renumbered event is not appended again",
         Data("a", 4, {Ev(1, kMove), Ev(2, kMove2), Ev(3, MatchSurrender{})}),
         Data("a", 9, {Ev(1, kMove), Ev(2, MatchSurrender{})}, true),
         {{1, "MatchMove"}, {2, "MatchMove"}, {3, "MatchSurrender"}}, "a", 4, true},
        {"the same move again in a later turn is appended",
         Data("a", 4, {Ev(1, kMove)}), Data("b", 6, {Ev(1, kMove), Ev(2, kMove)}),
         {{1, "MatchMove"}, {2, "MatchMove"}}, "b", 6, false},
        {"the mark of a device that cannot follow a far id lands after it",
         Data("a", 4, {Ev(1, kMove), Ev(1000000, MatchTurnFinish{})}),
         Data("b", 6, {Ev(1, kMove), Ev(1000000, MatchTurnFinish{}), Ev(2, MatchUnfollowable{})}),
         {{1, "MatchMove"}, {1000000, "MatchTurnFinish"}, {1000001, "MatchUnfollowable"}}, "b", 6, false},
        {"finished stays finished",
         Data("a", 4, {Ev(1, kMove)}, true), Data("a", 4, {Ev(1, kMove)}, false),
         {{1, "MatchMove"}}, "a", 4, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MatchData merged = Back(MergeMatchData(Stored(c.stored), c.mine));
        EXPECT_EQ(IdsAndKinds(merged), c.events);
        EXPECT_EQ(merged.player, c.player);
        EXPECT_FLOAT_EQ(merged.turnTime, c.turnTime);
        // Finished can be set by either side and is not taken back: a stored true outlasts a
        // writer's false, and a writer's true counts even when it brings no event.
        EXPECT_EQ(merged.gameFinished, c.finished);
    }
}

// The first write of a match has no base to merge into, so ids, turn and time go in unchanged.
TEST(MatchRecordMerge, NothingStoredWritesTheStateAsItIsInTheStoredShape) {
    const MatchData mine = Data("a", 12.5f, {Ev(1, kMove), Ev(2, MatchShuffle{})});
    const DbValue merged = MergeMatchData(DbValue(), mine);
    EXPECT_EQ(merged, Stored(mine));
    EXPECT_EQ(merged.At({"events"}).ChildrenCount(), 2u);
    // Lists are addressed by position from 0, so "1" is the second event.
    EXPECT_EQ(merged.At({"events", "1", "type"}).AsString(), "MatchShuffle");
    EXPECT_EQ(merged.At({"turnTime"}).AsDouble(), 12.5);
    // The flag is not written at all, not even as false.
    EXPECT_TRUE(merged.At({"isAgainstBot"}).IsNull());
}

// ---- crossing writes on both backends ----

// The crossing writes may wait on a busy server: 10 s at the most.
template <typename Pred>
bool PumpUntil(Pred pred) {
    return dbtest::PumpUntil(pred, 10s);
}

// Local names, so that the typed tests keep theirs.
struct EmbeddedEnv : dbtest::EmbeddedEnv {};
struct RedisEnv : dbtest::RedisServerEnv {
    // The fixture default-constructs its environment, so the base's argument is fixed here.
    RedisEnv() : RedisServerEnv("t:") {}
};

// The three-primary cluster shared by the test binary; each environment keeps
// to keys of its own.
struct ClusterEnv {
    TestRedisCluster* cluster = TestRedisCluster::Shared();
    // Process id and a counter, such as "t4711-0:" and then "t4711-1:". The static is shared by
    // the instances, so tests in one run and parallel runs on one cluster do not meet in the same
    // keys.
    std::string prefix = [] {
        static int next = 0;
        return "t" + std::to_string(::getpid()) + "-" + std::to_string(next++) + ":";
    }();
    // The shared cluster may be null when it could not be started; the test is then skipped.
    bool Ready() { return cluster && cluster->Running(); }
    std::shared_ptr<IDatabaseBackend> Backend() {
        RedisSettings s = *RedisSettings::FromUrl(cluster->Url(), nullptr);
        s.user = "matcher";
        s.password = cluster->MatcherPassword();
        s.keyPrefix = "game:" + prefix;
        s.connectTimeout = 300ms;
        return std::make_shared<RedisBackend>(s);
    }
};

template <typename Env>
class CrossingWrites : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skipping here means the test body does not run, but TearDown still does, with both
        // clients null.
        if (!env.Ready()) GTEST_SKIP() << "redis-server could not be started";
        // Two clients with a backend each stand for the two devices.
        a = std::make_unique<DatabaseClient>(env.Backend());
        b = std::make_unique<DatabaseClient>(env.Backend());
    }
    void TearDown() override {
        a.reset();
        b.reset();
        // Runs what the clients left on the main thread, so that it does not surface in the next
        // test.
        engine::MainThreadQueue::Get().Drain();
    }
    // Stores `start`, lets both clients merge their state into it at the same time, and returns
    // what is stored once both have finished.
    DbValue WriteBothAtOnce(const MatchData& start, const MatchData& first,
                            const MatchData& second) {
        const std::string path = "production/games/g1/data";
        std::optional<DbStatus> put;
        a->Set(path, Stored(start), [&](DbStatus s) { put = s; });
        EXPECT_TRUE(PumpUntil([&] { return put.has_value(); }));
        int done = 0, committed = 0;
        auto count = [&](DbStatus s, bool did, DataSnapshot) {
            EXPECT_TRUE(s.ok()) << s.message;
            ++done;
            // Adds 1 for a committed transaction. Both must commit: an aborted one would mean that
            // a device's state was given up.
            committed += did;
        };
        // Neither callback runs before both are queued: the two devices write
        // from the same stale state.
        a->RunTransaction(path, MergeTransaction(first), count);
        b->RunTransaction(path, MergeTransaction(second), count);
        EXPECT_TRUE(PumpUntil([&] { return done == 2; }));
        EXPECT_EQ(committed, 2);
        std::optional<DbValue> value;
        a->Read(path, [&](DbStatus, DataSnapshot s) { value = s.Value(); });
        EXPECT_TRUE(PumpUntil([&] { return value.has_value(); }));
        // Null after a timeout, which the expectation above has already reported.
        return value.value_or(DbValue());
    }
    // Declared before the clients and so destroyed after them.
    Env env;
    std::unique_ptr<DatabaseClient> a, b;
};

using Envs = ::testing::Types<EmbeddedEnv, RedisEnv, ClusterEnv>;
// Repeats each test below for the three environments.
TYPED_TEST_SUITE(CrossingWrites, Envs);

TYPED_TEST(CrossingWrites, SurrenderAgainstAMoveLosesNeither) {
    const MatchData start = Data("holder", 10, {Ev(1, kMove), Ev(2, MatchTurnFinish{})});
    MatchData move = start;
    move.turnTime = 8;
    move.events.push_back(Ev(3, kMove2));
    MatchData surrender = start;
    surrender.events.push_back(Ev(3, MatchSurrender{}));
    // Both devices add their event as id 3. The one that commits second finds 3 taken and gets 4;
    // which one that is depends on timing, so the last two are compared as a set and the ids must
    // simply run from 1 to 4. The this-> is needed because the base class depends on the template
    // parameter.
    const MatchData merged = Back(this->WriteBothAtOnce(start, move, surrender));
    ASSERT_EQ(merged.events.size(), 4u);
    std::set<std::string> lastTwo = {merged.events[2]->type, merged.events[3]->type};
    EXPECT_EQ(lastTwo, (std::set<std::string>{"MatchMove", "MatchSurrender"}));
    for (std::size_t i = 0; i < merged.events.size(); ++i)
        EXPECT_EQ(merged.events[i]->id, static_cast<std::int64_t>(i + 1));
}

TYPED_TEST(CrossingWrites, BothEndWritesKeepEveryEvent) {
    const MatchData start = Data("x", 10, {Ev(1, kMove)});
    MatchData endA = start;
    endA.events.push_back(Ev(2, kMove2));
    endA.gameFinished = true;
    // If this write commits last, it must not drop event 2, which it does not know; if it commits
    // first, the other one appends it. Both orders give the same list, so it can be compared
    // exactly.
    MatchData endB = start;  // has not heard the last move
    endB.gameFinished = true;
    const DbValue stored = this->WriteBothAtOnce(start, endA, endB);
    const MatchData merged = Back(stored);
    EXPECT_EQ(IdsAndKinds(merged),
              (std::vector<std::pair<std::int64_t, std::string>>{{1, "MatchMove"},
                                                                 {2, "MatchMove"}}));
    EXPECT_TRUE(merged.gameFinished);
    EXPECT_TRUE(stored.At({"isAgainstBot"}).IsNull());
}

// ---- checks on what is read ----

GameData Game(std::string id, std::string p0, std::string p1, std::string turn) {
    GameData g;
    g.id = std::move(id);
    g.players[0].uid = std::move(p0);
    g.players[1].uid = std::move(p1);
    g.data.player = std::move(turn);
    return g;
}

TEST(MatchRecordChecks, AnnouncedGameMustNameTheLocalPlayerAndItsId) {
    const std::string id(32, 'a');
    struct Case {
        const char* name;
        GameData game;
        bool ok;
    };
    // One sound game, then the same game with one thing wrong at a time, so that a failing case
    // points to its check.
    const std::vector<Case> cases = {
        {"sound", Game(id, "me", "you", "you"), true},
        {"wrong id", Game(std::string(32, 'b'), "me", "you", "me"), false},
        {"no own id", Game(id, "he", "you", "you"), false},
        {"empty player id", Game(id, "me", "", "me"), false},
        {"same ids", Game(id, "me", "me", "me"), false},
        {"player names neither", Game(id, "me", "you", "him"), false},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(matchchecks::CheckAnnouncedGame(c.game, id, "me", &why), c.ok) << c.name;
        // A reason is given exactly when the game is refused.
        EXPECT_EQ(why.empty(), c.ok) << c.name;
    }
    // An empty local id must not match an empty player slot. The reason may be null when the
    // caller does not want it.
    EXPECT_FALSE(matchchecks::CheckAnnouncedGame(Game(id, "", "you", ""), id, "", nullptr));
}

TEST(MatchRecordChecks, GameIdsTurnTimesTextsAndPhotos) {
    EXPECT_TRUE(matchchecks::IsGameId("0123456789abcdef0123456789abcdef"));
    // In order: a path, nothing, capitals, 31 digits, and a slash among 32 characters. An accepted
    // id becomes part of a database path, so a slash would change which node is meant.
    for (const char* bad : {"../users/x", "", "0123456789ABCDEF0123456789ABCDEF",
                            "0123456789abcdef0123456789abcde", "0123456789abcdef/123456789abcdef"})
        EXPECT_FALSE(matchchecks::IsGameId(bad)) << bad;

    // Infinities go to the ends of the range, 15 and 0.
    EXPECT_EQ(matchchecks::ClampTurnTime(std::numeric_limits<float>::infinity(), 15), 15);
    EXPECT_EQ(matchchecks::ClampTurnTime(-std::numeric_limits<float>::infinity(), 15), 0);
    // NaN compares false with everything, so a plain comparison against the limits would let it
    // through.
    EXPECT_EQ(matchchecks::ClampTurnTime(std::nanf(""), 15), 0);
    // A small negative time passes unchanged, so the lower end is not a plain cut at 0.
    EXPECT_EQ(matchchecks::ClampTurnTime(-0.5f, 15), -0.5f);

    EXPECT_EQ(matchchecks::SafePhotoUrl("https://x.org/a.png"), "https://x.org/a.png");
    // Refused are other schemes, an address without a host, one with a space, and a scheme in
    // capitals. The result is then empty, not an error.
    for (const char* bad : {"file:///etc/passwd", "javascript:1", "http://", "https://a b",
                            "ftp://x", "HTTP://x"})
        EXPECT_EQ(matchchecks::SafePhotoUrl(bad), "") << bad;

    // Cut at a character boundary: "é" is two bytes.
    EXPECT_EQ(matchchecks::BoundText("abé", 3), "ab");
    // One-byte letters, so the cut lands exactly on the limit and the size can be compared for
    // equality.
    VelmorUser u("id", std::string(500, 'n'));
    u.photoURL = "file:///x";
    u.facebookID = "fb";
    // Works on the user in place: the name is shortened, the refused photo address emptied and the
    // facebookID dropped.
    matchchecks::SanitizeOpponent(u);
    EXPECT_EQ(u.username.size(), matchchecks::kMaxNameBytes);
    EXPECT_EQ(u.photoURL, "");
    EXPECT_EQ(u.facebookID, "");
}

}  // namespace
