/*
 * Draws one integer per call from a newly seeded generator, after ruling out reversed bounds,
 * which uniform_int_distribution does not accept.
 */
#include "framework/RangedInt.h"

#include <chrono>
#include <random>

int RangedInt::GetRandomValue() const {
    if (maxValue < minValue) return minValue;
    std::mt19937 gen(
        static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    std::uniform_int_distribution<int> dist(minValue, maxValue);
    return dist(gen);
}
