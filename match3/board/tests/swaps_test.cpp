/*
 * Checks swaps, run finding and resolution on small boards written out digit by digit. The swap
 * tests compare the board before and after Move, since a swap that is refused or makes no run must
 * leave the tiles as they were. The matching tests look at the list from FindMatches; the
 * resolution tests pass that list to ResolveMatches and read the holes, the new specials and the
 * controller's counters. Scripted draws fix where a special lands when the swap does not decide
 * it.
 */
#include <gtest/gtest.h>

#include "match3/board/Board.h"
#include "match3/board/tests/BoardTestUtil.h"

using Cell = Board::Cell;
using D = Board::Directions;
using E = Board::Espciales;
using T = Board::Transforms;

namespace {

// Sorted cell list of a match, for comparisons independent of merge order.
Board::CellList SortedCells(const Board::Match& m) {
    Board::CellList c = m.Cells();
    std::sort(c.begin(), c.end(),
              [](Cell a, Cell b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    return c;
}

// No row or column holds three equal tiles in a line, so a test on this board sees a match only if
// it sets one up.
const std::vector<std::string> kPlain = {
    "0 1 2 3 4",  //
    "1 2 3 4 0",  //
    "0 1 2 3 4",  //
    "1 2 3 4 0",  //
    "2 3 4 0 1",
};

}  // namespace

TEST(Swaps, ObstacleCellsRefuseTheSwapAndChangeNothing) {
    struct Case {
        const char* name;
        void (*place)(Board&);
    };
    const Case cases[] = {
        {"ice",
         [](Board& b) {
             b.FROZEN_COORDINATES.Add({1, 1}, 2);
         }},
        {"jail",
         [](Board& b) {
             b.LOCKED_COORDINATES = {{1, 1}};
         }},
        {"key",
         [](Board& b) {
             // Another locked cell comes first, so a lookup that stopped at the front entry would
             // miss (1, 1).
             b.LOCKED_COORDINATES = {{4, 4}, {1, 1}};
         }},
        {"box",
         [](Board& b) {
             b.BOX_COORDINATES = {{1, 1}};
         }},
        {"sausage",
         [](Board& b) {
             b.ACUMULATOR_VALUES.Add({1, 1}, 1);
         }},
    };
    for (const Case& c : cases) {
        StandaloneBoardController ctl;
        ctl.singlePlayer = true;
        Board b = BoardFromRows(ctl, kPlain);
        c.place(b);
        b.SetCell(2, 1, 3, T::Horizontal4);
        const Board before = b;
        EXPECT_EQ(b.Move(1, 1, D::Right), Board::ERROR) << c.name;  // from the obstacle
        EXPECT_EQ(b.Move(2, 1, D::Left), Board::ERROR) << c.name;   // into the obstacle
        EXPECT_TRUE(b.SameState(before)) << c.name;
        // Index 1 is the target of the swap: the last try went from (2, 1) to (1, 1).
        EXPECT_EQ(b.userInput[1], (Cell{1, 1})) << c.name;  // a refused swap still notes its cells
    }
}

TEST(Swaps, EdgesAndBadInput) {
    StandaloneBoardController ctl;
    Board b = BoardFromRows(ctl, {"0 0 1", "1 2 0", "2 1 2"});
    const Board before = b;
    // INVALID is for a start on the board whose neighbour lies off it. ERROR covers a start off
    // the board and a direction that names no neighbour, even an enum value out of range.
    EXPECT_EQ(b.Move(2, 0, D::Right), Board::INVALID);  // off the right edge: no wrap to (0, 1)
    EXPECT_EQ(b.Move(0, 0, D::Top), Board::INVALID);
    EXPECT_EQ(b.Move(0, 2, D::Bottom), Board::INVALID);
    EXPECT_EQ(b.Move(-1, 0, D::Right), Board::ERROR);
    EXPECT_EQ(b.Move(3, 0, D::Left), Board::ERROR);
    EXPECT_EQ(b.Move(0, 7, D::Top), Board::ERROR);
    EXPECT_EQ(b.Move(1, 1, D::None), Board::ERROR);
    EXPECT_EQ(b.Move(1, 1, static_cast<D>(9)), Board::ERROR);
    EXPECT_TRUE(b.SameState(before));
}

TEST(Swaps, SwapWithoutRunIsUndoneAndSpecialsStay) {
    StandaloneBoardController ctl;
    Board b = BoardFromRows(ctl, kPlain);
    // One special does not make a swap valid by itself. Row 0 would read 1 0 2 3 4, no run
    // appears, and the T32 has to return to (0, 0) with its tile.
    b.SetCell(0, 0, 0, T::T32);
    const Board before = b;
    EXPECT_EQ(b.Move(0, 0, D::Right), Board::INVALID);
    EXPECT_TRUE(b.SameState(before));
}

TEST(Swaps, ValidSwapMovesSpecialsAndBasketBalls) {
    StandaloneBoardController ctl;
    ctl.singlePlayer = true;
    Board b = BoardFromRows(ctl, {"0 0 3 0", "2 3 4 5", "3 4 5 2"});
    // The 0 at (3, 0) completes the run at (2, 0) and takes its Horizontal5 along, while the 3
    // carries the extra-points mark the other way. The Vertical4 at (0, 1) is a bystander and must
    // stay.
    b.SetCell(3, 0, 0, T::Horizontal5);
    b.SetCell(0, 1, 2, T::Vertical4);
    b.EXTRA_POINTS_COORDINATES = {{2, 0}};
    EXPECT_EQ(b.Move(3, 0, D::Left), Board::VALID);
    EXPECT_EQ(Rows(b)[0], "0 0 0 3");
    EXPECT_EQ(b.TransformAt(2, 0), (Board::Special{0, T::Horizontal5}));
    EXPECT_FALSE(b.HasTransform(3, 0));
    EXPECT_EQ(b.TransformAt(0, 1), (Board::Special{2, T::Vertical4}));
    EXPECT_EQ(b.EXTRA_POINTS_COORDINATES, (Board::CellList{{3, 0}}));
}

TEST(Swaps, TwoSpecialsCombineWithoutExchange) {
    StandaloneBoardController ctl;
    Board b = BoardFromRows(ctl, kPlain);
    // SetCell repeats the colours kPlain already has here, so there is no run and the match comes
    // from the pair alone. It carries the Horizontal5's colour 3 and lists the picked cell first.
    b.SetCell(1, 1, 2, T::T32);
    b.SetCell(2, 1, 3, T::Horizontal5);
    EXPECT_EQ(b.Move(1, 1, D::Right), Board::VALID);
    EXPECT_EQ(b.CellValue(1, 1), 2);
    EXPECT_EQ(b.CellValue(2, 1), 3);
    EXPECT_TRUE(b.matchCombineTwoSpecials);
    const Board::MatchList m = b.FindMatches();
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m.back().value, 3);
    EXPECT_EQ(m.back().Cells(), (Board::CellList{{1, 1}, {2, 1}}));
}

TEST(Swaps, IsValidProbesWithoutKeeping) {
    StandaloneBoardController ctl;
    Board b = BoardFromRows(ctl, {"0 0 1 0", "2 3 4 5", "3 4 5 2"});
    const Board before = b;
    Board::MatchList out;
    // The probe would put a third 0 on (2, 0). The match comes back through the list while the
    // board itself is put back.
    ASSERT_TRUE(b.IsValid(3, 0, D::Left, out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].Count(), 3);
    EXPECT_TRUE(b.SameState(before));
    EXPECT_FALSE(b.IsValid(3, 0, D::Right, out));  // off the board
}

TEST(Matches, ShapesOfRuns) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        // The test compares the sizes in the order FindMatches returns them, without sorting; the
        // one case with two matches has equal sizes.
        std::vector<int> sizes;  // match sizes, ascending
    };
    // The L counts 5 because its two runs of three share the corner. Runs merge across a shared
    // edge, which turns two rows of three into one match of 6, but not across a diagonal: with (2,
    // 0) and (3, 1) both matches stay at 3.
    const Case cases[] = {
        {"vertical 3 over obstacles", {"1 2 3", "1 3 2", "1 2 3", "X 3 2", "X 2 3"}, {3}},
        {"L of 3 + 3", {"1 2 3 4", "1 3 2 4", "1 1 1 3", "2 3 2 4"}, {5}},
        {"2 x 3 block", {"1 1 1 2", "1 1 1 3", "2 3 2 4"}, {6}},
        {"corner touch stays apart", {"1 1 1 2", "2 3 4 1", "3 4 2 1", "2 3 4 1"}, {3, 3}},
        {"parallel runs side by side merge", {"1 1 1 3", "1 1 1 3", "2 3 2 4"}, {6}},
        {"EMPTY runs count like a colour", {". . . 2", "2 3 2 4", "3 2 3 2"}, {3}},
        {"ACTION breaks a run", {"1 1 X 1 1", "2 3 2 3 2"}, {}},
    };
    for (const Case& c : cases) {
        StandaloneBoardController ctl;
        Board b = BoardFromRows(ctl, c.rows);
        const Board::MatchList m = b.FindMatches();
        std::vector<int> sizes;
        for (const auto& match : m) sizes.push_back(match.Count());
        EXPECT_EQ(sizes, c.sizes) << c.name;
    }
}

TEST(Matches, MergedMatchKeepsEachCellOnce) {
    StandaloneBoardController ctl;
    // Column 0 and row 1 both contain (0, 1); listing it twice would give six cells.
    Board b = BoardFromRows(ctl, {"1 2 3", "1 1 1", "1 2 3"});  // a T through (0, 1)
    const Board::MatchList m = b.FindMatches();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(SortedCells(m[0]), (Board::CellList{{0, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}}));
}

TEST(Resolution, NewSpecialGoesOnTheSwappedCellOfTheRun) {
    ScriptedController ctl(7);
    Board b = BoardFromRows(ctl, {"0 0 1 0 0", "2 3 0 5 2", "3 4 5 2 3", "4 5 2 3 4"});
    ASSERT_EQ(b.Move(2, 1, D::Top), Board::VALID);  // 0 goes up into the run
    Board::MatchList m = b.FindMatches();
    ASSERT_EQ(m.size(), 1u);
    const int64_t draws = ctl.draws;
    b.ResolveMatches(m);
    // ResolveMatches writes the chosen kind into the list it is given, so it can be read here
    // afterwards.
    EXPECT_EQ(m[0].transform, T::Horizontal5);
    EXPECT_EQ(b.TransformAt(2, 0), (Board::Special{0, T::Horizontal5}));
    EXPECT_EQ(b.CellValue(2, 0), 0);
    EXPECT_EQ(ctl.draws, draws);  // no draw when a swapped cell is in the run
    EXPECT_EQ(ctl.specialsMade, 1);
}

TEST(Resolution, SpecialAwayFromTheSwapLandsOnADrawnCell) {
    ScriptedController ctl(7);
    Board b = BoardFromRows(ctl, {"1 1 1 1 2", "2 3 4 5 0", "3 4 5 0 1"});
    // Both cells lie in row 2, off the run in row 0, so the place has to be drawn. A draw of 2
    // picks the third cell, (2, 0), which keeps its tile while the other three are emptied.
    b.userInput = {Cell{4, 2}, Cell{3, 2}};
    Board::MatchList m = b.FindMatches();
    ctl.ints = {2};
    b.ResolveMatches(m);
    EXPECT_EQ(m[0].transform, T::Horizontal4);
    EXPECT_TRUE(ctl.ints.empty());
    EXPECT_EQ(b.TransformAt(2, 0), (Board::Special{1, T::Horizontal4}));
    EXPECT_EQ(Rows(b)[0], ". . 1 . 2");
}

TEST(Resolution, PointsAndBoosterChargeCountOnlyEmptiedBoosterColour) {
    StandaloneBoardController ctl;
    ctl.singlePlayer = true;
    ctl.player = 1;
    // Player 1 uses the second entry, colour 2. Of the three matched tiles two are emptied, which
    // gives 2 booster points and 2 points, both under index 1.
    ctl.boosterColors = {4, 2};
    // The run of 2s is matched; (1, 0) is an iced 2 in the run: the ice
    // breaks and the tile stays, so it does not charge.
    Board b = BoardFromRows(ctl, {"2 2 2 3", "3 4 5 0", "4 5 0 1"});
    b.FROZEN_COORDINATES.Add({1, 0}, 2);
    Board::MatchList m = b.FindMatches();
    b.ResolveMatches(m);
    EXPECT_EQ(Rows(b)[0], ". 2 . 3");
    EXPECT_FALSE(b.FrozenAt({1, 0}));
    EXPECT_EQ(ctl.boosterPoints, (std::array<int, 2>{0, 2}));
    EXPECT_EQ(ctl.points, (std::array<int, 2>{0, 2}));
}

TEST(Resolution, ChainFiresSpecialsHitByEffects) {
    StandaloneBoardController ctl;
    ctl.recordRemovals = true;
    // A run of 0s holds a Vertical4 at (1, 0); its column hits an
    // Horizontal4 at (1, 2), whose row hits a Vertical4 at (3, 2).
    Board b = BoardFromRows(ctl, {"0 0 0 1 2", "1 2 3 4 5", "2 3 4 5 1", "3 4 5 1 2"});
    b.SetCell(1, 0, 0, T::Vertical4);
    b.SetCell(1, 2, 3, T::Horizontal4);
    b.SetCell(3, 2, 5, T::Vertical4);
    Board::MatchList m = b.FindMatches();
    b.ResolveMatches(m);
    // The holes stay where they are: ResolveMatches neither drops nor refills tiles. (3, 0) is
    // empty because the last Vertical4 in the chain clears the whole of column 3.
    EXPECT_EQ(Rows(b),
              (std::vector<std::string>{". . . . 2", "1 . 3 . 5", ". . . . .", "3 . 5 . 2"}));
    EXPECT_EQ(b.transformsLocations.Count(), 0);
    EXPECT_EQ(ctl.specials.size(), 0u);
}

TEST(Resolution, BothDevicesOrderMatchesAlike) {
    // Two runs of four away from the swapped cells: each draws its special's
    // cell, in match-list order. The other device holds colours 0 and 2
    // exchanged and must draw for the same runs in the same order.
    const std::vector<std::string> mine = {"0 0 0 0 3", "4 5 3 4 5", "1 1 1 1 3", "3 4 5 3 4"};
    std::vector<std::string> theirs = mine;
    for (auto& row : theirs)
        for (char& ch : row) ch = ch == '0' ? '2' : ch == '2' ? '0' : ch;
    Board::Special placed[2][2];
    const std::vector<int16_t>* sets[] = {&Board::PlayerStartNormalColors,
                                          &Board::EnemyStartNormalColors};
    for (int device = 0; device < 2; ++device) {
        ScriptedController ctl;
        Board b = BoardFromRows(ctl, device == 0 ? mine : theirs);
        b.validValues = *sets[device];
        b.userInput = {Cell{4, 3}, Cell{4, 2}};
        Board::MatchList m = b.FindMatches();
        ASSERT_EQ(m.size(), 2u);
        // The first draw belongs to the run in row 0 and the second to the one in row 2, which
        // puts the specials on (0, 0) and (3, 2). In the opposite order they would land on (3, 0)
        // and (0, 2).
        ctl.ints = {0, 3};
        b.ResolveMatches(m);
        placed[device][0] = b.TransformAt(0, 0);
        placed[device][1] = b.TransformAt(3, 0);
        EXPECT_EQ(Rows(b)[2], ". . . 1 3");
        EXPECT_EQ(b.TransformAt(3, 2), (Board::Special{1, T::Horizontal4}));
    }
    EXPECT_EQ(placed[0][0], (Board::Special{0, T::Horizontal4}));
    EXPECT_EQ(placed[1][0], (Board::Special{2, T::Horizontal4}));
}
