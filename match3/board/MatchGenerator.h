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

    // The draws are defined here so that callers drawing several numbers a
    // cell (the board's refill) get them inlined.

    // The next sample in [0, 1).
    double NextDouble() { return InternalSample() * (1.0 / 2147483647.0); }
    // min + sample * (max - min), truncated toward zero: an integer in [min, max)
    // (min itself when max <= min).
    int NextInt(int min, int max) {
        const double sample = NextDouble();
        if (max <= min) return min;
        const int64_t range = static_cast<int64_t>(max) - min;
        return static_cast<int>(static_cast<int64_t>(sample * static_cast<double>(range)) + min);
    }
    // (b - a) * float(sample) + a, in single precision.
    float NextFloat(float a, float b) {
        const float sample = static_cast<float>(NextDouble());
        const float span = b - a;
        const float scaled = span * sample;
        return scaled + a;
    }

    bool operator==(const MatchGenerator&) const = default;

  private:
    int32_t InternalSample() {
        if (++inext_ >= 56) inext_ = 1;
        if (++inextp_ >= 56) inextp_ = 1;
        // Wrapping subtraction and addition, as 32-bit two's complement.
        int32_t r = static_cast<int32_t>(static_cast<uint32_t>(seedArray_[inext_]) -
                                         static_cast<uint32_t>(seedArray_[inextp_]));
        if (r == MBIG) --r;
        // A negative difference gets MBIG added; half the samples do, so this
        // is written without a branch.
        const uint32_t negative = static_cast<uint32_t>(-static_cast<int32_t>(r < 0));
        r = static_cast<int32_t>(static_cast<uint32_t>(r) +
                                 (static_cast<uint32_t>(MBIG) & negative));
        seedArray_[inext_] = r;
        return r;
    }

    std::array<int32_t, 56> seedArray_{};
    int inext_ = 0;
    int inextp_ = 21;
};
