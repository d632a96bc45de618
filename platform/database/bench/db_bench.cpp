// 1,000 simulated matches: each match's device writes its "games/{id}/data" and
// the peer's listener receives it. Reports writes per second and the
// write-to-listener latency (median, 99th percentile) on a private loopback
// redis-server, on a private three-primary loopback cluster (with the ratios of
// its throughput and its 99th percentile to one node's in the same run) and on
// the embedded database (its flat 99th percentile beside the 10 ms it must stay
// under: p99_vs_target). Listener calls go through the
// main-thread queue, drained here without pause (in the game a frame adds up
// to 16 ms on top).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "engine/MainThread.h"
#include "platform/database/DatabaseClient.h"
#include "platform/database/EmbeddedDatabase.h"
#include "platform/database/RedisBackend.h"
#include "platform/database/TestRedisCluster.h"
#include "platform/database/TestRedisServer.h"

using namespace platform;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kMatches = 1000;
// The devices' writes come from this many threads: at most half the
// processors, so the writers (busy without pause on the embedded database)
// leave the servers, the listeners and the main thread room to run instead
// of starving them.
const int kWriterThreads =
    std::clamp(static_cast<int>(std::thread::hardware_concurrency()) / 2, 2, 16);
constexpr int kListenerClients = 8;

// Steady time, comparable between threads of this process: writers stamp it and listeners subtract
// it.
std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

std::atomic<int> gRun{0};  // each run uses fresh game ids

// Run 3, match 17 gives "production/games/r3m17/data". The parse result is used unchecked, so the
// text must stay a valid path.
DbPath DataPath(int run, int match) {
    return *DbPath::Parse(
        "production/games/r" + std::to_string(run) + "m" + std::to_string(match) + "/data", false,
        nullptr);
}

// The record grows with the round, one event a move up to 12, so round 5 writes five events.
// sentAt carries the send time to the listener.
DbValue MatchState(int move, std::int64_t sentAt) {
    DbValue::List events;
    for (int i = 0; i < std::min(move, 12); ++i)
        events.emplace_back(DbValue::Map{{"id", DbValue(i + 1)},
                                         {"x", DbValue(i % 7)},
                                         {"y", DbValue(3)},
                                         {"direction", DbValue("Right")},
                                         {"type", DbValue("MatchMove")}});
    return DbValue(DbValue::Map{{"player", DbValue("u1")},
                                {"turnTime", DbValue(12.5)},
                                {"events", DbValue(std::move(events))},
                                {"gameFinished", DbValue(false)},
                                {"sentAt", DbValue(static_cast<long long>(sentAt))}})
        .Normalized();
}

struct Run {
    std::vector<double> latenciesMs;
    std::vector<double> commitMs;  // how long each writer's Transact took
    double seconds = 0;
    std::size_t writes = 0;
};

// paceMs 0: every writer as fast as it can; else each match writes once per paceMs.
Run Simulate(const std::function<std::shared_ptr<IDatabaseBackend>()>& backend, int rounds,
             int paceMs) {
    const int runId = ++gRun;
    std::mutex mutex;
    std::vector<double> latencies;
    std::atomic<std::size_t> received{0};
    std::atomic<bool> draining{true};
    std::thread drain([&] {
        while (draining)
            if (engine::MainThreadQueue::Get().Drain() == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(20));
    });
    std::vector<std::unique_ptr<DatabaseClient>> listeners;
    for (int i = 0; i < kListenerClients; ++i)
        listeners.push_back(std::make_unique<DatabaseClient>(backend()));
    std::atomic<int> initial{0};
    for (int m = 0; m < kMatches; ++m)
        listeners[static_cast<std::size_t>(m % kListenerClients)]->AddValueListener(
            DataPath(runId, m).ToString(), [&](const DataSnapshot& s) {
                std::int64_t sent = s.Value().At({"sentAt"}).AsInt(0);
                if (!sent) {
                    ++initial;
                    return;
                }
                double ms = static_cast<double>(NowNs() - sent) / 1e6;
                std::lock_guard lock(mutex);
                latencies.push_back(ms);
                ++received;
            });
    auto deadline = Clock::now() + std::chrono::seconds(20);
    while (initial < kMatches && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));

    std::vector<std::shared_ptr<IDatabaseBackend>> writerBackends;
    for (int t = 0; t < kWriterThreads; ++t) writerBackends.push_back(backend());
    auto start = Clock::now();
    std::vector<std::thread> writers;
    std::vector<std::vector<double>> commitMs(static_cast<std::size_t>(kWriterThreads));
    for (int t = 0; t < kWriterThreads; ++t)
        writers.emplace_back([&, t] {
            auto& db = *writerBackends[static_cast<std::size_t>(t)];
            auto& mineMs = commitMs[static_cast<std::size_t>(t)];
            const int mine = (kMatches - t + kWriterThreads - 1) / kWriterThreads;
            for (int r = 1; r <= rounds; ++r) {
                for (int k = 0; k < mine; ++k) {
                    int m = t + k * kWriterThreads;
                    if (paceMs) {
                        auto due =
                            start + std::chrono::milliseconds((r - 1) * paceMs + k * paceMs / mine);
                        std::this_thread::sleep_until(due);
                    }
                    DbValue committed;
                    const std::int64_t sent = NowNs();
                    DbValue state = MatchState(r, sent);
                    db.Transact(
                        DataPath(runId, m), [&](const DbValue&) { return std::optional<DbValue>(state); },
                        &committed);
                    mineMs.push_back(static_cast<double>(NowNs() - sent) / 1e6);
                }
            }
        });
    for (auto& w : writers) w.join();
    const std::size_t writes = static_cast<std::size_t>(kMatches * rounds);
    deadline = Clock::now() + std::chrono::seconds(30);
    while (received < writes && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    Run run;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.writes = writes;
    listeners.clear();
    draining = false;
    drain.join();
    engine::MainThreadQueue::Get().Drain();
    run.latenciesMs = std::move(latencies);
    for (auto& v : commitMs) run.commitMs.insert(run.commitMs.end(), v.begin(), v.end());
    return run;
}

void Report(benchmark::State& state, Run run) {
    auto pct = [](std::vector<double>& l, double p) {
        std::sort(l.begin(), l.end());
        return l.empty() ? -1.0 : l[std::min(l.size() - 1, static_cast<std::size_t>(p * l.size()))];
    };
    auto& l = run.latenciesMs;
    state.counters["writes_per_s"] = static_cast<double>(run.writes) / run.seconds;
    state.counters["received"] = static_cast<double>(l.size());
    state.counters["latency_p50_ms"] = pct(l, 0.50);
    state.counters["latency_p99_ms"] = pct(l, 0.99);
    // The writer's own wait for its commit (part of the latency above).
    state.counters["commit_p99_ms"] = pct(run.commitMs, 0.99);
}

std::unique_ptr<TestRedisServer> gServer;

// The server starts on first use and serves both one-node benchmarks. Each call of the returned
// function makes a new backend, so every client and writer has its own.
std::function<std::shared_ptr<IDatabaseBackend>()> RedisFactory() {
    if (!gServer) {
        gServer = std::make_unique<TestRedisServer>();
        gServer->Start();
    }
    return [] {
        return std::make_shared<RedisBackend>(*RedisSettings::FromUrl(gServer->Url(), nullptr));
    };
}

std::function<std::shared_ptr<IDatabaseBackend>()> ClusterFactory(benchmark::State& state) {
    TestRedisCluster* cluster = TestRedisCluster::Shared();
    if (!cluster) return {};
    // A new cluster's replicas sync and rewrite their files for a while after
    // it forms (and a run's writes can start a rewrite): each run starts on
    // quiet nodes, as the one node does.
    int busy = 0;
    if (!cluster->WaitQuiet(std::chrono::seconds(120), &busy))
        state.SkipWithError("the cluster's nodes kept saving in the background");
    state.counters["nodes_busy_before"] = busy;
    RedisSettings s = *RedisSettings::FromUrl(cluster->Url(), nullptr);
    s.user = "matcher";
    s.password = cluster->MatcherPassword();
    return [s] { return std::make_shared<RedisBackend>(s); };
}

// The one-node runs' figures, for the cluster's ratios (the median of the
// repetitions so far).
std::vector<double> gOneNodeWritesPerS, gOneNodeFlatP99, gOneNodePacedP99;

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The embedded database's flat 99th percentile has to stay under this.
constexpr double kEmbeddedP99TargetMs = 10.0;

// All clients and writers share the one database, which lives as long as the returned function or
// a backend taken from it.
std::function<std::shared_ptr<IDatabaseBackend>()> EmbeddedFactory() {
    auto db = std::make_shared<EmbeddedDatabase>();
    return [db] { return db; };
}

void BM_Redis_1000Matches_Flat(benchmark::State& state) {
    auto f = RedisFactory();
    for (auto _ : state) Report(state, Simulate(f, 5, 0));
    gOneNodeWritesPerS.push_back(state.counters["writes_per_s"]);
    gOneNodeFlatP99.push_back(state.counters["latency_p99_ms"]);
}
// The same load on three primaries (and their replicas), side by side.
void BM_Cluster_1000Matches_Flat(benchmark::State& state) {
    auto f = ClusterFactory(state);
    if (!f) {
        state.SkipWithError("the Redis cluster could not be started");
        return;
    }
    for (auto _ : state) Report(state, Simulate(f, 5, 0));
    if (!gOneNodeWritesPerS.empty()) {
        state.counters["throughput_vs_one_node"] =
            state.counters["writes_per_s"] / Median(gOneNodeWritesPerS);
        state.counters["p99_vs_one_node"] =
            state.counters["latency_p99_ms"] / Median(gOneNodeFlatP99);
    }
}
void BM_Redis_1000Matches_OneWritePerMatchEvery500ms(benchmark::State& state) {
    auto f = RedisFactory();
    for (auto _ : state) Report(state, Simulate(f, 6, 500));
    gOneNodePacedP99.push_back(state.counters["latency_p99_ms"]);
}
// The paced load on the cluster: the latency a player sees.
void BM_Cluster_1000Matches_OneWritePerMatchEvery500ms(benchmark::State& state) {
    auto f = ClusterFactory(state);
    if (!f) {
        state.SkipWithError("the Redis cluster could not be started");
        return;
    }
    for (auto _ : state) Report(state, Simulate(f, 6, 500));
    if (!gOneNodePacedP99.empty())
        state.counters["p99_vs_one_node"] =
            state.counters["latency_p99_ms"] / Median(gOneNodePacedP99);
}
void BM_Embedded_1000Matches_Flat(benchmark::State& state) {
    auto f = EmbeddedFactory();
    for (auto _ : state) Report(state, Simulate(f, 5, 0));
    state.counters["p99_vs_target"] = state.counters["latency_p99_ms"] / kEmbeddedP99TargetMs;
}
void BM_Embedded_1000Matches_OneWritePerMatchEvery500ms(benchmark::State& state) {
    auto f = EmbeddedFactory();
    for (auto _ : state) Report(state, Simulate(f, 6, 500));
}

}  // namespace

// One iteration is a whole simulation. Real time is used because the work happens on other
// threads, and the one-node run is registered first because the cluster's ratio needs its result.
BENCHMARK(BM_Redis_1000Matches_Flat)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Cluster_1000Matches_Flat)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Redis_1000Matches_OneWritePerMatchEvery500ms)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Cluster_1000Matches_OneWritePerMatchEvery500ms)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Embedded_1000Matches_Flat)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Embedded_1000Matches_OneWritePerMatchEvery500ms)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_MAIN();
