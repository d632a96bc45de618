/*
 * Checks how DbValue turns JSON text into a tree and back, and how DbPath splits a path into keys.
 * Text enters through Parse and leaves through Dump. Between them, Normalized gives the stored
 * shape (no empties, lists as numbered keys) and ReadForm turns that shape back into what a caller
 * reads. The tests compare dumped text where they can, so key order and number formatting are
 * pinned along with the values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/Log.h"
#include "platform/database/DbValue.h"

using platform::DbPath;
using platform::DbValue;

TEST(DbValue, Int64ExtremesRoundTripThroughJsonExactly) {
    // Beyond 2^53 a double can't hold each integer: 2^53 + 1 would come back as 2^53. These values
    // show that neither Dump nor Parse takes integers through a double.
    const std::int64_t cases[] = {std::numeric_limits<std::int64_t>::min(),
                                  std::numeric_limits<std::int64_t>::max(),
                                  (std::int64_t{1} << 62) | 0x123456789abcdefLL,
                                  -(std::int64_t{1} << 53) - 1,
                                  (std::int64_t{1} << 53) + 1,
                                  0};
    for (auto n : cases) {
        DbValue v(DbValue::Map{{"t", DbValue(static_cast<long long>(n))}});
        auto back = DbValue::Parse(v.Dump());
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->At({"t"}).IsInt()) << n;
        EXPECT_EQ(back->At({"t"}).AsInt(), n);
    }
}

TEST(DbValue, NormalizationDropsEmptiesAndMakesIntegralDoublesIntegers) {
    DbValue v(DbValue::Map{{"a", DbValue(DbValue::Map{})},
                           {"b", DbValue()},
                           {"c", DbValue(3.0)},
                           {"d", DbValue(12.5f)},
                           {"e", DbValue(DbValue::List{})}});
    // Only c and d hold something: 3.0 has no fraction and becomes the integer 3, while 12.5 keeps
    // its fraction. The empty map, the null and the empty list lose their keys as well.
    DbValue n = v.Normalized();
    EXPECT_EQ(n.Dump(), R"({"c":3,"d":12.5})");
    // Dropping works from the inside out: without x the outer map is empty too, so the whole value
    // becomes null.
    EXPECT_TRUE(DbValue(DbValue::Map{{"x", DbValue(DbValue::Map{})}}).Normalized().IsNull());
}

TEST(DbValue, ConsecutiveKeysFromZeroReadBackAsList) {
    // The refused rows each break one condition for a list: a gap after 0, a start at 1, and a key
    // that is no number.
    struct Case {
        const char* stored;
        bool list;
    } cases[] = {
        {R"({"0":"a","1":"b","2":"c"})", true},
        {R"({"0":"a","2":"c"})", false},
        {R"({"1":"a","2":"b"})", false},
        {R"({"0":"a","x":"b"})", false},
    };
    for (const auto& c : cases) {
        auto v = DbValue::Parse(c.stored);
        ASSERT_TRUE(v);
        EXPECT_EQ(v->Normalized().ReadForm().IsList(), c.list) << c.stored;
    }
    // A written list is stored as positions and reads back as the same list.
    DbValue list(DbValue::List{DbValue("x"), DbValue(7), DbValue(true)});
    EXPECT_EQ(list.Normalized().Dump(), R"({"0":"x","1":7,"2":true})");
    EXPECT_EQ(list.Normalized().ReadForm(), list);
}

TEST(DbValue, ChildOrderPutsIntegerKeysFirstByValue) {
    DbValue::Map m;
    // "01" doesn't count as an integer key, so it sorts as text after 10 and before a. Plain text
    // order would put 10 before 2.
    for (const char* k : {"b", "10", "2", "a", "-1", "01"}) m[k] = DbValue(1);
    std::string order;
    for (const auto& [k, v] : m) order += k + std::string(" ");
    EXPECT_EQ(order, "-1 2 10 01 a b ");
}

TEST(DbValue, SetAtCreatesAndPrunes) {
    DbValue root;
    root.SetAt({"users", "u1", "level"}, DbValue(3));
    root.SetAt({"users", "u1", "name"}, DbValue("A"));
    EXPECT_EQ(root.Dump(), R"({"users":{"u1":{"level":3,"name":"A"}}})");
    // A null removes the key. u1 still has its name after this call; the next one empties u1, then
    // users, then the root.
    root.SetAt({"users", "u1", "level"}, DbValue());
    root.SetAt({"users", "u1", "name"}, DbValue());
    EXPECT_TRUE(root.IsNull());
}

TEST(DbValue, ValidateRefusesNonFiniteNumbersAndBadKeys) {
    std::string err;
    EXPECT_FALSE(DbValue(std::nan("")).Validate(&err));
    EXPECT_FALSE(DbValue(DbValue::Map{{"a.b", DbValue(1)}}).Validate(&err));
    EXPECT_FALSE(DbValue(DbValue::Map{{"", DbValue(1)}}).Validate(&err));
    // Spaces are fine in a key, unlike the dot and the empty key above.
    EXPECT_TRUE(DbValue(DbValue::Map{{"Lata de Comida", DbValue(1)}}).Validate(&err));
}

TEST(DbPath, EmptyKeysAreRefused) {
    struct Case {
        const char* text;
        bool trailingOk;
        bool valid;
    } cases[] = {
        {"production/users/abc", false, true}, {"production/users/", false, false},
        {"production/users/", true, true},     {"production/users//currentGame", true, false},
        {"production/queue/3/", false, false}, {"/production", false, false},
        {"production/a.b", false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DbPath::Parse(c.text, c.trailingOk, nullptr).has_value(), c.valid) << c.text;
    // An allowed trailing slash adds no empty third key: only production and users remain.
    EXPECT_EQ(DbPath::Parse("production/users/", true, nullptr)->keys.size(), 2u);
}

TEST(DbValue, TextNestedDeeperThanTheLimitIsRefusedWithAReason) {
    std::vector<std::string> logged;
    engine::LogSink old =
        engine::SetLogSink([&](engine::LogLevel, std::string_view l) { logged.emplace_back(l); });
    // nested(2, "[", "]") gives [[1]]. The number inside adds no level of its own, so depth 64 is
    // still accepted.
    const auto nested = [](std::size_t depth, const std::string& open, const std::string& close) {
        std::string s;
        for (std::size_t i = 0; i < depth; ++i) s += open;
        s += "1";
        for (std::size_t i = 0; i < depth; ++i) s += close;
        return s;
    };
    struct Case {
        std::string text;
        bool accepted;
    } cases[] = {
        {nested(64, "[", "]"), true},
        {nested(64, R"({"a":)", "}"), true},
        {nested(65, "[", "]"), false},
        {nested(65, R"({"a":)", "}"), false},
        {nested(100000, "[", "]"), false},
        {nested(100000, R"({"a":)", "}"), false},
        {std::string(100000, '['), false},  // never closed: refused before it is found invalid
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 12) + "... " + std::to_string(c.text.size()) + " bytes");
        // Emptied for each case, so the size check below counts only the messages of this one
        // Parse.
        logged.clear();
        std::string error;
        const std::optional<DbValue> v = DbValue::Parse(c.text, &error);
        EXPECT_EQ(v.has_value(), c.accepted);
        if (c.accepted) {
            // Parse doesn't normalize: an array is dumped as an array again, not as numbered keys.
            EXPECT_EQ(v->Dump(), c.text);
            EXPECT_TRUE(logged.empty());
        } else {
            EXPECT_EQ(error, "JSON nested deeper than 64 levels");
            ASSERT_EQ(logged.size(), 1u);
            EXPECT_NE(logged[0].find("value refused: JSON nested deeper than 64 levels"), std::string::npos);
        }
    }
    // Plain invalid text keeps its own reason.
    std::string error;
    EXPECT_FALSE(DbValue::Parse("{\"a\":", &error));
    EXPECT_EQ(error, "invalid JSON");
    engine::SetLogSink(old);
}
