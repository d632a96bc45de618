/*
 * Checks small helpers: countdown texts, random picks and shuffles, list lookups, integer vector
 * arithmetic and a random range. Where chance is involved, a test either fixes the seed, replaces
 * the random source, or asserts only what must hold for every draw. The seed and source belong to
 * FrameworkRandom and are shared between calls, so a replaced source has to be removed again. The
 * vector tests concentrate on rounding and on results that do not fit in an int.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "framework/Extensions.h"
#include "framework/FrameworkRandom.h"
#include "framework/IntVector.h"
#include "framework/RangedInt.h"

using namespace std::chrono;
using TS = Extensions::TimeSpan;

TEST(Extensions, CountdownTexts) {
    const TS dayAndSome = days(1) + hours(2) + minutes(3) + seconds(4);
    struct Case {
        std::string (*fn)(TS);
        TS span;
        const char* text;
    };
    // The hour form folds days into hours, so 1 day and 2 hours give 26h. The minute form drops
    // whole hours, so 3 h 65 s reads 01:05. The last form leaves out zero units but keeps the
    // seconds: 2 h 7 s has no minutes part, and 900 ms is cut down to 00s.
    const Case cases[] = {
        {Extensions::ToString_DaysToSeconds_digitalFormat, dayAndSome, "1d 02:03:04"},
        {Extensions::ToString_DaysToSeconds_digitalFormat, days(2), "2d 00:00:00"},
        {Extensions::ToString_DaysToSeconds_digitalFormat, seconds(5), "00:00:05"},
        {Extensions::ToString_HourToSeconds_hmsFormat, dayAndSome, "26h 03m 04s"},
        {Extensions::ToString_HourToSeconds_hmsFormat, hours(100), "100h 00m 00s"},
        {Extensions::ToString_HourToSeconds_hmsFormat, seconds(59), "00h 00m 59s"},
        {Extensions::ToString_DaysToSeconds_msFormat, seconds(65), "01:05"},
        {Extensions::ToString_DaysToSeconds_msFormat, hours(3) + seconds(65), "01:05"},
        {Extensions::ToString_DaysToSeconds_msFormat_scaled, seconds(65),
         "01<size=80%>M</size> 05<size=80%>S</size>"},
        {Extensions::ToString_DaysToSeconds_hmsFormat, dayAndSome, "1d 02h 03m 04s"},
        {Extensions::ToString_DaysToSeconds_hmsFormat, hours(2) + seconds(7), "02h 07s"},
        {Extensions::ToString_DaysToSeconds_hmsFormat, milliseconds(900), "00s"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.fn(c.span), c.text);
}

TEST(Extensions, RandomIndexAvoidsNonRepeatUnlessItCoversTheList) {
    const std::vector<int> three{10, 20, 30};
    // A fixed seed makes the 200 draws repeatable.
    FrameworkRandom::Seed(7);
    std::set<int> any;
    for (int i = 0; i < 200; ++i) {
        // Excluding 0 and 1 leaves index 2 as the sole choice. Excluding all three would leave
        // none, so that list is ignored and every index can come up.
        EXPECT_EQ(Extensions::RandomIndex(three, {0, 1}), 2);
        any.insert(Extensions::RandomIndex(three, {0, 1, 2}));
    }
    EXPECT_EQ(any, (std::set<int>{0, 1, 2}));
    // An empty list gives 0, which is not a valid index there, so callers must check for emptiness
    // first.
    EXPECT_EQ(Extensions::RandomIndex(std::vector<int>{}, {}), 0);
}

// An empty optional marks the empty list, which the plain 0 from RandomIndex cannot do.
TEST(Extensions, RandomItemOfAnEmptyListIsNoItem) {
    EXPECT_FALSE(Extensions::RandomItem(std::vector<std::string>{}, {}).has_value());
    EXPECT_FALSE(Extensions::RandomItem(std::vector<std::string>{}, {0}).has_value());
    auto one = Extensions::RandomItem(std::vector<std::string>{"only"}, {});
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(*one, "only");
}

TEST(Extensions, ShuffleIsAPermutationAndFollowsTheGenerator) {
    std::vector<int> a(20), b;
    for (int i = 0; i < 20; ++i) a[static_cast<std::size_t>(i)] = i;
    b = a;
    FrameworkRandom::Seed(99);
    Extensions::Shuffle(a);
    // Seeding again replays the same draws, so equal inputs must end in the same order.
    FrameworkRandom::Seed(99);
    Extensions::Shuffle(b);
    EXPECT_EQ(a, b);
    std::vector<int> sorted = a;
    std::sort(sorted.begin(), sorted.end());
    // Sorting gives back 0 to 19, so no element was lost or doubled.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(sorted[static_cast<std::size_t>(i)], i);
    // The draw for position i is taken from [i, count).
    std::vector<std::pair<int, int>> draws;
    // The upper bound is exclusive, so hi - 1 is the highest legal draw.
    FrameworkRandom::SetSource([&](int lo, int hi) {
        draws.emplace_back(lo, hi);
        return hi - 1;
    });
    std::vector<char> abc{'a', 'b', 'c'};
    Extensions::Shuffle(abc);
    // The lambda refers to the local draws, so it is removed before that vector goes out of scope.
    FrameworkRandom::SetSource({});
    EXPECT_EQ(draws, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}}));
    // Position 0 swaps with 2, giving c b a; position 1 swaps with 2, giving c a b; position 2
    // swaps with itself.
    EXPECT_EQ(abc, (std::vector<char>{'c', 'a', 'b'}));
}

TEST(Extensions, ListOfIndexesAndDatabaseForm) {
    std::vector<std::string> mine{"a", "b", "a", "c"};
    // Results follow the order of the second list. The repeated a yields its first position, 0,
    // and the unknown z adds nothing.
    EXPECT_EQ(Extensions::ListOfIndexes(mine, {"c", "a", "z"}), (std::vector<int>{3, 0}));
    SerializedCurrencyDictionary d;
    EXPECT_TRUE(Extensions::IsEmpty(&d));
    EXPECT_TRUE(Extensions::IsEmpty(nullptr));
    d["Coins"] = 3;
    d["Gems"] = 1;
    EXPECT_FALSE(Extensions::IsEmpty(&d));
    // This form is a plain object from key to value, not the two arrays used for storage.
    EXPECT_EQ(Extensions::ToFirebaseDBSerialized(&d).dump(), R"({"Coins":3,"Gems":1})");
    EXPECT_EQ(Extensions::ToFirebaseDBSerialized(nullptr).dump(), "{}");
}

TEST(IntVector, Arithmetic) {
    EXPECT_EQ(IntVector(5, 3) / IntVector(2, 2), IntVector(2, 2));  // 2.5 and 1.5 both to 2
    // Halves go to the even neighbour: 3.5 becomes 4 and -2.5 becomes -2.
    EXPECT_EQ(IntVector(7, -5) / IntVector(2, 2), IntVector(4, -2));
    // Division by zero still gives a value: 1/0 becomes the largest int and 0/0 becomes 0.
    EXPECT_EQ(IntVector(1, 0) / IntVector(0, 0), IntVector(2147483647, 0));
    EXPECT_TRUE(IntVector(7, -7).isSquared());
    EXPECT_FALSE(IntVector(5, 3).isSquared());
    EXPECT_EQ(IntVector(1, 2) + IntVector(3, 4), IntVector(4, 6));
    EXPECT_EQ(IntVector(1, 2) - IntVector(3, 4), IntVector(-2, -2));
    EXPECT_EQ(-IntVector(1, -2), IntVector(-1, 2));
    EXPECT_EQ(IntVector(2, 3) * IntVector(4, 5), IntVector(8, 15));
    EXPECT_EQ(IntVector(2, 3) * 3, IntVector(6, 9));
    EXPECT_EQ(IntVector(-4, 9).Abs(), IntVector(4, 9));
    IntVector n(-4, 0);
    // Each component shrinks to its sign in place, and a zero stays zero.
    n.Normalize();
    EXPECT_EQ(n, IntVector(-1, 0));
    EXPECT_EQ(IntVector(-1, 50).ToString(), "(-1,50)");
    // The components are joined without a separator, so different vectors can share a hash and a
    // hashed container depends on equality to tell them apart.
    EXPECT_EQ(IntVector(1, 23).Hash(), IntVector(12, 3).Hash());  // text hash of "123"
    std::unordered_set<IntVector> set{IntVector::DIR_DIAGONAL_UP_FW, IntVector(1, -1)};
    EXPECT_EQ(set.size(), 1u);
}

TEST(IntVector, ResultsBeyondTheIntRangeAreClamped) {
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    // Each row leaves the int range in at least one component. In the product, 65536 * 65536 is
    // 2^32, which would wrap to 0 in 32 bits, so the exact result has to be known before clamping.
    struct Case {
        const char* name;
        IntVector got;
        IntVector expected;
    } cases[] = {
        {"sum", IntVector(kMax, kMin) + IntVector(1, -1), IntVector(kMax, kMin)},
        {"difference", IntVector(kMin, kMax) - IntVector(1, -1), IntVector(kMin, kMax)},
        {"negation", -IntVector(kMin, kMax), IntVector(kMax, -kMax)},
        {"product", IntVector(kMin, 65536) * IntVector(-1, 65536), IntVector(kMax, kMax)},
        {"scaled", IntVector(kMin, kMax) * 2, IntVector(kMin, kMax)},
        {"scaled first", -1 * IntVector(kMin, 3), IntVector(kMax, -3)},
        {"abs", IntVector(kMin, -kMax).Abs(), IntVector(kMax, kMax)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
    // Abs() gives kMax for both components here, so comparing its clamped results could not tell
    // them apart.
    EXPECT_FALSE(IntVector(kMin, kMax).isSquared());  // |X| is one more than |Y|
    EXPECT_TRUE(IntVector(kMin, kMin).isSquared());
}

TEST(RangedInt, StaysInRangeIncludingBothEnds) {
    RangedInt r{2, 4};
    std::set<int> seen;
    for (int i = 0; i < 300; ++i) {
        int v = r.GetRandomValue();
        ASSERT_GE(v, 2);
        ASSERT_LE(v, 4);
        seen.insert(v);
    }
    // Both bounds are inclusive, so 300 draws from three values should meet each end.
    EXPECT_TRUE(seen.count(2) && seen.count(4));
    EXPECT_EQ((RangedInt{5, 5}.GetRandomValue()), 5);
    // With the bounds reversed the first one is returned.
    EXPECT_EQ((RangedInt{6, 1}.GetRandomValue()), 6);
}
