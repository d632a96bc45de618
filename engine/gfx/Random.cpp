/*
 * Turns a 32-bit seed into a repeatable stream of numbers. Seeding fills four words of state, one
 * step function advances them, and the float and integer draws are built on that step. The Random
 * statics share one generator, seeded from the steady clock at first use, and hold one mutex for
 * the whole call.
 */
#include "engine/gfx/Random.h"

#include <chrono>

namespace engine {

void RandomGenerator::Seed(std::uint32_t seed) {
    // Mersenne-style spread of the seed over the state.
    s_[0] = seed;
    for (int i = 1; i < 4; ++i) s_[i] = 1812433253u * (s_[i - 1] ^ (s_[i - 1] >> 30)) + i;
    // Shifts and xors turn an all-zero state into zero again, so the stream would never leave it.
    if ((s_[0] | s_[1] | s_[2] | s_[3]) == 0) s_[3] = 1;
}

std::uint32_t RandomGenerator::NextU32() {
    std::uint32_t t = s_[0] ^ (s_[0] << 11);
    s_[0] = s_[1];
    s_[1] = s_[2];
    s_[2] = s_[3];
    s_[3] = s_[3] ^ (s_[3] >> 19) ^ t ^ (t >> 8);
    return s_[3];
}

float RandomGenerator::Value() {
    // A float holds 23 bits exactly, so 0x7FFFFF divides to exactly 1.
    return static_cast<float>(NextU32() & 0x7FFFFFu) / static_cast<float>(0x7FFFFFu);
}

float RandomGenerator::Range(float minInclusive, float maxInclusive) {
    return minInclusive + (maxInclusive - minInclusive) * Value();
}

int RandomGenerator::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // From INT_MIN to INT_MAX the span is 4294967295, too large for an int.
    std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) -
                                                    static_cast<std::int64_t>(minInclusive));
    return static_cast<int>(minInclusive + static_cast<std::int64_t>(NextU32() % span));
}

RandomGenerator& Random::Shared() {
    static RandomGenerator gen(
        static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    return gen;
}

std::mutex& Random::Mutex() {
    static std::mutex m;
    return m;
}

void Random::InitState(std::uint32_t seed) {
    std::lock_guard lock(Mutex());
    Shared().Seed(seed);
}

float Random::value() {
    std::lock_guard lock(Mutex());
    return Shared().Value();
}

float Random::Range(float minInclusive, float maxInclusive) {
    std::lock_guard lock(Mutex());
    return Shared().Range(minInclusive, maxInclusive);
}

int Random::Range(int minInclusive, int maxExclusive) {
    std::lock_guard lock(Mutex());
    return Shared().Range(minInclusive, maxExclusive);
}

}  // namespace engine
