/*
 * Checks each obstacle kind on small boards written out as rows of colour digits, with X for a
 * cell that holds no colour. A test puts entries straight into the board's obstacle layers,
 * triggers a single resolve step and then looks at the layers, the cell values, the points and the
 * reported removals. Fall and Fill are not run, so an emptied cell stays visible where it was.
 * Where a layer sits on a colourless cell, the test has to set both the layer and the cell value,
 * since they are stored apart.
 */
#include <gtest/gtest.h>

#include "match3/board/Board.h"
#include "match3/board/tests/BoardTestUtil.h"

using Cell = Board::Cell;
using E = Board::Espciales;
using T = Board::Transforms;
using Removal = StandaloneBoardController::Removal;

namespace {

// Resolves whatever runs stand on the board.
void ResolveStanding(Board& b) {
    Board::MatchList m = b.FindMatches();
    // A failed ASSERT leaves only this helper, not the test that called it. The check catches a
    // board whose rows hold no run, where nothing would be resolved.
    ASSERT_FALSE(m.empty());
    b.ResolveMatches(m);
}

// A 7 x 7 board with a run of three 1s at (0..2, 0) and otherwise no run.
const std::vector<std::string> kRunTopLeft = {
    "1 1 1 3 4 5 0", "2 3 4 5 0 1 2", "4 5 0 1 2 3 4", "0 1 2 3 4 5 0",
    "2 3 4 5 0 1 2", "4 5 0 1 2 3 4", "0 1 2 3 4 5 0",
};

}  // namespace

TEST(Obstacles, BasketBallGoesWhenItsCellIsMatchedOnly) {
    StandaloneBoardController ctl;
    ctl.recordRemovals = true;
    Board b = BoardFromRows(ctl, {"3 3 3 1", "1 3 2 4", "2 4 1 2"}, {5, 0, 0});
    b.EXTRA_POINTS_COORDINATES = {{1, 0}, {1, 1}};  // on the run, next to it
    ResolveStanding(b);
    EXPECT_EQ(b.EXTRA_POINTS_COORDINATES, (Board::CellList{{1, 1}}));
    // The three matched tiles give one point each and the ball adds its own. The ball at (1, 1)
    // touches the run but adds nothing.
    EXPECT_EQ(ctl.points[0], 3 + Board::BASKET_BALL_POINTS);
    // Obstacle removals carry -1 in place of a colour and no transform. The ball is reported after
    // the tiles of its run, hence back().
    EXPECT_EQ(ctl.removals.back(), (Removal{-1, T::None, E::PelotaBasquet, 1, 0}));
}

TEST(Obstacles, IceBreaksWhenMatchedAndTheTileStays) {
    StandaloneBoardController ctl;
    Board b = BoardFromRows(ctl, kRunTopLeft, {6, 0, 0});
    b.FROZEN_COORDINATES.Add({0, 0}, 1);  // on the run
    b.FROZEN_COORDINATES.Add({0, 1}, 2);  // next to it
    ResolveStanding(b);
    // The cell is part of the run and still holds its 1: the match used up the ice instead of the
    // tile.
    EXPECT_EQ(b.CellValue(0, 0), 1);
    EXPECT_FALSE(b.FrozenAt({0, 0}));
    EXPECT_TRUE(b.FrozenAt({0, 1}));
    EXPECT_EQ(b.CellValue(0, 1), 2);
}

TEST(Obstacles, KeysAndJail) {
    StandaloneBoardController ctl;
    ctl.recordRemovals = true;
    Board b = BoardFromRows(ctl,
                            {"0 1 2 3 4 5 0", "1 2 3 4 5 0 1", "2 3 4 X 0 1 2", "3 4 X X X 2 3",
                             "4 5 0 X 2 3 4", "5 0 1 2 3 4 5", "0 1 2 3 4 5 0"},
                            {7, 0, 0});
    // The order matters: the first entry is the jail itself and the other four are its keys, so
    // five entries give four keys left.
    b.LOCKED_COORDINATES = {{3, 3}, {2, 3}, {4, 3}, {3, 2}, {3, 4}};
    EXPECT_EQ(b.KeysLeft(), 4);
    EXPECT_FALSE(b.KeyAt({3, 3}));
    EXPECT_TRUE(b.KeyAt({2, 3}));
    // (0, 0) is not in the list, yet KeyAt is true for it. Its answer alone does not show that a
    // key lies there.
    EXPECT_TRUE(b.KeyAt({0, 0}));
    EXPECT_TRUE(b.JailAt(3, 3));

    // A neighbour emptied by a match: the key (3, 2) is collected and listed.
    b.values[b.Index(3, 1)] = Board::EMPTY;
    // The match list is empty on purpose: the empty cell (3, 1) next to the key is enough to
    // collect it.
    b.ResolveMatchesLockedTiles({});
    EXPECT_EQ(b.KeysLeft(), 3);
    EXPECT_EQ(b.emptyActionCoordinates, (Board::CellList{{3, 2}}));
    EXPECT_EQ(b.CellValue(3, 2), Board::EMPTY);

    // A row blast through the jail collects the keys on row 3 (not listed) and
    // leaves the jail closed.
    b.values[b.Index(3, 2)] = 4;  // refilled
    // Filling (3, 1) again takes away the empty neighbour, so what follows comes from the blast
    // alone.
    b.values[b.Index(3, 1)] = 5;
    b.emptyActionCoordinates.clear();
    Board::Horizontal4(b, 0, 3, 0, false);
    b.ResolveMatchesLockedTiles({});
    // The blast takes (2, 3) and (4, 3), so three keys become one; (3, 4) lies below row 3 and
    // stays.
    EXPECT_EQ(b.KeysLeft(), 1);
    EXPECT_TRUE(b.emptyActionCoordinates.empty());
    EXPECT_EQ(b.CellValue(3, 3), Board::ACTION);
    EXPECT_TRUE(b.JailAt(3, 3));

    // The fourth key opens the jail: 10 points, the list empties.
    for (int x = 0; x < 7; ++x) b.values[b.Index(x, 3)] = x == 3 ? Board::ACTION : 1;
    // (3, 5) lies just below the last key (3, 4). Row 3 was filled again first, so this is the
    // only gap beside the key.
    b.values[b.Index(3, 5)] = Board::EMPTY;
    b.ResolveMatchesLockedTiles({});
    EXPECT_TRUE(b.LOCKED_COORDINATES.empty());
    EXPECT_EQ(b.GetPointsForActionTiles(), Board::JAIL_POINTS);
    // Reading the points also resets them, so a second call gives 0. A caller has to keep the
    // first result.
    EXPECT_EQ(b.GetPointsForActionTiles(), 0);
    EXPECT_EQ(b.CellValue(3, 3), Board::EMPTY);
    // The key is listed before the jail, because the jail opens only once its last key is gone.
    EXPECT_EQ(b.emptyActionCoordinates, (Board::CellList{{3, 4}, {3, 3}}));
    // With the list empty KeysLeft gives 4 again, so 4 does not prove that a jail is on the board.
    EXPECT_EQ(b.KeysLeft(), 4);
    EXPECT_EQ(ctl.removals.back(), (Removal{-1, T::None, E::Pina, 3, 3}));
}

TEST(Obstacles, BoxBecomesSunThenSunScores) {
    StandaloneBoardController ctl;
    Board b = BoardFromRows(ctl, kRunTopLeft, {9, 0, 0});
    b.values[b.Index(0, 1)] = Board::ACTION;
    b.BOX_COORDINATES = {{0, 1}};  // below the run
    ResolveStanding(b);
    EXPECT_TRUE(b.BOX_COORDINATES.empty());
    EXPECT_EQ(b.SUN_COORDINATES, (Board::CellList{{0, 1}}));
    EXPECT_EQ(b.CellValue(0, 1), Board::SUN_COLOR);
    // The cell is listed although it now holds a sun and is not empty, so the list means cells
    // whose obstacle changed, not gaps.
    EXPECT_EQ(b.emptyActionCoordinates, (Board::CellList{{0, 1}}));
    EXPECT_EQ(b.ActionAt({0, 1}), E::Sol);

    // The sun is matched like a colour 5 tile: 10 points.
    StandaloneBoardController ctl2;
    Board s = BoardFromRows(ctl2, {"5 5 5 1", "1 2 3 4", "2 3 4 1"}, {9, 0, 0});
    s.SUN_COORDINATES = {{2, 0}};
    ResolveStanding(s);
    EXPECT_TRUE(s.SUN_COORDINATES.empty());
    EXPECT_EQ(ctl2.points[0], 3 + Board::SUN_POINTS);

    // A booster hit on a box does the same.
    StandaloneBoardController ctl3;
    Board h = BoardFromRows(ctl3, {"X 1", "2 3"}, {9, 0, 0});
    h.BOX_COORDINATES = {{0, 0}};
    EXPECT_TRUE(h.ResolveBoosterHit({0, 0}));
    EXPECT_EQ(h.SUN_COORDINATES, (Board::CellList{{0, 0}}));
    EXPECT_EQ(h.CellValue(0, 0), 5);
    // A plain tile gives false, so the result tells whether the hit met an obstacle.
    EXPECT_FALSE(h.ResolveBoosterHit({1, 1}));
}

TEST(Obstacles, SausageChargesFiveTimesThenClears) {
    StandaloneBoardController ctl;
    Board b = BoardFromRows(ctl, {"1 X", "2 3"}, {10, 0, 0});
    b.ACUMULATOR_VALUES.Add({1, 0}, 1);
    // The charge starts at 1, and four emptied neighbours raise it to 2, 3, 4 and 5 while the cell
    // stays blocked. The next hit, after the loop, clears the sausage instead of counting to 6.
    for (int expected = 2; expected <= 5; ++expected) {
        b.values[0] = Board::EMPTY;  // a neighbour emptied
        b.ResolveMatchesAcumulatorTiles({}, false);
        EXPECT_EQ(b.AcumulatorAt(1, 0), expected);
        EXPECT_EQ(b.CellValue(1, 0), Board::ACTION);
        b.values[0] = 1;
    }
    b.values[0] = Board::EMPTY;
    b.ResolveMatchesAcumulatorTiles({}, false);
    EXPECT_FALSE(b.AcumulatorAtCell({1, 0}));
    EXPECT_EQ(b.CellValue(1, 0), Board::EMPTY);
    EXPECT_EQ(b.GetPointsForActionTiles(), Board::SAUSAGE_POINTS);
    EXPECT_EQ(b.emptyActionCoordinates, (Board::CellList{{1, 0}}));
}

TEST(Obstacles, BoosterChargesASausageOnceUntilReset) {
    StandaloneBoardController ctl;
    Board b = BoardFromRows(ctl, {"1 2 3", "4 X 5", "1 2 3"}, {10, 0, 0});
    b.ACUMULATOR_VALUES.Add({1, 1}, 1);
    b.ClearBoosterTilesCounted();
    // The booster's cells surround the sausage and hit it too.
    for (Cell c : {Cell{0, 1}, Cell{1, 0}, Cell{2, 1}, Cell{1, 2}})
        b.values[b.Index(c)] = Board::EMPTY;
    EXPECT_TRUE(b.ResolveBoosterHit({1, 1}));
    // Four empty neighbours would be reason to charge again, but this booster has already counted
    // the sausage, so it stays at 2. Only ClearBoosterTilesCounted lets the next hit raise it to
    // 3.
    b.ResolveMatchesAcumulatorTiles({}, true);
    EXPECT_EQ(b.AcumulatorAt(1, 1), 2);
    EXPECT_EQ(b.CellValue(1, 1), Board::ACTION);
    b.ClearBoosterTilesCounted();
    EXPECT_TRUE(b.ResolveBoosterHit({1, 1}));
    EXPECT_EQ(b.AcumulatorAt(1, 1), 3);
}

TEST(Obstacles, OnlineSetUpByRank) {
    {  // rank 5: the first three cells of colour 3, none drawn
        StandaloneBoardController ctl;
        Board b = BoardFromRows(ctl, {"0 3 1", "2 4 3"}, {5, 0, 0});
        b.SetupActionTiles({}, 0);
        // The board has only two cells of colour 3; the set-up takes both and does not fail for
        // want of a third.
        EXPECT_EQ(b.EXTRA_POINTS_COORDINATES, (Board::CellList{{1, 0}, {2, 1}}));
        EXPECT_EQ(ctl.draws, 0);
    }
    {  // rank 6: drawn cells, redrawn while taken
        ScriptedController ctl;
        Board b = BoardFromRows(ctl, {"0 3 1", "2 4 3"}, {6, 0, 0});
        ctl.ints = {4, 4, 0, 5};
        b.SetupActionTiles({}, 0);
        // A draw is a row by row cell index: 4 is (1, 1), the second 4 is taken and drawn again, 0
        // is (0, 0) and 5 is (2, 1). Each entry stores the colour of its cell, here 4, 0 and 3.
        EXPECT_EQ(b.FROZEN_COORDINATES.Entries(),
                  (std::vector<std::pair<Cell, int>>{{{1, 1}, 4}, {{0, 0}, 0}, {{2, 1}, 3}}));
    }
    {  // rank 7: two discarded draws, the fixed jail
        ScriptedController ctl;
        Board b = BoardFromRows(ctl, std::vector<std::string>(7, "0 1 2 0 1 2 0"), {7, 0, 0});
        b.SetupActionTiles({}, 0);
        // The jail does not depend on these draws, but they move the generator on. Dropping them
        // would change every random number drawn afterwards.
        EXPECT_EQ(ctl.draws, 2);
        EXPECT_EQ(b.LOCKED_COORDINATES, (Board::CellList{{3, 3}, {2, 3}, {4, 3}, {3, 2}, {3, 4}}));
        for (Cell c : b.LOCKED_COORDINATES) EXPECT_EQ(b.CellValue(c), Board::ACTION);
    }
    {  // rank 9: three boxes; rank 10: one sausage; other ranks nothing
        StandaloneBoardController c9(4), c10(4), c3(4);
        Board b9 = BoardFromRows(c9, std::vector<std::string>(7, "0 1 2 0 1 2 0"), {9, 0, 0});
        Board b10 = BoardFromRows(c10, std::vector<std::string>(7, "0 1 2 0 1 2 0"), {10, 0, 0});
        Board b3 = BoardFromRows(c3, std::vector<std::string>(7, "0 1 2 0 1 2 0"), {3, 0, 0});
        b9.SetupActionTiles({}, 0);
        b10.SetupActionTiles({}, 0);
        b3.SetupActionTiles({}, 0);
        EXPECT_EQ(b9.BOX_COORDINATES.size(), 3u);
        for (Cell c : b9.BOX_COORDINATES) EXPECT_EQ(b9.CellValue(c), Board::ACTION);
        EXPECT_EQ(b10.ACUMULATOR_VALUES.Count(), 1);
        EXPECT_EQ(b3.ToString(),
                  BoardFromRows(c3, std::vector<std::string>(7, "0 1 2 0 1 2 0")).ToString());
    }
}

TEST(Obstacles, SinglePlayerGoalsPlaceAndQueue) {
    ScriptedController ctl;
    ctl.singlePlayer = true;
    Board b = BoardFromRows(ctl, std::vector<std::string>(7, "0 1 2 0 1 2 0"));
    using F = Board::FichaNecesaria;
    // Ice: place 4 of 10 (a cell drawn again is dropped from the candidates),
    // queue half of the other 6. Suns queue boxes.
    ctl.platformInts = {4, 0, 0, 1, 0, 0};
    b.SetupActionTiles({F{10, Board::Colores::Cualquiera, T::None, E::Hielo},
                        F{6, Board::Colores::Cualquiera, T::None, E::Sol}},
                       50);
    EXPECT_EQ(b.FROZEN_COORDINATES.Count(), 4);
    // Of 10 ice goals 4 are placed, and 50 percent of the remaining 6 gives 3 in the queue. The 6
    // suns are queued in full, as boxes.
    EXPECT_EQ(b.ACTION_TILES_LEFT, (std::vector<Board::ActionCount>{{E::Hielo, 3}, {E::Caja, 6}}));
    EXPECT_TRUE(ctl.platformInts.empty());
    b.AddActionTilesLeft(E::Hielo, 2);
    // Adding to a kind already queued sums the counts, 3 + 2 = 5, and moves the entry to the end.
    EXPECT_EQ(b.ACTION_TILES_LEFT, (std::vector<Board::ActionCount>{{E::Caja, 6}, {E::Hielo, 5}}));
}

TEST(Obstacles, GetActionForAndPoints) {
    StandaloneBoardController ctl;
    Board b = BoardFromRows(ctl, {"3 1 X 5 X", "X X 2 1 0"});
    b.EXTRA_POINTS_COORDINATES = {{0, 0}};
    b.FROZEN_COORDINATES.Add({1, 0}, 1);
    b.BOX_COORDINATES = {{2, 0}};
    b.SUN_COORDINATES = {{3, 0}};
    b.ACUMULATOR_VALUES.Add({4, 0}, 2);
    b.LOCKED_COORDINATES = {{0, 1}, {1, 1}};
    // One obstacle of each kind lies on row 0, so the index in this table is the x of the cell.
    const E expected[] = {E::PelotaBasquet, E::Hielo, E::Caja, E::Sol, E::Salchicha};
    for (int x = 0; x < 5; ++x) EXPECT_EQ(b.ActionAt({x, 0}), expected[x]);
    EXPECT_EQ(b.ActionAt({0, 1}), E::Pina);
    EXPECT_EQ(b.ActionAt({1, 1}), E::Llave);
    EXPECT_EQ(b.ActionAt({2, 1}), E::None);
    EXPECT_TRUE(b.MovableAt(0, 0));
    EXPECT_FALSE(b.MovableAt(1, 0));
    EXPECT_TRUE(b.MovableAt(3, 0));
    // The test is for a cell that has a locked one below it. (0, 1) is locked itself but has
    // nothing beneath it.
    EXPECT_FALSE(b.AboveLocked({0, 1}));
    EXPECT_TRUE(b.AboveLocked({0, 0}));
    EXPECT_EQ(Board::GetActionPoints("Basket"), 3);
    EXPECT_EQ(Board::GetActionPoints("Sausages"), 50);
    EXPECT_EQ(Board::GetActionPoints("Ice"), 0);

    b.StoreActionTiles();
    b.EXTRA_POINTS_COORDINATES.clear();
    b.FROZEN_COORDINATES.Clear();
    // Both layers were emptied after the store, so the entries can only come from the stored copy.
    b.RestoreActionTiles();
    EXPECT_EQ(b.EXTRA_POINTS_COORDINATES, (Board::CellList{{0, 0}}));
    EXPECT_TRUE(b.FrozenAt({1, 0}));
}
