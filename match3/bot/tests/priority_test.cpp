/*
 * Checks BotPriorityTable through its two sources, the built-in rows and Parse on
 * semicolon-separated text. Such a text holds a level count and a second number, then rows of a
 * priority, a strategy name and one percentage per level. The parse tests separate leftovers that
 * are dropped from input that must fail with an error text.
 */
#include <gtest/gtest.h>

#include "match3/bot/BotPriority.h"

namespace {

TEST(BotPriority, BuiltInTableMatchesTheShippedRows) {
    const auto t = BotPriorityTable::BuiltIn();
    EXPECT_EQ(t.levels, 10);
    EXPECT_EQ(t.StartPriority, 1);
    EXPECT_EQ(t.FinalPriority, 9);
    ASSERT_EQ(t.rows.size(), 9u);
    EXPECT_EQ(t.rows.at(1).strategy, BotStrategy::CreateTransform);
    EXPECT_EQ(t.rows.at(9).strategy, BotStrategy::NormalMatch);
    for (int p = 1; p <= 7; ++p) EXPECT_EQ(t.rows.at(p).percents[0], 0) << p;
    EXPECT_EQ(t.rows.at(8).percents[0], 50);
    EXPECT_EQ(t.rows.at(9).percents[0], 100);
    // Percentage columns count from 0, so these two lines pin the step from 50 to 100 between the
    // fifth and sixth level.
    EXPECT_EQ(t.rows.at(4).percents[4], 50);
    EXPECT_EQ(t.rows.at(4).percents[5], 100);
}

TEST(BotPriority, ParsesTwoLevelsAndThreeRows) {
    // 2 + 3 x 4 = 14 fields.
    std::string error;
    // The rows come in the order 5, 2, 7, so a StartPriority of 2 shows that the smallest priority
    // is taken, not the first one in the text.
    auto t = BotPriorityTable::Parse("2;0;5;FailMatch;10;20;2;NormalMatch;100;90;7;Booster;0;100",
                                     &error);
    ASSERT_TRUE(t) << error;
    EXPECT_EQ(t->levels, 2);
    EXPECT_EQ(t->StartPriority, 2);
    EXPECT_EQ(t->FinalPriority, 7);
    EXPECT_EQ(t->rows.at(5).strategy, BotStrategy::FailMatch);
    EXPECT_EQ(t->rows.at(5).percents, (std::vector<int>{10, 20}));
    EXPECT_EQ(t->rows.at(7).strategy, BotStrategy::Booster);
}

// With one level a row takes three fields, so six fields are two header fields, one row and a
// leftover 2, which must not become FinalPriority. The last case completes that row and yields
// two.
TEST(BotPriority, TrailingPartialRowsAreLeftOut) {
    const struct {
        const char* text;
        std::size_t rows;
        int final;
    } cases[] = {
        {"1;0;1;NormalMatch;100;2", 1, 1},
        {"1;0;1;NormalMatch;100;2;FailMatch", 1, 1},
        {"2;0;3;FailMatch;10;20;4;NormalMatch;100", 1, 3},
        {"1;0;1;NormalMatch;100;2;FailMatch;50", 2, 2},
    };
    for (const auto& c : cases) {
        std::string error;
        auto t = BotPriorityTable::Parse(c.text, &error);
        ASSERT_TRUE(t) << c.text << ": " << error;
        EXPECT_EQ(t->rows.size(), c.rows) << c.text;
        EXPECT_EQ(t->FinalPriority, c.final) << c.text;
    }
}

// A short row is an error here because no complete row stands before it.
TEST(BotPriority, RejectsMalformedTables) {
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"", "empty"},
        {"x;0;1;NormalMatch;100", "level count not a number"},
        {"0;0", "no level column"},
        {"-1;0;1;NormalMatch", "negative level count"},
        {"1;zz;1;NormalMatch;100", "second field not a number"},
        {"1;0", "no rows"},
        {"1;0;1;NormalMatch", "short row"},
        {"1;0;1;Teleport;100", "unknown strategy"},
        {"1;0;1;normalmatch;100", "strategy in another case"},
        {"1;0;1;NormalMatch;1oo", "bad percentage"},
        {"1;0;one;NormalMatch;100", "bad priority"},
        {"1;0;1;NormalMatch;100;1;FailMatch;50", "repeated priority"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(BotPriorityTable::Parse(c.text, &error)) << c.why;
        EXPECT_FALSE(error.empty()) << c.why;
    }
}

}  // namespace
