/*
 * Checks the JSON form of GameBehaviour, its defaults, the infinite-levels rule and loading from
 * disk. The first three tests work in memory. The last one reads the real settings file, so the
 * resources folder must be present when it runs, and it also writes a short-lived file to the
 * temporary directory.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "player/settings/GameBehaviour.h"

namespace {

TEST(GameBehaviourTest, JsonRoundTripKeepsEveryFieldInOrder) {
    GameBehaviour gb;
    gb.VersionCode = 12;
    gb.MenuToGame_LoadingScreen = LoadingMode::ASync;
    gb.UnlockLevelMode = UnlockLevelModeEnum::AfterFirst;
    gb.Game_VersionCode = "1.4.2";
    gb.LevelWonThreshold = 0.5f;
    const nlohmann::ordered_json j = gb;
    // One entry for each assignment in to_json; a new setting changes this number.
    EXPECT_EQ(j.size(), 41u);
    EXPECT_EQ(j.begin().key(), "VersionCode");
    EXPECT_EQ((--j.end()).key(), "_infinite_Levels");
    EXPECT_EQ(j["MenuToGame_LoadingScreen"], 2);
    // Never set above, so this is the default MatchProfileToSession, written as 1.
    EXPECT_EQ(j["FixDiscrepancy"], 1);
    const auto back = j.get<GameBehaviour>();
    // GameBehaviour has no operator==, so the two objects are compared through their JSON.
    EXPECT_EQ(nlohmann::ordered_json(back), j);
}

TEST(GameBehaviourTest, MissingOrWrongKeysKeepNewAssetDefaults) {
    // VersionCode is valid, SessionPersists is text where a bool belongs, and the other keys are
    // absent.
    const auto gb = nlohmann::ordered_json::parse(R"({"VersionCode": 3, "SessionPersists": "yes"})")
                        .get<GameBehaviour>();
    EXPECT_EQ(gb.VersionCode, 3);
    EXPECT_TRUE(gb.SessionPersists);
    // Sync is 1, so a field that was merely zeroed would fail here.
    EXPECT_EQ(gb.SplashToMenu_LoadingScreen, LoadingMode::Sync);
    EXPECT_EQ(gb.ButtonToMap, ButtonToMapEnum::DisabledOnFirstPlay);
    EXPECT_EQ(gb.FixDiscrepancy, FixProfileSessionDiscrepancy::MatchProfileToSession);
    EXPECT_FLOAT_EQ(gb.WaitAfterAnimation, 1.0f);
    EXPECT_TRUE(gb.NewProfilePanel);
    EXPECT_TRUE(gb.SaveAbortedLevelsOnHistory);
}

TEST(GameBehaviourTest, InfiniteLevelsOnlyWithoutTheLevelsMap) {
    struct Case {
        bool menuLevels, infinite, expected;
    } cases[] = {
        {true, true, false}, {false, true, true}, {false, false, false}, {true, false, false}};
    // The rows cover all four combinations of the two flags; only no map together with the
    // infinite flag gives true.
    for (const auto& c : cases) {
        GameBehaviour gb;
        gb.UseMenuLevels = c.menuLevels;
        gb._infinite_Levels = c.infinite;
        EXPECT_EQ(gb.Infinite_Levels(), c.expected);
    }
}

TEST(GameBehaviourTest, ShippedFileLoadsAndBadFilesAreRefused) {
    const auto shipped = GameBehaviour::Load();
    ASSERT_TRUE(shipped);
    EXPECT_GE(shipped->VersionCode, 1);
    EXPECT_FALSE(GameBehaviour::Load("/nonexistent/GameBehaviour.json"));
    // The process id keeps test processes running at the same time from sharing one file.
    const auto bad =
        std::filesystem::temp_directory_path() / ("gb_bad_" + std::to_string(::getpid()) + ".json");
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // Load reads it. The array is cut off, so the parser itself throws.
    std::ofstream(bad) << "[1, 2";
    EXPECT_FALSE(GameBehaviour::Load(bad));
    std::filesystem::remove(bad);
}

}  // namespace
