/*
 * Checks the nlohmann JSON conversions of LevelParameters and RewardData: which keys are written
 * and in what order, that a written object reads back equal, and that absent or unusable values
 * leave a field at its default. The tests go through ordered_json because it keeps insertion
 * order, so key lists can be compared position by position. No state is shared between the tests.
 */
#include <gtest/gtest.h>

#include <limits>

#include "framework/tables/LevelParameters.h"
#include "player/profile/RewardData.h"

using nlohmann::ordered_json;

TEST(RecordsJson, LevelParametersKeysInOrderAndRoundTrip) {
    LevelParameters p(7, "Game", 2, 15);
    ordered_json j = p;
    std::vector<std::string> keys;
    for (auto& [k, v] : j.items()) keys.push_back(k);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"ID", "SceneName", "ParentLevel", "CoinsNeededToWin"}));
    EXPECT_EQ(j.get<LevelParameters>(), p);
}

TEST(RecordsJson, LevelParametersMissingKeysKeepDefaults) {
    auto p = ordered_json::parse(R"({"ID": 4})").get<LevelParameters>();
    EXPECT_EQ(p.ID, 4);
    EXPECT_EQ(p.SceneName, "Game");
    EXPECT_EQ(p.ParentLevel, 0);
}

TEST(RecordsJson, RewardDataKeysInOrderAndRoundTrip) {
    RewardData r = RewardData::GetGoldBooster(2, 5);
    r.UnlockPoints = 30;
    r.UseParticles = true;
    ordered_json j = r;
    std::vector<std::string> keys;
    for (auto& [k, v] : j.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"Sprite_Key", "RewardSprite_Key", "Amount",
                                              "VideoRewarded_Amount", "AmountColor_Key", "HasPlus",
                                              "HasShineAnim", "Currency_Key", "UnlockPoints",
                                              "UseParticles", "RewardSound"}));
    EXPECT_TRUE(j.get<RewardData>().SameFields(r));
}

// A plain C++ copy carries all the compared fields, while RewardData::Copy leaves UnlockPoints at
// 0 and UseParticles false. Putting 9 and true back makes SameFields pass again, which shows that
// nothing else it compares was lost.
TEST(RecordsJson, RewardCopyDropsUnlockPointsAndParticlesOnly) {
    RewardData r = RewardData::GetCoinsRewards(1, 3);
    r.UnlockPoints = 9;
    r.UseParticles = true;
    RewardData full = r;
    EXPECT_TRUE(full.SameFields(r));
    RewardData c = RewardData::Copy(r);
    EXPECT_EQ(c.UnlockPoints, 0);
    EXPECT_FALSE(c.UseParticles);
    c.UnlockPoints = 9;
    c.UseParticles = true;
    EXPECT_TRUE(c.SameFields(r));
    EXPECT_TRUE(r.HasRewarded());
}

TEST(RecordsJson, NumbersOutOfRangeKeepTheDefaults) {
    // The two ten-digit values lie one step past either end of a 32-bit int; the last entry is a
    // JSON string and must not be converted to 3.
    for (const char* bad : {"1e300", "-1e300", "2147483648", "-2147483649", "2.5", "\"3\""}) {
        SCOPED_TRACE(bad);
        const auto text = std::string(R"({"ID": )") + bad + R"(, "ParentLevel": )" + bad +
                          R"(, "CoinsNeededToWin": )" + bad + "}";
        const auto p = ordered_json::parse(text).get<LevelParameters>();
        EXPECT_EQ(p, LevelParameters());
        const auto r =
            ordered_json::parse(std::string(R"({"Amount": )") + bad +
                                R"(, "VideoRewarded_Amount": 4, "UnlockPoints": )" + bad + "}")
                .get<RewardData>();
        EXPECT_EQ(r.Amount, RewardData().Amount);
        EXPECT_EQ(r.UnlockPoints, RewardData().UnlockPoints);
        EXPECT_EQ(r.VideoRewarded_Amount, 4);
    }
    // A floating-point 7.0 is accepted because it has no fraction, and the lowest int still counts
    // as in range.
    EXPECT_EQ(ordered_json::parse(R"({"ID": 7.0})").get<LevelParameters>().ID, 7);
    EXPECT_EQ(ordered_json::parse(R"({"ID": -2147483648})").get<LevelParameters>().ID,
              std::numeric_limits<int>::min());
}
