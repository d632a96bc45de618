/*
 * Checks that queued main-thread work and pool jobs all run, even when some throw, and that
 * threads carry their names. The queue tests share the one queue from Get(), so each drains
 * leftovers first to keep its counts exact. Pool tests call WaitIdle before reading what the jobs
 * wrote.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/MainThread.h"
#include "engine/ThreadName.h"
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
    // Joining first puts all 8 * 100 posts in the queue, so a single Drain must return 800.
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
    // An int is no std::exception, so a handler for that type alone would miss it.
    q.Post([] { throw 7; });
    q.Post([&] { ran.push_back(4); });
    // The count includes the two items that threw.
    EXPECT_EQ(q.Drain(), 4u);
    EXPECT_EQ(ran, (std::vector<int>{1, 4}));
    EXPECT_EQ(q.Pending(), 0u);
}

TEST(WorkerPool, JobThatThrowsLeavesThePoolWorking) {
    // With a single worker, the second job follows the throwing one on the same pool thread.
    engine::WorkerPool pool(1);
    std::atomic<int> ran{0};
    pool.Submit([] { throw std::runtime_error("bad frame"); });
    pool.Submit([&] { ++ran; });
    pool.WaitIdle();
    EXPECT_EQ(ran.load(), 1);
}

// A pool costs no thread until its first job; its threads then carry the pool's name, and
// every job handed over before or while they start runs.
TEST(WorkerPool, ThreadsStartWithTheFirstJobUnderTheirNames) {
    engine::WorkerPool pool(3);
    EXPECT_EQ(pool.ThreadCount(), 0u);
    pool.WaitIdle();  // nothing to wait for: returns at once
    std::mutex mutex;
    std::set<std::string> names;
    std::atomic<int> ran{0};
    for (int i = 0; i < 50; ++i)
        pool.Submit([&] {
            std::lock_guard lock(mutex);
            names.insert(engine::ThisThreadName());
            ++ran;
        });
    pool.WaitIdle();
    EXPECT_EQ(ran.load(), 50);
    EXPECT_EQ(pool.ThreadCount(), 3u);
    ASSERT_FALSE(names.empty());
    // rfind from position 0 can match only at the start, making this a prefix test.
    for (const auto& n : names) EXPECT_EQ(n.rfind("worker-", 0), 0u) << n;
}

TEST(ThreadName, ANamedThreadCarriesItsNameCutToWhatTheKernelKeeps) {
    std::string seen;
    std::thread t = engine::StartNamedThread("a-very-long-thread-name", [&] { seen = engine::ThisThreadName(); });
    t.join();
    // Linux keeps 15 characters plus the terminator.
    EXPECT_EQ(seen, "a-very-long-thr");
}
