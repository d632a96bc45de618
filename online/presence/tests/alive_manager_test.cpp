#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/MainThread.h"
#include "engine/Object.h"
#include "framework/time/TimeSystem.h"
#include "online/presence/AliveDBManager.h"
#include "online/presence/AliveManager.h"
#include "match3/records/OnlineEvents.h"
#include "platform/database/EmbeddedDatabase.h"

namespace {

using Type = AliveManager::NoConnectionType;

struct Report {
    bool paused;
    Type type;
    std::string description;
};

class AliveManagerTest : public ::testing::Test {
  protected:
    std::unique_ptr<engine::Engine> eng;
    std::shared_ptr<platform::EmbeddedDatabase> store = std::make_shared<platform::EmbeddedDatabase>();
    std::shared_ptr<platform::DatabaseClient> client;
    bool readBarrier = true;  // false: frames do not wait on a read (which would find a cut)
    std::unique_ptr<AliveDBManager> db;
    AliveManager* alive = nullptr;
    int64_t utc = DateTime(2026, 12, 20, 5, 0, 0).Ticks();
    bool reachable = true;
    bool singlePlayer = false;
    std::vector<Report> reports;
    std::vector<AliveManager::ConnectionIssuesResult> finished;
    GEventListenerToken pauseToken, finishToken;
    std::string oldTz;
    bool hadTz = false;

    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) oldTz = tz, hadTz = true;
        ::setenv("TZ", "JST-9", 1);  // the device is not on UTC
        ::tzset();
        DateTime::SetUtcClock([this] { return utc; });
        engine::Application::SetReachabilityOverride(
            static_cast<int>(engine::NetworkReachability::ReachableViaLocalAreaNetwork));
        TimeSystem::ResetStaticState();
        eng = std::make_unique<engine::Engine>();
        auto* ts = engine::GameObject::Create("Time")->AddComponent<TimeSystem>();
        ts->Initialize({TimeSystemUpdatePeriodEnum::EverySecond, 5, ""});
        client = std::make_shared<platform::DatabaseClient>(store);
        db = std::make_unique<AliveDBManager>(platform::DatabaseReference(client, "production"),
                                              [] { return std::string("A"); });
        AliveManager::SetHooks({[this] { return reachable; }, [this] { return singlePlayer; },
                                [] { return std::string("A"); }, [this] { return db.get(); }});
        pauseToken = GEvent_OnGamePausedChanged::RegisterListener([this](GEvent_OnGamePausedChanged& e) {
            reports.push_back({e.gamePaused, e.type, e.Description});
        });
        finishToken = GEvent_OnGameFinished::RegisterListener(
            [this](GEvent_OnGameFinished& e) { finished.push_back(e.result); });
        alive = engine::GameObject::Create("Presence")->AddComponent<AliveManager>();
    }
    void TearDown() override {
        GEvent_OnGamePausedChanged::UnregisterListener(pauseToken);
        GEvent_OnGameFinished::UnregisterListener(finishToken);
        eng.reset();
        db.reset();
        client.reset();
        AliveManager::ResetHooks();
        TimeSystem::ResetStaticState();
        DateTime::SetUtcClock({});
        engine::Application::SetReachabilityOverride(-1);
        if (hadTz)
            ::setenv("TZ", oldTz.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

    void Start(const std::string& id, bool bot) {
        GEvent_OnGameInitialized e;
        e.currentGame.id = id;
        e.currentGame.players[0] = VelmorUser("A", "Ann");
        e.currentGame.players[1] = VelmorUser("B", "Bob");
        e.currentGame.data.isAgainstBot = bot;
        e.FireEvent();
        Settle();
    }
    // Every database operation asked so far has completed and been delivered.
    void Settle() {
        if (!readBarrier) return Deliver();
        bool done = false;
        client->Read("production/barrier", [&](platform::DbStatus, platform::DataSnapshot) { done = true; });
        for (int n = 0; n < 5000 && !done; ++n) {
            Deliver();
            if (!done) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_TRUE(done);
        Deliver();
    }
    // What the database's worker handed to the main thread, frame-locked or not.
    static void Deliver() {
        engine::MainThreadQueue::Get().DrainTracked(UINT64_MAX, 1.0);
        engine::MainThreadQueue::Get().Drain();
    }
    // Frames of 1/60 s with the device clock moving along.
    void Seconds(double s) {
        const int frames = static_cast<int>(s * 60 + 0.5);
        for (int f = 0; f < frames; ++f) {
            utc += TimeSpan::FromSeconds(1.0 / 60).Ticks;
            eng->RunFrame();
            Settle();
        }
    }
    platform::DbValue ReadNode(const std::string& path) {
        platform::DbValue out;
        bool done = false;
        client->Read(path, [&](platform::DbStatus, platform::DataSnapshot s) {
            out = s.Value();
            done = true;
        });
        for (int n = 0; n < 5000 && !done; ++n) {
            Deliver();
            if (!done) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return out;
    }
    void Write(const std::string& path, platform::DbValue v) {
        client->Set(path, std::move(v), nullptr);
        Settle();
    }
    // Delivers what comes until `ready` holds; false when it does not within a long while.
    template <class F>
    bool WaitFor(F ready) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            Deliver();
            if (ready()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // A write of the other device, straight into the server.
    void OpponentWrites(const std::string& path, platform::DbValue v) {
        platform::DbValue committed;
        ASSERT_TRUE(store->Transact(*platform::DbPath::Parse(path, false, nullptr),
                                    [&](const platform::DbValue&) { return std::optional<platform::DbValue>(v); },
                                    &committed)
                        .ok());
        Settle();
    }
    int Pauses(Type t) const {
        int n = 0;
        for (const auto& r : reports) n += r.paused && r.type == t;
        return n;
    }
};

TEST_F(AliveManagerTest, HeartbeatWritesTheFlagThenAUtcMomentFiveSecondsOn) {
    Start("m1", false);
    Seconds(1.1);
    EXPECT_TRUE(ReadNode("production/alives/m1/alives/A").AsBool());
    // The opponent's flag: both flags are there, so the object goes and the next moment comes.
    Write("production/alives/m1/alives/B", true);
    Seconds(0.1);
    EXPECT_TRUE(ReadNode("production/alives/m1/alives").IsNull());
    const platform::DbValue time = ReadNode("production/alives/m1/time");
    ASSERT_TRUE(time.IsInt());
    const DateTime moment = DateTime::FromBinary(time.AsInt());
    EXPECT_EQ(moment.Kind(), DateTimeKind::Utc);
    const double ahead = (moment - DateTime::UtcNow()).TotalSeconds();
    EXPECT_NEAR(ahead, 5.0, 0.2);
    ASSERT_FALSE(reports.empty());
    EXPECT_FALSE(reports.back().paused);
    EXPECT_EQ(reports.back().description, "GE: Game paused: False");
    // Nothing is written again before the moment; at it the flag comes back.
    Seconds(3.5);
    EXPECT_TRUE(ReadNode("production/alives/m1/alives").IsNull());
    Seconds(2.5);  // ticks come on whole seconds
    EXPECT_TRUE(ReadNode("production/alives/m1/alives/A").AsBool());
    EXPECT_EQ(Pauses(Type::OPPONENT_DISCONNECTED), 0);
}

TEST_F(AliveManagerTest, AMomentWrittenInTheOlderLocalFormReadsAsTheSameInstant) {
    const DateTime local = DateTime::Now() + TimeSpan::FromSeconds(5);
    const DateTime back = AliveDBManager::MomentFromStored(local.ToBinary());
    EXPECT_EQ(back.Kind(), DateTimeKind::Utc);
    EXPECT_EQ(back.Ticks(), (DateTime::UtcNow() + TimeSpan::FromSeconds(5)).Ticks());
}

TEST_F(AliveManagerTest, AFlagStandingAloneForThreeSecondsPausesUnlessTheOpponentComes) {
    Start("m1", false);
    Seconds(1.1);  // own flag written and heard back: the 3 s start
    Seconds(2.5);
    EXPECT_EQ(Pauses(Type::OPPONENT_DISCONNECTED), 0);
    Write("production/alives/m1/alives/B", true);  // in time: cancelled
    Seconds(2);
    EXPECT_EQ(Pauses(Type::OPPONENT_DISCONNECTED), 0);
    EXPECT_FALSE(alive->TimerPending());

    // Next heartbeat: a third key is no opponent flag.
    Seconds(4);
    Write("production/alives/m1/alives/C", true);
    EXPECT_FALSE(ReadNode("production/alives/m1/alives/A").IsNull());
    Seconds(3.1);
    ASSERT_EQ(Pauses(Type::OPPONENT_DISCONNECTED), 1);
    EXPECT_EQ(reports.back().description, "GE: Game paused: True");
}

TEST_F(AliveManagerTest, WithoutNetworkChangesAreIgnoredAndTheSendPausesAsNoInternet) {
    Start("m1", false);
    reachable = false;
    Seconds(1.1);  // the send finds no network
    Seconds(3);
    EXPECT_EQ(Pauses(Type::NO_INTERNET), 1);
    EXPECT_EQ(Pauses(Type::OPPONENT_DISCONNECTED), 0);  // the lone-flag change was ignored
}

// The link goes after this device's flag was sent: no moment can reach it any more, so
// the loss is noticed by the clock's ticks, reported once, and ends with the flags' return.
TEST_F(AliveManagerTest, ALinkLostBetweenHeartbeatsPausesAsNoInternetOnce) {
    Start("m1", false);
    Seconds(1.1);
    Write("production/alives/m1/alives/B", true);
    Seconds(0.5);
    ASSERT_EQ(Pauses(Type::NO_INTERNET), 0);
    reachable = false;
    Seconds(1.0);  // the next tick sees it
    EXPECT_EQ(Pauses(Type::NO_INTERNET), 0);
    Seconds(3.1);
    EXPECT_EQ(Pauses(Type::NO_INTERNET), 1);
    Seconds(10);
    EXPECT_EQ(Pauses(Type::NO_INTERNET), 1);
    EXPECT_EQ(Pauses(Type::OPPONENT_DISCONNECTED), 0);
    reachable = true;
    // Back: the own flag sent meanwhile and the opponent's meet.
    Write("production/alives/m1/alives/B", true);
    Seconds(0.5);
    ASSERT_FALSE(reports.empty());
    EXPECT_FALSE(reports.back().paused);
    // Lost again later: reported again.
    reachable = false;
    Seconds(4.5);
    EXPECT_EQ(Pauses(Type::NO_INTERNET), 2);
}

// The link goes just after this device's flag went out and came back alone, before the
// opponent's could come: a cut server link is not yet known (no write has failed since),
// the device's own network may be known to be off. Either way, when the lone flag's time
// is up the pause is for this device's own link, never a wait for a missing opponent
// (whose end would be a technical win for the side that lost its link); and play goes on
// once the link and the opponent's flag are back.
TEST_F(AliveManagerTest, ALinkLostWhileTheOwnFlagStandsAlonePausesAsNoInternet) {
    // The game's own reachability: the device's network and the database client's link.
    AliveManager::SetHooks({{}, [this] { return singlePlayer; }, [] { return std::string("A"); },
                            [this] { return db.get(); }});
    struct Case {
        const char* name;
        bool serverCut;  // else the device's network goes
    } cases[] = {{"server link cut", true}, {"device network off", false}};
    const auto reachableLan = static_cast<int>(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    const auto notReachable = static_cast<int>(engine::NetworkReachability::NotReachable);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = "cut" + std::to_string(++n);
        AliveManager* presence = n == 1 ? alive : engine::GameObject::Create("P")->AddComponent<AliveManager>();
        Start(id, false);
        Seconds(1.1);  // the own flag written and heard back alone: its 3 s run
        ASSERT_TRUE(presence->TimerPending());
        ASSERT_TRUE(client->IsConnected());
        reports.clear();
        if (c.serverCut) {
            store->SetAvailable(false);
            readBarrier = false;
        } else {
            engine::Application::SetReachabilityOverride(notReachable);
        }
        Seconds(3.1);
        // The flag sent again finds the server gone (on the database's worker).
        ASSERT_TRUE(WaitFor([&] { return !reports.empty() || !client->IsConnected(); }));
        Seconds(0.1);
        EXPECT_EQ(Pauses(Type::OPPONENT_DISCONNECTED), 0);
        ASSERT_EQ(Pauses(Type::NO_INTERNET), 1);
        EXPECT_EQ(reports.size(), 1u);
        EXPECT_FALSE(presence->CheckingOwnLink());
        Seconds(5);  // reported once
        EXPECT_EQ(reports.size(), 1u);

        if (c.serverCut) {
            store->SetAvailable(true);
            readBarrier = true;
            ASSERT_TRUE(WaitFor([&] { return client->IsConnected(); }));  // the queued flag went out
        } else {
            engine::Application::SetReachabilityOverride(reachableLan);
        }
        OpponentWrites("production/alives/" + id + "/alives/B", true);
        Seconds(0.5);
        ASSERT_FALSE(reports.empty());
        EXPECT_FALSE(reports.back().paused);
        EXPECT_EQ(Pauses(Type::NO_INTERNET), 1);
        EXPECT_EQ(Pauses(Type::OPPONENT_DISCONNECTED), 0);
        EXPECT_TRUE(ReadNode("production/alives/" + id + "/alives").IsNull());  // both met: a new round
        presence->OnGameFinished();
    }
}

TEST_F(AliveManagerTest, ComputerMatchPausesOnEveryNetworkLossAndNeverTouchesTheDatabase) {
    Start("bot-1", true);
    Seconds(2);
    reachable = false;
    Seconds(5 + 3.1);
    ASSERT_EQ(Pauses(Type::NO_INTERNET), 1);
    reachable = true;
    Seconds(1.1);
    ASSERT_FALSE(reports.back().paused);
    reachable = false;  // a second loss pauses again
    Seconds(5 + 3.1);
    EXPECT_EQ(Pauses(Type::NO_INTERNET), 2);
    EXPECT_TRUE(ReadNode("production/alives").IsNull());
}

TEST_F(AliveManagerTest, FocusAwayFromAComputerMatchEndsItOnlyAfterMoreThanAMinute) {
    struct Case {
        bool bot;
        bool single;
        double away;
        bool lost;
    } cases[] = {{true, false, 60, false}, {true, false, 61, true}, {false, false, 61, false},
                 {true, true, 61, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "bot " << c.bot << " single " << c.single << " away " << c.away);
        finished.clear();
        auto* a = engine::GameObject::Create("P")->AddComponent<AliveManager>();
        singlePlayer = c.single;
        GameData g;
        g.id = "x";
        g.players[0] = VelmorUser("A", "Ann");
        g.players[1] = VelmorUser("B", "Bob");
        g.data.isAgainstBot = c.bot;
        a->OnGameInitialized(g);
        a->OnApplicationFocus(false);
        utc += TimeSpan::FromSeconds(c.away).Ticks;
        a->OnApplicationFocus(true);
        EXPECT_EQ(!finished.empty(), c.lost);
        if (c.lost) {
            EXPECT_EQ(finished[0], AliveManager::ConnectionIssuesResult::TECHNICAL_LOSS);
        }
        a->OnGameFinished();
    }
}

TEST_F(AliveManagerTest, ASinglePlayerLevelWritesNothing) {
    Start("", false);
    Seconds(7);
    EXPECT_FALSE(alive->Watching());
    EXPECT_TRUE(ReadNode("production/alives").IsNull());
    EXPECT_TRUE(reports.empty());
}

TEST_F(AliveManagerTest, TheMatchEndStopsEverything) {
    Start("m1", false);
    Seconds(1.1);
    reports.clear();
    GEvent_OnGameFinished end;
    end.FireEvent();
    EXPECT_FALSE(alive->Watching());
    EXPECT_FALSE(alive->TimerPending());
    Seconds(4);
    EXPECT_TRUE(reports.empty());
}

}  // namespace
