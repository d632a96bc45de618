/*
 * Compares curves, damping, tweens and random numbers with values worked out by hand or with the
 * bounds they must hold. Curves are sampled inside and outside their keys, and damping is checked
 * first for one step and then over long runs. The stateful helpers are called in sequence, since
 * SmoothDamp carries its velocity in the caller's variable and the generators advance with each
 * draw.
 */
#include "engine/gfx/Curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/gfx/Random.h"
#include "engine/gfx/Tween.h"

using namespace engine;

TEST(AnimationCurve, EvaluatesHermiteSegmentsAndClampsOutside) {
    // A key is time, value, incoming tangent, outgoing tangent. With flat tangents the segment is
    // 3t^2 - 2t^3, so t = 0.25 gives 0.1875 - 0.03125 = 0.15625.
    AnimationCurve c({{0, 0, 0, 0}, {1, 1, 0, 0}});
    struct Case {
        float t, want;
    } cases[] = {{-1, 0}, {0, 0}, {0.25f, 0.15625f}, {0.5f, 0.5f}, {0.75f, 0.84375f},
                 {1, 1},  {3, 1}};
    for (auto k : cases) EXPECT_NEAR(c.Evaluate(k.t), k.want, 1e-5) << "t=" << k.t;

    // Tangents shape the segment: slope 2 at both ends of a 0..1 ramp over 2 s.
    AnimationCurve s({{0, 0, 0, 2}, {2, 1, 2, 0}});
    // h10*dt*m0 + h01*1 + h11*dt*m1 at s=0.5: 0.125*2*2 + 0.5 - 0.125*2*2 = 0.5
    EXPECT_NEAR(s.Evaluate(1), 0.5f, 1e-5);
    // Time 0.5 of 2 is s = 0.25, and 4 is the length 2 times the slope 2. The sum is 0.15625 +
    // 0.5625 - 0.1875 = 0.53125.
    EXPECT_NEAR(s.Evaluate(0.5f), 0.15625f + 0.140625f * 4 - 0.046875f * 4, 1e-5);
}

TEST(AnimationCurve, SetCurveLinearMakesStraightSegments) {
    AnimationCurve c({{0, 0, 0, 0}, {1, 2, 0, 0}, {3, 0, 0, 0}});
    c.SetCurveLinear();
    EXPECT_NEAR(c.Evaluate(0.5f), 1.0f, 1e-5);
    EXPECT_NEAR(c.Evaluate(2.0f), 1.0f, 1e-5);
    // The two midpoints above would read 1 with flat tangents as well. This point tells them
    // apart: a straight line gives 0.5, a smooth segment 0.3125.
    EXPECT_NEAR(c.Evaluate(2.5f), 0.5f, 1e-5);
    EXPECT_FLOAT_EQ(c.Duration(), 3.0f);
}

TEST(AnimationCurve, ReadsJsonKeysAndRejectsMalformedOnes) {
    auto c = AnimationCurve::FromJson(nlohmann::json::parse("[[0,1],[2,3]]"));
    EXPECT_NEAR(c.Evaluate(1), 2.0f, 1e-5);
    auto h = AnimationCurve::FromJson(nlohmann::json::parse("[[0,0,0,0],[1,1,0,0]]"));
    EXPECT_NEAR(h.Evaluate(0.25f), 0.15625f, 1e-5);
    // A key has either two numbers or four; three are rejected, and so is anything but an array.
    EXPECT_THROW(AnimationCurve::FromJson(nlohmann::json::parse("[[0,1,2]]")),
                 std::invalid_argument);
    EXPECT_THROW(AnimationCurve::FromJson(nlohmann::json::parse("{}")), std::invalid_argument);
}

TEST(SmoothDamp, FollowsTheCriticallyDampedStepAndNeverOvershoots) {
    // One step by hand: T = 0.75, dt = 0.1, from 0 to 100.
    float v = 0;
    float out = SmoothDamp(0, 100, v, 0.75f, 0.1f);
    float omega = 2 / 0.75f, x = omega * 0.1f;
    float e = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
    float c = -100, tmp = (0 + omega * c) * 0.1f;
    // With these numbers e is about 0.766, so the step ends near 2.96 with a velocity near 54.5.
    EXPECT_NEAR(out, 100 + (c + tmp) * e, 1e-3);
    EXPECT_NEAR(v, (0 - omega * tmp) * e, 1e-3);

    float cur = 0;
    v = 0;
    // 600 steps of 1/60 s make 10 s, over 13 times the smoothing time. v must persist between the
    // calls, and the bound has no tolerance, so the slightest overshoot fails.
    for (int i = 0; i < 600; ++i) {
        cur = SmoothDamp(cur, 100, v, 0.75f, 1 / 60.0f);
        ASSERT_LE(cur, 100.0f);
    }
    EXPECT_NEAR(cur, 100, 0.01);
    // A huge step arrives with next to no velocity left.
    v = 0;
    EXPECT_NEAR(SmoothDamp(0, 10, v, 0.1f, 100.0f), 10.0f, 1e-3);
    EXPECT_NEAR(v, 0.0f, 1e-3);
    // Downwards too.
    cur = 50;
    v = 0;
    for (int i = 0; i < 600; ++i) {
        cur = SmoothDamp(cur, 20, v, 0.75f, 1 / 30.0f);
        ASSERT_GE(cur, 20.0f);
    }
}

TEST(Tween, ReachesItsEndAndEases) {
    Tween t(10, 20, 0.5f, Ease::OutQuad);
    EXPECT_FLOAT_EQ(t.Value(), 10);
    // Half way through, OutQuad gives 1 - 0.5^2 = 0.75, so the value is 10 + 0.75 * 10.
    EXPECT_NEAR(t.Advance(0.25f), 17.5f, 1e-4);
    EXPECT_FALSE(t.Done());
    EXPECT_FLOAT_EQ(t.Advance(10), 20);
    EXPECT_TRUE(t.Done());
    // With no duration the tween stands at its end from the start, without a division by zero
    // showing up in the value.
    Tween zero(1, 2, 0);
    EXPECT_FLOAT_EQ(zero.Value(), 2);
    for (Ease e : {Ease::Linear, Ease::InQuad, Ease::OutQuad, Ease::InOutQuad, Ease::InCubic,
                   Ease::OutCubic, Ease::InOutCubic, Ease::OutBack, Ease::OutElastic}) {
        // OutBack and OutElastic may leave 0..1 on the way, but both ends have to be exact or a
        // tween would jump as it finishes.
        EXPECT_NEAR(ApplyEase(e, 0), 0, 1e-5);
        EXPECT_NEAR(ApplyEase(e, 1), 1, 1e-5);
    }
}

TEST(Random, SeedRepeatsTheSequenceAndRangesHoldTheirBounds) {
    Random::InitState(42);
    float a[5];
    for (float& v : a) v = Random::Range(0.0f, 1.0f);
    Random::InitState(42);
    for (float v : a) EXPECT_EQ(Random::Range(0.0f, 1.0f), v);

    RandomGenerator g(7), h(7), other(8);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        int x = g.Range(-3, 4);
        EXPECT_EQ(x, h.Range(-3, 4));
        EXPECT_GE(x, -3);
        EXPECT_LT(x, 4);
        float f = g.Range(2.0f, 5.0f);
        // h has to make the same draws as g, or the next integers would no longer match. The
        // integer range leaves out its upper bound, while the float range may reach it.
        h.Range(2.0f, 5.0f);
        EXPECT_GE(f, 2.0f);
        EXPECT_LE(f, 5.0f);
        if (other.Range(-3, 4) != x) differs = true;
    }
    EXPECT_TRUE(differs);
    EXPECT_EQ(g.Range(5, 5), 5);
    // Every value of a small range turns up.
    bool seen[6] = {};
    // The chance of missing one of six values in 200 even draws is about 1e-15, and the fixed seed
    // makes the outcome repeat on each run.
    for (int i = 0; i < 200; ++i) seen[g.Range(0, 6)] = true;
    for (bool s : seen) EXPECT_TRUE(s);
}
