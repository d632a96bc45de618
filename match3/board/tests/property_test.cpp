/*
 * Plays random valid swaps and checks rules that must hold on any board, without pinned results.
 * The first test drives two boards of the same seed, and for online play a third with exchanged
 * colours, through the same swaps, cascades and shuffles. Each board has its own controller and
 * generator, so every call that may draw a number has to be made on all of them, in the same
 * order, or they drift apart. The second test checks that trying moves on a copy leaves the source
 * board and its generator as they were.
 */
#include <gtest/gtest.h>

#include <random>

#include "match3/board/Board.h"
#include "match3/board/tests/BoardTestUtil.h"

using Cell = Board::Cell;
using D = Board::Directions;
using E = Board::Espciales;
using T = Board::Transforms;

namespace {

// Adds the ice and the locked cells to the failure message, since these can be the reason why no
// swap is valid.
std::string Layers(const Board& b) {
    std::string s = "\nIce:";
    b.FROZEN_COORDINATES.ForEach([&s](const Cell& c, int v) {
        s += " " + std::to_string(c.x) + "," + std::to_string(c.y) + "=" + std::to_string(v);
    });
    s += "\nLocked:";
    for (const Cell& c : b.LOCKED_COORDINATES)
        s += " " + std::to_string(c.x) + "," + std::to_string(c.y);
    return s;
}

constexpr D kDirections[] = {D::Top, D::Bottom, D::Left, D::Right};

struct Config {
    int rank = 0;
    bool singlePlayer = false;
};

Config ConfigFor(int seed) {
    const int ranks[] = {0, 5, 6, 7, 9, 10};
    Config c;
    // The cycles of 6 and 7 share no factor, so single-player mode meets every rank within 42
    // seeds. Seed 3 gives rank 7 and seed 10 gives rank 9, both single-player.
    c.rank = ranks[seed % 6];
    c.singlePlayer = seed % 7 == 3;
    return c;
}

// The controller is declared before the board, so it exists when the board is created on it and is
// destroyed after the board. Swapping the two members would break that order.
struct Side {
    StandaloneBoardController controller;
    std::unique_ptr<Board> board;

    Side(int seed, const std::vector<int16_t>& colors, Config config)
        : controller(seed, seed), board() {
        // The mode has to be set before Create and SetupActionTiles, which both work with this
        // controller.
        controller.singlePlayer = config.singlePlayer;
        controller.boosterColors = {1, 4};
        std::vector<Board::TransformCount> pool;
        if (config.singlePlayer) pool = {{T::T32, 3}, {T::Horizontal5, 2}, {T::L212, 4}};
        board = Board::Create(7, 7, 3, colors, pool, controller, {config.rank, 2, 8});
        using F = Board::FichaNecesaria;
        std::vector<F> goals;
        if (config.singlePlayer)
            goals = {F{6, Board::Colores::Cualquiera, T::None, E::Hielo},
                     F{4, Board::Colores::Cualquiera, T::None, E::Caja},
                     F{3, Board::Colores::Cualquiera, T::None, E::Salchicha},
                     F{2, Board::Colores::Cualquiera, T::None, E::Pina},
                     F{3, Board::Colores::Cualquiera, T::None, E::PelotaBasquet}};
        board->SetupActionTiles(goals, 60);
    }
};

// Colours 0 and 2 exchanged.
int Exchanged(int v) {
    // Applying this twice gives the value back. Codes other than 0 and 2, such as those of
    // obstacle cells, pass unchanged.
    return v == 0 ? 2 : v == 2 ? 0 : v;
}

::testing::AssertionResult SameButExchanged(const Board& a, const Board& b) {
    // Compares the cell values only; specials and obstacle layers are not looked at.
    for (size_t i = 0; i < a.values.size(); ++i)
        if (b.values[i] != Exchanged(a.values[i]))
            return ::testing::AssertionFailure() << "cell " << i << "\n"
                                                 << a.ToString() << "\n\n"
                                                 << b.ToString();
    return ::testing::AssertionSuccess();
}

// Valid swaps of the board, found on a private copy with its own generator.
std::vector<std::pair<Cell, D>> ValidSwaps(const Board& board) {
    StandaloneBoardController scratch(99);
    // The copy runs on a controller of its own, so the mode has to be carried over by hand for
    // swaps to be judged under the same rules.
    scratch.singlePlayer = board.Controller().IsSinglePlayer();
    Board copy(scratch);
    std::vector<std::pair<Cell, D>> out;
    for (int x = 0; x < board.width; ++x)
        for (int y = 0; y < board.height; ++y)
            for (D d : kDirections) {
                // A valid Move changes the board, so each try starts from a fresh copy. Without
                // it, later swaps would be judged on a board that no longer matches the original.
                copy.CopyStateFrom(board);
                if (copy.Move(x, y, d) == Board::VALID) out.push_back({{x, y}, d});
            }
    return out;
}

}  // namespace

TEST(BoardProperty, RandomPlayStaysFullDeterministicAndAccountsForSpecials) {
    int actions = 0;
    for (int seed = 1; seed <= 48; ++seed) {
        const Config config = ConfigFor(seed);
        Side a(seed, Board::PlayerStartNormalColors, config);
        Side twin(seed, Board::PlayerStartNormalColors, config);
        Side enemy(seed, Board::EnemyStartNormalColors, config);
        // Swaps are picked with a separate generator, so the choice takes no numbers from the
        // boards' own sequences.
        std::mt19937 pick(static_cast<unsigned>(seed));
        ASSERT_TRUE(a.board->SameState(*twin.board));
        ASSERT_TRUE(SameButExchanged(*a.board, *enemy.board)) << "seed " << seed;
        // The other device of an online match plays with colours 0 and 2
        // exchanged; single-player boards have no other device.
        std::vector<Side*> sides{&a, &twin};
        if (!config.singlePlayer) sides.push_back(&enemy);

        for (int step = 0; step < 25; ++step) {
            if (!a.board->IsPlayable())  // obstacles placed after the fill may block
                for (Side* s : sides) s->board->Shuffle(false);
            // Swaps are looked up on one board only. The others must accept the same one, as the
            // ASSERT on Move checks for each side.
            const auto swaps = ValidSwaps(*a.board);
            ASSERT_FALSE(swaps.empty()) << "seed " << seed << " step " << step << "\n"
                                        << a.board->ToString() << Layers(*a.board);
            const auto [cell, dir] = swaps[pick() % swaps.size()];
            const int side = step % 2;
            for (Side* s : sides) s->controller.player = side;

            // The counts are taken before Move and the removals cleared, so the balance at the end
            // covers exactly this swap and its cascade.
            const int before = a.board->transformsLocations.Count();
            const int madeBefore = a.controller.specialsMade;
            a.controller.recordRemovals = true;
            a.controller.removals.clear();
            int spawned = 0;

            for (Side* s : sides) ASSERT_EQ(s->board->Move(cell.x, cell.y, dir), Board::VALID);
            Board::MatchList ma = a.board->FindMatches();
            Board::MatchList mt = twin.board->FindMatches();
            Board::MatchList me = enemy.board->FindMatches();
            // The matches of the first board alone drive the loop. This works because the twin is
            // checked to be identical after every Fill and the enemy to have as many matches.
            while (!ma.empty()) {
                a.board->ResolveMatches(ma);
                twin.board->ResolveMatches(mt);
                if (sides.size() == 3) enemy.board->ResolveMatches(me);
                const int preFall = a.board->transformsLocations.Count();
                for (Side* s : sides) s->board->Fall();
                // Falling may move specials but not add or lose one. The balance relies on it,
                // since the specials that Fill brings in are counted from this same number.
                ASSERT_EQ(a.board->transformsLocations.Count(), preFall);
                for (Side* s : sides) s->board->Fill();
                spawned += a.board->transformsLocations.Count() - preFall;
                ASSERT_TRUE(a.board->SameState(*twin.board)) << "seed " << seed << " step " << step;
                ma = a.board->FindMatches();
                mt = twin.board->FindMatches();
                me = enemy.board->FindMatches();
                if (sides.size() == 3) {
                    ASSERT_EQ(ma.size(), me.size());
                }
            }
            if (sides.size() == 3) {
                ASSERT_TRUE(SameButExchanged(*a.board, *enemy.board))
                    << "seed " << seed << " step " << step;
            }
            ASSERT_EQ(a.board->EmptyCount(), 0) << "seed " << seed << " step " << step;

            int fired = 0;
            // Only removals with a transform count as fired specials; plain tiles and obstacles
            // are reported with None.
            for (const auto& r : a.controller.removals) fired += r.transform != T::None;
            const int made = a.controller.specialsMade - madeBefore;
            // Specials now = before + made + spawned - fired. With 2 before, 1 made, 1 spawned and
            // 2 fired, 2 must remain. A special lost or doubled in the table breaks the sum.
            ASSERT_EQ(a.board->transformsLocations.Count(), before + made + spawned - fired)
                << "seed " << seed << " step " << step;

            // This shuffle comes after the balance check, so it cannot blur the count, and the
            // comparison below then covers the shuffle too.
            if (!a.board->IsPlayable())
                for (Side* s : sides) s->board->Shuffle(false);
            ASSERT_TRUE(a.board->SameState(*twin.board));
            ASSERT_EQ(a.board->transformsLocations.Count(),
                      twin.board->transformsLocations.Count());
            ++actions;
        }
    }
    // 48 seeds with 25 swaps each make 1200 actions, which shows that no step was passed over.
    EXPECT_EQ(actions, 48 * 25);
}

TEST(BoardProperty, PrivateCopyNeverTouchesTheOriginalOrItsGenerator) {
    StandaloneBoardController main(5);
    main.singlePlayer = true;
    auto board = Board::Create(7, 7, 3, Board::PlayerStartNormalColors,
                               {{T::T32, 2}, {T::Horizontal4, 2}}, main, {0, 2, 8});
    // The specials are put on with the colour the cell already has, so the tiles stay as they were
    // while trial swaps get specials to work with.
    board->SetCell(2, 2, board->CellValue(2, 2), T::T32);
    board->SetCell(2, 3, board->CellValue(2, 3), T::Horizontal4);
    const Board snapshot = *board;
    // The generator is copied by value, so a single number drawn from the original during the
    // trials would make the comparison fail.
    const MatchGenerator generator = main.generator;

    StandaloneBoardController own(77);
    own.singlePlayer = true;
    Board copy(own);
    for (int x = 0; x < 7; ++x)
        for (int y = 0; y < 7; ++y)
            for (D d : kDirections) {
                copy.CopyStateFrom(*board);
                // Valid swaps are played to the end of their cascade, so that the copy also
                // resolves and refills and not just swaps.
                if (copy.Move(x, y, d, true) == Board::VALID) RunCascade(copy);
            }
    EXPECT_TRUE(board->SameState(snapshot));
    EXPECT_EQ(main.generator, generator);
    // Shows that the trials did draw numbers. Otherwise the unchanged main generator would prove
    // nothing.
    EXPECT_GT(own.draws, 0);
}
