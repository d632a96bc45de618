#pragma once

// Database tests wait for callbacks that the client posts to the main thread: these run that
// queue while waiting.
#include <chrono>
#include <thread>

#include "engine/MainThread.h"

namespace dbtest {

// Runs main-thread work until pred holds or the time is up.
template <typename Pred>
bool PumpUntil(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (engine::MainThreadQueue::Get().Drain() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs main-thread work for a while.
inline void PumpFor(std::chrono::milliseconds d) {
    auto deadline = std::chrono::steady_clock::now() + d;
    while (std::chrono::steady_clock::now() < deadline) {
        engine::MainThreadQueue::Get().Drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Lets the writes and answers in flight land: twenty rounds of the queue, 2 ms apart.
inline void Settle() {
    for (int i = 0; i < 20; ++i) {
        engine::MainThreadQueue::Get().Drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace dbtest
