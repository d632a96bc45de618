#pragma once

#include <array>
#include <cstdint>

// The seeded generator both devices of a match draw from. A subtractive
// generator (lag 55, modulus 2147483647) whose exact arithmetic is part of the
// match protocol: two devices seeded alike must produce the same draws, so all
// table arithmetic wraps like 32-bit two's complement (done in unsigned and
// converted back; signed overflow is undefined in C++).
//
//   MatchGenerator g(seed);
//   int column = g.NextInt(0, 7);   // integer in [0, 7)
//   float r = g.NextFloat(0.f, 1.f); // single-precision draw
//
// Integer and float draws have different names on purpose: an overloaded
// Random(0, 1) would silently pick the integer form.
class MatchGenerator {
  public:
    static constexpr int32_t MBIG = 2147483647;
    static constexpr int32_t MSEED = 161803398;

    explicit MatchGenerator(int32_t seed = 0);

    void Reseed(int32_t seed);

    // The next sample in [0, 1).
    double NextDouble();
    // min + sample * (max - min), truncated toward zero: an integer in [min, max)
    // (min itself when max <= min).
    int NextInt(int min, int max);
    // (b - a) * float(sample) + a, in single precision.
    float NextFloat(float a, float b);

    bool operator==(const MatchGenerator&) const = default;

  private:
    int32_t InternalSample();

    std::array<int32_t, 56> seedArray_{};
    int inext_ = 0;
    int inextp_ = 21;
};
