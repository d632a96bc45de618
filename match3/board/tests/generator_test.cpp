/*
 * Pins the seeded number generator to exact outputs, since boards built from a seed depend on
 * every draw. Fixed sequences guard the algorithm; pairs of equally seeded generators show how
 * seeds are mapped and how many samples a call uses.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "match3/board/MatchGenerator.h"

namespace {
std::vector<int> Draws(int32_t seed, int n, int min, int max) {
    MatchGenerator g(seed);
    std::vector<int> out;
    for (int i = 0; i < n; ++i) out.push_back(g.NextInt(min, max));
    return out;
}
}  // namespace

TEST(MatchGenerator, PinnedIntegerDraws) {
    struct Case {
        int32_t seed;
        std::vector<int> draws;
    };
    // The rows for 1 and -1 agree, and so do those for 0 and INT32_MIN.
    const Case cases[] = {
        {1, {1, 0, 2, 4, 3, 2, 2, 5, 0, 3}},         {0, {4, 4, 4, 3, 1, 3, 5, 2, 5, 1}},
        {-1, {1, 0, 2, 4, 3, 2, 2, 5, 0, 3}},  // seeded by the absolute value
        {INT32_MIN, {4, 4, 4, 3, 1, 3, 5, 2, 5, 1}}, {123456789, {3, 1, 3, 2, 5, 4, 0, 5, 3, 4}},
    };
    for (const Case& c : cases) EXPECT_EQ(Draws(c.seed, 10, 0, 6), c.draws) << c.seed;
}

// The absolute value of INT32_MIN does not fit in int32_t, so this seed needs a case of its own.
TEST(MatchGenerator, SmallestSeedIsSeededAsLargest) {
    MatchGenerator a(INT32_MIN);
    MatchGenerator b(INT32_MAX);
    EXPECT_EQ(a, b);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(a.NextDouble(), b.NextDouble());
}

TEST(MatchGenerator, PinnedSamplesAndRanges) {
    MatchGenerator g(42);
    // First samples of seed 42, as exact doubles.
    const double first = g.NextDouble();
    const double second = g.NextDouble();
    EXPECT_DOUBLE_EQ(first, 0.66810646591154232);
    EXPECT_DOUBLE_EQ(second, 0.14090729837348093);

    MatchGenerator h(-987654321);
    for (int i = 0; i < 10000; ++i) {
        const int v = h.NextInt(-3, 4);
        ASSERT_GE(v, -3);
        // The upper bound is exclusive for integers: -3 to 3 can occur.
        ASSERT_LT(v, 4);
        const float f = h.NextFloat(0.0f, 1.0f);
        ASSERT_GE(f, 0.0f);
        // The float bound is inclusive, because a double just below 1 can round up to 1.0f.
        ASSERT_LE(f, 1.0f);
    }
    // An empty range answers its low bound but still draws.
    MatchGenerator e(5), f(5);
    EXPECT_EQ(e.NextInt(3, 3), 3);
    f.NextDouble();
    // Equal states after one call each prove that the empty range used exactly one sample.
    EXPECT_EQ(e, f);
}

TEST(MatchGenerator, FloatDrawIsTheSampleInSinglePrecision) {
    MatchGenerator a(77), b(77);
    for (int i = 0; i < 1000; ++i) {
        const float expected = static_cast<float>(b.NextDouble());
        ASSERT_EQ(a.NextFloat(0.0f, 1.0f), expected);
    }
    MatchGenerator c(3), d(3);
    const float s = static_cast<float>(d.NextDouble());
    // The sample is scaled by max - min and then shifted by min, all in float; a sample of 0.5
    // would give 4. The comparison is exact, so another order of operations could fail in the last
    // bit.
    EXPECT_EQ(c.NextFloat(2.0f, 6.0f), 4.0f * s + 2.0f);
}
