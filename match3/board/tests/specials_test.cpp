/*
 * Checks which special tile a match turns into and which cells a special empties when it fires,
 * alone or paired with another. The effect tests start from a 7 x 7 board without runs, collect
 * the holes with Emptied and compare them with a hand-built Area, so the holes come from the
 * specials alone. Paired cases need Move, FindMatches and ResolveMatches in that order, because
 * Move already sets up the combination.
 */
#include <gtest/gtest.h>

#include <set>

#include "match3/board/Board.h"
#include "match3/board/tests/BoardTestUtil.h"

using Cell = Board::Cell;
using D = Board::Directions;
using T = Board::Transforms;

namespace {

// The picture is shifted to start at (1, 2), so a shape has to be recognised by its layout and not
// by sitting in the board's corner. The largest pictures end at x = 6 and y = 6, inside the 9 x 9
// bounds.
Board::Transforms Recognise(const std::vector<std::string>& picture) {
    // '#' marks the match's cells.
    Board::CellList cells;
    for (int y = 0; y < static_cast<int>(picture.size()); ++y)
        for (int x = 0; x < static_cast<int>(picture[y].size()); ++x)
            if (picture[y][x] == '#') cells.push_back({x + 1, y + 2});
    StandaloneBoardController ctl;
    Board b(ctl);
    b.width = 9;
    b.height = 9;
    return b.GetTransformForMatch(Board::Match(0, cells));
}

// A 7 x 7 board without any run: code (x + 2y) mod 6.
Board Quiet(IBoardController& ctl, Board::Rules rules = {}) {
    std::vector<std::string> rows;
    for (int y = 0; y < 7; ++y) {
        std::string row;
        // Side by side the codes differ by 1, one above the other by 2, so no two adjacent tiles
        // are equal. Row 0 reads 0 1 2 3 4 5 0.
        for (int x = 0; x < 7; ++x) row += std::to_string((x + 2 * y) % 6) + " ";
        rows.push_back(row);
    }
    return BoardFromRows(ctl, rows, rules);
}

std::set<std::pair<int, int>> Emptied(const Board& b) {
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            if (b.CellValue(x, y) == Board::EMPTY) out.insert({x, y});
    return out;
}

// Built by chaining, with overlaps counted once: Row(3).Column(3) holds 13 cells, not 14. The
// bounds are fixed to the size of Quiet.
struct Area {
    std::set<std::pair<int, int>> cells;
    Area& Row(int y) {
        for (int x = 0; x < 7; ++x) cells.insert({x, y});
        return *this;
    }
    Area& Column(int x) {
        for (int y = 0; y < 7; ++y) cells.insert({x, y});
        return *this;
    }
    // r is compared with the squared distance. With r = 2 the diagonal neighbour (1 + 1) is in and
    // a cell two steps away (4) is out; r = 8 takes in the full 5 x 5 square, whose corners lie at
    // 4 + 4.
    Area& Blast(int cx, int cy, int r) {
        for (int x = 0; x < 7; ++x)
            for (int y = 0; y < 7; ++y)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r) cells.insert({x, y});
        return *this;
    }
    Area& Add(int x, int y) {
        cells.insert({x, y});
        return *this;
    }
    Area& Colour(const Board& quiet, int color) {
        for (int x = 0; x < 7; ++x)
            for (int y = 0; y < 7; ++y)
                if (quiet.CellValue(x, y) == color) cells.insert({x, y});
        return *this;
    }
};

}  // namespace

TEST(Specials, ShapeRecognition) {
    struct Case {
        const char* name;
        std::vector<std::string> picture;
        T expected;
    };
    // Length stops mattering at five, a crossing run outranks a straight five, and the plus makes
    // nothing although it has five cells like the L and the T.
    const Case cases[] = {
        {"run of 3", {"###"}, T::None},
        {"run of 4", {"####"}, T::Horizontal4},
        {"column of 4", {"#", "#", "#", "#"}, T::Vertical4},
        {"run of 5", {"#####"}, T::Horizontal5},
        {"run of 6", {"######"}, T::Horizontal5},
        {"column of 5", {"#", "#", "#", "#", "#"}, T::Vertical5},
        {"L", {"#..", "#..", "###"}, T::L212},
        {"L turned", {"###", "#..", "#.."}, T::L212},
        {"L turned twice", {"###", "..#", "..#"}, T::L212},
        {"L turned three times", {"..#", "..#", "###"}, T::L212},
        {"T", {"###", ".#.", ".#."}, T::T32},
        {"T turned", {"#..", "###", "#.."}, T::T32},
        {"T upside down", {".#.", ".#.", "###"}, T::T32},
        {"T turned three times", {"..#", "###", "..#"}, T::T32},
        {"plus", {".#.", "###", ".#."}, T::None},
        {"run of 5 crossed in the middle", {"..#..", "#####", "..#.."}, T::T32},
        {"run of 4 with a perpendicular 3 at its end", {"####", "...#", "...#"}, T::L212},
        {"run of 5 with a perpendicular 3 at its end", {"#....", "#....", "#####"}, T::L212},
    };
    for (const Case& c : cases) EXPECT_EQ(Recognise(c.picture), c.expected) << c.name;
}

TEST(Specials, RotationListsCellsColumnByColumn) {
    // The L has its corner at (0, 2) and comes back with it at (0, 0), a clockwise quarter turn.
    // Comparing lists pins the order of the cells too; FilledTransform goes row by row instead.
    const Board::CellList l{{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}};
    EXPECT_EQ(Board::Rotate(l, 7), (Board::CellList{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {2, 0}}));
    EXPECT_EQ(Board::FilledTransform(2), (Board::CellList{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    EXPECT_EQ(Board::CoordinatesWidth({}), 1);
    EXPECT_EQ(Board::Offset({{1, 1}}, 2, -1), (Board::CellList{{3, 0}}));
}

TEST(Specials, BombRadius) {
    for (int r : {2, 4, 8}) {
        StandaloneBoardController ctl;
        Board b = Quiet(ctl, {0, r, 0});
        Board::T32(b, 3, 3, 0, false);
        EXPECT_EQ(Emptied(b), Area().Blast(3, 3, r).cells) << r;
    }
    EXPECT_EQ(Area().Blast(3, 3, 2).cells.size(), 9u);
    EXPECT_EQ(Area().Blast(3, 3, 4).cells.size(), 13u);
    EXPECT_EQ(Area().Blast(3, 3, 8).cells.size(), 25u);
}

TEST(Specials, ColourBombRemovesOnlyTilesStillThere) {
    StandaloneBoardController ctl;
    Board b = Quiet(ctl);
    Board::Horizontal4(b, 0, 0, 0, false);  // row 0 goes first
    const int before = ctl.tilesRemoved;
    Board::Horizontal5(b, 0, 0, 2, false);
    // Colour 2 appears 9 times in the quiet board, once in row 0.
    EXPECT_EQ(ctl.tilesRemoved - before, 8);
}

TEST(Specials, FiringReportsAndRemovesTheSpecial) {
    StandaloneBoardController ctl;
    ctl.recordRemovals = true;
    Board b = Quiet(ctl);
    b.SetCell(2, 4, 3, T::Vertical4);
    EXPECT_FALSE(b.ResolveTransform({1, 1}, {0, 0}, false));
    EXPECT_TRUE(b.ResolveTransform({2, 4}, {0, 0}, false));
    EXPECT_FALSE(b.HasTransform(2, 4));
    EXPECT_EQ(Emptied(b), Area().Column(2).cells);
    // Eight reports for a column of seven cells: the special's own comes last, with its kind,
    // colour and place.
    ASSERT_EQ(ctl.removals.size(), 8u);
    EXPECT_EQ(ctl.removals.back(),
              (StandaloneBoardController::Removal{3, T::Vertical4, Board::Espciales::None, 2, 4}));
}

TEST(Specials, PairCombinations) {
    struct Case {
        const char* name;
        T picked;
        T neighbour;
        // Scripted results for the draw that places the extra line: 0 means above or left, 1 below
        // or right. At an edge the line falls on the inner side, so a draw of 0 on row 0 gives row
        // 1.
        std::vector<int> draws;
        Cell at;  // picked cell; the neighbour is to its right
        Area expected;
    };
    StandaloneBoardController q;
    const Board quiet = Quiet(q);
    // Effects centre on the neighbour: picked at (2, 3) means column 3 and a blast around (3, 3).
    // The colour bomb case adds (2, 3) by hand, since the quiet board has a 2 there while the test
    // gives the bomb colour 1.
    const Case cases[] = {
        {"two rows", T::Horizontal4, T::Horizontal4, {}, {2, 3}, Area().Row(3).Column(3)},
        {"two columns", T::Vertical4, T::Vertical4, {}, {2, 3}, Area().Row(3).Column(3)},
        {"row and column", T::Horizontal4, T::Vertical4, {}, {2, 3}, Area().Row(3).Column(3)},
        {"L with row, drawn below",
         T::L212,
         T::Horizontal4,
         {1},
         {2, 3},
         Area().Row(3).Column(3).Row(4)},
        {"L with row, drawn above",
         T::L212,
         T::Horizontal4,
         {0},
         {2, 3},
         Area().Row(3).Column(3).Row(2)},
        {"L with row on the top row",
         T::L212,
         T::Horizontal4,
         {0},
         {2, 0},
         Area().Row(0).Column(3).Row(1)},
        {"L with row on the bottom row",
         T::L212,
         T::Horizontal4,
         {1},
         {2, 6},
         Area().Row(6).Column(3).Row(5)},
        {"L with column, drawn right",
         T::L212,
         T::Vertical4,
         {1},
         {2, 3},
         Area().Row(3).Column(3).Column(4)},
        {"column with L, drawn left",
         T::Vertical4,
         T::L212,
         {0},
         {2, 3},
         Area().Row(3).Column(3).Column(2)},
        {"row with L at the right edge",
         T::Horizontal4,
         T::L212,
         {1},
         {5, 6},
         Area().Row(6).Column(6).Row(5)},
        {"bomb with row", T::T32, T::Horizontal4, {}, {2, 3}, Area().Row(3).Blast(3, 3, 8)},
        {"row with bomb", T::Horizontal4, T::T32, {}, {2, 3}, Area().Row(3).Blast(3, 3, 8)},
        {"colour bomb with column",
         T::Horizontal5,
         T::Vertical4,
         {},
         {2, 3},
         Area().Column(3).Colour(quiet, 1).Add(2, 3)},
        {"two L", T::L212, T::L212, {}, {2, 3}, Area().Row(3).Column(3)},
    };
    for (const Case& c : cases) {
        ScriptedController ctl;
        // The second rule is a lone bomb's squared radius, the third that of a bomb paired with a
        // line; different values show a mix-up.
        Board b = Quiet(ctl, {0, 2, 8});
        const Cell n{c.at.x + 1, c.at.y};
        b.SetCell(c.at.x, c.at.y, 1, c.picked);
        b.SetCell(n.x, n.y, 4, c.neighbour);
        ctl.ints = c.draws;
        ASSERT_EQ(b.Move(c.at.x, c.at.y, D::Right), Board::VALID) << c.name;
        // The draw is used up by Move, before any match is resolved.
        EXPECT_TRUE(ctl.ints.empty()) << c.name;
        Board::MatchList m = b.FindMatches();
        b.ResolveMatches(m);
        EXPECT_EQ(Emptied(b), c.expected.cells) << c.name;
        EXPECT_EQ(b.transformsLocations.Count(), 0) << c.name;
        EXPECT_FALSE(b.matchCombineTwoSpecials) << c.name;
    }
}

TEST(Specials, TransformPoolUsesUpOneOfAKind) {
    StandaloneBoardController ctl;
    Board b(ctl);
    // Each removal takes one from the first entry of its kind. The L212 entry at 1 drops out
    // altogether, while the later one keeps its 3.
    b.validTransformValues = {{T::L212, 1}, {T::T32, 2}, {T::L212, 3}};
    b.RemoveValidTransform(T::T32);
    b.RemoveValidTransform(T::L212);
    EXPECT_EQ(b.validTransformValues,
              (std::vector<Board::TransformCount>{{T::T32, 1}, {T::L212, 3}}));
}
