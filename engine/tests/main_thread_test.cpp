#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/MainThread.h"

TEST(MainThreadQueue, WorkFromManyThreadsRunsOnDrainingThread) {
    engine::MainThreadQueue& q = engine::MainThreadQueue::Get();
    q.Drain();
    q.BindMainThread();
    std::atomic<int> ran{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < 100; ++i)
                q.Post([&] {
                    EXPECT_TRUE(engine::MainThreadQueue::Get().IsMainThread());
                    ++ran;
                });
        });
    }
    for (auto& w : workers) w.join();
    EXPECT_EQ(q.Drain(), 800u);
    EXPECT_EQ(ran.load(), 800);
}
