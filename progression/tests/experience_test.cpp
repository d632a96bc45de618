/*
 * Pins the bones on both sides of each step, for the share of moves left in single player and for
 * the point difference in a duel.
 */
#include <gtest/gtest.h>

#include "progression/ExperienceSystem.h"

TEST(ExperienceSystem, BonesFollowTheShareOfMovesAndThePointDifference) {
    struct Single {
        int left, max, bones;
    };
    // With -1 moves left the result is -1, while a maximum of 0 still gives 1.
    for (const Single& c : {Single{-1, 10, -1}, Single{0, 10, 1}, Single{2, 10, 1}, Single{3, 10, 2},
                            Single{5, 10, 2}, Single{6, 10, 3}, Single{10, 10, 3}, Single{4, 0, 1}})
        EXPECT_EQ(ExperienceSystem::CalculateBonesSinglePlayer(c.left, c.max), c.bones) << c.left << "/" << c.max;
    struct Duel {
        int difference, bones;
    };
    for (const Duel& c : {Duel{0, 1}, Duel{19, 1}, Duel{20, 2}, Duel{29, 2}, Duel{30, 3}, Duel{500, 3}})
        EXPECT_EQ(ExperienceSystem::CalculateBonesMultiplayer(c.difference), c.bones) << c.difference;
}
