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
// Items per second = swaps of two cells on the board evaluated per second
// (168 a board; a swap off the edge is not work). The baseline is the plainest
// evaluator of the same swaps on the same start board (swap, mark runs of
// three, clear, gravity, refill, repeat); the run ends with the ratios.

namespace {

using D = Board::Directions;
using E = Board::Espciales;
using T = Board::Transforms;
constexpr D kDirections[] = {D::Top, D::Bottom, D::Left, D::Right};

// Swaps whose second cell lies on the board: the only ones either side evaluates
// (the others are refused before any work), so both count the same items.
constexpr int kOnBoardSwaps = 7 * 6 * 4;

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
                    const int nx = x + (d == D::Left ? -1 : d == D::Right ? 1 : 0);
                    const int ny = y + (d == D::Top ? -1 : d == D::Bottom ? 1 : 0);
                    if (nx < 0 || ny < 0 || nx >= 7 || ny >= 7) continue;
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
    state.SetItemsProcessed(state.iterations() * kOnBoardSwaps);
    state.counters["valid_per_board"] =
        benchmark::Counter(static_cast<double>(valid) / static_cast<double>(state.iterations()));
}

// The plainest evaluator: a fixed 7 x 7 array of colour codes, no specials, no
// obstacles, refills drawn from a match generator as the board's are. Each
// swap: exchange, mark runs of three or more, clear, drop, refill, repeat.
struct PlainBoard {
    static constexpr int kSide = 7, kColors = 6;
    std::array<int, kSide * kSide> cells{};
    std::array<bool, kSide * kSide> marked{};
    MatchGenerator rng{99};

    int& At(int x, int y) { return cells[x + y * kSide]; }
    // Marks every run of three or more; true when there was one.
    bool Mark() {
        marked.fill(false);
        bool any = false;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x + 2 < kSide; ++x) {
                const int i = x + y * kSide, v = cells[i];
                if (v >= 0 && cells[i + 1] == v && cells[i + 2] == v) {
                    marked[i] = marked[i + 1] = marked[i + 2] = true;
                    any = true;
                }
            }
        for (int x = 0; x < kSide; ++x)
            for (int y = 0; y + 2 < kSide; ++y) {
                const int i = x + y * kSide, v = cells[i];
                if (v >= 0 && cells[i + kSide] == v && cells[i + 2 * kSide] == v) {
                    marked[i] = marked[i + kSide] = marked[i + 2 * kSide] = true;
                    any = true;
                }
            }
        return any;
    }
    // Clears the marked cells, drops each column and refills from the top.
    void ClearFallRefill() {
        for (int x = 0; x < kSide; ++x) {
            int write = kSide - 1;
            for (int y = kSide - 1; y >= 0; --y)
                if (!marked[x + y * kSide]) At(x, write--) = At(x, y);
            while (write >= 0) At(x, write--) = rng.NextInt(0, kColors);
        }
    }
    // One swap of two cells on the board with its cascade; false (and the
    // board as it was) when no run forms.
    bool Evaluate(int x, int y, int nx, int ny) {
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
    std::copy(base->values.begin(), base->values.end(), board.cells.begin());
    const auto start = board.cells;
    constexpr int kOffsets[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
    std::int64_t valid = 0;
    for (auto _ : state) {
        for (int x = 0; x < PlainBoard::kSide; ++x)
            for (int y = 0; y < PlainBoard::kSide; ++y)
                for (const auto& o : kOffsets) {
                    const int nx = x + o[0], ny = y + o[1];
                    if (nx < 0 || ny < 0 || nx >= PlainBoard::kSide || ny >= PlainBoard::kSide) continue;
                    if (!board.Evaluate(x, y, nx, ny)) continue;
                    ++valid;
                    board.cells = start;
                }
        benchmark::DoNotOptimize(board.cells.data());
    }
    state.SetItemsProcessed(state.iterations() * kOnBoardSwaps);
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
