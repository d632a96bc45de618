/*
 * Sends finished sessions through the profile's own merge while the experience system listens,
 * then compares experience, rank, flag, points, boosters and events with worked figures. Small
 * builders make the sessions, and the fixture supplies short tables and records what the system
 * sends out. The profile and the records carry over within a test, so a case that needs a known
 * start calls StartAt and clears the records it compares.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/DebugEvent.h"
#include "framework/GEvents.h"
#include "player/profile/tests/TestSupport.h"
#include "progression/experience/ExperienceSystem.h"

namespace {

using profile_test::LiveProfile;

// A finished session: a duel with these points, or a level with these moves left.
LevelSession Duel(int mine, int theirs) {
    // The player's own points come first, so Duel(40, 20) is a lead of 20.
    LevelSession s;
    s.NewSession = false;
    s.gameMode = GameTypes::Multiplayer;
    s.points = {mine, theirs};
    return s;
}
// The points default to level, and the cases often set them against the result, to show that the
// technical outcome wins over the board.
LevelSession Technical(ConnectionIssuesResult result, int mine = 0, int theirs = 0) {
    LevelSession s = Duel(mine, theirs);
    s.IsTechnicalResult = true;
    s.TechnicalResult = result;
    return s;
}
// The target takes the opponent's place in the points, so a level is won or lost by mine against
// target, while its challenge points come from the moves.
LevelSession Level(int leftMoves, int maxMoves, int mine, int target) {
    LevelSession s = Duel(mine, target);
    s.gameMode = GameTypes::Singleplayer;
    s.leftMoves = leftMoves;
    s.maxMoves = maxMoves;
    return s;
}
// Works on a copy, so it can wrap the result of each builder above.
LevelSession Doubled(LevelSession s) {
    s.SugarTimeModeActive = true;
    return s;
}

class Merge : public LiveProfile {
  protected:
    void SetUp() override {
        LiveProfile::SetUp();
        // Entry 1 is the floor of rank 2 and entry 2 that of rank 3: 61 is rank 1, 122 and 212 are
        // rank 2, and 302 is rank 3.
        experience.EXP_TO_NEXT_LEVEL = {0, 100, 250, 500};
        // Both reward tables are read at the player's rank, so a win pays 61 at rank 1 and 90 at
        // rank 2.
        experience.EXP_WIN = {10, 61, 90, 120};
        experience.EXP_LOSE = {5, 20, 30, 40};
        gamePlay.BOOSTER_LOSE_LEVEL = 2;
        gamePlay.BOOSTER_LOCKED_TIME = 30;
        // The services get the addresses of the fixture's members, so a test can swap a table in
        // the middle and the next merge reads the new one.
        ProfileServices::Get().Experience = [this] { return &experience; };
        ProfileServices::Get().GamePlay = [this] { return &gamePlay; };
        ProfileServices::Get().OnlineTime = [](std::function<void(const DateTime_Online&)> cb) {
            const DateTime now(2026, 6, 1, 12, 0, 0);
            cb(DateTime_Online(now, now, now));
        };
        profile.User = VelmorUser("u1", "Guest 0001");
        profile.User->UnlockedBoosters() = {"Lata de Comida", "Aspirador"};
        // The booster brought to the match; the booster test counts this currency.
        profile.User->SetBoosterID("Aspirador");
        ExperienceServices::AddChallengePoints = [this](int points, bool animate) {
            challengePoints.emplace_back(points, animate);
        };
        ExperienceServices::UpdateAllCurrencies = [this] { ++counterRefreshes; };
        // The tokens are kept because these listeners capture the fixture and have to be removed
        // in TearDown.
        expToken = GEvent_Data_Exp::RegisterListener([this](GEvent_Data_Exp& e) { exps.push_back(e); });
        statToken = GEvent_OnLaunchAnalytic::RegisterListener(
            [this](GEvent_OnLaunchAnalytic& e) { statistics.emplace_back(e.type, e.sendToDB); });
        ExperienceSystem::Initialize(&profile);
    }
    void TearDown() override {
        ExperienceSystem::Shutdown();
        ExperienceServices::Reset();
        GEvent_Data_Exp::UnregisterListener(expToken);
        GEvent_OnLaunchAnalytic::UnregisterListener(statToken);
        LiveProfile::TearDown();
    }
    // Goes through the profile and not MergeResults directly, so the system's listener is tested
    // along with its rules.
    void Play(LevelSession session) { profile.MergeSessionResults(session); }
    void StartAt(int exp, int rank) { profile.Cheat_SetRankAndExp(exp, rank); }

    Experience_RCSettings experience;
    GamePlay_RCSettings gamePlay;
    std::vector<std::pair<int, bool>> challengePoints;
    int counterRefreshes = 0;
    std::vector<GEvent_Data_Exp> exps;
    std::vector<std::pair<DBAnalyticsTypes, bool>> statistics;
    GEventListenerToken expToken{}, statToken{};
};

TEST_F(Merge, WinsClimbTheRankTableAndEachMergeAnnouncesItsFigures) {
    struct Step {
        int exp, rank;
        bool newLevel;
    };
    // EXP_WIN at the rank before each win: 61, 61, 90, 90.
    const Step steps[] = {{61, 1, false}, {122, 2, true}, {212, 2, false}, {302, 3, true}};
    // The flag rises when 122 passes 100 and when 302 passes 250, and falls at 212 in between. The
    // win that reaches 122 still pays rank 1's 61, because the reward is read before the rank
    // moves.
    for (const Step& s : steps) {
        Play(Duel(40, 10));
        EXPECT_EQ(profile.CurrentExp(), s.exp);
        EXPECT_EQ(profile.CurrentRank(), s.rank);
        EXPECT_EQ(ExperienceSystem::NewLevel(), s.newLevel) << s.exp;
        ASSERT_FALSE(exps.empty());
        EXPECT_EQ(exps.back().exp, s.exp);
        EXPECT_EQ(exps.back().level, s.rank);
        EXPECT_EQ(exps.back().newLevel, s.newLevel);
    }
    EXPECT_EQ(exps.size(), 4u);
    // Per merge: the win counted without a write, then the statistics written once.
    const std::pair<DBAnalyticsTypes, bool> perMerge[] = {{DBAnalyticsTypes::WIN_GAME, false},
                                                          {DBAnalyticsTypes::NONE, true}};
    ASSERT_EQ(statistics.size(), 8u);
    for (std::size_t i = 0; i < statistics.size(); ++i) EXPECT_EQ(statistics[i], perMerge[i % 2]) << i;
    EXPECT_EQ(pushes, 4);
    EXPECT_EQ(counterRefreshes, 4);
    EXPECT_EQ(profile.User->Exp(), 302);
    // Reading the flag leaves it; the next merge without a rank-up clears it.
    EXPECT_TRUE(ExperienceSystem::NewLevel());
    // A draw pays half a win, 60 at rank 3, so 362 stays short of the 500 for the next rank.
    Play(Duel(10, 10));
    EXPECT_FALSE(ExperienceSystem::NewLevel());
    EXPECT_FALSE(exps.back().newLevel);
}

TEST_F(Merge, OutcomesAndTheDoubleMode) {
    struct Case {
        const char* name;
        LevelSession session;
        int change;
        std::optional<DBAnalyticsTypes> statistic;
    };
    // At rank 1: EXP_WIN 61 (odd: a draw gives 30), EXP_LOSE 20.
    const Case cases[] = {
        {"win", Duel(30, 10), 61, DBAnalyticsTypes::WIN_GAME},
        {"win x2", Doubled(Duel(30, 10)), 122, DBAnalyticsTypes::WIN_GAME},
        {"draw", Duel(10, 10), 30, std::nullopt},
        {"draw x2", Doubled(Duel(10, 10)), 60, std::nullopt},
        {"loss", Duel(10, 30), -20, DBAnalyticsTypes::LOSE_GAME},
        {"loss x2", Doubled(Duel(10, 30)), -20, DBAnalyticsTypes::LOSE_GAME},
        {"technical win", Technical(ConnectionIssuesResult::TECHNICAL_WIN, 0, 50), 61,
         DBAnalyticsTypes::WIN_GAME},
        {"technical win x2", Doubled(Technical(ConnectionIssuesResult::TECHNICAL_WIN)), 122,
         DBAnalyticsTypes::WIN_GAME},
        {"technical loss", Technical(ConnectionIssuesResult::TECHNICAL_LOSS, 50, 0), -20,
         DBAnalyticsTypes::LOSE_GAME},
        {"technical loss x2", Doubled(Technical(ConnectionIssuesResult::TECHNICAL_LOSS)), -20,
         DBAnalyticsTypes::LOSE_GAME},
        {"level won", Level(4, 10, 1, 0), 61, DBAnalyticsTypes::WIN_GAME},
        {"level out of moves", Level(-1, 10, 0, 0), -20, DBAnalyticsTypes::LOSE_GAME},
    };
    for (const Case& c : cases) {
        // A start at 50 leaves room for the loss, which ends at 30, so the stop at zero cannot
        // hide a wrong change.
        StartAt(50, 1);
        statistics.clear();
        Play(c.session);
        EXPECT_EQ(profile.CurrentExp(), 50 + c.change) << c.name;
        std::vector<std::pair<DBAnalyticsTypes, bool>> expected;
        // A draw has no outcome statistic, so only the closing entry with the write is expected
        // for it.
        if (c.statistic) expected.emplace_back(*c.statistic, false);
        expected.emplace_back(DBAnalyticsTypes::NONE, true);
        EXPECT_EQ(statistics, expected) << c.name;
    }
}

TEST_F(Merge, ALossAtTheBottomStaysAtZeroUnlessTheTutorialIsDone) {
    // The merge asks for 0 - 20, and the profile itself keeps the figure at zero.
    StartAt(0, 1);
    Play(Duel(0, 40));
    EXPECT_EQ(profile.CurrentExp(), 0);
    EXPECT_EQ(profile.CurrentRank(), 1);
    EXPECT_FALSE(ExperienceSystem::NewLevel());

    // Step 2 is below the limit, 4 is on it and 5 is past it. From 4 on the floor lifts 0 to 100,
    // so even a lost duel raises the rank and the flag.
    for (int step : {2, 4, 5}) {
        manager.SetCurrency("Tutorial", step);
        StartAt(0, 1);
        Play(Duel(0, 40));
        const bool floor = step >= 4;
        EXPECT_EQ(profile.CurrentExp(), floor ? 100 : 0) << step;
        EXPECT_EQ(profile.CurrentRank(), floor ? 2 : 1) << step;
        EXPECT_EQ(ExperienceSystem::NewLevel(), floor) << step;
        EXPECT_EQ(exps.back().exp, floor ? 100 : 0);
    }
}

TEST_F(Merge, ARankTableWithoutTheFloorOfRankTwoSkipsTheFloor) {
    manager.SetCurrency("Tutorial", 4);
    // Neither table has an entry 1, the one the floor would read.
    for (const std::vector<int>& table : {std::vector<int>{}, std::vector<int>{300}}) {
        experience.EXP_TO_NEXT_LEVEL = table;
        StartAt(0, 0);
        Play(Duel(0, 40));
        EXPECT_EQ(profile.CurrentExp(), 0) << table.size();
        EXPECT_FALSE(ExperienceSystem::IsBelowLevel2(0));
        // One announcement shows that the merge ran to its end despite the short table.
        EXPECT_EQ(exps.size(), 1u);
        exps.clear();
    }
}

TEST_F(Merge, ChallengePointsGoToTheChallengesAndMatchTheResultPanel) {
    struct Case {
        const char* name;
        LevelSession session;
        int points;
        int panel;  // what the result panel shows for a won match (0: it shows none)
    };
    // The last column calls the panel's own rule, so a limit changed there must still agree with
    // the merge. A draw earns 1 point because its margin of 0 is not negative.
    const Case cases[] = {
        {"duel by 20", Duel(40, 20), 2, ExperienceSystem::CalculateBonesMultiplayer(20)},
        {"duel by 30", Duel(50, 20), 3, ExperienceSystem::CalculateBonesMultiplayer(30)},
        {"duel by 19", Duel(39, 20), 1, ExperienceSystem::CalculateBonesMultiplayer(19)},
        {"draw", Duel(20, 20), 1, 0},
        {"lost duel", Duel(10, 20), 0, 0},
        {"level 3 of 10 left", Level(3, 10, 1, 0), 2, ExperienceSystem::CalculateBonesSinglePlayer(3, 10)},
        {"level out of moves", Level(-1, 10, 0, 0), -1, 0},
        {"technical win", Technical(ConnectionIssuesResult::TECHNICAL_WIN, 10, 10), 1, 1},
        {"technical loss", Technical(ConnectionIssuesResult::TECHNICAL_LOSS, 40, 10), 0, 0},
    };
    for (const Case& c : cases) {
        challengePoints.clear();
        StartAt(150, 2);
        Play(c.session);
        // The handler is called once even for 0 points, and the flag beside the points is true
        // only for a gain.
        ASSERT_EQ(challengePoints.size(), 1u) << c.name;
        EXPECT_EQ(challengePoints[0], std::make_pair(c.points, c.points > 0)) << c.name;
        if (c.panel) {
            EXPECT_EQ(c.points, c.panel) << c.name;
        }
    }
    // Without the challenges the merge goes on.
    ExperienceServices::AddChallengePoints = nullptr;
    StartAt(150, 2);
    Play(Duel(40, 10));
    // At rank 2 the win pays 90, so 150 becomes 240 with no handler installed.
    EXPECT_EQ(profile.CurrentExp(), 240);
}

TEST_F(Merge, TheBoosterGoesOnMatchesNotWonFromTheRankBeforeTheMerge) {
    struct Case {
        const char* name;
        int exp, rank;
        LevelSession session;
        bool lost;
    };
    // In the first case 90 + 30 = 120 reaches rank 2, where boosters start to be lost, yet the
    // unit stays because the rank before the merge was 1.
    const Case cases[] = {
        {"draw below the level, raising the rank to it", 90, 1, Duel(10, 10), false},
        {"loss below the level", 50, 1, Duel(0, 10), false},
        {"draw at the level", 150, 2, Duel(10, 10), true},
        {"loss at the level", 150, 2, Duel(0, 10), true},
        {"level lost at the level", 150, 2, Level(-1, 10, 0, 0), true},
        {"technical loss at the level", 150, 2, Technical(ConnectionIssuesResult::TECHNICAL_LOSS, 99, 0),
         true},
        {"win", 300, 3, Duel(30, 0), false},
        {"technical win", 300, 3, Technical(ConnectionIssuesResult::TECHNICAL_WIN, 0, 99), false},
    };
    for (const Case& c : cases) {
        // Refilled to 3 for each case, so a lost unit always reads as 2.
        manager.SetCurrency("Aspirador", 3);
        StartAt(c.exp, c.rank);
        Play(c.session);
        EXPECT_EQ(manager.GetCurrency("Aspirador"), c.lost ? 2 : 3) << c.name;
    }
    // The last case wins 120 at rank 3, and 300 + 120 = 420 is still below 500.
    EXPECT_EQ(profile.CurrentRank(), 3);
    // The first case did raise the rank to the level.
    StartAt(90, 1);
    Play(Duel(10, 10));
    EXPECT_EQ(profile.CurrentRank(), 2);
    EXPECT_TRUE(ExperienceSystem::NewLevel());
}

TEST_F(Merge, FireUpdateExpAnnouncesTheKeptProfileAndClearsTheFlag) {
    StartAt(90, 1);
    Play(Duel(30, 0));
    ASSERT_TRUE(ExperienceSystem::NewLevel());
    // Drops the merge's own announcement, so the one counted below comes from FireUpdateExp alone.
    exps.clear();
    ExperienceSystem::FireUpdateExp();
    ASSERT_EQ(exps.size(), 1u);
    // 90 and the 61 of a rank 1 win make 151, past the 100 for rank 2. The event still carries the
    // raised flag, which is down once the call returns.
    EXPECT_EQ(exps[0].exp, 151);
    EXPECT_EQ(exps[0].level, 2);
    EXPECT_TRUE(exps[0].newLevel);
    EXPECT_FALSE(ExperienceSystem::NewLevel());
}

TEST_F(Merge, TheDeveloperPanelsAnnouncementSetsTheFlagUntilTheSystemStops) {
    ASSERT_FALSE(ExperienceSystem::NewLevel());
    DebugEvent rank;
    rank.newLevel = true;
    rank.FireEvent();
    EXPECT_TRUE(ExperienceSystem::NewLevel()) << "the rank-up plays at the next home arrival";
    // An event left at its defaults has no new level, so it clears the flag the first one set.
    DebugEvent points;  // another change of the panel: no rank moved
    points.FireEvent();
    EXPECT_FALSE(ExperienceSystem::NewLevel());
    // Started again, it still listens once.
    ExperienceSystem::Initialize(&profile);
    // Counted after the second Initialize: if that had added a listener instead of replacing it,
    // Shutdown would leave one behind, which the late event would reach.
    const size_t listening = DebugEvent::ListenerCount();
    ExperienceSystem::Shutdown();
    EXPECT_EQ(DebugEvent::ListenerCount(), listening - 1);
    DebugEvent late;
    late.newLevel = true;
    late.FireEvent();
    EXPECT_FALSE(ExperienceSystem::NewLevel());
    ExperienceSystem::Initialize(&profile);
}

}  // namespace
