// The ads manager's per-frame drain of its hand-off queue when nothing was handed over,
// against the plainest program of the same work: one lock and unlock of a mutex. Both are
// measured in this run; the ratio of their medians is printed at the end.
#include <benchmark/benchmark.h>

#include <mutex>

#include "engine/tests/MedianTimes.h"
#include "monetization/ads/AdManager.h"

namespace {

void BM_BareMutexLockUnlock(benchmark::State& state) {
    std::mutex m;
    for (auto _ : state) {
        m.lock();
        benchmark::ClobberMemory();
        m.unlock();
    }
}
void BM_EmptyDrain(benchmark::State& state) {
    AdManager_Template::ResetStaticState();
    for (auto _ : state) benchmark::DoNotOptimize(AdManager_Template::Drain());
}
BENCHMARK(BM_BareMutexLockUnlock);
BENCHMARK(BM_EmptyDrain);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianTimes reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_EmptyDrain", "BM_BareMutexLockUnlock", "empty drain / bare mutex lock+unlock");
    benchmark::Shutdown();
    return 0;
}
