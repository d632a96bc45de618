/*
 * Checks the booster registry, name lookup, ranked random choice and effect hooks against known
 * settings. The fixture installs its own settings object as the source before each test and
 * removes the process-wide hooks afterwards, so tests do not leak into one another. Random draws
 * are scripted through FrameworkRandom's source, which makes the choices repeatable.
 */
#include <gtest/gtest.h>

#include <map>

#include "framework/FrameworkRandom.h"
#include "framework/config/RemoteConfigModels.h"
#include "player/boosters/BoosterBase.h"

namespace {
// The ranks in registry order are 1, 1, 3, 5, 7, 9, and the random tests depend on these values.
struct BoosterFixture : ::testing::Test {
    Booster_RCSettings settings;
    void SetUp() override {
        settings.POINTS_LATA_DE_COMIDA = 10;
        settings.POINTS_ASPIRADOR = 12;
        settings.POINTS_KING_DOG = 14;
        settings.POINTS_FRISBEE = 16;
        settings.POINTS_OVNI = 18;
        settings.POINTS_AGUJERO_NEGRO = 20;
        settings.BOT_RANK_LATA_DE_COMIDA = 1;
        settings.BOT_RANK_ASPIRADOR = 1;
        settings.BOT_RANK_KING_DOG = 3;
        settings.BOT_RANK_FRISBEE = 5;
        settings.BOT_RANK_OVNI = 7;
        settings.BOT_RANK_AGUJERO_NEGRO = 9;
        // Hands out the address of the fixture's member, so a test can change settings later and
        // the boosters see it at once.
        Boosters::SetSettingsSource([this] { return &settings; });
    }
    // The settings source captures this fixture, so it has to be removed before the fixture is
    // destroyed.
    void TearDown() override {
        Boosters::SetSettingsSource(nullptr);
        FrameworkRandom::SetSource(nullptr);
        Boosters::ClearEffects();
    }
};
}  // namespace

TEST_F(BoosterFixture, RegistryOrderAndIdentity) {
    struct Row {
        const char* name;
        Boosters::Types type;
        const char* description;
        const char* image;
        int tiles;
        bool pick;
        int botRank;
        const char* className;
    };
    // Rows are matched to boosters by index, so they must stay in registry order.
    const Row rows[] = {
        {"Lata de Comida", Boosters::Types::Standard, "<DES_FOOD_CAN>", "boosterCan", 10, false, 1,
         "LataDeComida"},
        {"Aspirador", Boosters::Types::Standard, "<DES_VACUUM>", "boosterVacuum", 12, false, 1,
         "Aspirador"},
        {"King Dog", Boosters::Types::Premium, "<DES_KING_DOG>", "boosterDog", 14, true, 3,
         "KingDog"},
        {"Frisbee", Boosters::Types::Premium, "<DES_FRESBEE>", "boosterFresbee", 16, true, 5,
         "Frisbee"},
        {"Ovni", Boosters::Types::Premium, "<DES_OVNI>", "boosterOvni", 18, true, 7, "Ovni"},
        {"Agujero Negro", Boosters::Types::Premium, "<DES_BLACK_HOLE>", "boosterBlackHole", 20,
         true, 9, "AgujeroNegro"},
    };
    const auto& all = Boosters::All();
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(all[i]->Name(), rows[i].name);
        EXPECT_EQ(all[i]->Type(), rows[i].type);
        EXPECT_EQ(all[i]->DescriptionKey(), rows[i].description);
        EXPECT_EQ(all[i]->ImageName(), rows[i].image);
        EXPECT_EQ(all[i]->Price(), 0);
        EXPECT_EQ(all[i]->TilesNeeded(), rows[i].tiles);
        EXPECT_EQ(all[i]->PickPosition(), rows[i].pick);
        EXPECT_EQ(all[i]->BotRank(), rows[i].botRank);
        EXPECT_EQ(all[i]->ClassName(), rows[i].className);
    }
    // Compares the array's address, showing that repeated calls return the same array rather than
    // an equal one.
    EXPECT_EQ(&Boosters::All(), &all);
    EXPECT_EQ(Boosters::All()[4], all[4]);
}

TEST_F(BoosterFixture, ByNameIsExactAndCaseSensitive) {
    EXPECT_EQ(Boosters::ByName("Ovni", false), Boosters::All()[4]);
    EXPECT_EQ(Boosters::ByName("ovni", false), nullptr);
    EXPECT_EQ(Boosters::ByName("", false), nullptr);
    int resets = 0;
    // Registers only a reset; the counter then shows that ByName runs it just when asked to.
    Boosters::SetEffect("Ovni", nullptr, [&](BoosterBase&) { ++resets; });
    Boosters::ByName("Ovni", false);
    EXPECT_EQ(resets, 0);
    Boosters::ByName("Ovni", true);
    EXPECT_EQ(resets, 1);
}

TEST_F(BoosterFixture, RandomByRankDrawsOnlyEligibleUniformly) {
    std::map<std::string, int> seen;
    for (int draw = 0; draw < 3; ++draw) {
        // Forces the draws 0, 1 and 2 in turn, while the checks inside confirm that the range
        // passed is (0, 3), the size of the pool for rank 3.
        FrameworkRandom::SetSource([draw](int lo, int hi) {
            EXPECT_EQ(lo, 0);
            EXPECT_EQ(hi, 3);
            return draw;
        });
        seen[Boosters::RandomByRank(3)->Name()]++;
    }
    // Each eligible booster comes up exactly once in three draws, so none is listed twice or left
    // out, and the boosters ranked 5, 7 and 9 never appear.
    EXPECT_EQ(seen, (std::map<std::string, int>{
                        {"Lata de Comida", 1}, {"Aspirador", 1}, {"King Dog", 1}}));
}

// The ranks become 4, 2, 2, 5, 7, 9, so nothing qualifies for a maximum of 1. The scan starts at
// 4, moves to Aspirador at 2 and stays there, because King Dog's 2 is equal and not lower.
TEST_F(BoosterFixture, RandomByRankWithEmptyPoolFallsBackToLowestRank) {
    settings.BOT_RANK_LATA_DE_COMIDA = 4;
    settings.BOT_RANK_ASPIRADOR = 2;
    settings.BOT_RANK_KING_DOG = 2;
    EXPECT_EQ(Boosters::RandomByRank(1)->Name(), "Aspirador");
}

TEST_F(BoosterFixture, UseRunsTheRegisteredEffectOrCompletesEmpty) {
    // Starts with a dummy cell, so an empty result proves that the callback ran and overwrote it.
    std::vector<std::pair<int, int>> reported{{9, 9}};
    Boosters::ByName("Frisbee", false)->Use(2, 3, [&](const auto& cells) { reported = cells; });
    EXPECT_TRUE(reported.empty());

    // The effect builds its cells from the position it receives: (2, 3) gives {2, 3} and {2, 0},
    // which shows that both coordinates and the callback get through Use.
    Boosters::SetEffect("Frisbee", [](BoosterBase&, int x, int y, Boosters::Callback cb) {
        cb({{x, y}, {x, 0}});
    });
    Boosters::ByName("Frisbee", false)->Use(2, 3, [&](const auto& cells) { reported = cells; });
    EXPECT_EQ(reported, (std::vector<std::pair<int, int>>{{2, 3}, {2, 0}}));
}

TEST_F(BoosterFixture, NoSettingsReadsZero) {
    // Removes the source that SetUp installed, so the reads fall back to the built-in zero
    // settings.
    Boosters::SetSettingsSource(nullptr);
    for (BoosterBase* b : Boosters::All()) {
        EXPECT_EQ(b->TilesNeeded(), 0);
        EXPECT_EQ(b->BotRank(), 0);
    }
}

// Needs no fixture, since SkipIndex depends on its arguments alone. The number is looked up as a
// value in the list: 1 is refused for {0, 2} although the list has an element at position 1.
TEST(BoosterSkipIndex, ListsPositions) {
    EXPECT_TRUE(Boosters::SkipIndex(2, {0, 2}));
    EXPECT_FALSE(Boosters::SkipIndex(1, {0, 2}));
    EXPECT_FALSE(Boosters::SkipIndex(0, {}));
}
