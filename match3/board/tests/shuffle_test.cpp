#include <gtest/gtest.h>

#include <map>

#include "match3/board/Board.h"
#include "match3/board/tests/BoardTestUtil.h"

using Cell = Board::Cell;
using D = Board::Directions;
using E = Board::Espciales;
using T = Board::Transforms;

namespace {
std::map<int, int> CodeCounts(const Board& b) {
    std::map<int, int> counts;
    for (int v : b.values) ++counts[v];
    return counts;
}
}  // namespace

TEST(MoveAvailability, Windows) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        bool playable;
    };
    const Case cases[] = {
        {"XXO: the fourth tile moves in", {"0 0 1 0", "2 3 4 5", "3 4 5 2"}, true},
        {"XOX with the tile above the gap", {"2 0 3", "0 1 0", "3 4 5"}, true},
        {"XOX without a tile above or below", {"2 3 4", "0 1 0", "3 4 5"}, false},
        {"OXX: the tile before the gap moves in", {"1 0 1 1", "2 3 4 5", "3 4 5 2"}, true},
        {"vertical XXO", {"0 1", "0 2", "1 3", "0 4"}, true},
        {"nothing", {"0 1 2", "3 4 5", "0 1 2"}, false},
    };
    for (const Case& c : cases) {
        StandaloneBoardController ctl;
        Board b = BoardFromRows(ctl, c.rows);
        EXPECT_EQ(b.IsPlayable(), c.playable) << c.name;
    }
}

TEST(MoveAvailability, NoWrapAcrossRows) {
    // (3, 0)'s right neighbour would wrap to (0, 1) with a plain index check.
    StandaloneBoardController ctl;
    Board b = BoardFromRows(ctl, {"1 2 0 0", "0 3 4 5", "2 4 5 3"});
    EXPECT_FALSE(b.IsPlayable());
}

TEST(MoveAvailability, ObstaclesBlockTheirMoves) {
    struct Case {
        const char* name;
        void (*place)(Board&);
    };
    // "0 0 1 0": playable only by moving (3, 0) into the gap (2, 0).
    const Case cases[] = {
        {"iced gap",
         [](Board& b) {
             b.FROZEN_COORDINATES.Add({2, 0}, 1);
         }},
        {"iced mover",
         [](Board& b) {
             b.FROZEN_COORDINATES.Add({3, 0}, 0);
         }},
        {"boxed gap",
         [](Board& b) {
             b.BOX_COORDINATES = {{2, 0}};
         }},
        {"sausage mover",
         [](Board& b) {
             b.ACUMULATOR_VALUES.Add({3, 0}, 1);
         }},
    };
    for (const Case& c : cases) {
        StandaloneBoardController ctl;
        Board b = BoardFromRows(ctl, {"0 0 1 0", "2 3 4 5", "3 4 5 2"});
        c.place(b);
        EXPECT_FALSE(b.IsPlayable()) << c.name;
    }
    // A basket ball or a sun may move.
    StandaloneBoardController ctl;
    Board b = BoardFromRows(ctl, {"0 0 1 0", "2 3 4 5", "3 4 5 2"});
    b.SUN_COORDINATES = {{3, 0}};
    EXPECT_TRUE(b.IsPlayable());
}

TEST(Shuffle, RearrangementKeepsTilesObstaclesAndLockedCells) {
    StandaloneBoardController ctl(21);
    ctl.singlePlayer = true;
    auto b = Board::Create(7, 7, 3, Board::PlayerStartNormalColors, {}, ctl);
    b->LOCKED_COORDINATES = {{3, 3}, {2, 3}, {4, 3}, {3, 2}, {-1, -1}};
    for (Cell c : {Cell{3, 3}, Cell{2, 3}, Cell{4, 3}, Cell{3, 2}})
        b->values[b->Index(c)] = Board::ACTION;
    b->values[b->Index(0, 0)] = Board::ACTION;
    b->BOX_COORDINATES = {{0, 0}};
    b->values[b->Index(6, 6)] = Board::ACTION;
    b->ACUMULATOR_VALUES.Add({6, 6}, 3);
    b->values[b->Index(5, 0)] = 3;
    b->EXTRA_POINTS_COORDINATES = {{5, 0}};
    b->FROZEN_COORDINATES.Add({1, 6}, b->CellValue(1, 6));
    b->SetCell(6, 0, b->CellValue(6, 0), T::T32);

    const auto counts = CodeCounts(*b);
    const int64_t draws = ctl.draws;
    b->RandomlyDistribute();
    EXPECT_EQ(ctl.draws - draws, 49 - 4);  // one draw per cell outside the locked list
    EXPECT_EQ(CodeCounts(*b), counts);
    for (Cell c : {Cell{3, 3}, Cell{2, 3}, Cell{4, 3}, Cell{3, 2}})
        EXPECT_EQ(b->CellValue(c), Board::ACTION);

    // Colourless obstacles re-attach to distinct colourless cells outside the jail.
    ASSERT_EQ(b->BOX_COORDINATES.size(), 1u);
    ASSERT_EQ(b->ACUMULATOR_VALUES.Count(), 1);
    const Cell box = b->BOX_COORDINATES[0];
    const Cell sausage = b->ACUMULATOR_VALUES.Keys()[0];
    EXPECT_NE(box, sausage);
    EXPECT_FALSE(b->LockedAt(box.x, box.y));
    EXPECT_FALSE(b->LockedAt(sausage.x, sausage.y));
    EXPECT_EQ(b->CellValue(box), Board::ACTION);
    EXPECT_EQ(b->CellValue(sausage), Board::ACTION);
    EXPECT_EQ(b->AcumulatorAt(sausage.x, sausage.y), 3);
    // Coloured obstacles and the special follow cells of their colour.
    ASSERT_EQ(b->EXTRA_POINTS_COORDINATES.size(), 1u);
    EXPECT_EQ(b->CellValue(b->EXTRA_POINTS_COORDINATES[0]), 3);
    ASSERT_EQ(b->transformsLocations.Count(), 1);
    ASSERT_EQ(b->FROZEN_COORDINATES.Count(), 1);
}

TEST(Shuffle, SpecialsFindCellsOfTheirColourInTableOrder) {
    ScriptedController ctl;
    Board b = BoardFromRows(ctl, {"1 2 3", "1 4 5", "2 3 4"});
    b.SetCell(0, 0, 1, T::Vertical4);
    b.SetCell(0, 1, 1, T::T32);
    // Keep every tile where it is: always draw the first free source.
    ctl.ints = std::vector<int>(9, 0);
    b.RandomlyDistribute();
    EXPECT_EQ(Rows(b), (std::vector<std::string>{"1 2 3", "1 4 5", "2 3 4"}));
    // The first special may not stay on its old cell, so it takes (0, 1);
    // the second then finds no other 1 and stays at its own old cell... which
    // the first took: it goes to the first free coloured cell instead.
    EXPECT_EQ(b.transformsLocations.Entries(),
              (std::vector<std::pair<Cell, Board::Special>>{{{0, 1}, {1, T::Vertical4}},
                                                            {{0, 0}, {1, T::T32}}}));
}

TEST(Shuffle, LoneSpecialStaysOnItsOldCell) {
    ScriptedController ctl;
    Board b = BoardFromRows(ctl, {"1 2 3", "4 5 0", "2 3 4"});
    b.SetCell(0, 0, 1, T::L212);
    ctl.ints = std::vector<int>(9, 0);
    b.RandomlyDistribute();
    EXPECT_EQ(b.TransformAt(0, 0), (Board::Special{1, T::L212}));
}

TEST(Shuffle, HomelessSpecialNeverSharesACell) {
    ScriptedController ctl;
    // Two specials of colour 1; after the rearrangement the only 1 is on the
    // second one's old cell, which the first takes. The second may not stay
    // there too: it takes the first free coloured cell.
    Board b = BoardFromRows(ctl, {"0 1 2", "3 4 5", "2 3 4"});
    b.SetCell(0, 0, 1, T::Vertical4);
    b.values[0] = 0;
    b.SetCell(1, 0, 1, T::Horizontal4);
    ctl.ints = std::vector<int>(9, 0);  // every tile stays
    b.RandomlyDistribute();
    EXPECT_EQ(b.transformsLocations.Entries(),
              (std::vector<std::pair<Cell, Board::Special>>{{{1, 0}, {1, T::Vertical4}},
                                                            {{0, 0}, {1, T::Horizontal4}}}));
}

TEST(Shuffle, ShuffleEndsPlayableWithoutMatchesAndIsBounded) {
    StandaloneBoardController ctl(8);
    auto b = Board::Create(7, 7, 3, Board::PlayerStartNormalColors, {}, ctl);
    b->Shuffle(false);
    EXPECT_TRUE(b->IsPlayable());
    EXPECT_TRUE(b->FindMatches().empty());

    // A board that can never be playable: no window of three cells.
    struct Quiet : IBoardLog {
        int errors = 0;
        void Write(BoardLogLevel level, std::string_view) override {
            errors += level == BoardLogLevel::Error;
        }
    } log;
    StandaloneBoardController c2(1);
    Board stuck = BoardFromRows(c2, {"0 1", "2 3"});
    stuck.SetLog(&log);
    stuck.Shuffle(false);
    EXPECT_EQ(log.errors, 1);
}
