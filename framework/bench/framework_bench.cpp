#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "framework/GEvent.h"
#include "framework/SerializableDictionary.h"
#include "framework/SlotDictionary.h"

namespace {

struct BenchPing : GEvent<BenchPing> {
    int value = 0;
};

// One firing of a payload with N listeners (snapshot, calls).
void BM_FireEvent(benchmark::State& state) {
    std::vector<GEventListenerToken> tokens;
    long sum = 0;
    for (int i = 0; i < state.range(0); ++i)
        tokens.push_back(BenchPing::RegisterListener([&sum](BenchPing& p) { sum += p.value; }));
    for (auto _ : state) {
        BenchPing p;
        p.value = 1;
        p.FireEvent();
    }
    benchmark::DoNotOptimize(sum);
    for (auto t : tokens) BenchPing::UnregisterListener(t);
}
BENCHMARK(BM_FireEvent)->Arg(1)->Arg(10)->Arg(100);

// Adds and removes keys in a 49-entry map (a board's worth of cells).
void BM_SlotDictionaryChurn(benchmark::State& state) {
    SlotDictionary<int, int> d;
    for (int i = 0; i < 49; ++i) d.Add(i, i);
    int next = 49;
    for (auto _ : state) {
        d.Remove(next - 49);
        d.Add(next, next);
        ++next;
        int sum = 0;
        for (const auto& kv : d) sum += kv.second;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_SlotDictionaryChurn);

// The stored form of a 100-pair dictionary, written and read back.
void BM_DictionaryJsonRoundTrip(benchmark::State& state) {
    SerializedCurrencyDictionary d;
    for (int i = 0; i < 100; ++i) d["key" + std::to_string(i)] = i;
    for (auto _ : state) {
        nlohmann::ordered_json j = d;
        auto back = j.get<SerializedCurrencyDictionary>();
        benchmark::DoNotOptimize(back.Count());
    }
}
BENCHMARK(BM_DictionaryJsonRoundTrip);

}  // namespace

BENCHMARK_MAIN();
