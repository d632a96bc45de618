/*
 * Times one save and one load of a record with 300 history rows. Both benchmarks build a Folder
 * first, which has to come before any Save or Load because it sets the persistent-data path and
 * the cipher pair.
 */
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "engine/Application.h"
#include "framework/save/Data.h"

namespace {

// About the size of a played profile: a few hundred history rows.
class BenchRecord : public Data<BenchRecord> {
  public:
    std::vector<nlohmann::ordered_json> History;
    std::string SAVE_FILE() const override { return "BenchFile.dat"; }
    void ToJson(nlohmann::ordered_json& j) const override {
        Data<BenchRecord>::ToJson(j);
        j["History"] = History;
    }
    void FromJson(const nlohmann::ordered_json& j) override {
        Data<BenchRecord>::FromJson(j);
        JsonField(j, "History", History);
    }
};

BenchRecord MakeRecord() {
    BenchRecord r;
    for (int n = 0; n < 300; ++n)
        r.History.push_back({{"Beated", 1.0},
                             {"LevelAborted", false},
                             {"ID", n},
                             {"_sessionFinished_binary", n * 7}});
    return r;
}

// Holds the benchmark's directory for one run; the process id in the name keeps parallel runs
// apart.
struct Folder {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("save_bench_" + std::to_string(::getpid()));
    Folder() {
        std::filesystem::create_directories(dir);
        engine::Application::SetPersistentDataPath(dir);
        CipherSettings::UseThrowAwayPair();
    }
    ~Folder() { std::filesystem::remove_all(dir); }
};

void BM_SaveProfileSizedRecord(benchmark::State& state) {
    Folder folder;
    BenchRecord r = MakeRecord();
    for (auto _ : state) benchmark::DoNotOptimize(r.Save());
    // Throughput counts the plain JSON text of one record per iteration, not the encrypted bytes
    // on disk, and the text is built once, after the timed loop.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * r.ToJsonText().size()));
}
BENCHMARK(BM_SaveProfileSizedRecord)->Unit(benchmark::kMillisecond);

void BM_LoadProfileSizedRecord(benchmark::State& state) {
    Folder folder;
    BenchRecord r = MakeRecord();
    // Gives the timed loop a file to read; with none, Load would just answer the object's own
    // values.
    r.Save();
    BenchRecord fresh;
    for (auto _ : state) benchmark::DoNotOptimize(fresh.Load());
}
BENCHMARK(BM_LoadProfileSizedRecord)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
