#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "match3/board/Board.h"
#include "match3/board/StandaloneBoardController.h"

// Boards of up to 64 cells find runs and drop tiles on cell bit masks; larger
// boards take the general walks. A 7 x 7 board and the same board standing on
// three rows of ACTION tiles (70 cells: the general walks) must agree on every
// cell, match and table: ACTION never forms a run nor lets a tile through.

namespace {

using Cell = Board::Cell;
using T = Board::Transforms;

constexpr int kSide = 7;
constexpr int kFloor = 3;

struct Pair {
    StandaloneBoardController ctl{1};
    Board small{ctl};
    Board tall{ctl};
};

// A random state: colours, EMPTY and ACTION cells, locked cells (sometimes
// apart in one column, sometimes listed twice), specials (some on empty
// cells) and every obstacle table.
void Randomise(Pair& p, std::mt19937& rng) {
    auto roll = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto cell = [&] { return Cell{roll(kSide), roll(kSide)}; };
    p.ctl.singlePlayer = true;
    Board& b = p.small;
    b.width = kSide;
    b.height = kSide;
    b.minMatch = 3;
    b.validValues = Board::PlayerStartNormalColors;
    b.values.assign(kSide * kSide, 0);
    const int emptyShare = roll(4);  // 0 .. 3 in 8
    for (int& v : b.values) {
        const int r = roll(8);
        v = r < emptyShare ? Board::EMPTY : r == 7 && roll(3) == 0 ? Board::ACTION : roll(4);
    }
    b.ClearTransforms();
    b.LOCKED_COORDINATES.clear();
    b.EXTRA_POINTS_COORDINATES.clear();
    b.BOX_COORDINATES.clear();
    b.SUN_COORDINATES.clear();
    b.FROZEN_COORDINATES.Clear();
    b.ACUMULATOR_VALUES.Clear();
    const int locked = roll(5);
    for (int i = 0; i < locked; ++i) b.LOCKED_COORDINATES.push_back(cell());
    if (roll(4) == 0) b.LOCKED_COORDINATES.push_back({-1, -1});
    const T kinds[] = {T::Horizontal4, T::Vertical4, T::L212, T::T32, T::Horizontal5};
    for (int i = roll(8); i > 0; --i) b.transformsLocations.Add(cell(), {roll(4), kinds[roll(5)]});
    for (int i = roll(4); i > 0; --i) b.EXTRA_POINTS_COORDINATES.push_back(cell());
    for (int i = roll(3); i > 0; --i) b.BOX_COORDINATES.push_back(cell());
    for (int i = roll(3); i > 0; --i) b.SUN_COORDINATES.push_back(cell());
    for (int i = roll(4); i > 0; --i) b.FROZEN_COORDINATES.Add(cell(), roll(4));
    for (int i = roll(3); i > 0; --i) b.ACUMULATOR_VALUES.Add(cell(), 1 + roll(4));

    p.tall.CopyStateFrom(b);
    p.tall.height = kSide + kFloor;
    p.tall.values.resize(static_cast<size_t>(kSide * (kSide + kFloor)), Board::ACTION);
}

std::vector<int> TopCells(const Board& b) {
    return {b.values.begin(), b.values.begin() + kSide * kSide};
}

std::string Describe(const Board::MatchList& list) {
    std::string s;
    for (const Board::Match& m : list) {
        s += std::to_string(m.value) + ":";
        for (const Cell& c : m.Cells()) s += " " + std::to_string(c.x) + "," + std::to_string(c.y);
        s += "\n";
    }
    return s;
}

TEST(SmallBoard, FallMatchesTheGeneralFall) {
    std::mt19937 rng(20241229);
    Pair p;
    for (int round = 0; round < 3000; ++round) {
        Randomise(p, rng);
        p.small.Fall();
        p.tall.Fall();
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(TopCells(p.small), TopCells(p.tall));
        ASSERT_EQ(p.small.transformsLocations.Entries(), p.tall.transformsLocations.Entries());
        ASSERT_EQ(p.small.EXTRA_POINTS_COORDINATES, p.tall.EXTRA_POINTS_COORDINATES);
        ASSERT_EQ(p.small.BOX_COORDINATES, p.tall.BOX_COORDINATES);
        ASSERT_EQ(p.small.SUN_COORDINATES, p.tall.SUN_COORDINATES);
        ASSERT_EQ(p.small.FROZEN_COORDINATES.Entries(), p.tall.FROZEN_COORDINATES.Entries());
        ASSERT_EQ(p.small.ACUMULATOR_VALUES.Entries(), p.tall.ACUMULATOR_VALUES.Entries());
    }
}

TEST(SmallBoard, MatchesAndMoveAnswersMatchTheGeneralWalk) {
    std::mt19937 rng(7);
    Pair p;
    for (int round = 0; round < 3000; ++round) {
        Randomise(p, rng);
        SCOPED_TRACE("round " + std::to_string(round));
        Board::MatchList a, b;
        p.small.FindMatches(a);
        p.tall.FindMatches(b);
        ASSERT_EQ(Describe(a), Describe(b));
        const int x = static_cast<int>(rng() % kSide);
        const int y = static_cast<int>(rng() % (kSide - 1));
        ASSERT_EQ(p.small.Move(x, y, Board::Directions::Bottom, true),
                  p.tall.Move(x, y, Board::Directions::Bottom, true));
        ASSERT_EQ(TopCells(p.small), TopCells(p.tall));
    }
}

// Finished matches hand their cell lists back for reuse: a match the caller
// still holds, and the matches of a copy of the board, keep their own cells.
TEST(SmallBoard, HeldMatchesKeepTheirCells) {
    std::mt19937 rng(3);
    Pair p;
    Board::MatchList first;
    do {
        Randomise(p, rng);
        p.small.FindMatches(first);
    } while (first.empty());
    const std::string before = Describe(first);
    const Board::MatchList held = first;

    Board copy(p.small);
    Board::MatchList fromCopy;
    copy.FindMatches(fromCopy);
    for (int round = 0; round < 50; ++round) {
        Randomise(p, rng);
        p.small.FindMatches(first);
        copy.CopyStateFrom(p.small);
        copy.FindMatches(fromCopy);
        ASSERT_EQ(Describe(first), Describe(fromCopy));
    }
    EXPECT_EQ(Describe(held), before);
}

}  // namespace
