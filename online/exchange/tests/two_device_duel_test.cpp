// A whole online duel between two processes: each queues, is paired by the
// matching service, reads its game and plays its side from a script on its own
// turns, every event going through the database. The boards must agree after
// every event and the record read back must be the one the devices wrote.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>
#include <tuple>

#include "engine/MainThread.h"
#include "framework/GEvents.h"
#include "match3/board/StandaloneBoardController.h"
#include "match3/duel/tests/DuelFixture.h"
#include "online/exchange/MatchDataManager.h"
#include "online/exchange/MatchmakingManager.h"
#include "online/matcher/MatchingService.h"
#include "match3/records/OnlineEvents.h"
#include "platform/database/DatabaseClient.h"
#include "platform/database/RedisBackend.h"
#include "platform/database/TestRedisCluster.h"
#include "platform/database/TestRedisServer.h"

using namespace platform;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using GS = GameController::GameStates;
using Dir = Board::Directions;

const std::string kUserA = "a00000000000001";
const std::string kUserB = "b00000000000002";
constexpr int kRank = 4;  // both helpers in play

// Backends the duel runs on; each process opens its own connection.
struct RedisEnv {
    TestRedisServer server;
    bool started = server.Start();
    bool Ready() { return started; }
    std::shared_ptr<IDatabaseBackend> Backend() {
        RedisSettings s = *RedisSettings::FromUrl(server.Url(), nullptr);
        s.keyPrefix = "duel:";
        s.connectTimeout = 300ms;
        return std::make_shared<RedisBackend>(s);
    }
};

// The shared three-primary cluster, under the matcher's login (which owns "game:*" only). The
// devices are forked, and leave with _Exit, so they never stop it.
struct ClusterEnv {
    TestRedisCluster* cluster = TestRedisCluster::Shared();
    bool Ready() { return cluster && (cluster->Running() || cluster->Start()); }
    std::shared_ptr<IDatabaseBackend> Backend() {
        RedisSettings s = *RedisSettings::FromUrl(cluster->Url(), nullptr);
        s.user = "matcher";
        s.password = cluster->MatcherPassword();
        s.keyPrefix = "game:duel" + std::to_string(parent) + ":";  // the devices inherit it
        s.connectTimeout = 300ms;
        return std::make_shared<RedisBackend>(s);
    }
    pid_t parent = ::getpid();  // the test process
};

// Timers of the managers; the waits are long, so nothing fires during a duel
// except what the script advances.
struct Timers {
    std::vector<std::pair<float, std::function<void()>>> pending;
    void After(float s, std::function<void()> fn) { pending.emplace_back(s, std::move(fn)); }
};

struct Sink : IMatchRecordSink {
    MatchDataManager* manager = nullptr;
    void SendMatchDataToDB(const GameData& game) override { manager->SendMatchData(game); }
};

template <typename Pred>
bool Pump(Pred done, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (engine::MainThreadQueue::Get().Drain() == 0) std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The valid swap whose matches hold the most tiles of the mover's booster colour, the first
// of them on a tie: the booster then charges within the duel whatever board the game id seeds.
bool ChargingSwap(const Board& board, int boosterColor, int* x, int* y, Dir* d) {
    constexpr Dir dirs[] = {Dir::Top, Dir::Bottom, Dir::Left, Dir::Right};
    StandaloneBoardController probeController(1);
    Board probe(board);
    probe.SetController(probeController);
    int best = -1;
    for (int px = 0; px < board.width; ++px)
        for (int py = 0; py < board.height; ++py)
            for (Dir pd : dirs) {
                Board::MatchList matches;
                if (!probe.IsValid(px, py, pd, matches)) continue;
                int charge = 0;
                for (const auto& m : matches)
                    if (m.value == boosterColor) charge += m.Count();
                if (charge <= best) continue;
                const bool valid = probe.Move(px, py, pd) == Board::VALID;
                probe.CopyStateFrom(board);
                if (!valid) continue;
                best = charge;
                *x = px, *y = py, *d = pd;
            }
    return best >= 0;
}

// One device: queue, game, script. Writes its log as JSON; the exit code says
// how far it got (0: the whole duel).
int PlayDevice(std::shared_ptr<IDatabaseBackend> backend, const std::string& uid, int role,
               const fs::path& logFile) {
    InstallBoosters();
    // Both devices' boosters charge after a few tiles of their colour: the board comes from
    // the matcher's random game id, and the script must get to play one in five rounds.
    static Booster_RCSettings quick = [] {
        Booster_RCSettings b = TestBoosterSettings();
        b.POINTS_ASPIRADOR = 3;
        b.POINTS_LATA_DE_COMIDA = 3;
        return b;
    }();
    Boosters::SetSettingsSource([] { return &quick; });
    DatabaseClient client(backend);
    Timers timers;
    auto me = [uid, role] {
        VelmorUser u(uid, role == 0 ? "Ann" : "Bob");
        u.SetBoosterID(role == 0 ? "Aspirador" : "Lata de Comida");
        u.SetLevel(kRank);
        return u;
    };
    MatchmakingHooks mh;
    mh.localUser = me;
    mh.currentRank = [] { return kRank; };
    mh.botWaitTime = [] { return 600.f; };
    mh.coachWaitTime = [] { return 4.f; };
    mh.after = [&](float s, std::function<void()> fn) { timers.After(s, std::move(fn)); };
    MatchmakingManager matchmaking(&client, mh);
    MatchDataManagerHooks dh;
    dh.localUser = me;
    dh.currentRank = [] { return kRank; };
    dh.coachBot = [] { return VelmorUser("00000000000", "Coach D."); };
    dh.createBot = [] { return VelmorUser("bot", "Bot"); };
    dh.turnMaxTime = [] { return 20.f; };
    dh.botWaitTime = [] { return 600.f; };
    dh.randomRange = [](int lo, int) { return lo; };
    dh.localTicks = [] { return std::int64_t{638400000000000000}; };
    dh.after = mh.after;
    MatchDataManager exchange(&client, dh);
    exchange.Initialize();

    bool ready = false;
    GEvent_OnMatchGameFoundSuccess::RegisterListener([&](GEvent_OnMatchGameFoundSuccess&) { ready = true; });
    matchmaking.Initialize();
    matchmaking.AddPlayerToQueue();
    if (!Pump([&] { return ready; }, 30s)) return 10;
    if (!exchange.CurrentMatch() || exchange.CurrentMatch()->data.isAgainstBot) return 11;
    const GameData game = *exchange.CurrentMatch();

    LocalDuelHost host;
    host.userId = uid;
    host.rank = kRank;
    HeadlessMatchScreen screen;
    Sink sink;
    sink.manager = &exchange;
    GameController gc(host, screen, &sink);
    screen.Attach(gc);
    gc.Activate();
    gc.Initialize(game);

    nlohmann::json log;
    log["game"] = game.id;
    log["snapshots"] = nlohmann::json::array();
    std::int64_t logged = -1;
    auto snapshot = [&] {
        if (gc.MatchEventID() == logged) return;
        logged = gc.MatchEventID();
        log["snapshots"].push_back({{"id", logged},
                                    {"values", gc.GetBoard().values},
                                    {"points", gc.Points()},
                                    {"boosters", gc.BoostersPoints()},
                                    {"actions", gc.ActionsLeft()},
                                    {"side", gc.PlayerSide()},
                                    {"round", gc.Round()}});

    };
    snapshot();
    // Runs after the controller's own listener: the state once the version is replayed. The
    // first version heard is the record as it stands when the listener starts, which may
    // already hold several of the other side's events; every later version is heard alone.
    GEvent_OnMatchDataUpdated::RegisterListener([&](GEvent_OnMatchDataUpdated&) {
        snapshot();
        if (!log.contains("heardFrom")) log["heardFrom"] = gc.MatchEventID();
    });

    int ownTurns = 0;
    bool usedBooster = false, usedShuffle = false, usedBall = false, timedOut = false;
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    while (gc.GameState() != GS::End) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "device %s stalled: side %d state %d actions %d event %lld round %d stored %zu\n",
                         uid.c_str(), gc.PlayerSide(), static_cast<int>(gc.GameState()), gc.ActionsLeft(),
                         static_cast<long long>(gc.MatchEventID()), gc.Round(),
                         exchange.CurrentMatch() ? exchange.CurrentMatch()->data.events.size() : 0);
            return 12;
        }
        if (engine::MainThreadQueue::Get().Drain() > 0) continue;
        if (gc.PlayerSide() != 0 || gc.GameState() != GS::Play || gc.ActionsLeft() <= 0) {
            std::this_thread::sleep_for(1ms);
            continue;
        }
        const std::uint64_t serial = gc.TurnSerial();
        if (!usedBooster && gc.CanUseBooster(0)) {
            screen.boosterTarget = {3, 2};
            gc.ActivateBooster();
            usedBooster = true;
        } else if (role == 0 && ownTurns >= 1 && !usedShuffle) {
            if (!screen.UseHelper(0, DuelHelper::Shuffle, -1, -1)) return 13;
            usedShuffle = true;
        } else if (role == 1 && ownTurns >= 1 && !usedBall) {
            if (!screen.UseHelper(0, DuelHelper::TennisBall, 2, 4)) return 14;
            usedBall = true;
        } else if (role == 0 && ownTurns == 2 && !timedOut) {
            screen.Frame(30.f);
            timedOut = true;
        } else {
            int x, y;
            Dir d;
            if (!ChargingSwap(gc.GetBoard(), gc.BoostersColors()[0], &x, &y, &d)) return 15;
            if (screen.Move(x, y, d) != Board::VALID) return 16;
        }
        snapshot();
        if (gc.TurnSerial() != serial) ++ownTurns;
    }
    // The end is written once the last versions are in.
    // The end is written once the last versions are in; the device stays until the stored
    // record holds its every event and the end (queued writes go with the client).
    const std::string dataPath = "production/games/" + game.id + "/data";
    bool stored = false;
    std::optional<DataSnapshot> read;
    const auto storeDeadline = std::chrono::steady_clock::now() + 20s;
    while (!stored) {
        if (std::chrono::steady_clock::now() > storeDeadline) return 17;
        read.reset();
        client.Read(dataPath, [&](DbStatus, DataSnapshot snap) { read = std::move(snap); });
        if (!Pump([&] { return read.has_value(); }, 5s)) return 19;
        const DbValue& v = read->Value();
        stored = v.At({"gameFinished"}).AsBool(false) &&
                 static_cast<std::int64_t>(v.At({"events"}).ChildrenCount()) >= gc.MatchEventID();
        if (!stored) std::this_thread::sleep_for(20ms);
    }
    if (!screen.result) return 18;
    log["final"] = *screen.result->points;
    log["used"] = {usedBooster, role == 0 ? usedShuffle : usedBall, role == 0 ? timedOut : true};
    std::ofstream(logFile) << log.dump();
    return 0;
}

std::vector<int> Values(const nlohmann::json& snapshot) {
    return snapshot["values"].get<std::vector<int>>();
}

template <typename Env>
class TwoDeviceDuel : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!env.Ready()) GTEST_SKIP() << "the database server could not be started";
        dir = fs::temp_directory_path() / ("duel-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    pid_t Spawn(const std::string& uid, int role) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            int code = 30;
            try {
                code = PlayDevice(env.Backend(), uid, role, dir / (uid + ".json"));
            } catch (...) {
            }
            std::_Exit(code);
        }
        return pid;
    }
    nlohmann::json Log(const std::string& uid) {
        return nlohmann::json::parse(std::ifstream(dir / (uid + ".json")));
    }
    Env env;
    fs::path dir;
};

using Envs = ::testing::Types<RedisEnv, ClusterEnv>;
TYPED_TEST_SUITE(TwoDeviceDuel, Envs);

TYPED_TEST(TwoDeviceDuel, AWholeDuelThroughTheDatabaseKeepsBothBoardsAlike) {
    const pid_t a = this->Spawn(kUserA, 0);
    const pid_t b = this->Spawn(kUserB, 1);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    auto db = this->env.Backend();
    MatchingService matcher(db, MatcherSettings{});
    std::map<pid_t, int> codes;
    const auto deadline = std::chrono::steady_clock::now() + 150s;
    while (codes.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        matcher.RunOnce();
        for (pid_t pid : {a, b}) {
            int status = 0;
            if (!codes.count(pid) && ::waitpid(pid, &status, WNOHANG) == pid)
                codes[pid] = WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(20ms);
    }
    for (pid_t pid : {a, b})
        if (!codes.count(pid)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    ASSERT_EQ(codes[a], 0) << "device a";
    ASSERT_EQ(codes[b], 0) << "device b";

    const nlohmann::json la = this->Log(kUserA), lb = this->Log(kUserB);
    ASSERT_EQ(la["game"], lb["game"]);
    std::map<std::int64_t, nlohmann::json> sa, sb;
    for (const auto& s : la["snapshots"]) sa[s["id"].get<std::int64_t>()] = s;
    for (const auto& s : lb["snapshots"]) sb[s["id"].get<std::int64_t>()] = s;
    const std::int64_t last = std::max(sa.rbegin()->first, sb.rbegin()->first);
    EXPECT_EQ(sa.rbegin()->first, last);
    EXPECT_EQ(sb.rbegin()->first, last);
    // From the first version it heard on, a device replays every event by itself: its own as
    // it makes them, the other side's one version each.
    for (const auto& [name, log, seen] : {std::tuple{"a", &la, &sa}, std::tuple{"b", &lb, &sb}}) {
        ASSERT_TRUE(log->contains("heardFrom")) << "device " << name << " heard no version";
        for (std::int64_t id = (*log)["heardFrom"].template get<std::int64_t>(); id <= last; ++id)
            EXPECT_TRUE(seen->count(id)) << "device " << name << " skipped event " << id;
    }
    std::size_t common = 0;
    for (const auto& [id, s] : sa) {
        if (!sb.count(id)) continue;  // made before the other device listened
        ++common;
        const auto& o = sb[id];
        ASSERT_EQ(Values(s), Exchanged(Values(o)))
            << "event " << id;
        EXPECT_EQ(s["points"][0], o["points"][1]) << "event " << id;
        EXPECT_EQ(s["points"][1], o["points"][0]) << "event " << id;
        EXPECT_EQ(s["boosters"][0], o["boosters"][1]) << "event " << id;
        EXPECT_EQ(s["actions"], o["actions"]) << "event " << id;
        EXPECT_EQ(s["side"], 1 - static_cast<int>(o["side"])) << "event " << id;
        EXPECT_EQ(s["round"], o["round"]) << "event " << id;
    }
    EXPECT_GT(common, 20u);
    EXPECT_EQ(la["final"][0], lb["final"][1]);
    EXPECT_EQ(la["final"][1], lb["final"][0]);
    // Both helpers and the time-out always; the booster charges from the board, which the
    // matcher's random game id seeds: swapping for its colour, at least one side charges it
    // within five rounds.
    EXPECT_EQ(la["used"][1], true);
    EXPECT_EQ(la["used"][2], true);
    EXPECT_EQ(lb["used"][1], true);
    EXPECT_TRUE(la["used"][0].get<bool>() || lb["used"][0].get<bool>());

    // The record as stored: events "0".."n-1" with ids 1..n, the kinds' keys, no
    // "isAgainstBot", the end written.
    DbValue data;
    ASSERT_TRUE(db->Read(*DbPath::Parse("production/games/" + la["game"].get<std::string>() + "/data",
                                        false, nullptr),
                         &data)
                    .ok());
    EXPECT_FALSE(data.Find({"isAgainstBot"}));
    EXPECT_TRUE(data.At({"gameFinished"}).AsBool(false));
    const DbValue& events = data.At({"events"});
    ASSERT_TRUE(events.IsMap());
    const std::int64_t n = static_cast<std::int64_t>(events.ChildrenCount());
    EXPECT_EQ(n, last);
    const std::map<std::string, std::set<std::string>> keysOf = {
        {"MatchMove", {"id", "x", "y", "direction", "type"}},
        {"MatchTennisBall", {"id", "x", "y", "type"}},
        {"MatchBooster", {"id", "x", "y", "type"}},
        {"MatchShuffle", {"id", "type"}},
        {"MatchTurnFinish", {"id", "type"}},
        {"MatchSurrender", {"id", "type"}}};
    std::set<std::string> kinds;
    for (std::int64_t i = 0; i < n; ++i) {
        const DbValue* e = events.Find({std::to_string(i)});
        ASSERT_TRUE(e) << "no event under " << i;
        EXPECT_EQ(e->At({"id"}).AsInt(), i + 1);
        const std::string type = e->At({"type"}).AsString();
        kinds.insert(type);
        ASSERT_TRUE(keysOf.count(type)) << type;
        std::set<std::string> keys;
        for (const auto& [k, v] : e->AsMap()) keys.insert(k);
        EXPECT_EQ(keys, keysOf.at(type)) << "event " << i;
    }
    EXPECT_EQ(kinds, (std::set<std::string>{"MatchMove", "MatchTennisBall", "MatchBooster",
                                            "MatchShuffle", "MatchTurnFinish"}));
}

}  // namespace
