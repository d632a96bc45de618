#include <benchmark/benchmark.h>

#include <array>
#include <vector>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "match3/board/Board.h"
#include "match3/board/StandaloneBoardController.h"

// Every swap of a 7 x 7 board evaluated on a private copy with its full
// cascade (resolve, fall, refill until quiet), as the computer opponent does.
// Items per second = swap evaluations per second. The baseline is the plainest
// evaluator of the same swaps on the same start board (swap, mark runs of
// three, clear, gravity, refill, repeat); the run ends with the ratios.

namespace {

using D = Board::Directions;
using E = Board::Espciales;
using T = Board::Transforms;
constexpr D kDirections[] = {D::Top, D::Bottom, D::Left, D::Right};

void EvaluateAllSwaps(benchmark::State& state, bool obstacles) {
    StandaloneBoardController main(20240601, 7);
    main.singlePlayer = obstacles;
    main.boosterColors = {1, 4};
    std::vector<Board::TransformCount> pool;
    if (obstacles) pool = {{T::T32, 9}, {T::Horizontal5, 9}, {T::L212, 9}, {T::Vertical4, 9}};
    auto base = Board::Create(7, 7, 3, Board::PlayerStartNormalColors, pool, main, {0, 2, 8});
    if (obstacles) {
        using F = Board::FichaNecesaria;
        base->SetupActionTiles({F{2, Board::Colores::Cualquiera, T::None, E::Pina},
                                F{6, Board::Colores::Cualquiera, T::None, E::Hielo},
                                F{4, Board::Colores::Cualquiera, T::None, E::Caja},
                                F{2, Board::Colores::Cualquiera, T::None, E::Salchicha},
                                F{4, Board::Colores::Cualquiera, T::None, E::PelotaBasquet}},
                               80);
        for (int i : {8, 12, 20, 30, 36, 40})
            if (base->values[i] >= 0 && base->ActionAt(base->CoordinateOf(i)) == E::None)
                base->transformsLocations.Add(base->CoordinateOf(i),
                                              {base->values[i], i % 2 ? T::T32 : T::Horizontal4});
    }

    StandaloneBoardController own(99);
    own.singlePlayer = obstacles;
    own.boosterColors = {1, 4};
    Board copy(own);
    Board::MatchList matches;
    int64_t valid = 0;
    // A refused or invalid swap leaves the copy as it was, so the copy is
    // put back only after a valid one.
    copy.CopyStateFrom(*base);
    for (auto _ : state) {
        for (int x = 0; x < 7; ++x)
            for (int y = 0; y < 7; ++y)
                for (D d : kDirections) {
                    if (copy.Move(x, y, d, true) != Board::VALID) continue;
                    ++valid;
                    copy.FindMatches(matches);
                    while (!matches.empty()) {
                        copy.ResolveMatches(matches);
                        copy.Fall();
                        copy.Fill();
                        copy.FindMatches(matches);
                    }
                    copy.CopyStateFrom(*base);
                }
        benchmark::DoNotOptimize(copy.values.data());
    }
    state.SetItemsProcessed(state.iterations() * 196);
    state.counters["valid_per_board"] =
        benchmark::Counter(static_cast<double>(valid) / static_cast<double>(state.iterations()));
}

// The plainest evaluator: codes in a vector of the board's size (known at run
// time, as the board's), no specials, no obstacles, refills drawn from a match
// generator as the board's are.
struct PlainBoard {
    int width = 7, height = 7, colors = 6;
    std::vector<int> cells;
    std::vector<char> marked;
    MatchGenerator rng{99};

    int& At(int x, int y) { return cells[static_cast<std::size_t>(x + y * width)]; }
    void MarkCell(int x, int y) { marked[static_cast<std::size_t>(x + y * width)] = 1; }
    // Marks every run of three or more; true when there was one.
    bool Mark() {
        marked.assign(cells.size(), 0);
        bool any = false;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x + 2 < width; ++x) {
                const int v = At(x, y);
                if (v >= 0 && At(x + 1, y) == v && At(x + 2, y) == v) {
                    MarkCell(x, y), MarkCell(x + 1, y), MarkCell(x + 2, y);
                    any = true;
                }
            }
        for (int x = 0; x < width; ++x)
            for (int y = 0; y + 2 < height; ++y) {
                const int v = At(x, y);
                if (v >= 0 && At(x, y + 1) == v && At(x, y + 2) == v) {
                    MarkCell(x, y), MarkCell(x, y + 1), MarkCell(x, y + 2);
                    any = true;
                }
            }
        return any;
    }
    // Clears the marked cells, drops each column and refills from the top.
    void ClearFallRefill() {
        for (int x = 0; x < width; ++x) {
            int write = height - 1;
            for (int y = height - 1; y >= 0; --y)
                if (!marked[static_cast<std::size_t>(x + y * width)]) At(x, write--) = At(x, y);
            while (write >= 0) At(x, write--) = rng.NextInt(0, colors);
        }
    }
    // One swap with its cascade; false (and the board as it was) when no run forms.
    bool Evaluate(int x, int y, int dx, int dy) {
        const int nx = x + dx, ny = y + dy;
        if (nx < 0 || ny < 0 || nx >= width || ny >= height) return false;
        std::swap(At(x, y), At(nx, ny));
        if (!Mark()) {
            std::swap(At(x, y), At(nx, ny));
            return false;
        }
        do ClearFallRefill();
        while (Mark());
        return true;
    }
};

void BM_PlainEvaluatorBaseline(benchmark::State& state) {
    StandaloneBoardController main(20240601, 7);
    auto base = Board::Create(7, 7, 3, Board::PlayerStartNormalColors, {}, main, {0, 2, 8});
    PlainBoard board;
    board.cells = base->values;
    const std::vector<int> start = board.cells;
    constexpr int kOffsets[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
    std::int64_t valid = 0;
    for (auto _ : state) {
        for (int x = 0; x < board.width; ++x)
            for (int y = 0; y < board.height; ++y)
                for (const auto& o : kOffsets) {
                    if (!board.Evaluate(x, y, o[0], o[1])) continue;
                    ++valid;
                    board.cells = start;
                }
        benchmark::DoNotOptimize(board.cells.data());
    }
    state.SetItemsProcessed(state.iterations() * 196);
    state.counters["valid_per_board"] =
        benchmark::Counter(static_cast<double>(valid) / static_cast<double>(state.iterations()));
}

void BM_AllSwapsPlain(benchmark::State& state) {
    EvaluateAllSwaps(state, false);
}
void BM_AllSwapsSpecialsAndObstacles(benchmark::State& state) {
    EvaluateAllSwaps(state, true);
}

// Console output as usual, keeping each benchmark's items per second (the
// median when repeated) for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> rates;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto it = run.counters.find("items_per_second");
            if (it == run.counters.end()) continue;
            const bool median = run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median) continue;
            std::string name = run.run_name.function_name;
            if (median || !rates.count(name)) rates[name] = it->second.value;
        }
    }
};

}  // namespace

BENCHMARK(BM_PlainEvaluatorBaseline);
BENCHMARK(BM_AllSwapsPlain);
BENCHMARK(BM_AllSwapsSpecialsAndObstacles);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double base = reporter.rates["BM_PlainEvaluatorBaseline"];
    if (base <= 0) return 0;
    std::printf("\nswap evaluations per second (median), against the plain evaluator (%.3f M/s):\n",
                base / 1e6);
    for (const char* name : {"BM_AllSwapsPlain", "BM_AllSwapsSpecialsAndObstacles"}) {
        auto it = reporter.rates.find(name);
        if (it == reporter.rates.end()) continue;
        std::printf("  %-34s %8.3f M/s  ratio %.3f\n", name, it->second / 1e6, it->second / base);
    }
    return 0;
}
