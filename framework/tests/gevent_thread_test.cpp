/*
 * Puts the listener list of one event class under load: two threads fire without pause while four
 * register and remove listeners. The totals are read only after all threads are joined, which
 * makes them exact.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/GEvent.h"

namespace {
struct ThreadPing : GEvent<ThreadPing> {};
}  // namespace

// Registrations and removals on several threads while others fire: no registration
// is lost and every firing sees a consistent list.
TEST(GEventThreads, ConcurrentRegistrationRemovalAndFiring) {
    std::atomic<int> calls{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> firers;
    for (int f = 0; f < 2; ++f) {
        firers.emplace_back([&] {
            while (!stop.load()) {
                ThreadPing p;
                p.FireEvent();
            }
        });
    }
    std::mutex keptMutex;
    std::vector<GEventListenerToken> kept;
    std::vector<std::thread> registrars;
    for (int t = 0; t < 4; ++t) {
        registrars.emplace_back([&] {
            // These pairs only stir the list; none of them may remain at the end.
            for (int i = 0; i < 200; ++i) {
                auto token = ThreadPing::RegisterListener([&](ThreadPing&) { calls.fetch_add(1); });
                ThreadPing::UnregisterListener(token);
            }
            for (int i = 0; i < 50; ++i) {
                auto token = ThreadPing::RegisterListener([&](ThreadPing&) { calls.fetch_add(1); });
                // Guards the token vector alone. Registration happens before the lock, so it stays
                // concurrent.
                std::lock_guard lock(keptMutex);
                kept.push_back(token);
            }
        });
    }
    // The registrars are joined first, so firing goes on during all their work.
    for (auto& r : registrars) r.join();
    stop = true;
    for (auto& f : firers) f.join();
    EXPECT_EQ(ThreadPing::ListenerCount(), 200u);
    // The firers have ended, so the difference comes from the one last event: 4 threads * 50 kept
    // listeners = 200 calls.
    int before = calls.load();
    ThreadPing last;
    last.FireEvent();
    EXPECT_EQ(calls.load() - before, 200);
    ASSERT_EQ(kept.size(), 200u);
    for (auto token : kept) EXPECT_TRUE(ThreadPing::UnregisterListener(token));
    EXPECT_EQ(ThreadPing::ListenerCount(), 0u);
}
