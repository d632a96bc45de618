/*
 * Checks which thread runs posted callbacks, and that a throwing callback or pool job does not
 * stop the work behind it. The queue is one shared instance, so both queue tests drain it first to
 * keep leftovers out of their counts.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/MainThread.h"
#include "engine/WorkerPool.h"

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
    // Joining first means all 8 * 100 = 800 posts are queued before the single Drain, so the exact
    // count holds.
    for (auto& w : workers) w.join();
    EXPECT_EQ(q.Drain(), 800u);
    EXPECT_EQ(ran.load(), 800);
}

TEST(MainThreadQueue, WorkThatThrowsDoesNotDropTheRestOfTheBatch) {
    engine::MainThreadQueue& q = engine::MainThreadQueue::Get();
    q.Drain();
    std::vector<int> ran;
    q.Post([&] { ran.push_back(1); });
    q.Post([] { throw std::runtime_error("lost connection"); });
    q.Post([] { throw 7; });
    q.Post([&] { ran.push_back(4); });
    // Callbacks that throw still count as drained: 4 here, though only two of them record
    // anything.
    EXPECT_EQ(q.Drain(), 4u);
    EXPECT_EQ(ran, (std::vector<int>{1, 4}));
    EXPECT_EQ(q.Pending(), 0u);
}

TEST(WorkerPool, JobThatThrowsLeavesThePoolWorking) {
    engine::WorkerPool pool(1);
    std::atomic<int> ran{0};
    pool.Submit([] { throw std::runtime_error("bad frame"); });
    pool.Submit([&] { ++ran; });
    pool.WaitIdle();
    EXPECT_EQ(ran.load(), 1);
}
