// The waiting player surrenders while the turn-holder moves: both merged writes
// reach the database together. The turn-holder's controller, fed by the stored
// versions through its exchange, must replay the surrender to the technical
// win whichever write was stored first, and the record keeps both events.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "engine/MainThread.h"
#include "framework/GEvents.h"
#include "match3/duel/tests/DuelFixture.h"
#include "online/exchange/MatchDataManager.h"
#include "match3/records/OnlineEvents.h"
#include "platform/database/DatabaseClient.h"
#include "platform/database/EmbeddedDatabase.h"
#include "platform/database/RedisBackend.h"
#include "platform/database/TestRedisServer.h"
#include "platform/database/tests/MainThreadPump.h"
#include "platform/database/tests/TestBackends.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

using GS = GameController::GameStates;
using Dir = Board::Directions;

// A new game for every run: runs of one test share the database.
std::string NextGameId() {
    static int next = 0;
    // Four hex digits and the terminator need five of the eight bytes: the first id carries
    // "0000", the twenty-seventh "001a". The counter belongs to the process, so the embedded and
    // the Redis tests draw from the same sequence.
    char tail[8];
    std::snprintf(tail, sizeof tail, "%04x", next++);
    return "5a1e0c0ffee0000000000000000" + std::string(tail) + "a";
}
const std::string kHolder = "a00000000000001";
const std::string kWaiting = "b00000000000002";

// A device's connection whose transactions can be held before they reach the
// server, and then let go.
class GatedBackend : public IDatabaseBackend {
  public:
    explicit GatedBackend(std::shared_ptr<IDatabaseBackend> inner) : inner_(std::move(inner)) {}
    void Hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void Release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        // Wakes every parked transaction, and does so after the inner scope has dropped the mutex,
        // so that a woken thread can take it at once.
        cv_.notify_all();
    }
    int Waiting() {
        std::lock_guard lock(mutex_);
        // Counts transactions parked at a closed gate. With the gate open, the rise and fall of
        // the count in Transact happen under one lock, so a reader here never sees them. Just
        // after Release a transaction still counts until its thread has woken.
        return waiting_;
    }

    // Reads, queries and watches skip the gate: a device whose own write is held still hears what
    // the other side stores.
    DbStatus Read(const DbPath& p, DbValue* out) override { return inner_->Read(p, out); }
    DbStatus Transact(const DbPath& p, const TxFunction& fn, DbValue* committed) override {
        {
            // The lock covers the wait alone. It is dropped before the inner call, so a
            // transaction busy in the database blocks neither Hold, Release nor Waiting; a Hold
            // that comes after this block no longer stops that transaction.
            std::unique_lock lock(mutex_);
            ++waiting_;
            cv_.wait(lock, [this] { return !held_; });
            --waiting_;
        }
        return inner_->Transact(p, fn, committed);
    }
    DbStatus QueryEqual(const DbPath& p, const std::string& child, const DbValue& v,
                        DbValue* out) override {
        return inner_->QueryEqual(p, child, v, out);
    }
    std::uint64_t Watch(const DbPath& p, WatchFunction fn) override {
        return inner_->Watch(p, std::move(fn));
    }
    void Unwatch(std::uint64_t id) override { inner_->Unwatch(id); }
    DbStatus Ping() override { return inner_->Ping(); }

  private:
    std::shared_ptr<IDatabaseBackend> inner_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool held_ = false;
    int waiting_ = 0;
};

// Local names, so that the typed tests keep theirs.
struct EmbeddedEnv : dbtest::EmbeddedEnv {};
struct RedisEnv : dbtest::RedisServerEnv {
    RedisEnv() : RedisServerEnv("race:") {}
};

struct Sink : IMatchRecordSink {
    // Not owned, and dereferenced without a check: it must be set before the controller sends its
    // first record.
    MatchDataManager* manager = nullptr;
    void SendMatchDataToDB(const GameData& game) override { manager->SendMatchData(game); }
};

MatchDataManagerHooks HooksFor(const std::string& uid) {
    MatchDataManagerHooks h;
    h.localUser = [uid] {
        VelmorUser u(uid, uid);
        u.SetLevel(4);
        return u;
    };
    h.currentRank = [] { return 4; };
    h.coachBot = [] { return VelmorUser("00000000000", "Coach D."); };
    h.createBot = [] { return VelmorUser("bot", "Bot"); };
    h.turnMaxTime = [] { return 20.f; };
    h.botWaitTime = [] { return 600.f; };
    // The lower bound and the fixed clock below make each run draw the same values.
    h.randomRange = [](int lo, int) { return lo; };
    h.localTicks = [] { return std::int64_t{638400000000000000}; };
    // Drops the callback, so nothing the manager schedules through this hook ever fires and no
    // timeout can end the game in place of the surrender.
    h.after = [](float, std::function<void()>) {};
    return h;
}

enum class Order { SurrenderStoredFirst, MoveStoredFirst, AtOnce };

template <typename Env>
class SurrenderRace : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!env.Ready()) GTEST_SKIP() << "redis-server could not be started";
        InstallBoosters();
    }
    // The queue is shared by the whole process: callbacks left over from this test run here and
    // not inside the next test's pumping.
    void TearDown() override { engine::MainThreadQueue::Get().Drain(); }

    DbValue Stored(DatabaseClient& client, const std::string& path) {
        // The answer arrives through the main thread queue, so the read is pumped to completion
        // here. The status is ignored; if no answer comes in time the test fails and the caller
        // gets an empty value.
        std::optional<DbValue> v;
        client.Read(path, [&](DbStatus, DataSnapshot s) { v = s.Value(); });
        EXPECT_TRUE(dbtest::PumpUntil([&] { return v.has_value(); }));
        return v.value_or(DbValue());
    }

    void Run(Order order) {
        const std::string kGame = NextGameId();
        const std::string dataPath = "production/games/" + kGame + "/data";
        auto gateHolder = std::make_shared<GatedBackend>(env.Backend());
        auto gateWaiting = std::make_shared<GatedBackend>(env.Backend());
        // The probe has no gate, so the setup write and the checks get through while both devices
        // are held.
        DatabaseClient probe(env.Backend());
        DatabaseClient holderClient(gateHolder);
        DatabaseClient waitingClient(gateWaiting);
        // A failed check must not leave a worker waiting at a gate.
        struct Open {
            // Plain pointers suffice, since both gates are declared earlier and outlive this
            // guard. It is also destroyed before the two clients, so the gates are open by the
            // time their destructors run.
            GatedBackend *a, *b;
            ~Open() { a->Release(), b->Release(); }
        } open{gateHolder.get(), gateWaiting.get()};

        // The matcher's game: the holder starts.
        GameData game = MakeGame(kGame, kHolder, kWaiting, kHolder, false);
        std::optional<DbStatus> put;
        probe.Set("production/games/" + kGame, *DbValue::Parse(game.GetSerializedData().dump()),
                  [&](DbStatus s) { put = s; });
        ASSERT_TRUE(dbtest::PumpUntil([&] { return put.has_value(); }));
        ASSERT_TRUE(put->ok()) << put->message;

        // The turn-holder: its exchange hears the announcement and feeds its controller.
        MatchDataManager holder(&holderClient, HooksFor(kHolder));
        holder.Initialize();
        bool ready = false;
        auto readyToken = GEvent_OnMatchGameFoundSuccess::RegisterListener(
            [&](GEvent_OnMatchGameFoundSuccess&) { ready = true; });
        GEvent_OnMatchGameFound found;
        found.gameID = kGame;
        found.FireEvent();
        ASSERT_TRUE(dbtest::PumpUntil([&] { return ready; }));
        GEvent_OnMatchGameFoundSuccess::UnregisterListener(readyToken);
        ASSERT_TRUE(holder.CurrentMatch());

        LocalDuelHost host;
        host.userId = kHolder;
        host.rank = 4;
        HeadlessMatchScreen screen;
        Sink sink;
        sink.manager = &holder;
        GameController gc(host, screen, &sink);
        screen.Attach(gc);
        gc.Activate();
        // Starts from the record the exchange loaded, not from the local game, so the controller
        // sees what went through the database.
        gc.Initialize(*holder.CurrentMatch());
        ASSERT_EQ(gc.PlayerSide(), 0);
        ASSERT_EQ(gc.GameState(), GS::Play);

        // The waiting device writes through its own exchange what its controller
        // writes on a surrender: the record it last heard and the surrender next.
        MatchDataManager waiting(&waitingClient, HooksFor(kWaiting));
        GameData surrendered = game;
        auto surrender = std::make_shared<MatchSurrender>();
        // No event is stored yet, so the surrender claims id 1, the same place the holder's move
        // is made for. Whichever is stored second has to end up as 2, which the checks at the end
        // demand.
        surrender->id = 1;
        surrendered.data.events.push_back(surrender);

        auto storedEvents = [&] {
            // Each call is a full read that pumps the main queue, so the holder's listeners may
            // run while a condition is being evaluated.
            return Stored(probe, dataPath).At({"events"}).ChildrenCount();
        };
        int x = 0, y = 0;
        Dir d = Dir::None;
        ASSERT_TRUE(FirstValidSwap(gc.GetBoard(), &x, &y, &d));
        std::vector<int> afterMove;
        auto move = [&] {
            ASSERT_EQ(screen.Move(x, y, d), Board::VALID);
            // Taken as soon as the move returns, as the reference for the final board: a second
            // replay of the same move would change the values.
            afterMove = gc.GetBoard().values;
        };

        switch (order) {
            case Order::SurrenderStoredFirst:
                // The gate closes before the move, or the write could slip through. Once one
                // transaction is parked, the single stored event awaited below can only be the
                // surrender.
                gateHolder->Hold();
                move();
                ASSERT_TRUE(dbtest::PumpUntil([&] { return gateHolder->Waiting() == 1; }));
                waiting.SendMatchData(surrendered);
                ASSERT_TRUE(dbtest::PumpUntil([&] { return storedEvents() == 1u; }));
                // The holder hears the surrender before its own move is stored.
                dbtest::PumpUntil([&] { return gc.GameState() == GS::End; }, 2s);
                // The wait above may run out without failing here; the end state is asserted after
                // the switch for all three orders.
                gateHolder->Release();
                break;
            case Order::MoveStoredFirst:
                gateWaiting->Hold();
                waiting.SendMatchData(surrendered);
                ASSERT_TRUE(dbtest::PumpUntil([&] { return gateWaiting->Waiting() == 1; }));
                move();
                ASSERT_TRUE(dbtest::PumpUntil([&] { return storedEvents() == 1u; }));
                // The surrender was built on a record without the move, and its transaction now
                // meets one that already holds it.
                gateWaiting->Release();
                break;
            case Order::AtOnce:
                gateHolder->Hold();
                gateWaiting->Hold();
                move();
                waiting.SendMatchData(surrendered);
                ASSERT_TRUE(dbtest::PumpUntil(
                    [&] { return gateHolder->Waiting() == 1 && gateWaiting->Waiting() == 1; }));
                // Both writes are parked by now, so either may win after these two calls; that is
                // why the stored order is not checked for this case.
                gateHolder->Release();
                gateWaiting->Release();
                break;
        }

        ASSERT_TRUE(dbtest::PumpUntil([&] { return gc.GameState() == GS::End; }))
            << "the holder never replayed the surrender; event " << gc.MatchEventID();
        ASSERT_TRUE(screen.result);
        EXPECT_TRUE(screen.result->isTechnicalResult);
        EXPECT_EQ(screen.result->result, MatchConnection::ConnectionIssuesResult::TECHNICAL_WIN);
        // Its own move was played once, never again as the opponent's.
        EXPECT_EQ(gc.GetBoard().values, afterMove);

        // Both events kept, numbered 1..2, and the holder's end written.
        DbValue data;
        // The end state can be reached before the holder's last write is stored, so the record is
        // read again until it shows both. The last version read stays in data for the failure
        // message.
        ASSERT_TRUE(dbtest::PumpUntil([&] {
            data = Stored(probe, dataPath);
            return data.At({"gameFinished"}).AsBool(false) &&
                   data.At({"events"}).ChildrenCount() == 2u;
        })) << data.Dump();
        std::set<std::string> kinds;
        for (int i = 0; i < 2; ++i) {
            const DbValue& e = data.At({"events", std::to_string(i)});
            // Keys count from 0 and ids from 1: the event under "0" has id 1, the one under "1"
            // has id 2.
            EXPECT_EQ(e.At({"id"}).AsInt(), i + 1) << data.Dump();
            kinds.insert(e.At({"type"}).AsString());
        }
        EXPECT_EQ(kinds, (std::set<std::string>{"MatchMove", "MatchSurrender"}));
        if (order != Order::AtOnce) {
            EXPECT_EQ(data.At({"events", "0", "type"}).AsString(),
                      order == Order::SurrenderStoredFirst ? "MatchSurrender" : "MatchMove");
        }
    }

    Env env;
};

using Envs = ::testing::Types<EmbeddedEnv, RedisEnv>;
TYPED_TEST_SUITE(SurrenderRace, Envs);

TYPED_TEST(SurrenderRace, SurrenderStoredBeforeTheHoldersMoveStillWins) {
    this->Run(Order::SurrenderStoredFirst);
}

TYPED_TEST(SurrenderRace, MoveStoredBeforeTheSurrenderStillWins) {
    this->Run(Order::MoveStoredFirst);
}

TYPED_TEST(SurrenderRace, BothWritesReleasedAtOnceKeepBothAndTheHolderWins) {
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        this->Run(Order::AtOnce);
        // A failed ASSERT inside Run leaves only Run, so the loop has to stop itself.
        if (this->HasFatalFailure()) return;
    }
}

}  // namespace
