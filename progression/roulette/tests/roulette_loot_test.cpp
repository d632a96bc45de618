// The roulette's loot tables: the table a rank gets, the scaling of the chances, the draw, the
// lazy prize, and configurations that cannot be drawn from.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "progression/roulette/RouletteLoot.h"
#include "progression/roulette/tests/RouletteLog.h"

namespace {

using roulette::RouletteLootManager;

::Roulette_Loot Loot(const std::string& reward, int chances, int tier = 1) {
    ::Roulette_Loot l;
    l.reward_string = reward;
    l.chances = chances;
    l.tier = tier;
    return l;
}

::Roulette_Loot_Table Table(int id, std::vector<::Roulette_Loot> loots) {
    ::Roulette_Loot_Table t;
    t.id = id;
    t.loots = std::move(loots);
    return t;
}

// A set of entries (min_level -> table id).
::Roulette_Progression_Set Set(const std::string& language, std::vector<std::pair<int, int>> entries) {
    ::Roulette_Progression_Set s;
    s.language = language;
    int k = 0;
    for (auto [min, id] : entries) {
        ::Roulette_Progression p;
        // The id pairs the language with a running index, so it follows the order given here and
        // not min_level. That lets a test pass entries out of order and still have distinct ids.
        p.id = {language, k++};
        p.min_level = min;
        p.roulette_id = id;
        s.progression.push_back(p);
    }
    return s;
}

// Every test goes through the manager's static state: Use loads a configuration, GetLootTable
// reads it, and TearDown resets it so that no test sees the tables of the one before.
class Loots : public ::testing::Test {
  protected:
    void TearDown() override { RouletteLootManager::ResetStaticState(); }
    void Use(std::vector<::Roulette_Loot_Table> tables, std::vector<::Roulette_Progression_Set> sets, int base = 100) {
        ::Roulette_Data d;
        d.tables = std::move(tables);
        d.progression_sets = std::move(sets);
        d.chance_base = base;
        RouletteLootManager::Use(d);
    }
    // A null table gives an empty list, so a lookup that found nothing shows up as a failed
    // comparison instead of a crash.
    static std::vector<int> Chances(const roulette::Roulette_Loot_Table* t) {
        std::vector<int> out;
        if (t)
            for (const auto& l : t->Loots) out.push_back(l.Chances);
        return out;
    }
};

// "Strictly below" decides the edge: rank 5 does not pass the entry with min_level 5 and stays on
// table 1, while rank 6 gets table 2. Rank 0 has no entry below it at all and still gets the first
// entry's table. No set is loaded for "EN", so these lookups also go through the "UN" set.
TEST_F(Loots, ARankGetsTheTableOfTheLastEntryStrictlyBelowIt) {
    // Entries out of order: the lookup sorts them by min_level first.
    Use({Table(1, {Loot("10c20", 100)}), Table(2, {Loot("20c40", 100)})}, {Set("UN", {{5, 2}, {0, 1}})});
    struct Case {
        int rank, table;
    } cases[] = {{0, 1}, {1, 1}, {5, 1}, {6, 2}, {40, 2}};
    for (const Case& c : cases) {
        const auto* t = RouletteLootManager::GetLootTable(c.rank, "EN");
        ASSERT_NE(t, nullptr) << c.rank;
        EXPECT_EQ(t->ID, c.table) << "rank " << c.rank;
    }
}

// Both sets hold one entry at min_level 0, so the table id alone tells which set answered: "ES"
// finds its own, "FR" has none and ends at "UN".
TEST_F(Loots, TheLanguagesOwnSetWinsOverTheFallback) {
    Use({Table(1, {Loot("10c20", 100)}), Table(2, {Loot("20c40", 100)})},
        {Set("UN", {{0, 1}}), Set("ES", {{0, 2}})});
    EXPECT_EQ(RouletteLootManager::GetLootTable(3, "ES")->ID, 2);
    EXPECT_EQ(RouletteLootManager::GetLootTable(3, "FR")->ID, 1);
}

// Each chance becomes its share of the base, rounded down, and what rounding lost goes to the
// first slice. For {2, 1} on base 100 the shares are 66.67 and 33.33, the floors 66 and 33 add up
// to 99, and the missing one makes the first 67. The sum is then exactly the base, which the draw
// relies on to cover its whole range.
TEST_F(Loots, ChancesAreScaledToTheBaseInPlace) {
    struct Case {
        std::vector<int> in;
        int base;
        std::vector<int> out;
    } cases[] = {
        {{1, 1, 1}, 100, {34, 33, 33}},
        {{2, 1}, 100, {67, 33}},
        {{50, 50}, 100, {50, 50}},
        {{30, 30, 30}, 100, {34, 33, 33}},
        {{300, 300, 500}, 100, {28, 27, 45}},  // floors 27, 27, 45; the one missing goes to the first
        {{1, 2}, 1000, {334, 666}},  // floors 333, 666; the first gets the one missing
    };
    for (const Case& c : cases) {
        std::vector<::Roulette_Loot> loots;
        for (int x : c.in) loots.push_back(Loot("10c10", x));
        // The same table id is loaded afresh for each case, because the lookup below changes the
        // loaded chances in place.
        Use({Table(7, loots)}, {Set("UN", {{0, 7}})}, c.base);
        auto* t = RouletteLootManager::GetLootTable(1, "EN");
        const std::vector<int>& expected = c.out;
        EXPECT_EQ(Chances(t), expected);
        EXPECT_TRUE(t->IsChancesOK());
        // Scaled once: a second lookup finds the sum right and leaves it.
        EXPECT_EQ(Chances(RouletteLootManager::GetLootTable(1, "EN")), expected);
    }
}

TEST_F(Loots, TheDrawWalksTheRunningSumsAndFallsBackToTheFirstSlice) {
    Use({Table(1, {Loot("1c1", 34), Loot("2c2", 33), Loot("3c3", 33)})}, {Set("UN", {{0, 1}})});
    const auto* t = RouletteLootManager::GetLootTable(1, "EN");
    ASSERT_NE(t, nullptr);
    struct Case {
        float r;
        int slice;
    } cases[] = {{0.f, 0}, {0.2f, 0}, {0.34f, 1}, {0.5f, 1}, {0.9f, 2}, {1.f, 0}};
    for (const Case& c : cases) EXPECT_EQ(RouletteLootManager::Draw(*t, c.r), c.slice) << c.r;
}

// The first read parses the string and later reads return the same pointer, which is why the test
// compares addresses. A failed parse leaves nothing to keep, so reading the empty string twice
// tries twice and logs twice.
TEST_F(Loots, APrizeIsParsedOnceAndAnEmptyStringLogsOnEveryRead) {
    RouletteLog log;
    Use({Table(1, {Loot("1b2", 50), Loot("", 50)})}, {Set("UN", {{0, 1}})});
    auto* t = RouletteLootManager::GetLootTable(1, "EN");
    ASSERT_NE(t, nullptr);
    const RewardData* booster = t->Loots[0].Reward();
    ASSERT_NE(booster, nullptr);
    EXPECT_EQ(booster->Currency_Key, "NormalBooster");
    EXPECT_EQ(booster->Amount, 1);
    EXPECT_EQ(booster->VideoRewarded_Amount, 2);
    EXPECT_EQ(t->Loots[0].Reward(), booster) << "kept after the first read";
    EXPECT_EQ(t->Loots[1].Reward(), nullptr);
    EXPECT_EQ(t->Loots[1].Reward(), nullptr);
    EXPECT_EQ(log.Count("Roulette_Loot.Reward: Reward Deserialization Failed"), 2);
}

TEST_F(Loots, MissingSetsAndTablesFallBackToTheFirstTableUnscaled) {
    RouletteLog log;
    // Two different gaps in one configuration: "DE" has neither a set of its own nor a "UN" set,
    // and the "EN" set names table 9, which is not loaded. Both end at table 3, the first one.
    Use({Table(3, {Loot("1c1", 2), Loot("2c2", 2)}), Table(4, {Loot("1c1", 1)})}, {Set("EN", {{0, 9}})});
    const auto* noSet = RouletteLootManager::GetLootTable(1, "DE");
    ASSERT_NE(noSet, nullptr);
    EXPECT_EQ(noSet->ID, 3);
    // Scaling to the base of 100 would have given 50 and 50; 2 and 2 show that the fallback
    // returns the table as it was loaded.
    EXPECT_EQ(Chances(noSet), (std::vector<int>{2, 2}));
    EXPECT_EQ(log.Count("no Progresion set for language: DE and default is also missing"), 1);
    const auto* noTable = RouletteLootManager::GetLootTable(1, "EN");
    ASSERT_NE(noTable, nullptr);
    EXPECT_EQ(noTable->ID, 3);
    EXPECT_EQ(Chances(noTable), (std::vector<int>{2, 2}));
    EXPECT_EQ(log.Count("Loot Table Dictionary does not have the ID: 9"), 1);
}

TEST_F(Loots, RepeatedIdsLanguagesAndTiersKeepTheFirst) {
    RouletteLog log;
    ::Roulette_Data d;
    d.chance_base = 100;
    // The repeated table, set and tier each differ from the first in one value (the reward, the
    // table id, the chances), so the checks below can tell which of the two was kept.
    d.tables = {Table(1, {Loot("10c10", 100)}), Table(1, {Loot("99c99", 100)})};
    d.progression_sets = {Set("UN", {{0, 1}}), Set("UN", {{0, 2}})};
    d.tiers = {{1, 40}, {1, 60}, {2, 10}};
    RouletteLootManager::Use(d);
    EXPECT_EQ(RouletteLootManager::LootTables().size(), 1u);
    EXPECT_EQ(RouletteLootManager::LootTables().at(1).Loots[0].reward_string, "10c10");
    EXPECT_EQ(RouletteLootManager::Progression().size(), 1u);
    EXPECT_EQ(RouletteLootManager::Progression().at("UN").Progression[0].roulette_id, 1);
    EXPECT_EQ(RouletteLootManager::Tiers().size(), 2u);
    EXPECT_EQ(RouletteLootManager::Tiers().at(1).chances, 40);
    EXPECT_EQ(log.Count("repeated loot table id 1"), 1);
    EXPECT_EQ(log.Count("repeated progression set for language 'UN'"), 1);
    EXPECT_EQ(log.Count("repeated tier 1"), 1);
    // The lookup still works after the repeats are dropped: the "UN" set that was kept leads to
    // table 1. The dropped one names table 2, which does not exist.
    EXPECT_EQ(RouletteLootManager::GetLootTable(1, "EN")->ID, 1);
}

// Each case must give both a null table and a log line with its reason. The fallback table is held
// to the same rule: with no set at all, a first table whose only chance is 0 is not handed out
// either.
TEST_F(Loots, ConfigurationsThatCannotBeDrawnFromGiveNoTable) {
    struct Case {
        const char* name;
        std::vector<::Roulette_Loot_Table> tables;
        std::vector<::Roulette_Progression_Set> sets;
        int base;
        const char* logged;
    } cases[] = {
        {"chances adding up to 0", {Table(1, {Loot("1c1", 0), Loot("2c2", 0)})}, {Set("UN", {{0, 1}})}, 100,
         "add up to 0"},
        {"a table without loots", {Table(1, {})}, {Set("UN", {{0, 1}})}, 100, "has no loots"},
        {"a set without entries", {Table(1, {Loot("1c1", 1)})}, {Set("UN", {})}, 100, "has no entries"},
        {"no tables", {}, {Set("UN", {{0, 1}})}, 100, "has no loot tables"},
        {"no tables and no set", {}, {}, 100, "has no loot tables"},
        {"a fallback table without chances", {Table(1, {Loot("1c1", 0)})}, {}, 100, "no loots or no chances"},
        {"a chance base of 0", {Table(1, {Loot("1c1", 3)})}, {Set("UN", {{0, 1}})}, 0, "chance base 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new log for each case starts empty, so a message from an earlier case cannot satisfy
        // this one. It is set up before Use, so lines written while loading count as well as those
        // from the lookup.
        RouletteLog log;
        Use(c.tables, c.sets, c.base);
        EXPECT_EQ(RouletteLootManager::GetLootTable(3, "EN"), nullptr);
        EXPECT_GE(log.Count(c.logged), 1);
    }
}

}  // namespace
