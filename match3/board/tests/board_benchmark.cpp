#include <benchmark/benchmark.h>

#include "match3/board/Board.h"
#include "match3/board/StandaloneBoardController.h"

// Every swap of a 7 x 7 board evaluated on a private copy with its full
// cascade (resolve, fall, refill until quiet), as the computer opponent does.
// Items per second = swap evaluations per second.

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

void BM_AllSwapsPlain(benchmark::State& state) {
    EvaluateAllSwaps(state, false);
}
void BM_AllSwapsSpecialsAndObstacles(benchmark::State& state) {
    EvaluateAllSwaps(state, true);
}

}  // namespace

BENCHMARK(BM_AllSwapsPlain);
BENCHMARK(BM_AllSwapsSpecialsAndObstacles);
BENCHMARK_MAIN();
