#include <gtest/gtest.h>

#include "progression/experience/ExperienceSystem.h"

TEST(ExperienceSystem, BonesFollowTheShareOfMovesAndThePointDifference) {
    struct Single {
        int left, max, bones;
    };
    // A level without a move limit: n / 0 is infinite (3 points, -1 below 0); 0 / 0 is not a
    // number, which counts as the top share.
    for (const Single& c : {Single{-1, 10, -1}, Single{0, 10, 1}, Single{2, 10, 1}, Single{3, 10, 2},
                            Single{5, 10, 2}, Single{6, 10, 3}, Single{10, 10, 3}, Single{4, 0, 3},
                            Single{0, 0, 3}, Single{-1, 0, -1}})
        EXPECT_EQ(ExperienceSystem::CalculateBonesSinglePlayer(c.left, c.max), c.bones) << c.left << "/" << c.max;
    struct Duel {
        float difference;
        int bones;
    };
    for (const Duel& c : {Duel{0, 1}, Duel{19, 1}, Duel{19.5f, 1}, Duel{20, 2}, Duel{29, 2}, Duel{30, 3},
                          Duel{500, 3}})
        EXPECT_EQ(ExperienceSystem::CalculateBonesMultiplayer(c.difference), c.bones) << c.difference;
}
