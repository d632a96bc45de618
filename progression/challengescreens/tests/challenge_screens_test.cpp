#include <gtest/gtest.h>
#include "progression/challengescreens/ChallengesPopUp.h"
TEST(ChallengeTrackFill, Placeholder) { EXPECT_EQ(ChallengesPopUp::FillWidth(40, {10, 50, 100}, 260, 150), 30.f / 40 * 260 + 150); }
