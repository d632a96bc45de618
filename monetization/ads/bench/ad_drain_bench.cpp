// The ads manager's per-frame drain of its hand-off queue when nothing was handed over,
// against the plainest program of the same work: one lock and unlock of a mutex. Both are
// measured in this run; the ratio of their medians is printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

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

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate ? r.aggregate_name == "median" : true)
                times[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double base = reporter.times["BM_BareMutexLockUnlock"];
    const double drain = reporter.times["BM_EmptyDrain"];
    if (base > 0 && drain > 0) std::printf("empty drain / bare mutex lock+unlock = %.3f\n", drain / base);
    benchmark::Shutdown();
    return 0;
}
