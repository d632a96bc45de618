/*
 * Covers how tiles drop into empty cells and how the gaps left at the top are refilled. Fall moves
 * tiles together with their specials and obstacle layers; Fill then draws a colour and two floats
 * per empty cell, which decide between a plain tile, a special and a queued obstacle. The refill
 * tests script those draws through the controller's queues. Scripted values are returned without a
 * range check and must be listed in the order the board asks for them.
 */
#include <gtest/gtest.h>

#include "match3/board/Board.h"
#include "match3/board/tests/BoardTestUtil.h"

using Cell = Board::Cell;
using E = Board::Espciales;
using T = Board::Transforms;

TEST(Falls, TilesDropInOrderAndRefillTopToBottom) {
    ScriptedController ctl;
    Board b = BoardFromRows(ctl, {"1", "2", "3", "4", ".", ".", "."});
    b.SetCell(0, 1, 2, T::Vertical4);
    b.Fall();
    EXPECT_EQ(Rows(b), (std::vector<std::string>{".", ".", ".", "1", "2", "3", "4"}));
    // The tile starts in row 1 and three empty cells lie below it, so its special arrives in row
    // 4.
    EXPECT_EQ(b.TransformAt(0, 4), (Board::Special{2, T::Vertical4}));
    EXPECT_FALSE(b.HasTransform(0, 1));

    // Three cells, three draws each: colour position, r1, r2.
    ctl.ints = {5, 4, 3};
    ctl.floats = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    b.Fill();
    EXPECT_EQ(Rows(b), (std::vector<std::string>{"5", "4", "3", "1", "2", "3", "4"}));
    // Empty queues show that no scripted draw was left over.
    EXPECT_TRUE(ctl.ints.empty());
    EXPECT_TRUE(ctl.floats.empty());
}

TEST(Falls, TileJumpsOverTheJailColumn) {
    StandaloneBoardController ctl;
    for (bool targetEmpty : {true, false}) {
        Board b =
            BoardFromRows(ctl, {"0 1 2 3 4 5 0", "1 2 3 4 5 0 1", "2 3 4 X 0 1 2", "3 4 X X X 2 3",
                                "4 5 0 X 2 3 4", "5 0 1 . 3 4 5", "0 1 2 3 4 5 0"});
        // The locked cells form a cross around (3, 3). Its column arm blocks rows 2 to 4, so the
        // only way from (3, 1) down to (3, 5) is over it.
        b.LOCKED_COORDINATES = {{3, 3}, {2, 3}, {4, 3}, {3, 2}, {3, 4}};
        // With the target occupied nothing in this column has room to move.
        if (!targetEmpty) b.values[b.Index(3, 5)] = 1;
        const int above = b.CellValue(3, 1);
        b.Fall();
        if (targetEmpty) {
            EXPECT_EQ(b.CellValue(3, 5), above);
            EXPECT_EQ(b.CellValue(3, 0), Board::EMPTY);  // the column above moved down one
            // Column 3 starts with 3 over 4: the 4 jumps to row 5 and the 3 follows into row 1.
            EXPECT_EQ(b.CellValue(3, 1), 3);
        } else {
            EXPECT_EQ(b.CellValue(3, 1), above);
        }
        EXPECT_EQ(b.CellValue(3, 2), Board::ACTION);
        EXPECT_EQ(b.CellValue(3, 3), Board::ACTION);
        EXPECT_EQ(b.CellValue(3, 4), Board::ACTION);
    }
}

TEST(Falls, ObstacleLayersFollowTheirTiles) {
    StandaloneBoardController ctl;
    ctl.singlePlayer = true;
    // One kind of layer per column. The box and the accumulator sit on ACTION cells, the other
    // three on coloured tiles, and all must land two rows down with their tile.
    Board b = BoardFromRows(ctl, {"3 X 5 2 X", ". . . . .", ". . . . ."});
    b.EXTRA_POINTS_COORDINATES = {{0, 0}};
    b.BOX_COORDINATES = {{1, 0}};
    b.SUN_COORDINATES = {{2, 0}};
    b.FROZEN_COORDINATES.Add({3, 0}, 2);
    b.ACUMULATOR_VALUES.Add({4, 0}, 4);
    b.Fall();
    EXPECT_EQ(Rows(b)[2], "3 X 5 2 X");
    EXPECT_EQ(b.EXTRA_POINTS_COORDINATES, (Board::CellList{{0, 2}}));
    EXPECT_EQ(b.BOX_COORDINATES, (Board::CellList{{1, 2}}));
    EXPECT_EQ(b.SUN_COORDINATES, (Board::CellList{{2, 2}}));
    EXPECT_EQ(*b.FROZEN_COORDINATES.Find({3, 2}), 2);
    EXPECT_EQ(b.AcumulatorAt(4, 2), 4);
    // A count of one shows that the entry was moved and not copied.
    EXPECT_EQ(b.FROZEN_COORDINATES.Count(), 1);

    // Online only the local rank's layer follows.
    StandaloneBoardController online;
    Board o = BoardFromRows(online, {"3 5", ". ."}, {9, 0, 0});
    o.EXTRA_POINTS_COORDINATES = {{0, 0}};
    o.SUN_COORDINATES = {{1, 0}};
    o.Fall();
    EXPECT_EQ(o.EXTRA_POINTS_COORDINATES, (Board::CellList{{0, 0}}));
    EXPECT_EQ(o.SUN_COORDINATES, (Board::CellList{{1, 1}}));
}

TEST(Refills, QueuedObstaclesSpawnAndLeaveTheList) {
    // One cell refilled per Fill: colour draw, r1, r2, then the queue draw.
    ScriptedController ctl;
    ctl.singlePlayer = true;
    Board b = BoardFromRows(ctl, {". 1", "2 3"});
    b.ACTION_TILES_LEFT = {{E::Caja, 1}};
    // The first 0 is the colour, the second the position in the obstacle queue. The colour is
    // drawn even though the box then turns the cell into ACTION.
    ctl.ints = {0, 0};
    ctl.floats = {0.9f, 0.1f};  // r2 below 0.25: an obstacle
    b.Fill();
    EXPECT_EQ(b.CellValue(0, 0), Board::ACTION);
    EXPECT_EQ(b.BOX_COORDINATES, (Board::CellList{{0, 0}}));
    EXPECT_TRUE(b.ACTION_TILES_LEFT.empty());

    // An empty queue: a low r2 gives a plain colour, no special either.
    b.values[b.Index(1, 0)] = Board::EMPTY;
    ctl.ints = {4};
    ctl.floats = {0.01f, 0.1f};
    b.Fill();
    EXPECT_EQ(b.CellValue(1, 0), 4);
    EXPECT_EQ(b.transformsLocations.Count(), 0);
}

TEST(Refills, SpawningMovesTheEntryToTheEnd) {
    ScriptedController ctl;
    ctl.singlePlayer = true;
    Board b = BoardFromRows(ctl, {". 1", "2 3"});
    b.ACTION_TILES_LEFT = {{E::Hielo, 2}, {E::Caja, 3}};
    ctl.ints = {2, 0};  // colour 2, first queue entry (ice)
    ctl.floats = {0.9f, 0.2f};
    b.Fill();
    // Unlike a box, ice keeps the drawn colour in the cell and only adds a layer over it.
    EXPECT_EQ(b.CellValue(0, 0), 2);
    EXPECT_EQ(*b.FROZEN_COORDINATES.Find({0, 0}), 2);
    // One ice was used, so its count falls from 2 to 1 and the entry goes behind the boxes.
    EXPECT_EQ(b.ACTION_TILES_LEFT, (std::vector<Board::ActionCount>{{E::Caja, 3}, {E::Hielo, 1}}));
}

TEST(Refills, ZeroCountEntryStillSpawnsOnce) {
    ScriptedController ctl;
    ctl.singlePlayer = true;
    Board b = BoardFromRows(ctl, {". .", "2 3"});
    b.ACTION_TILES_LEFT = {{E::Salchicha, 0}};
    // The first cell takes colour 1 and queue position 0. The second takes only colour 3, because
    // the entry is gone by then and its low r2 has nothing to pick.
    ctl.ints = {1, 0, 3};
    ctl.floats = {0.9f, 0.1f, 0.9f, 0.1f};
    b.Fill();
    EXPECT_EQ(b.AcumulatorAt(0, 0), 1);
    EXPECT_EQ(b.CellValue(0, 0), Board::ACTION);
    EXPECT_TRUE(b.ACTION_TILES_LEFT.empty());
    EXPECT_EQ(b.CellValue(1, 0), 3);  // the queue is empty now: a plain tile
}

TEST(Refills, PoolSpecialsNeedALowR1AndAHighR2) {
    ScriptedController ctl;
    ctl.singlePlayer = true;
    Board b = BoardFromRows(ctl, {". . .", "2 3 4"});
    b.validTransformValues = {{T::L212, 5}, {T::T32, 5}};
    ctl.ints = {1, 1, 1, 1, 1, 0};
    // Pairs of r1 and r2 per cell: (0.04, 0.9) passes both tests, (0.06, 0.9) fails on r1 and
    // (0.04, 0.2) fails on r2.
    ctl.floats = {0.04f, 0.9f, 0.06f, 0.9f, 0.04f, 0.2f};
    b.Fill();
    // The second integer, 1, picks the second pool entry, T32; the special takes the drawn colour
    // 1.
    EXPECT_EQ(b.TransformAt(0, 0), (Board::Special{1, T::T32}));
    EXPECT_FALSE(b.HasTransform(1, 0));
    EXPECT_FALSE(b.HasTransform(2, 0));  // r2 below 0.25 with no queue: plain
    EXPECT_EQ(Rows(b)[0], "1 1 1");
}
