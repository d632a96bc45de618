#include <benchmark/benchmark.h>

#include "match3/bot/Bot.h"
#include "match3/duel/tests/DuelFixture.h"

namespace {

// A 7x7 board with ice (rank 6) and four special tiles, the opponent to move
// with both helpers and a charged booster.
std::shared_ptr<GameController::Snapshot> World(Device& d) {
    d.host.rank = 6;
    d.Start(MakeGame("bench-bot", "me", "cpu", "cpu", true));
    Board& b = d.board();
    b.SetCell(1, 1, b.CellValue(1, 1), Board::Transforms::Horizontal4);
    b.SetCell(5, 2, b.CellValue(5, 2), Board::Transforms::T32);
    b.SetCell(2, 5, b.CellValue(2, 5), Board::Transforms::Vertical4);
    b.SetCell(4, 4, b.CellValue(4, 4), Board::Transforms::L212);
    auto world = d.gc->MakeSnapshot();
    world->boostersPoints[1] = world->boostersPointsMax[1];
    return world;
}

// Every strategy of the table called once, in priority order: the longest walk.
void BM_BotFullDecision(benchmark::State& state) {
    InstallBoosters();
    Device d("me");
    const auto world = World(d);
    BotBrain brain(42);
    for (auto _ : state) {
        brain.FailTimesLeft = 1;
        std::size_t n = 0;
        for (const auto& [priority, row] : brain.table.rows) {
            (void)priority;
            n += brain.Strategy(row.strategy, *world, brain.rng, 1).size();
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_BotFullDecision)->Unit(benchmark::kMicrosecond);

// The opponent's walk at the top level (every roll succeeds).
void BM_BotMakeMoveLevel9(benchmark::State& state) {
    InstallBoosters();
    Device d("me");
    const auto world = World(d);
    BotBrain brain(42);
    brain.BotLevel = 9;
    for (auto _ : state) {
        brain.FailTimesLeft = 1;
        benchmark::DoNotOptimize(brain.MakeMove(*world, 1));
    }
}
BENCHMARK(BM_BotMakeMoveLevel9)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
