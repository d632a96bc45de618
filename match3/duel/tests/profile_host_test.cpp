#include <gtest/gtest.h>

#include "framework/FrameworkRandom.h"
#include "framework/remote/RemoteConfigManager.h"
#include "player/profile/tests/TestSupport.h"
#include "match3/duel/ProfileDuelHost.h"
#include "match3/duel/tests/DuelFixture.h"
#include "match3/records/OnlineEvents.h"

namespace {

class ProfileHost : public profile_test::LiveProfile {};

// A match against the computer on the real profile: the session holds the
// points, the balances take the coins and the games count, the x2 mode counts
// the result.
TEST_F(ProfileHost, AMatchPaysIntoTheProfileAndItsSession) {
    InstallBoosters();
    profile.User = VelmorUser("me", "Me");
    profile.User->SetBoosterID("Aspirador");
    profile.CurrentRank(4);
    manager.SetCurrency("Tutorial", 4);
    LevelSession session(false);
    int merges = 0;
    auto token = GEvent_MergeSessionResults::RegisterListener([&](GEvent_MergeSessionResults& e) {
        ++merges;
        EXPECT_EQ(e.levelSession, &session);
        EXPECT_EQ(e.profile, &profile);
    });
    ProfileDuelHost host(profile, session, manager, nullptr);
    HeadlessMatchScreen screen;
    RecordingSink sink;
    GameController gc(host, screen, &sink);
    screen.Attach(gc);
    gc.Initialize(MakeGame("profile-host", "me", "cpu", "me", true));
    EXPECT_EQ(manager.GetCurrency("Games"), 1);
    EXPECT_EQ(profile.GameMode, GameTypes::Multiplayer);
    int x, y;
    Board::Directions d;
    ASSERT_TRUE(FirstValidSwap(gc.GetBoard(), &x, &y, &d));
    screen.Move(x, y, d);
    EXPECT_GT(session.points[0], 0);
    EXPECT_EQ(gc.Points()[0], session.points[0]);
    session.points = {200, 10};
    const int before = manager.GetCurrency("Money");
    GEvent_OnGameFinished finished;
    finished.FireEvent();
    EXPECT_EQ(merges, 1);
    EXPECT_EQ(manager.GetCurrency("Money") - before,
              RemoteConfigManager::ExperienceSettings().COINS_NORMAL_BOOSTER);
    EXPECT_TRUE(profile.Animate);  // the win was counted towards the x2 mode
    ASSERT_TRUE(screen.result);
    EXPECT_EQ(screen.result->points.get(), &session.points);
    EXPECT_EQ(screen.result->boosterID, "Aspirador");
    GEvent_MergeSessionResults::UnregisterListener(token);
}

// The real host's platform draws are the general-purpose generator's, seeded
// with the match seed at set-up.
TEST_F(ProfileHost, TheMatchSeedSeedsTheGeneralPurposeGenerator) {
    InstallBoosters();
    profile.User = VelmorUser("me", "Me");
    profile.CurrentRank(4);
    manager.SetCurrency("Tutorial", 4);
    LevelSession session(false);
    MatchGenerator engineState(0);
    std::int64_t seeded = -1;
    int draws = 0;
    FrameworkRandom::SetSource(
        [&](int lo, int hi) {
            ++draws;
            return engineState.NextInt(lo, hi);
        },
        [&](std::uint32_t s) {
            seeded = s;
            engineState.Reseed(static_cast<std::int32_t>(s));
        });
    ProfileDuelHost host(profile, session, manager, nullptr);
    HeadlessMatchScreen screen;
    GameController gc(host, screen);
    screen.Attach(gc);
    gc.Initialize(MakeGame("seeded", "me", "cpu", "me", true));
    EXPECT_EQ(seeded, static_cast<std::int64_t>(static_cast<std::uint32_t>(gc.Seed())));
    ASSERT_EQ(draws, 0);  // an online board places nothing with it
    MatchGenerator expected(gc.Seed());
    EXPECT_EQ(host.PlatformRandom(0, 1 << 20), expected.NextInt(0, 1 << 20));
    EXPECT_EQ(draws, 1);
    FrameworkRandom::SetSource(nullptr);
}

}  // namespace
