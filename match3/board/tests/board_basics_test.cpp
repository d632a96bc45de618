/*
 * Pins the basic contract of a board: cell lookup, placing specials, the text dump, seeded
 * creation, the number of random draws and the static access to a current board. Small boards are
 * written out as rows so that each expected value can be read from them; larger ones come from a
 * fixed seed. The static accessors share Board::instance, which Initialize sets and the last test
 * swaps out for a while.
 */
#include <gtest/gtest.h>

#include "match3/board/Board.h"
#include "match3/board/StandaloneBoardController.h"
#include "match3/board/tests/BoardTestUtil.h"

using Cell = Board::Cell;
using T = Board::Transforms;

TEST(BoardBasics, OutOfBoardLookupsAnswerDisabled) {
    StandaloneBoardController c;
    Board b = BoardFromRows(c, {"0 1 2", "3 4 5", "0 1 2"});
    EXPECT_EQ(b.Value(-1), Board::DISABLED);
    EXPECT_EQ(b.Value(9), Board::DISABLED);
    // Cells are stored row by row, index = x + y * width, so index 8 is (2, 2) in a board three
    // wide and index 9 is the first one past the end.
    EXPECT_EQ(b.Value(8), 2);
    // Value(x, y) checks only the array index: (-1, 1) reads the row above.
    EXPECT_EQ(b.Value(-1, 1), 2);
    EXPECT_EQ(b.CellValue(-1, 1), Board::DISABLED);
    EXPECT_EQ(b.GetValueOffset(0, 0, -1, 0), Board::DISABLED);
    EXPECT_EQ(b.GetValueOffset(2, 2, 1, 0), Board::DISABLED);
    EXPECT_EQ(b.GetValueOffset(2, 2, 0, 1), Board::DISABLED);
    // Offsets are added to the cell: (0, 0) plus (1, 1) is index 4, which holds 4.
    EXPECT_EQ(b.GetValueOffset(0, 0, 1, 1), 4);
    EXPECT_EQ(b.CoordinateOf(7), (Cell{1, 2}));
}

TEST(BoardBasics, SetKeepsOrReplacesSpecial) {
    StandaloneBoardController c;
    Board b = BoardFromRows(c, {"0 1 2", "3 4 5", "0 1 2"});
    b.SetCell(1, 1, 4, T::T32);
    b.SetCell(1, 1, 2, T::None);  // colour changes, the special stays
    EXPECT_EQ(b.CellValue(1, 1), 2);
    // A special stores its own colour. The cell now holds 2 while the special still says 4, so
    // code must not assume that the two agree.
    EXPECT_EQ(b.TransformAt(1, 1), (Board::Special{4, T::T32}));
    b.SetCell(1, 1, 3, T::Vertical4);
    EXPECT_EQ(b.TransformAt(1, 1), (Board::Special{3, T::Vertical4}));
    EXPECT_EQ(b.transformsLocations.Count(), 1);
    b.SetCell(5, 5, 1, T::L212);  // outside: ignored
    EXPECT_EQ(b.transformsLocations.Count(), 1);
}

TEST(BoardBasics, DumpFormat) {
    StandaloneBoardController c;
    Board b = BoardFromRows(c, {"0 1 X", ". 3 5"});
    b.validValues = {0, 1, 2};
    b.SetCell(1, 0, 1, T::Horizontal4);
    b.EXTRA_POINTS_COORDINATES = {{1, 1}};
    b.BOX_COORDINATES = {{2, 0}};
    b.SUN_COORDINATES = {{2, 1}};
    b.ACUMULATOR_VALUES.Add({0, 1}, 3);
    // Cell codes are padded to two characters and followed by a space, with ACTION printed as -3
    // and EMPTY as -1. A transform line gives x, y, colour and name.
    EXPECT_EQ(b.ToString(),
              "Width: 3, Height: 2\nValid values: 0 1 2"
              "\n 0  1 -3 \n-1  3  5 "
              "\nTransforms:\n1 0 1 Horizontal4"
              "\nBasket:\n1 1\nBox:\n2 0\nSun:\n2 1\nSausage:\n0 1 3");
}

// The three controllers are separate but equally seeded, so each board sees the same stream of
// draws. Sharing one controller would let the first board use up draws and shift the others.
TEST(BoardBasics, SameSeedSameBoardAndColourSetsExchangeZeroAndTwo) {
    for (int seed : {0, 1, -7, 99991, 2147483647}) {
        StandaloneBoardController a(seed), b(seed), e(seed);
        auto first = Board::Create(7, 7, 3, Board::PlayerStartNormalColors, {}, a);
        auto second = Board::Create(7, 7, 3, Board::PlayerStartNormalColors, {}, b);
        auto enemy = Board::Create(7, 7, 3, Board::EnemyStartNormalColors, {}, e);
        EXPECT_EQ(first->ToString(), second->ToString());
        for (size_t i = 0; i < first->values.size(); ++i) {
            const int v = first->values[i];
            // The expected enemy colour: 0 becomes 2, 2 becomes 0, and a 5 stays 5.
            const int swapped = v == 0 ? 2 : v == 2 ? 0 : v;
            ASSERT_EQ(enemy->values[i], swapped) << "seed " << seed << " cell " << i;
        }
        EXPECT_TRUE(first->IsPlayable());
        EXPECT_TRUE(first->FindMatches().empty());
        EXPECT_EQ(first->EmptyCount(), 0);
    }
}

TEST(BoardBasics, InitializeInstallsTheCurrentBoard) {
    StandaloneBoardController c(5);
    Board& b = Board::Initialize(7, 7, 3, Board::PlayerStartLevel8Colors, {}, c);
    EXPECT_EQ(Board::instance, &b);
    EXPECT_EQ(Board::Width(), 7);
    EXPECT_EQ(&Board::Values(), &b.values);
    for (int v : b.values) EXPECT_NE(v, 4);  // colour 4 is not in the set
    Board::Set(0, 0, 1, T::L212);
    EXPECT_TRUE(Board::IsTransform(0, 0));
    EXPECT_EQ(Board::GetTransformLocations().Count(), 1);
}

TEST(BoardBasics, EachPlainCellDrawsThreeNumbers) {
    StandaloneBoardController c(3);
    auto b = Board::Create(7, 7, 3, Board::PlayerStartNormalColors, {}, c);
    // Create has already drawn for the whole board, so only the difference from here on counts.
    const int64_t before = c.draws;
    b->SetRandomValue(0, 0, true);
    EXPECT_EQ(c.draws - before, 3);
    b->validTransformValues = {{T::T32, 1}};
    b->ACTION_TILES_LEFT = {{Board::Espciales::Caja, 1}};
    const int64_t mid = c.draws;
    b->RamdomValue(0.05f, 0.25f);
    // With one pool special and one queued obstacle available, the call costs 5 draws instead of
    // 3. A change in this number shifts every later value of a seeded match.
    EXPECT_EQ(c.draws - mid, 5);
}

TEST(BoardBasics, StaticAccessorsWithoutABoardAnswerAnEmptyBoard) {
    // The previous board is put back at the end. The checks in between are EXPECT and not ASSERT,
    // since a failing ASSERT would return before the restore and leave later tests without their
    // board.
    Board* saved = Board::instance;
    Board::instance = nullptr;
    EXPECT_EQ(Board::Width(), 0);
    EXPECT_EQ(Board::Current().CellValue(0, 0), Board::DISABLED);
    EXPECT_FALSE(Board::IsTransform(0, 0));
    Board::Set(0, 0, 1, T::T32);  // ignored: outside the (empty) board
    EXPECT_FALSE(Board::IsTransform(0, 0));
    EXPECT_TRUE(Board::Matches().empty());
    Board::instance = saved;
}
