/*
 * Checks what a profile works out from its level history: available levels, the latest and
 * greatest beaten level, the next level to play, the end of the game and tile unlocking. Each test
 * fills the history with Add, sets up a level table and adjusts the behaviour settings, then asks
 * the profile. The profile gets those settings through the ProfileServices callback or as an
 * argument. GetNextLevel_ID can also empty the history when the game has ended, so its answer and
 * the state it leaves are checked together.
 */
#include <limits>

#include "player/profile/tests/TestSupport.h"
#include "player/settings/GameBehaviour.h"

using profile_test::Env;
using profile_test::NoLevelTable;
using profile_test::UseLevelTable;

namespace {

class History : public Env {
  protected:
    void SetUp() override {
        Env::SetUp();
        gb.LevelWonThreshold = 1.0f;
        gb.UseMenuLevels = true;  // finite levels
        // The callback hands out a pointer to gb, so a test can change a setting between two calls
        // and the next call sees it.
        ProfileServices::Get().Behaviour = [this] { return &gb; };
    }
    // One entry: level id on a tile, result, finished at minute `at`, aborted or not.
    void Add(int id, int tile, float beated, int at, bool aborted = false) {
        // Entries are stored in the order of the Add calls, which need not be the order of their
        // finish times. Several tests depend on that difference.
        LevelProfile e(beated, LevelParameters(id, "Game", tile, 0), id, tile);
        e.LevelFinished = DateTime(2026, 1, 1) + TimeSpan::FromMinutes(at);
        e.LevelAborted = aborted;
        profile._LevelHistory.push_back(e);
    }
    void Levels(int n) {
        std::vector<std::pair<int, int>> rows;
        // Two levels share a tile through integer division: levels 1 and 2 are on tile 1, 3 and 4
        // on tile 2, 5 on tile 3.
        for (int i = 1; i <= n; ++i) rows.push_back({i, (i + 1) / 2});
        UseLevelTable(rows);
    }
    GameBehaviour gb;
    Profile profile{4};
};

TEST_F(History, TheLargestStoredIdDoesNotOverflow) {
    const int top = std::numeric_limits<int>::max();
    Add(top, 1, 2, 1);
    // The list normally ends with the level after the greatest beaten one. After the largest int
    // there is none, so computing top + 1 would overflow.
    EXPECT_EQ(profile.GetLevelsAvalaible(), (std::vector<int>{top}));
    Levels(10);
    gb.UseMenuLevels = false;
    gb._infinite_Levels = true;
    // Infinite levels have no end of table to fall back on, so the answer stays at the largest id.
    EXPECT_EQ(profile.GetNextLevel_ID(true), top);
    gb.UseMenuLevels = true;
    gb.NextLevelBehaviour = NextLevelBehaviourEnum::GreaterLevelEverBeated;
    gb.EndGame_Behaviour = EndGameBehaviourEnum::ResetProfileLevels;
    EXPECT_EQ(profile.GetNextLevel_ID(false), 1);  // past the table: the end-game rule
}

TEST_F(History, LevelsAvailable) {
    // With an empty history, level 1 is still available.
    EXPECT_EQ(profile.GetLevelsAvalaible(), (std::vector<int>{1}));
    Add(5, 3, 2, 3);
    Add(1, 1, 1, 1);
    Add(2, 1, 3, 2);
    Add(2, 1, 3, 4);
    Add(7, 4, 0, 5);        // below the threshold
    Add(8, 4, 5, 6, true);  // aborted
    // Beaten levels 1, 2 and 5 appear once each in ascending order although 2 was played twice,
    // and 6 follows the greatest of them.
    EXPECT_EQ(profile.GetLevelsAvalaible(), (std::vector<int>{1, 2, 5, 6}));
    // The distinct count is 4 because it takes the aborted level 8 along with 1, 2 and 5. The
    // greatest beaten level leaves 8 out and is 5. Level 1 has a result of exactly 1.0, so the
    // threshold itself counts here.
    EXPECT_EQ(profile.GetHistory_DistinctLevelsCompleted(1.0f), 4);
    EXPECT_EQ(profile.GetHistory_GreaterLevelEverBeated(1.0f), 5);
    EXPECT_EQ(profile.GetHistory_GreaterLevelEverBeated(10.0f), std::nullopt);
}

TEST_F(History, MostRecentBeatedIgnoresAbortedAndLowResultsAndKeepsTheEarlierOnTies) {
    EXPECT_FALSE(profile.GetHistory_MostRecentBeated(1.0f));
    Add(3, 2, 5, 10);
    Add(4, 2, 6, 10);        // same finish time, later in history
    Add(9, 5, 0.5f, 20);     // more recent, below threshold
    Add(8, 4, 9, 30, true);  // more recent, aborted
    Add(1, 1, 2, 5);
    // Levels 3 and 4 both finished at minute 10, and the one stored first wins.
    EXPECT_EQ(profile.GetHistory_MostRecentBeated(1.0f)->Parameters.ID, 3);
    EXPECT_EQ(profile.GetHistory_MostRecentBeated_OnTile(1, 1.0f)->Parameters.ID, 1);
    // Tile 5 holds just level 9, whose 0.5 is below the threshold, so there is no result.
    EXPECT_FALSE(profile.GetHistory_MostRecentBeated_OnTile(5, 1.0f));
}

// One row of settings with its expected answer. The name is printed on failure, and straight is
// the argument passed to GetNextLevel_ID.
struct NextCase {
    const char* name;
    NextLevelBehaviourEnum behaviour;
    EndGameBehaviourEnum endGame;
    EndGameBehaviourSceneLoadEnum scene;
    bool straight;
    bool infinite;
    int expected;
    bool historyCleared;
};

class NextLevel : public History, public ::testing::WithParamInterface<NextCase> {};

// Table of 10 levels; beaten: 3 (t=1), 7 (t=2), then 6 (t=3, most recent).
TEST_P(NextLevel, Choice) {
    const NextCase& c = GetParam();
    Levels(10);
    Add(3, 2, 2, 1);
    Add(7, 4, 2, 2);
    Add(6, 3, 2, 3);
    gb.NextLevelBehaviour = c.behaviour;
    gb.EndGame_Behaviour = c.endGame;
    gb.EndGame_SceneToLoad = c.scene;
    gb.UseMenuLevels = !c.infinite;
    gb._infinite_Levels = c.infinite;
    EXPECT_EQ(profile.GetNextLevel_ID(c.straight), c.expected) << c.name;
    EXPECT_EQ(profile._LevelHistory.empty(), c.historyCleared) << c.name;
}

using NB = NextLevelBehaviourEnum;
using EB = EndGameBehaviourEnum;
using SB = EndGameBehaviourSceneLoadEnum;
// After the most recent level, 6, comes 7, and after the greatest, 7, comes 8. The straight flag
// takes the most recent level even when the settings ask for the greatest. A next level exists in
// these rows, so the end-game settings play no part and the history stays.
INSTANTIATE_TEST_SUITE_P(
    Modes, NextLevel,
    ::testing::Values(NextCase{"most recent", NB::MostRecentSession, EB::LoadLevel0, SB::NextLevel,
                               false, false, 7, false},
                      NextCase{"greatest", NB::GreaterLevelEverBeated, EB::LoadLevel0,
                               SB::NextLevel, false, false, 8, false},
                      NextCase{"straight overrides", NB::GreaterLevelEverBeated, EB::LoadLevel0,
                               SB::NextLevel, true, false, 7, false},
                      NextCase{"infinite", NB::GreaterLevelEverBeated, EB::LoadLevel0,
                               SB::NextLevel, false, true, 8, false}));

TEST_F(History, NextLevelWithoutBeatenLevelIsOne) {
    Levels(10);
    EXPECT_EQ(profile.GetNextLevel_ID(true), 1);
    gb.NextLevelBehaviour = NextLevelBehaviourEnum::GreaterLevelEverBeated;
    EXPECT_EQ(profile.GetNextLevel_ID(false), 1);
}

TEST_F(History, GreatestBeatenAtTheEndFallsBackToTheMostRecent) {
    Levels(10);
    Add(10, 5, 2, 1);
    Add(6, 3, 2, 2);
    gb.NextLevelBehaviour = NextLevelBehaviourEnum::GreaterLevelEverBeated;
    gb.EndGame_Behaviour = EndGameBehaviourEnum::ResetProfileLevels;
    // Level 11 is not in the table, but the most recent level, 6, still has a successor. That
    // gives 7 rather than the 1 of an end-game reset.
    EXPECT_EQ(profile.GetNextLevel_ID(false), 7);
}

// One end-game setting with its answer. A negative answer names a scene instead of a level: -3 for
// the map and -2 for home.
struct EndCase {
    EndGameBehaviourEnum endGame;
    EndGameBehaviourSceneLoadEnum scene;
    bool straight;
    int expected;
    bool historyCleared;
};

class AfterLastLevel : public History, public ::testing::WithParamInterface<EndCase> {};

// Five levels, the most recent beaten one is 5.
TEST_P(AfterLastLevel, Answer) {
    const EndCase& c = GetParam();
    Levels(5);
    Add(2, 1, 2, 1);
    Add(5, 3, 2, 2);
    gb.NextLevelBehaviour = NextLevelBehaviourEnum::MostRecentSession;
    gb.EndGame_Behaviour = c.endGame;
    gb.EndGame_SceneToLoad = c.scene;
    EXPECT_EQ(profile.GetNextLevel_ID(c.straight), c.expected);
    EXPECT_EQ(profile._LevelHistory.empty(), c.historyCleared);
}

// Under ResetProfileLevels the history is emptied whichever scene is set. The scene decides the
// answer when straight is true, and otherwise the answer is level 1. LoadLevel0 answers 0 and
// keeps the history, even with the map as scene.
INSTANTIATE_TEST_SUITE_P(
    EndGame, AfterLastLevel,
    ::testing::Values(EndCase{EB::ResetProfileLevels, SB::GoToMap, true, -3, true},
                      EndCase{EB::ResetProfileLevels, SB::GoToMap, false, 1, true},
                      EndCase{EB::ResetProfileLevels, SB::GoToHome, true, -2, true},
                      EndCase{EB::ResetProfileLevels, SB::NextLevel, true, 1, true},
                      EndCase{EB::LoadLevel0, SB::GoToMap, true, 0, false}));

TEST_F(History, GameBeated) {
    Levels(3);
    EXPECT_FALSE(profile.GameBeated());
    Add(3, 2, 2, 1);
    // Beating the last level is enough: 1 and 2 have no entry. With infinite levels the same
    // history no longer counts as a beaten game.
    EXPECT_TRUE(profile.GameBeated());
    gb.UseMenuLevels = false;
    gb._infinite_Levels = true;
    EXPECT_FALSE(profile.GameBeated());
}

TEST_F(History, GameNotBeatenWithoutALevelTable) {
    NoLevelTable();
    EXPECT_FALSE(profile.GameBeated());
    EXPECT_TRUE(profile.GetAllLevelsInLevelParameters().empty());
    Levels(4);
    EXPECT_EQ(profile.GetAllLevelsInLevelParameters(), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(History, TileUnlocking) {
    UseLevelTable({{1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 3}});
    EXPECT_TRUE(profile.GetHistory_IsTileUnlocked(1, gb));
    EXPECT_TRUE(profile.GetHistory_IsTileUnlocked(0, gb));
    // A tile opens through the levels of the tile before it, so tile 2 depends on levels 1, 2 and
    // 3.
    EXPECT_FALSE(profile.GetHistory_IsTileUnlocked(2, gb));
    Add(1, 1, 2, 1);
    Add(2, 1, 2, 2);
    EXPECT_FALSE(profile.GetHistory_IsTileUnlocked(2, gb));  // all stars: level 3 missing
    gb.UnlockTileMode = UnlockTileModeEnum::XStars;
    gb.xStars = 2;
    // In this mode a number of beaten levels is enough: two are beaten, so xStars of 2 opens the
    // tile and 3 does not.
    EXPECT_TRUE(profile.GetHistory_IsTileUnlocked(2, gb));
    gb.xStars = 3;
    EXPECT_FALSE(profile.GetHistory_IsTileUnlocked(2, gb));
    gb.UnlockTileMode = UnlockTileModeEnum::AllStars;
    EXPECT_TRUE(profile.GetHistory_IsTileUnlocked(5, gb));  // tile 4 has no levels
}

TEST_F(History, LevelBeatedIsStrictlyAboveTheThreshold) {
    Add(4, 2, 1.0f, 1);
    // A result equal to the threshold of 1.0 is not a beaten level here, unlike in the history
    // queries above, which accept it. One later entry above it is enough.
    EXPECT_FALSE(profile.GetHistory_IsLevelBeated(4, gb));
    Add(4, 2, 1.5f, 2);
    EXPECT_TRUE(profile.GetHistory_IsLevelBeated(4, gb));
}

TEST_F(History, EndGameUnderResetLeavesAnEmptyHistory) {
    Add(1, 1, 2, 1);
    gb.EndGame_Behaviour = EndGameBehaviourEnum::ResetProfileLevels;
    profile.EndGame();
    EXPECT_TRUE(profile._LevelHistory.empty());
    Add(1, 1, 2, 1);
    gb.EndGame_Behaviour = EndGameBehaviourEnum::LoadLevel0;
    profile.EndGame();
    EXPECT_EQ(profile._LevelHistory.size(), 1u);
}

}  // namespace
