#pragma once
// Presentation randomness (delays, shakes, scatter, particles), seedable for
// repeatable headless runs. Never the match generator.
//
//   engine::Random::InitState(1234);
//   float d = engine::Random::Range(0.1f, 0.3f);   // both ends included
//   int i = engine::Random::Range(0, 6);           // 0..5
//   engine::RandomGenerator own(99);               // an independent stream

#include <cstdint>
#include <mutex>

namespace engine {

class RandomGenerator {
  public:
    explicit RandomGenerator(std::uint32_t seed = 1) { Seed(seed); }
    void Seed(std::uint32_t seed);
    std::uint32_t NextU32();
    float Value();  // [0, 1]
    float Range(float minInclusive, float maxInclusive);
    int Range(int minInclusive, int maxExclusive);  // min when the range is empty

  private:
    std::uint32_t s_[4] = {};
};

// The engine's shared generator (thread-safe).
class Random {
  public:
    static void InitState(std::uint32_t seed);
    static float value();
    static float Range(float minInclusive, float maxInclusive);
    static int Range(int minInclusive, int maxExclusive);

  private:
    static RandomGenerator& Shared();
    static std::mutex& Mutex();
};

}  // namespace engine
