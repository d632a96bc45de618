#include <gtest/gtest.h>

#include "match3/board/Board.h"
#include "match3/board/StandaloneBoardController.h"

// A refilled cell's numbers drawn in one call must be those of the single
// calls, in their order: both devices of a match draw from one sequence.
TEST(CellDraws, OneCallDrawsTheNumbersOfTheSingleCallsInOrder) {
    struct Case {
        int colors, transforms, actions;
    };
    const Case cases[] = {{6, 0, 0}, {6, 4, 0}, {6, 0, 5}, {6, 4, 5}, {1, 1, 1}, {0, 0, 0}, {5, 0, 1}};
    StandaloneBoardController batched(424242), single(424242);
    for (int round = 0; round < 40; ++round)
        for (const Case& c : cases) {
            const auto a = batched.DrawCell(c.colors, c.transforms, c.actions);
            const auto b = single.IBoardController::DrawCell(c.colors, c.transforms, c.actions);
            ASSERT_EQ(a.color, b.color) << round;
            ASSERT_EQ(a.first, b.first) << round;
            ASSERT_EQ(a.second, b.second) << round;
            ASSERT_EQ(a.transform, b.transform) << round;
            ASSERT_EQ(a.action, b.action) << round;
        }
    EXPECT_EQ(batched.generator, single.generator);
    EXPECT_EQ(batched.draws, single.draws);
}

// A controller derived from the standalone one that answers the draws itself
// is asked for every number (the one-call path is the base class's own).
TEST(CellDraws, ADerivedControllersOwnAnswersAreUsed) {
    struct Fixed : StandaloneBoardController {
        int ints = 0, floats = 0;
        int Random(int min, int) override {
            ++ints;
            return min + (ints == 2 ? 2 : 0);
        }
        float RandomFloat(float, float) override {
            ++floats;
            return 0.5f;
        }
    } fixed;
    const auto d = fixed.DrawCell(6, 3, 0);
    EXPECT_EQ(fixed.ints, 2);
    EXPECT_EQ(fixed.floats, 2);
    EXPECT_EQ(d.color, 0);
    EXPECT_EQ(d.first, 0.5f);
    EXPECT_EQ(d.transform, 2);
    EXPECT_EQ(d.action, 0);
    EXPECT_EQ(fixed.draws, 0);
}
