/*
 * Checks that LevelParameters and RewardData survive a trip through JSON and write their keys in a
 * fixed order. The tests use ordered_json because plain nlohmann::json sorts keys by name, which
 * would hide the order of writing.
 */
#include <gtest/gtest.h>

#include "gameflow/profile/LevelParameters.h"
#include "gameflow/profile/RewardData.h"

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
    // Both fields get values other than 0 and false, so losing them on the way would show.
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

TEST(RecordsJson, RewardCopyDropsUnlockPointsAndParticlesOnly) {
    RewardData r = RewardData::GetCoinsRewards(1, 3);
    r.UnlockPoints = 9;
    r.UseParticles = true;
    RewardData full = r;
    EXPECT_TRUE(full.SameFields(r));
    // Copy must reset exactly two fields. Once they are put back by hand, SameFields proves that
    // the others were carried over.
    RewardData c = RewardData::Copy(r);
    EXPECT_EQ(c.UnlockPoints, 0);
    EXPECT_FALSE(c.UseParticles);
    c.UnlockPoints = 9;
    c.UseParticles = true;
    EXPECT_TRUE(c.SameFields(r));
    EXPECT_TRUE(r.HasRewarded());
}
