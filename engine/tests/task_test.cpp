/*
 * Checks that tasks finished on other threads hand their result or exception back to the main
 * thread. Completion on a worker does not resume the awaiting coroutine there; the resume waits in
 * the main-thread queue until a frame drains it. The tests therefore run frames after the workers
 * have done their part.
 */
#include "engine/Task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/Engine.h"
#include "engine/MainThread.h"
#include "engine/WorkerPool.h"

namespace {

// Notes after each await whether the resume happened on the main thread. The tasks are taken by
// value so that the coroutine keeps its own handles while suspended; onMain is a reference and
// must outlive the coroutine.
engine::Task<int> AddLater(engine::Task<int> a, engine::Task<int> b, std::vector<bool>& onMain) {
    int x = co_await a;
    onMain.push_back(engine::MainThreadQueue::Get().IsMainThread());
    int y = co_await b;
    onMain.push_back(engine::MainThreadQueue::Get().IsMainThread());
    co_return x + y;
}

TEST(Task, CompletedFromWorkerThreadsResumesOnTheMainThreadAtTheDrain) {
    engine::Engine engine;
    engine::TaskCompletionSource<int> a, b;
    std::vector<bool> onMain;
    engine::Task<int> sum = AddLater(a.GetTask(), b.GetTask(), onMain);
    EXPECT_FALSE(sum.IsDone());
    // The thread gets a copy of the source, which still completes the task that AddLater awaits.
    // Joining at once guarantees that the result is set before the next check.
    std::thread([a] { a.SetResult(2); }).join();
    EXPECT_TRUE(onMain.empty());  // not resumed on the worker
    std::thread([b] { b.SetResult(40); }).join();
    // Both results are set by now, so one frame carries the coroutine through both awaits to 2 +
    // 40 = 42.
    engine.RunFrame();
    ASSERT_TRUE(sum.IsDone());
    EXPECT_EQ(sum.Result(), 42);
    EXPECT_EQ(onMain, (std::vector<bool>{true, true}));
    EXPECT_FALSE(a.SetResult(3));  // a task completes once
}

engine::Task<void> Fails() {
    // The exception leaves the worker, is thrown again at this await and so faults the task of
    // Fails itself.
    co_await engine::RunOnWorker<void>([] { throw std::runtime_error("worker failed"); });
}

TEST(Task, ExceptionsTravelToTheAwaiterAndThenRunsOnce) {
    engine::Engine engine;
    engine::Task<void> t = Fails();
    int thenRuns = 0;
    t.Then([&](const engine::Task<void>& done) {
        ++thenRuns;
        EXPECT_THROW(done.Result(), std::runtime_error);
    });
    // Each round lets the worker finish and then runs a frame to deliver the completion. The limit
    // of 200 turns a lost completion into a failed check instead of a hang.
    for (int i = 0; i < 200 && !t.IsDone(); ++i) {
        engine::WorkerPool::Shared().WaitIdle();
        engine.RunFrame();
    }
    EXPECT_TRUE(t.IsFaulted());
    EXPECT_EQ(thenRuns, 1);
}

TEST(Task, MainThreadQueueFedWhileDraining) {
    engine::Engine engine;
    std::atomic<int> ran{0};
    std::vector<std::thread> producers;
    for (int t = 0; t < 4; ++t)
        producers.emplace_back([&] {
            // Four threads post 500 increments each while the main thread keeps draining, which
            // makes 2000 in total.
            for (int i = 0; i < 500; ++i) engine::MainThreadQueue::Get().Post([&] { ++ran; });
        });
    while (ran.load() < 2000) engine.RunFrame();
    for (auto& p : producers) p.join();
    // One more frame after the joins shows that no posted call is run twice.
    engine.RunFrame();
    EXPECT_EQ(ran.load(), 2000);
}

}  // namespace
