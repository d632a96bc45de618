#pragma once

// The general-purpose generator of presentation-only picks (list picks, shuffles,
// random ranges). Never the match generator: draws that both devices must repeat
// go through GameController's own generator.
//
//   int i = FrameworkRandom::Range(0, 3);     // 0, 1 or 2
//   FrameworkRandom::Seed(42);                 // tests: repeatable picks
//   FrameworkRandom::SetSource(fn);            // route draws to another generator
//   FrameworkRandom::SetSource(fn, seedFn);    // ... and let Seed reach it too

#include <cstdint>
#include <functional>

class FrameworkRandom {
  public:
    // Uniform integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
    static int Range(int minInclusive, int maxExclusive);
    // Seeds the built-in generator and, when one was given, the source's seeder.
    static void Seed(std::uint32_t seed);
    // Replaces the generator; an empty function restores the built-in one.
    static void SetSource(std::function<int(int minInclusive, int maxExclusive)> source);
    // As above, with the function that seeds that generator.
    static void SetSource(std::function<int(int minInclusive, int maxExclusive)> source,
                          std::function<void(std::uint32_t)> seeder);
};
