// 1,000 matches on a private loopback redis-server, each writing its state the way the
// game does: a transaction that merges the writer's events into "games/{id}/data". The
// peer's listener times each version from its write (median, 99th percentile). The
// baseline in the same run replaces the node with the same states.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "engine/MainThread.h"
#include "online/exchange/MatchRecordMerge.h"
#include "match3/records/MatchEvent.h"
#include "platform/database/DatabaseClient.h"
#include "platform/database/RedisBackend.h"
#include "platform/database/TestRedisServer.h"

using namespace platform;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kMatches = 1000;
constexpr int kWriterThreads = 16;
constexpr int kListenerClients = 8;
constexpr int kRounds = 6;
// Length of one round. A writer spreads its 62 matches over it: write k is due k * 500 / 62 ms
// into the round, so 0, 8, 16 and at last 491.
constexpr int kPaceMs = 500;

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// Part of the path, so that a second simulation on the same server starts from empty nodes; the
// listeners take a first value without events as their sign of being subscribed.
std::atomic<int> gRun{0};

std::string DataPath(int run, int match) {
    return "production/games/r" + std::to_string(run) + "m" + std::to_string(match) + "/data";
}

// The state after `moves` moves, with ids from 1. The number of events therefore names the round
// that wrote it, which is how a listener finds the matching send time.
MatchData State(int moves) {
    MatchData d;
    d.player = "u1";
    d.turnTime = 12.5f;
    for (int i = 0; i < moves; ++i) {
        auto m = std::make_shared<MatchMove>(i % 7, 3, Board::Directions::Right);
        m->id = i + 1;
        d.events.push_back(m);
    }
    return d;
}

std::unique_ptr<TestRedisServer> gServer;

// Returns the 99th percentile in ms, or -1 when no latency was recorded.
double Simulate(benchmark::State& state, bool merged) {
    if (!gServer) {
        gServer = std::make_unique<TestRedisServer>();
        if (!gServer->Start()) return -1;
    }
    auto backend = [] {
        return std::make_shared<RedisBackend>(*RedisSettings::FromUrl(gServer->Url(), nullptr));
    };
    const int runId = ++gRun;
    // sentAt[match][events]: when the version with that many events was written.
    std::vector<std::array<std::atomic<std::int64_t>, kRounds + 1>> sentAt(kMatches);
    std::mutex mutex;
    std::vector<double> latencies;
    std::atomic<bool> draining{true};
    // Stands in for the main thread, since the calling thread blocks in waits and joins below. The
    // short sleep limits what an empty queue adds to a latency.
    std::thread drain([&] {
        while (draining)
            if (engine::MainThreadQueue::Get().Drain() == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(20));
    });
    std::vector<std::unique_ptr<DatabaseClient>> listeners;
    for (int i = 0; i < kListenerClients; ++i) listeners.push_back(std::make_unique<DatabaseClient>(backend()));
    std::atomic<int> initial{0};
    for (int m = 0; m < kMatches; ++m)
        listeners[static_cast<std::size_t>(m % kListenerClients)]->AddValueListener(
            DataPath(runId, m), [&, m](const DataSnapshot& s) {
                const auto n = static_cast<std::size_t>(s.Value().At({"events"}).ChildrenCount());
                if (n == 0) {
                    ++initial;
                    return;
                }
                // `sentAt` has kRounds + 1 slots per match, so a larger count would index past its
                // end.
                if (n > static_cast<std::size_t>(kRounds)) return;
                const std::int64_t sent = sentAt[static_cast<std::size_t>(m)][n].load();
                if (!sent) return;
                std::lock_guard lock(mutex);
                latencies.push_back(static_cast<double>(NowNs() - sent) / 1e6);
            });
    // Writing starts once the listeners have had their empty first value, or after 20 s without
    // them; a write before that could arrive as a first value and not as a change.
    auto deadline = Clock::now() + std::chrono::seconds(20);
    while (initial < kMatches && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::vector<std::shared_ptr<IDatabaseBackend>> writers;
    for (int t = 0; t < kWriterThreads; ++t) writers.push_back(backend());
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < kWriterThreads; ++t)
        threads.emplace_back([&, t] {
            auto& db = *writers[static_cast<std::size_t>(t)];
            // 1000 / 16 gives 62, so 992 matches are written and the last eight are listened to
            // but stay empty.
            const int mine = kMatches / kWriterThreads;
            for (int r = 1; r <= kRounds; ++r)
                for (int k = 0; k < mine; ++k) {
                    // Gives a match to one writer (t = 3, k = 2 is match 35), so its rounds are
                    // written in order.
                    const int m = t + k * kWriterThreads;
                    // Due times count from the common start, so a late write does not push back
                    // the later ones.
                    std::this_thread::sleep_until(start + std::chrono::milliseconds((r - 1) * kPaceMs + k * kPaceMs / mine));
                    const MatchData data = State(r);
                    // Built before the time is taken and in both variants, so that preparing the
                    // state is not part of the latency.
                    const DbValue whole = DbValue::Parse(data.GetSerializedData().dump())->Normalized();
                    DbValue committed;
                    // Stored before the transaction starts; otherwise the listener could see the
                    // version first and drop it for want of a time.
                    sentAt[static_cast<std::size_t>(m)][static_cast<std::size_t>(r)] = NowNs();
                    db.Transact(*DbPath::Parse(DataPath(runId, m), false, nullptr),
                                [&](const DbValue& current) {
                                    if (!merged) return std::optional<DbValue>(whole);
                                    return std::optional<DbValue>(
                                        MergeMatchData(current.ReadForm(), data).Normalized());
                                },
                                &committed);
                }
        });
    for (auto& th : threads) th.join();
    // 62 * 16 * 6 = 5952 deliveries. If some are missing, the wait ends at the deadline and
    // "received" shows the smaller number.
    const std::size_t expected = static_cast<std::size_t>(kMatches / kWriterThreads * kWriterThreads * kRounds);
    deadline = Clock::now() + std::chrono::seconds(30);
    for (;;) {
        {
            std::lock_guard lock(mutex);
            if (latencies.size() >= expected || Clock::now() > deadline) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The order matters: the clients go while the queue is still drained, then the thread stops,
    // and what is left runs here, because the callbacks refer to locals of this function.
    listeners.clear();
    draining = false;
    drain.join();
    engine::MainThreadQueue::Get().Drain();
    std::sort(latencies.begin(), latencies.end());
    // Takes the element at p * size: of 5952 sorted values, 0.99 picks index 5892. The min keeps a
    // p of 1 inside the vector.
    auto pct = [&](double p) {
        return latencies.empty() ? -1.0
                                 : latencies[std::min(latencies.size() - 1, static_cast<std::size_t>(p * latencies.size()))];
    };
    state.counters["received"] = static_cast<double>(latencies.size());
    state.counters["latency_p50_ms"] = pct(0.50);
    state.counters["latency_p99_ms"] = pct(0.99);
    return pct(0.99);
}

// Written by the replace benchmark and read by the merge one, which must therefore run second;
// when it runs alone the ratio is left out.
double gReplaceP99 = 0;

void BM_Redis_1000Matches_ReplaceWrite(benchmark::State& state) {
    for (auto _ : state) gReplaceP99 = Simulate(state, false);
}

void BM_Redis_1000Matches_MergedWrite(benchmark::State& state) {
    for (auto _ : state) {
        const double p99 = Simulate(state, true);
        if (gReplaceP99 > 0) state.counters["p99_vs_replace"] = p99 / gReplaceP99;
    }
}

}  // namespace

// One iteration is a whole simulation with thousands of writes. Real time is used because the work
// happens on other threads.
BENCHMARK(BM_Redis_1000Matches_ReplaceWrite)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Redis_1000Matches_MergedWrite)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
