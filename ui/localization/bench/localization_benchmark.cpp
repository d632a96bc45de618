// Parsing and merging the shipped tables (done once at start-up; target: under 5 ms), beside a
// baseline that only splits the same texts into lines and cells.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "ui/localization/LocalizationTables.h"

namespace {

std::string Read(const char* name) {
    std::ifstream in(std::string(GAME_RESOURCES_DIR) + "/Localization/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::string& Template() {
    static const std::string t = Read("Localization_Template.csv");
    return t;
}
const std::string& Child() {
    static const std::string c = Read("Localization_Child.csv");
    return c;
}

void BM_SplitOnlyBaseline(benchmark::State& state) {
    for (auto _ : state) {
        std::size_t cells = 0;
        for (const std::string* text : {&Template(), &Child()})
            for (char ch : *text) cells += ch == ',' || ch == '\n';
        benchmark::DoNotOptimize(cells);
    }
}
BENCHMARK(BM_SplitOnlyBaseline)->Unit(benchmark::kMicrosecond);

void BM_ParseAndMergeShippedTables(benchmark::State& state) {
    for (auto _ : state) {
        ParsedTable merged = LoadCSVLoader::ParseAndMerge(Template(), Child());
        benchmark::DoNotOptimize(merged.dict.Count());
    }
    state.counters["keys"] = static_cast<double>(LoadCSVLoader::ParseAndMerge(Template(), Child()).dict.Count());
}
BENCHMARK(BM_ParseAndMergeShippedTables)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
