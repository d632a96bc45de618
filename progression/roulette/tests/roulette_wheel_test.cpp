// The wheel's arithmetic: where a spin stops, how far it turns and where it rests, the tick
// rule and the chase of the lights; and the shipped "ROULETTE" tables.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "framework/config/RemoteConfigModels.h"
#include "progression/roulette/RouletteWheel.h"

namespace {

using namespace roulette;

class Wheel : public ::testing::Test {
  protected:
    void TearDown() override { RouletteLootManager::ResetStaticState(); }
    // A table of `n` slices of equal chances, scaled to 100.
    roulette::Roulette_Loot_Table* Equal(int n) {
        ::Roulette_Data d;
        d.chance_base = 100;
        ::Roulette_Loot_Table t;
        t.id = 1;
        for (int i = 0; i < n; ++i) t.loots.push_back({{1, i}, 1, std::to_string(10 * (i + 1)) + "c0", 1});
        d.tables = {t};
        ::Roulette_Progression_Set s;
        s.language = "UN";
        s.progression = {{{"UN", 0}, 0, 1}};
        d.progression_sets = {s};
        RouletteLootManager::Use(d);
        return RouletteLootManager::GetLootTable(1, "EN");
    }
};

TEST_F(Wheel, FourEqualSlicesStopInTheMiddleOfTheDrawnOne) {
    roulette::Roulette_Loot_Table* t = Equal(4);
    ASSERT_NE(t, nullptr);
    const SpinDraw d = CalculateSpinResult(*t, true, true, 0.6f, 0.f);
    EXPECT_EQ(d.Index, 2);
    EXPECT_FLOAT_EQ(d.SpinResult, 0.625f);
    EXPECT_FLOAT_EQ(d.DataSpinResult, 0.6f);
    // From any start and either way round it rests at 180 - 225 = -45 degrees.
    for (bool right : {false, true})
        for (float z : {0.f, 30.f, 200.f}) {
            const float D = CalculateAmountOfDegrees(right, z, d.SpinResult, 4);
            EXPECT_NEAR(Mod360(FinalAngle(right, z, D)), 315.f, 1e-3) << right << " " << z;
        }
    // Without the middle, the offset inside the slice is the given one.
    EXPECT_FLOAT_EQ(CalculateSpinResult(*t, true, false, 0.6f, 0.2f).SpinResult, 2.2f / 4);
    // Without equal sizes the number drawn is the stop.
    EXPECT_FLOAT_EQ(CalculateSpinResult(*t, false, true, 0.6f, 0.f).SpinResult, 0.6f);
}

TEST_F(Wheel, TurnsFromThirtyDegreesToEitherSide) {
    const float left = CalculateAmountOfDegrees(false, 30, 0.25f, 3);
    const float right = CalculateAmountOfDegrees(true, 30, 0.25f, 3);
    EXPECT_FLOAT_EQ(left, 1020);
    EXPECT_FLOAT_EQ(right, 1500);
    EXPECT_FLOAT_EQ(Mod360(FinalAngle(false, 30, left)), 90);
    EXPECT_FLOAT_EQ(Mod360(FinalAngle(true, 30, right)), 90);
    // Along the way the angle stays within a turn and starts where the wheel was.
    EXPECT_FLOAT_EQ(AngleAt(true, 30, right, 0), 30);
    EXPECT_FLOAT_EQ(AngleAt(false, 30, left, 0), 30);
    for (float p = 0; p <= 1; p += 0.05f) {
        const float a = AngleAt(true, 30, right, p);
        EXPECT_TRUE(a >= 0 && a < 360) << a;
        const float b = AngleAt(false, 30, left, p);
        EXPECT_TRUE(b > -360 && b <= 360) << b;
    }
}

TEST_F(Wheel, TicksComeEveryFifthFrameAtMostAndOnlyWhileTurningFast) {
    TickRule tick;
    tick.Reset(0);
    // 20 degrees a frame: a tick after 60 degrees, then four silent frames.
    std::vector<int> at;
    for (int f = 1; f <= 20; ++f)
        if (tick.Set(20.f * f)) at.push_back(f);
    EXPECT_EQ(at, (std::vector<int>{3, 8, 13, 18}));
    // Slowly (4 degrees a frame) nothing ticks however far it turns.
    TickRule slow;
    slow.Reset(0);
    int ticks = 0;
    for (int f = 1; f <= 100; ++f) ticks += slow.Set(4.f * f);
    EXPECT_EQ(ticks, 0);
}

TEST_F(Wheel, TenLightsChaseThreeAtATime) {
    LightChase c;
    c.Init(10);
    EXPECT_EQ(c.lit, (std::vector<int>{0, 3, 6}));
    c.Step(false, 10);
    EXPECT_EQ(c.lit, (std::vector<int>{9, 2, 5}));
    c.Step(true, 10);
    c.Step(true, 10);
    EXPECT_EQ(c.lit, (std::vector<int>{1, 4, 7}));
    for (int i = 0; i < 9; ++i) c.Step(true, 10);
    EXPECT_EQ(c.lit, (std::vector<int>{0, 3, 6}));
}

// The shipped remote value: the intended tables are found for every language and rank, and every
// table can be drawn from.
TEST_F(Wheel, TheShippedTablesAreFoundAndUsable) {
    const auto shipped = nlohmann::json::parse(std::ifstream(std::string(GAME_RESOURCES_DIR) +
                                                             "/RemoteConfig/RemoteConfigSettings.json"));
    const auto& defaults = shipped["DefaultsDictionary"];
    nlohmann::json value;
    for (std::size_t i = 0; i < defaults["_keys"].size(); ++i)
        if (defaults["_keys"][i] == "ROULETTE") value = defaults["_values"][i]["StringValue"];
    ASSERT_TRUE(value.is_object());
    Roulette_RCSettings model;
    ASSERT_TRUE(ReadRemoteModel(value.dump(), model));
    const ::Roulette_Data data = model.LOOT_TABLE;
    RouletteLootManager::Use(data);
    ASSERT_FALSE(RouletteLootManager::Progression().empty());
    for (const char* lang : {"EN", "ES", "FR", "DE", "PT", "RU"}) {
        ASSERT_NE(RouletteLootManager::GetLootTable(1, lang), nullptr);
        EXPECT_EQ(RouletteLootManager::GetLootTable(1, lang)->ID, 1) << lang;
        EXPECT_EQ(RouletteLootManager::GetLootTable(7, lang)->ID, 2) << lang;
    }
    for (auto& [id, table] : RouletteLootManager::LootTables()) {
        EXPECT_TRUE(table.FixChances()) << id;
        EXPECT_TRUE(table.IsChancesOK()) << id;
        for (auto& loot : table.Loots) EXPECT_NE(loot.Reward(), nullptr) << id << " " << loot.reward_string;
    }
}

}  // namespace
