/*
 * Serves random integers from one process-wide state, created on first use and guarded by its
 * mutex. An installed source answers the draws; otherwise the built-in engine, first seeded from
 * the clock, does.
 */
#include "framework/FrameworkRandom.h"

#include <chrono>
#include <mutex>
#include <random>

namespace {

struct State {
    std::mutex mutex;
    std::mt19937 engine{
        static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
    std::function<int(int, int)> source;
    std::function<void(std::uint32_t)> seeder;
};

State& GetState() {
    static State state;
    return state;
}

}  // namespace

int FrameworkRandom::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    State& s = GetState();
    std::unique_lock lock(s.mutex);
    if (s.source) {
        // Copied and called unlocked, so a source may itself use FrameworkRandom without
        // deadlocking on the non-recursive mutex.
        auto source = s.source;
        lock.unlock();
        return source(minInclusive, maxExclusive);
    }
    // Both bounds are inclusive here: Range(0, 3) draws from 0 to 2.
    std::uniform_int_distribution<int> dist(minInclusive, maxExclusive - 1);
    return dist(s.engine);
}

void FrameworkRandom::Seed(std::uint32_t seed) {
    State& s = GetState();
    std::unique_lock lock(s.mutex);
    s.engine.seed(seed);
    if (s.seeder) {
        auto seeder = s.seeder;
        lock.unlock();
        seeder(seed);
    }
}

void FrameworkRandom::SetSource(std::function<int(int, int)> source) {
    SetSource(std::move(source), nullptr);
}

void FrameworkRandom::SetSource(std::function<int(int, int)> source,
                                std::function<void(std::uint32_t)> seeder) {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    s.source = std::move(source);
    // Tests the source just stored: an empty one drops the seeder too.
    s.seeder = s.source ? std::move(seeder) : nullptr;
}
