// One suite, run against the embedded database and against a private
// redis-server: the behaviour the game relies on must not depend on the backend.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include "engine/MainThread.h"
#include "platform/database/DatabaseClient.h"
#include "platform/database/EmbeddedDatabase.h"
#include "platform/database/RedisBackend.h"
#include "platform/database/TestRedisCluster.h"
#include "platform/database/TestRedisServer.h"
#include "platform/database/tests/MainThreadPump.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

using dbtest::PumpFor;
using dbtest::PumpUntil;

// The one database object lives as long as the environment, and each Backend() call hands out that
// same object, so the clients of a test share its data. StopServer only switches availability off
// and keeps the object, which lets a test look after a restart for what was stored before it.
struct EmbeddedEnv {
    std::shared_ptr<EmbeddedDatabase> db = std::make_shared<EmbeddedDatabase>();
    bool Ready() { return true; }
    std::shared_ptr<IDatabaseBackend> Backend() { return db; }
    void StopServer() { db->SetAvailable(false); }
    bool StartServer() {
        db->SetAvailable(true);
        return true;
    }
};

struct RedisEnv {
    TestRedisServer server;
    std::string prefix = "t:";
    // Members are initialised in declaration order, so server has to stay declared above this
    // line: the initialiser already calls Start() on it. The outcome is kept because SetUp asks
    // for it later through Ready().
    bool started = server.Start();
    bool Ready() { return started; }
    // Unlike the embedded case, each call builds a separate backend, so two clients share nothing
    // in the process and meet only through the server and the common key prefix.
    std::shared_ptr<IDatabaseBackend> Backend() {
        RedisSettings s = *RedisSettings::FromUrl(server.Url(), nullptr);
        s.keyPrefix = prefix;
        s.connectTimeout = 300ms;
        s.watchPollInterval = 300ms;
        return std::make_shared<RedisBackend>(s);
    }
    void StopServer() { server.Stop(); }
    bool StartServer() { return server.Start(); }
};

// A three-primary, three-replica cluster shared by the whole binary; each
// environment keeps to keys of its own and logs in as the matcher (a service login).
struct ClusterEnv {
    TestRedisCluster* cluster = TestRedisCluster::Shared();
    // The lambda runs once per environment, while its static counter is shared by all of them. In
    // a process with id 4242 the first prefix is "game:t4242-0:" and the next "game:t4242-1:".
    // Tests reuse paths such as production/users/u1 on the shared cluster, so with one fixed
    // prefix they would find each other's records.
    std::string prefix = [] {
        static std::atomic<int> next{0};
        return "game:t" + std::to_string(::getpid()) + "-" + std::to_string(next++) + ":";
    }();
    // A null cluster counts as not ready. The Start() call also brings the cluster back when an
    // earlier test ended between StopServer and StartServer, since a failed ASSERT returns from
    // the body at once.
    bool Ready() { return cluster && (cluster->Running() || cluster->Start()); }
    std::shared_ptr<IDatabaseBackend> Backend() {
        RedisSettings s = *RedisSettings::FromUrl(cluster->Url(), nullptr);
        s.user = "matcher";
        s.password = cluster->MatcherPassword();
        s.keyPrefix = prefix;
        s.connectTimeout = 300ms;
        s.watchPollInterval = 300ms;
        return std::make_shared<RedisBackend>(s);
    }
    void StopServer() { cluster->Stop(); }
    bool StartServer() { return cluster->Start(); }
};

// GoogleTest builds a new fixture for each test, so env, dir and clients start afresh every time.
// Tests issue asynchronous calls and then pump until the callbacks have filled their local
// variables; SetSync and ReadSync wrap that pattern for a single call.
template <typename Env>
class DatabaseConformance : public ::testing::Test {
  protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and keeps the body from running, so a machine that cannot
        // start the server reports skipped tests, not failed ones. TearDown still runs, with dir
        // left empty.
        if (!env.Ready()) GTEST_SKIP() << "redis-server could not be started";
        // Process id and fixture address together keep test processes running side by side out of
        // each other's queue files.
        dir = std::filesystem::temp_directory_path() /
              ("db-conf-" + std::to_string(::getpid()) + "-" +
               std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        // Clients are destroyed before the queue is drained. The queue is shared by the whole
        // process, so work they leave behind is taken off here and not in the middle of the next
        // test's pumping.
        clients.clear();
        engine::MainThreadQueue::Get().Drain();
        // The error_code overload reports a failed removal through ec instead of throwing, so
        // leftover files cannot fail a test.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // The returned reference stays valid while more clients are added: the vector holds
    // unique_ptrs, so when it grows it moves the pointers and not the clients. They live until
    // TearDown.
    DatabaseClient& NewClient(std::filesystem::path queueFile = {}) {
        DatabaseClientOptions o;
        o.offlineQueueFile = std::move(queueFile);
        // A short retry interval lets clients reconnect well within the 10 s the restart tests
        // allow.
        o.reconnectInterval = 50ms;
        clients.push_back(std::make_unique<DatabaseClient>(env.Backend(), o));
        return *clients.back();
    }
    // Turns a write into a blocking call by pumping until its completion arrives. Don't use it
    // while the server is stopped: an offline write completes only once the server is back, so the
    // wait would run out.
    DbStatus SetSync(DatabaseClient& c, const std::string& path, DbValue v) {
        std::optional<DbStatus> st;
        c.Set(path, std::move(v), [&](DbStatus s) { st = s; });
        // ASSERT_TRUE needs a void function, so a timeout is recorded with EXPECT_TRUE and turned
        // into an Internal error, on which the caller's own check of ok() then fails too.
        EXPECT_TRUE(PumpUntil([&] { return st.has_value(); }));
        return st.value_or(DbStatus::Error(DbErrorCode::Internal, "no completion"));
    }
    // The outcome of the read is passed on only if the caller gives a status pointer. Without one,
    // look at the snapshot alone; after a timeout it is a default one and the test is already
    // marked as failed.
    DataSnapshot ReadSync(DatabaseClient& c, const std::string& path, DbStatus* status = nullptr) {
        std::optional<DataSnapshot> snap;
        c.Read(path, [&](DbStatus s, DataSnapshot d) {
            if (status) *status = s;
            snap = std::move(d);
        });
        EXPECT_TRUE(PumpUntil([&] { return snap.has_value(); }));
        return snap.value_or(DataSnapshot());
    }

    // Members are destroyed in reverse order, so env, declared first, outlives the clients that
    // use its backend even without the clearing in TearDown.
    Env env;
    std::filesystem::path dir;
    std::vector<std::unique_ptr<DatabaseClient>> clients;
};

using Backends = ::testing::Types<EmbeddedEnv, RedisEnv, ClusterEnv>;
// Supplies the suffix of the suite name, as in DatabaseConformance/Embedded. The index argument is
// ignored, and any type other than the first two is called "Cluster", so a further environment
// needs a branch of its own here.
class BackendNames {
  public:
    template <typename T>
    static std::string GetName(int) {
        if (std::is_same_v<T, EmbeddedEnv>) return "Embedded";
        return std::is_same_v<T, RedisEnv> ? "Redis" : "Cluster";
    }
};
TYPED_TEST_SUITE(DatabaseConformance, Backends, BackendNames);

TYPED_TEST(DatabaseConformance, PlainValuesRoundTripExactly) {
    auto& c = this->NewClient();
    // The extremes catch a backend that passes integers through a double, which is exact only up
    // to 2^53: INT64_MAX, 9223372036854775807, would come back as 9223372036854775808. The 12.5
    // below has an exact binary form, so comparing it with == is sound. The string holds a quote,
    // which JSON must escape, and a two-byte UTF-8 character.
    DbValue::Map rec{{"min", DbValue(static_cast<long long>(INT64_MIN))},
                     {"max", DbValue(static_cast<long long>(INT64_MAX))},
                     {"date", DbValue(static_cast<long long>((1LL << 62) | 638400000000000000LL))},
                     {"turnTime", DbValue(12.5f)},
                     {"gameFinished", DbValue(false)},
                     {"player", DbValue("ab\"c\xc3\xa9")}};
    ASSERT_TRUE(this->SetSync(c, "production/games/g1/data", DbValue(rec)).ok());
    auto snap = this->ReadSync(c, "production/games/g1/data");
    ASSERT_TRUE(snap.Exists());
    EXPECT_EQ(snap.Value(), DbValue(rec));
    EXPECT_TRUE(snap.Value().At({"max"}).IsInt());
    EXPECT_EQ(snap.Value().At({"min"}).AsInt(), INT64_MIN);
    // Reads one leaf under a node that was written whole, so a path may reach inside a stored
    // record.
    EXPECT_EQ(this->ReadSync(c, "production/games/g1/data/turnTime").Value().AsDouble(), 12.5);
    // Nothing stored: a snapshot that does not exist.
    auto none = this->ReadSync(c, "production/games/nothing");
    EXPECT_FALSE(none.Exists());
    EXPECT_FALSE(none.GetRawJsonValue().has_value());
}

// A map whose keys are "0", "1", "2" comes back as a list, so code that writes events by position
// has to read them with AsList() and not look for the keys.
TYPED_TEST(DatabaseConformance, PositionKeysReadBackAsListAndEmptiesAreNotStored) {
    auto& c = this->NewClient();
    DbValue events(DbValue::Map{
        {"0", DbValue(DbValue::Map{{"id", DbValue(1)}, {"type", DbValue("MatchShuffle")}})},
        {"1", DbValue(DbValue::Map{{"id", DbValue(2)}, {"type", DbValue("MatchTurnFinish")}})},
        {"2", DbValue(DbValue::Map{{"id", DbValue(3)}, {"type", DbValue("MatchSurrender")}})}});
    DbValue data(DbValue::Map{{"player", DbValue("u1")}, {"events", events}});
    ASSERT_TRUE(this->SetSync(c, "production/games/g2/data", data).ok());
    auto snap = this->ReadSync(c, "production/games/g2/data");
    const DbValue& got = snap.Value().At({"events"});
    ASSERT_TRUE(got.IsList());
    ASSERT_EQ(got.AsList().size(), 3u);
    EXPECT_EQ(got.AsList()[2].At({"type"}).AsString(), "MatchSurrender");
    // Comparing the exact text also fixes the key order: "events" comes before "player" although
    // the map above names player first.
    EXPECT_EQ(*snap.GetRawJsonValue(),
              R"({"events":[{"id":1,"type":"MatchShuffle"},{"id":2,"type":"MatchTurnFinish"},)"
              R"({"id":3,"type":"MatchSurrender"}],"player":"u1"})");
    // An empty event map leaves no "events" key; null deletes.
    ASSERT_TRUE(this->SetSync(c, "production/games/g2/data/events", DbValue(DbValue::Map{})).ok());
    EXPECT_EQ(*this->ReadSync(c, "production/games/g2/data").GetRawJsonValue(),
              R"({"player":"u1"})");
    // With events gone, player is the last child. Deleting it must make the parents vanish as
    // well, which is why the read looks one level higher, at g2 itself.
    ASSERT_TRUE(this->SetSync(c, "production/games/g2/data/player", DbValue()).ok());
    EXPECT_FALSE(this->ReadSync(c, "production/games/g2").Exists());
}

TYPED_TEST(DatabaseConformance, PathsWithEmptyKeysAreRefused) {
    auto& c = this->NewClient();
    ASSERT_TRUE(this->SetSync(c, "production/users/u1/level", DbValue(2)).ok());
    // A trailing slash means an empty last key, and "//" an empty one in the middle. A path joined
    // from an id that happens to be empty looks like this, and without the refusal the write would
    // hit the whole collection. QueryEqual and Read do accept "production/users/", as a later test
    // shows.
    EXPECT_EQ(this->SetSync(c, "production/users/", DbValue(1)).code, DbErrorCode::Invalid);
    EXPECT_EQ(this->SetSync(c, "production/users//currentGame", DbValue("g")).code,
              DbErrorCode::Invalid);
    std::optional<DbStatus> removed;
    c.Remove("production/queue/2/", [&](DbStatus s, bool) { removed = s; });
    ASSERT_TRUE(PumpUntil([&] { return removed.has_value(); }));
    EXPECT_EQ(removed->code, DbErrorCode::Invalid);
    // An id of 0 means that no listener was registered, which is what the ASSERT_NE on ids
    // elsewhere relies on.
    EXPECT_EQ(c.AddValueListener("production/users//currentGame", [](const DataSnapshot&) {}), 0u);
    // The level is still 2, so the refused writes left the existing record alone.
    EXPECT_EQ(this->ReadSync(c, "production/users/u1/level").Value().AsInt(), 2);
}

TYPED_TEST(DatabaseConformance, ListenerGetsPresentValueThenEveryVersionInOrder) {
    auto& writer = this->NewClient();
    auto& reader = this->NewClient();
    ASSERT_TRUE(this->SetSync(writer, "production/games/g3/data/n", DbValue(0)).ok());
    std::vector<std::int64_t> seen;
    auto id = reader.AddValueListener("production/games/g3/data", [&](const DataSnapshot& s) {
        seen.push_back(s.Value().At({"n"}).AsInt(-1));
    });
    ASSERT_NE(id, 0u);
    // Waits for the first delivery before writing more. Otherwise the listener might start from a
    // later version, and the count of versions below would not hold.
    ASSERT_TRUE(PumpUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen[0], 0);
    // Rapid writes, no waiting in between: each version arrives, in order.
    constexpr int kWrites = 40;
    std::atomic<int> done{0};
    for (int i = 1; i <= kWrites; ++i)
        writer.Set("production/games/g3/data", DbValue(DbValue::Map{{"n", DbValue(i)}}),
                   [&](DbStatus) { ++done; });
    // 41 deliveries are expected: the initial 0 and the 40 writes. A backend that merged quick
    // writes into the latest value would never reach that number.
    ASSERT_TRUE(PumpUntil([&] { return seen.size() == kWrites + 1; }))
        << ::testing::PrintToString(seen);
    for (int i = 0; i <= kWrites; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)], i);
    // A surrender followed at once by "gameFinished" reaches the peer as two versions.
    seen.clear();
    // Both writes go to children of the node listened to, and each yields a snapshot of the whole
    // node. The list was cleared first, so 100 must be its first entry.
    writer.Set("production/games/g3/data/n", DbValue(100), nullptr);
    writer.Set("production/games/g3/data/gameFinished", DbValue(true), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[0], 100);
    reader.RemoveValueListener(id);
    writer.Set("production/games/g3/data/n", DbValue(101), nullptr);
    // Nothing can be awaited when no call is expected, so the test pumps for a while to give a
    // stray delivery time to show up.
    PumpFor(100ms);
    EXPECT_EQ(seen.size(), 2u);
}

TYPED_TEST(DatabaseConformance, ListenerOnACollectionHearsNewRecords) {
    auto& c = this->NewClient();
    std::vector<std::size_t> sizes;
    c.AddValueListener("production/queue",
                       [&](const DataSnapshot& s) { sizes.push_back(s.Value().ChildrenCount()); });
    ASSERT_TRUE(PumpUntil([&] { return sizes.size() == 1; }));
    // An empty collection still gives a first call, with zero children, so a listener can tell
    // "nothing there" from "no answer yet".
    EXPECT_EQ(sizes[0], 0u);
    ASSERT_TRUE(this->SetSync(c, "production/queue/7/u1/uid", DbValue("u1")).ok());
    // Only the latest size is checked, not the number of calls. The write goes to queue/7/u1/uid,
    // but the direct child counted is "7", hence 1.
    ASSERT_TRUE(PumpUntil([&] { return !sizes.empty() && sizes.back() == 1; }));
}

TYPED_TEST(DatabaseConformance, QueryEqualFindsMatchesInKeyOrder) {
    auto& c = this->NewClient();
    // The records are written as u9, u3, u5, and only u5 has "fb2". The query for "fb1" must
    // return u3 before u9, so the order comes from the keys and not from the time of writing.
    for (const char* id : {"u9", "u3", "u5"}) {
        DbValue rec(DbValue::Map{{"uid", DbValue(id)},
                                 {"facebookID", DbValue(std::string(id) == "u5" ? "fb2" : "fb1")}});
        ASSERT_TRUE(this->SetSync(c, std::string("production/users/") + id, rec).ok());
    }
    std::optional<DataSnapshot> result;
    c.QueryEqual("production/users/", "facebookID", DbValue("fb1"),
                 [&](DbStatus s, DataSnapshot d) {
                     EXPECT_TRUE(s.ok());
                     result = d;
                 });
    ASSERT_TRUE(PumpUntil([&] { return result.has_value(); }));
    auto children = result->Children();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0].Key(), "u3");
    // The index follows a changed link.
    ASSERT_TRUE(this->SetSync(c, "production/users/u3/facebookID", DbValue("fb3")).ok());
    // Without the reset the next wait would be satisfied at once by the earlier answer.
    result.reset();
    c.QueryEqual("production/users/", "facebookID", DbValue("fb1"),
                 [&](DbStatus, DataSnapshot d) { result = d; });
    ASSERT_TRUE(PumpUntil([&] { return result.has_value(); }));
    ASSERT_EQ(result->ChildrenCount(), 1);
    EXPECT_EQ(result->Children()[0].Key(), "u9");
    // Whole collection read.
    EXPECT_EQ(this->ReadSync(c, "production/users/").ChildrenCount(), 3);
}

TYPED_TEST(DatabaseConformance, RemoveReportsWhetherTheEntryWasThere) {
    auto& c = this->NewClient();
    ASSERT_TRUE(this->SetSync(c, "production/queue/2/u1/uid", DbValue("u1")).ok());
    ASSERT_TRUE(this->SetSync(c, "production/queue/2/u2/uid", DbValue("u2")).ok());
    std::vector<std::pair<bool, bool>> results;
    // Both removals are sent without waiting. The first finds the entry and the second does not,
    // yet both have an ok status: removing something absent is no error, and only the flag tells
    // the two apart.
    for (int i = 0; i < 2; ++i)
        c.Remove("production/queue/2/u1",
                 [&](DbStatus s, bool existed) { results.emplace_back(s.ok(), existed); });
    ASSERT_TRUE(PumpUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(results[0], std::make_pair(true, true));
    EXPECT_EQ(results[1], std::make_pair(true, false));
    EXPECT_TRUE(this->ReadSync(c, "production/queue/2/u2").Exists());
}

TYPED_TEST(DatabaseConformance, SetKeepingChildrenLeavesOthersChildren) {
    auto& service = this->NewClient();
    auto& device = this->NewClient();
    ASSERT_TRUE(this->SetSync(service, "production/users/u1/currentGame", DbValue("g7")).ok());
    ASSERT_TRUE(this->SetSync(service, "production/users/u1/deviceToken", DbValue("tok")).ok());
    std::optional<DbStatus> st;
    // The new map names neither currentGame nor deviceToken, which another client wrote. Listing
    // them as kept children makes them survive while uid and level are written.
    device.SetKeepingChildren("production/users/u1",
                              DbValue(DbValue::Map{{"uid", DbValue("u1")}, {"level", DbValue(4)}}),
                              {"currentGame", "deviceToken"}, [&](DbStatus s) { st = s; });
    ASSERT_TRUE(PumpUntil([&] { return st.has_value(); }));
    auto rec = this->ReadSync(device, "production/users/u1").Value();
    EXPECT_EQ(rec.At({"currentGame"}).AsString(), "g7");
    EXPECT_EQ(rec.At({"deviceToken"}).AsString(), "tok");
    EXPECT_EQ(rec.At({"level"}).AsInt(), 4);
}

TYPED_TEST(DatabaseConformance, ConcurrentTransactionsLoseNoIncrement) {
    constexpr int kClients = 8, kEach = 125;
    std::vector<DatabaseClient*> cs;
    for (int i = 0; i < kClients; ++i) cs.push_back(&this->NewClient());
    std::vector<std::int64_t> results;
    int failures = 0;
    // Going round the clients inside the outer loop puts transactions of all eight on the same key
    // at the same time. The update function depends only on the value it is given, so running it
    // again on a newer value is harmless.
    for (int n = 0; n < kEach; ++n)
        for (auto* c : cs)
            c->RunTransaction(
                "production/users/count",
                [](MutableData& d) {
                    // A missing counter counts as 0.
                    d.SetValue(DbValue(static_cast<long long>(d.Value().AsInt(0) + 1)));
                    return TransactionResult::Success(d);
                },
                [&](DbStatus s, bool committed, DataSnapshot snap) {
                    if (!s.ok() || !committed) ++failures;
                    results.push_back(snap.Value().AsInt());
                });
    ASSERT_TRUE(PumpUntil([&] { return results.size() == kClients * kEach; }, 60s));
    EXPECT_EQ(failures, 0);
    // A lost increment would make two transactions return the same number. 1000 distinct results
    // with a minimum of 1 and a maximum of 1000 mean that each count was reached exactly once.
    std::set<std::int64_t> distinct(results.begin(), results.end());
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kClients * kEach));
    EXPECT_EQ(*distinct.begin(), 1);
    EXPECT_EQ(*distinct.rbegin(), kClients * kEach);
}

TYPED_TEST(DatabaseConformance, TransactionDecidesOnTheStoredValueNotAnOldCopy) {
    auto& mine = this->NewClient();
    auto& other = this->NewClient();
    std::optional<bool> removed;
    // This removal tells the first client that the node is empty. The other client then adds u1,
    // so a transaction deciding on that older knowledge would abort.
    mine.Remove("production/queue/5", [&](DbStatus, bool existed) { removed = existed; });
    ASSERT_TRUE(PumpUntil([&] { return removed.has_value(); }));
    ASSERT_TRUE(this->SetSync(other, "production/queue/5/u1/uid", DbValue("u1")).ok());
    // Gives up on an empty node: it must see the other client's entry.
    std::optional<bool> committed;
    mine.RunTransaction(
        "production/queue/5",
        [](MutableData& d) {
            if (d.Value().IsNull()) return TransactionResult::Abort();
            DbValue q = d.Value();
            // Edits a copy of the whole node and sets it back, so u1 is kept and the final count
            // is 2.
            q.MutableMap()["u2"] = DbValue(DbValue::Map{{"uid", DbValue("u2")}});
            d.SetValue(q);
            return TransactionResult::Success(d);
        },
        [&](DbStatus, bool did, DataSnapshot) { committed = did; });
    ASSERT_TRUE(PumpUntil([&] { return committed.has_value(); }));
    EXPECT_TRUE(*committed);
    EXPECT_EQ(this->ReadSync(other, "production/queue/5").ChildrenCount(), 2);
}

TYPED_TEST(DatabaseConformance, AbortedTransactionCommitsNothing) {
    auto& c = this->NewClient();
    ASSERT_TRUE(this->SetSync(c, "production/queue/3/u1/uid", DbValue("u1")).ok());
    std::optional<bool> committed;
    c.RunTransaction(
        "production/queue/3", [](MutableData&) { return TransactionResult::Abort(); },
        [&](DbStatus s, bool did, DataSnapshot snap) {
            // An abort is not an error: the status is ok and the snapshot holds the stored value.
            // Callers must check the committed flag to learn whether anything was written.
            EXPECT_TRUE(s.ok());
            EXPECT_TRUE(snap.Exists());
            committed = did;
        });
    ASSERT_TRUE(PumpUntil([&] { return committed.has_value(); }));
    EXPECT_FALSE(*committed);
}

TYPED_TEST(DatabaseConformance, OfflineWritesWaitInOrderAndSurviveARestart) {
    auto queueFile = this->dir / "offline.queue";
    auto& observer = this->NewClient();
    std::vector<std::string> peerSaw;
    observer.AddValueListener("production/games/g4/data/player", [&](const DataSnapshot& s) {
        peerSaw.push_back(s.Exists() ? s.Value().AsString() : "-");
    });
    ASSERT_TRUE(PumpUntil([&] { return peerSaw.size() == 1; }));

    // Built outside NewClient because the test has to destroy this client halfway, while those in
    // the fixture live until TearDown.
    auto device = std::make_unique<DatabaseClient>(this->env.Backend(), [&] {
        DatabaseClientOptions o;
        o.offlineQueueFile = queueFile;
        o.reconnectInterval = 50ms;
        return o;
    }());
    std::vector<std::string> ownSaw;
    device->AddValueListener("production/games/g4/data/player", [&](const DataSnapshot& s) {
        ownSaw.push_back(s.Exists() ? s.Value().AsString() : "-");
    });
    ASSERT_TRUE(PumpUntil([&] { return ownSaw.size() == 1; }));

    this->env.StopServer();
    bool firstDone = false;
    device->Set("production/games/g4/data/player", DbValue("a"),
                [&](DbStatus) { firstDone = true; });
    // The device's own listener sees the write at once; its completion waits.
    ASSERT_TRUE(PumpUntil([&] { return ownSaw.size() == 2; }));
    EXPECT_EQ(ownSaw.back(), "a");
    EXPECT_FALSE(firstDone);
    device->Set("production/games/g4/data/player", DbValue("b"), nullptr);
    device->Set("production/games/g4/data/turnTime", DbValue(9), nullptr);
    // The count includes the first write, which is still unconfirmed: "a", "b" and turnTime make
    // 3.
    ASSERT_TRUE(PumpUntil([&] { return device->PendingWriteCount() == 3; }));
    EXPECT_TRUE(std::filesystem::exists(queueFile));
    device.reset();  // the app is closed while offline

    // The server returns only after the device is gone, so the kept writes can reach it only by
    // way of the queue file.
    ASSERT_TRUE(this->env.StartServer());
    auto& again = this->NewClient(queueFile);  // the next start sends the kept writes
    ASSERT_TRUE(PumpUntil([&] { return again.PendingWriteCount() == 0; }, 10s));
    ASSERT_TRUE(PumpUntil([&] { return peerSaw.size() >= 3; }, 10s));
    // The exact list shows that "a" was sent as a version of its own before "b", neither merged
    // nor repeated.
    EXPECT_EQ(peerSaw, (std::vector<std::string>{"-", "a", "b"}));
    EXPECT_EQ(this->ReadSync(again, "production/games/g4/data/turnTime").Value().AsInt(), 9);
}

TYPED_TEST(DatabaseConformance, OwnListenerHearsOfflineWritesOnceInOrderAcrossAReconnect) {
    auto& device = this->NewClient();
    std::vector<std::string> saw;
    device.AddValueListener("production/games/g9/data/player", [&](const DataSnapshot& s) {
        saw.push_back(s.Exists() ? s.Value().AsString() : "-");
    });
    ASSERT_TRUE(PumpUntil([&] { return saw.size() == 1; }));
    this->env.StopServer();
    for (const char* v : {"a", "b", "c"})
        device.Set("production/games/g9/data/player", DbValue(v), nullptr);
    // Four entries are the initial "-" and the three offline writes, all heard before the server
    // is back.
    ASSERT_TRUE(PumpUntil([&] { return saw.size() == 4; }));
    ASSERT_TRUE(this->env.StartServer());
    ASSERT_TRUE(PumpUntil([&] { return device.PendingWriteCount() == 0; }, 10s));
    // Once sent, the three writes are stored values that a re-read could deliver again. 700 ms
    // covers two of the 300 ms watch poll intervals set for the Redis environments, so a repeat
    // would be in the list before it is compared.
    PumpFor(700ms);  // the listener's re-reads after the reconnect
    EXPECT_EQ(saw, (std::vector<std::string>{"-", "a", "b", "c"}));
    // What others write afterwards is heard as before.
    auto& other = this->NewClient();
    ASSERT_TRUE(this->SetSync(other, "production/games/g9/data/player", DbValue("d")).ok());
    ASSERT_TRUE(PumpUntil([&] { return saw.back() == "d"; }, 10s));
    EXPECT_EQ(saw.size(), 5u);
}

// The server goes away right after a burst of acknowledged writes, before it
// may have reported them: the writer's listener still hears each of them once,
// in order, before the write it makes meanwhile, as the other device does.
TYPED_TEST(DatabaseConformance, OwnListenerHearsEveryAcknowledgedWriteAcrossALostServer) {
    auto& device = this->NewClient();
    auto& peer = this->NewClient();
    const std::string path = "production/games/g10/data/n";
    std::vector<std::int64_t> own, other;
    device.AddValueListener(path, [&](const DataSnapshot& s) { own.push_back(s.Value().AsInt(-1)); });
    peer.AddValueListener(path, [&](const DataSnapshot& s) { other.push_back(s.Value().AsInt(-1)); });
    ASSERT_TRUE(PumpUntil([&] { return own.size() == 1 && other.size() == 1; }));
    constexpr int kAcked = 8;
    int acked = 0;
    for (int n = 1; n <= kAcked; ++n)
        device.Set(path, DbValue(n), [&](DbStatus s) { acked += s.ok(); });
    ASSERT_TRUE(PumpUntil([&] { return acked == kAcked; }));
    this->env.StopServer();
    device.Set(path, DbValue(kAcked + 1), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return device.PendingWriteCount() == 1; }));
    ASSERT_TRUE(this->env.StartServer());
    ASSERT_TRUE(PumpUntil([&] { return device.PendingWriteCount() == 0; }, 10s));
    ASSERT_TRUE(this->SetSync(device, path, DbValue(kAcked + 2)).ok());
    // Waits for the final value, 10, at both listeners instead of a count; the comparison below
    // then exposes gaps, repeats and wrong order. Both lists already hold an entry, so back() is
    // valid.
    ASSERT_TRUE(PumpUntil([&] { return own.back() == kAcked + 2 && other.back() == kAcked + 2; }, 10s));
    // The path starts out missing, which the listeners record as -1. The full list is -1 followed
    // by 1 to 10: eight acknowledged writes, the offline 9 and the closing 10.
    std::vector<std::int64_t> all{-1};
    for (int n = 1; n <= kAcked + 2; ++n) all.push_back(n);
    EXPECT_EQ(own, all);
    EXPECT_EQ(other, all);
}

TYPED_TEST(DatabaseConformance, KeptWritesOfUnknownKindAreSkippedNotReadAsDeletes) {
    auto& writer = this->NewClient();
    ASSERT_TRUE(this->SetSync(writer, "production/users/u7/name", DbValue("Ann")).ok());
    auto queueFile = this->dir / "damaged.queue";
    {
        // The inner block closes the stream, so the lines are on file before the client opens it.
        // The queue holds one JSON object per line: the first has no kind, the second an unknown
        // one, and only the third is a usable write.
        std::ofstream out(queueFile, std::ios::binary);
        out << "{\"path\":\"production/users/u7\"}\n"
            << "{\"kind\":\"sett\",\"path\":\"production/users/u7\"}\n"
            << "{\"kind\":\"set\",\"path\":\"production/users/u7/level\",\"value\":3}\n";
    }
    auto& again = this->NewClient(queueFile);
    // The count must reach 0, so skipped lines may not stay behind as pending writes. Had either
    // been taken for a delete of u7, the name would be gone.
    ASSERT_TRUE(PumpUntil([&] { return again.PendingWriteCount() == 0; }, 10s));
    const DbValue user = this->ReadSync(again, "production/users/u7").Value();
    EXPECT_EQ(user.At({"name"}).AsString(), "Ann");
    EXPECT_EQ(user.At({"level"}).AsInt(), 3);
}

TYPED_TEST(DatabaseConformance, CompletionOfAnOfflineWriteComesWhenTheServerReturns) {
    auto& device = this->NewClient();
    ASSERT_TRUE(this->SetSync(device, "production/alives/m1/time", DbValue(1)).ok());
    this->env.StopServer();
    std::optional<DbStatus> st;
    device.Set("production/alives/m1/time", DbValue(2), [&](DbStatus s) { st = s; });
    // 200 ms spans four reconnect intervals, so the completion has to stay open through failed
    // attempts and not report an error.
    PumpFor(200ms);
    EXPECT_FALSE(st.has_value());
    EXPECT_FALSE(device.IsConnected());
    ASSERT_TRUE(this->env.StartServer());
    ASSERT_TRUE(PumpUntil([&] { return st.has_value(); }, 10s));
    EXPECT_TRUE(st->ok()) << st->message;
    EXPECT_EQ(this->ReadSync(device, "production/alives/m1/time").Value().AsInt(), 2);
}

TYPED_TEST(DatabaseConformance, ListenerRecoversAfterServerRestart) {
    auto& reader = this->NewClient();
    std::vector<std::int64_t> seen;
    reader.AddValueListener("production/alives/m2/time",
                            [&](const DataSnapshot& s) { seen.push_back(s.Value().AsInt(-1)); });
    ASSERT_TRUE(PumpUntil([&] { return seen.size() == 1; }));
    this->env.StopServer();
    PumpFor(150ms);
    ASSERT_TRUE(this->env.StartServer());
    // A second client does the writing, so the value can reach the reader only from the backend
    // and not as an echo of its own write.
    auto& writer = this->NewClient();
    ASSERT_TRUE(this->SetSync(writer, "production/alives/m2/time", DbValue(77)).ok());
    // Only the last value matters here; the reader may hear the old state again after
    // reconnecting.
    ASSERT_TRUE(PumpUntil([&] { return !seen.empty() && seen.back() == 77; }, 10s));
}

TYPED_TEST(DatabaseConformance, ReadWhileUnreachableFailsInsteadOfHanging) {
    auto& c = this->NewClient();
    this->env.StopServer();
    DbStatus st;
    // Reads are not kept for later as writes are: the callback comes with Unavailable while the
    // server is still down.
    this->ReadSync(c, "production/users/u1", &st);
    EXPECT_EQ(st.code, DbErrorCode::Unavailable);
    // The cluster is shared by the whole binary, so it is put back in service for the tests that
    // follow.
    ASSERT_TRUE(this->env.StartServer());
}

TYPED_TEST(DatabaseConformance, PushKeysAreUniqueAndOrdered) {
    auto& c = this->NewClient();
    std::vector<std::string> keys;
    int done = 0;
    for (int i = 0; i < 20; ++i)
        keys.push_back(c.Push("production/analytics/u1/events", DbValue(i), [&](DbStatus s) {
            EXPECT_TRUE(s.ok());
            ++done;
        }));
    ASSERT_TRUE(PumpUntil([&] { return done == 20; }));
    auto children = this->ReadSync(c, "production/analytics/u1/events").Children();
    ASSERT_EQ(children.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        // Children come back in key order, so a match with the call order means that even keys
        // made in quick succession sort by creation.
        EXPECT_EQ(children[static_cast<size_t>(i)].Key(), keys[static_cast<size_t>(i)]);
        EXPECT_EQ(children[static_cast<size_t>(i)].Value().AsInt(), i);
    }
}

}  // namespace
