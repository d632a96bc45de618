/*
 * Times whole headless matches: each iteration builds a new device, starts a match and plays it
 * until it ends or the step cap is reached. Boosters are installed once, outside the timed loop.
 * The rate counter divides iterations by elapsed time to give matches per second.
 */
#include <benchmark/benchmark.h>

#include "match3/duel/tests/DuelFixture.h"

namespace {

// One whole headless match against the computer's side, both sides playing the
// first valid swap they find.
void BM_HeadlessMatchFirstSwap(benchmark::State& state) {
    InstallBoosters();
    int match = 0;
    for (auto _ : state) {
        Device d("me");
        // The ids cycle through bench-0 to bench-63, so iteration 64 starts with the id of
        // iteration 0.
        d.Start(MakeGame("bench-" + std::to_string(match++ % 64), "me", "cpu", "me", true));
        for (int guard = 0; guard < 5000 && d.gc->GameState() != GameController::GameStates::End;
             ++guard) {
            int x = 0, y = 0;
            Board::Directions dir = Board::Directions::None;
            if (d.gc->GameState() == GameController::GameStates::Play &&
                FirstValidSwap(d.board(), &x, &y, &dir))
                d.screen.Move(x, y, dir);
            else
                d.screen.Frame(1.f);
        }
        benchmark::DoNotOptimize(d.gc->Points());
    }
    state.counters["matches/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HeadlessMatchFirstSwap)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
