/*
 * Walks one profile through a whole cycle of the sugar mode, from counting victories through the
 * active games and the lock to counting again, with a clock the test sets by hand.
 */
#include <gtest/gtest.h>

#include "match3/duel/ProfileSugarTime.h"

namespace {

// The same tick count fills the three times, so the machine's time zone plays no part.
DateTime_Online At(std::int64_t ticks) {
    return DateTime_Online(DateTime(ticks, DateTimeKind::Utc), DateTime(ticks, DateTimeKind::Local),
                           DateTime(ticks, DateTimeKind::Local));
}

TEST(ProfileSugarTime, CountsOnTheProfileAndLocksFromTheOnlineTime) {
    Profile p;
    GamePlay_RCSettings s;
    s.SUGAR_MODE_GAMES_TO_ACTIVE = 3;
    s.SUGAR_MODE_GAMES_AMOUNT = 2;
    s.SUGAR_MODE_LOCKED_TIME = 24;
    std::optional<DateTime_Online> clock = At(1'000'000);
    // Answers at once and reads clock by reference, so a later change to it is seen by the next
    // call.
    OnlineDateRequest now = [&](std::function<void(std::optional<DateTime_Online>)> done) {
        done(clock);
    };
    using ProfileSugarTime::AddSugarTimeDefeat;
    using ProfileSugarTime::AddSugarTimeVictory;
    AddSugarTimeVictory(p, s, now);
    AddSugarTimeDefeat(p, s, now);
    AddSugarTimeVictory(p, s, now);
    // The defeat set the count back: 1, 0, then 1 again.
    EXPECT_EQ(p.currentSugarTimeState, (SugarTimeState{false, 1, 0}));
    AddSugarTimeVictory(p, s, now);
    AddSugarTimeVictory(p, s, now);
    // The third victory in a row reaches the 3 needed: the mode starts with 2 games, and the last
    // state keeps the count of 2 from before it.
    EXPECT_EQ(p.currentSugarTimeState, (SugarTimeState{true, 0, 2}));
    EXPECT_EQ(p.lastSugarTimeState, (SugarTimeState{false, 2, 0}));
    EXPECT_TRUE(p.Animate);
    // A defeat uses up a game too, 2 to 1; the victory after it uses the last and starts the lock.
    AddSugarTimeDefeat(p, s, now);
    EXPECT_EQ(p.currentSugarTimeState, (SugarTimeState{true, 0, 1}));
    AddSugarTimeVictory(p, s, now);
    EXPECT_TRUE(p.IsSugarTimeLocked());
    ASSERT_TRUE(p.SugarTimeLockedTimer());
    EXPECT_EQ(p.SugarTimeLockedTimer()->GMT, At(1'000'000).GMT + TimeSpan(24, 0, 0));
    AddSugarTimeVictory(p, s, now);  // locked: not counted
    EXPECT_EQ(p.currentSugarTimeState, SugarTimeState{});
    // One tick past the end of the 24 hours, so this victory lifts the lock and counts as the
    // first.
    clock = At(1'000'001 + TimeSpan(24, 0, 0).Ticks);
    AddSugarTimeVictory(p, s, now);
    EXPECT_FALSE(p.IsSugarTimeLocked());
    EXPECT_EQ(p.currentSugarTimeState, (SugarTimeState{false, 1, 0}));
}

}  // namespace
