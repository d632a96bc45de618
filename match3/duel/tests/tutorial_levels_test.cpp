// The shipped tutorial boards: with the seeds of the duel and the cells the scripts paint,
// every swap the hand shows makes a match (match 3's first a green one), and a player who
// follows the hand, then the idle hint, meets the goals before the moves run out.
#include <gtest/gtest.h>

#include <string>

#include "match3/duel/tests/TutorialMatches.h"

namespace {

using namespace tutorialmatches;

TEST(TutorialLevels, FollowingTheHandsAndThenTheIdleHintWinsEveryTutorialMatch) {
    for (const Match& m : Matches()) {
        SCOPED_TRACE("match " + std::to_string(m.number));
        EXPECT_EQ(m.seed, GameController::kTutorialSeeds[m.loadStep]);
        Driver driver(m);
        Plan plan;
        ASSERT_NO_FATAL_FAILURE(PlanMatch(m, driver, &plan));
        EXPECT_TRUE(plan.won) << "the moves ran out on\n" << driver.board().ToString();
        EXPECT_EQ(driver.host.GetCurrency("Tutorial"), m.stepAfterWin);
        // The welcome's second page counts the first goal: it asks for some tiles.
        EXPECT_GT(plan.firstGoal, 0);
        // In match 3 the booster lesson comes before the match ends.
        if (m.number == 3) {
            bool booster = false;
            for (const Move& mv : plan.moves) booster |= mv.kind == Move::Kind::Booster;
            EXPECT_TRUE(booster) << "the booster bar never filled";
        }
    }
}

// Match 3 can be lost (the booster lesson and match 3 come again then): a player who keeps
// away from the goal's colour runs out of moves, and the step stays at the lesson's.
TEST(TutorialLevels, MatchThreeIsLostByAPlayerWhoKeepsAwayFromTheGoalsColour) {
    const Match& m = Matches()[2];
    Driver driver(m);
    Plan plan;
    ASSERT_NO_FATAL_FAILURE(PlanLoss(m, driver, &plan));
    EXPECT_FALSE(plan.won);
    EXPECT_EQ(driver.gc->ActionsLeft(), 0);
    EXPECT_EQ(driver.host.GetCurrency("Tutorial"), 2);
}

}  // namespace
