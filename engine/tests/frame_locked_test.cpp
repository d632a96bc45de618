/*
 * Checks when and in what order results of worker jobs reach the main thread in headless frames.
 * Jobs run on the shared pool and post callbacks to the main-thread queue, which the engine
 * delivers during a frame; each callback notes the frame count, so the tests compare name and
 * frame together. Sleeps make the finishing order differ from the hand-over order.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/MainThread.h"
#include "engine/Time.h"
#include "engine/WorkerPool.h"

namespace {

// The defaulted comparison lets whole vectors of arrivals be compared, both fields at once.
struct Arrival {
    std::string what;
    std::uint64_t frame;
    bool operator==(const Arrival&) const = default;
};

void Sleep(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

// Headless frames deliver worker results the frame after the hand-over, in hand-over order,
// however long each job took.
TEST(FrameLockedWork, ResultsArriveAtAFixedFrameInHandOverOrder) {
    engine::Engine engine;
    std::vector<Arrival> arrived;
    // Reads the frame count when the callback runs, so it records the frame of delivery and not
    // that of the hand-over.
    auto note = [&](std::string what) {
        arrived.push_back({std::move(what), engine::Time::FrameCount()});
    };
    auto slow = [&](std::string name, int ms) {
        engine::RunOnWorker<std::string>([name, ms] {
            Sleep(ms);
            return name;
        }).Then([&](const engine::Task<std::string>& t) { note(t.Result()); });
    };
    // By finishing time b would come before c and c before a; the expected order is a, b, c all
    // the same.
    slow("a", 40);  // the slowest first
    slow("b", 0);
    slow("c", 15);
    // A job handed over by a job belongs to it: delivered right after it.
    engine::WorkerPool::Shared().Submit([&] {
        // Submitted from a worker thread. It posts 20 ms later, yet "inner" is still expected in
        // the same frame as "outer", so the frame has to wait for nested jobs too.
        engine::WorkerPool::Shared().Submit([&] {
            Sleep(20);
            engine::MainThreadQueue::Get().Post([&] { note("inner"); });
        });
        engine::MainThreadQueue::Get().Post([&] { note("outer"); });
    });
    engine.RunFrames(3);
    // Three frames have run, so these two are due in frame 4.
    slow("d", 30);
    slow("e", 0);
    engine.RunFrames(2);
    EXPECT_EQ(arrived, (std::vector<Arrival>{{"a", 1},
                                             {"b", 1},
                                             {"c", 1},
                                             {"outer", 1},
                                             {"inner", 1},
                                             {"d", 4},
                                             {"e", 4}}));
}

// A job past the wait limit is logged and left behind; the frames and the jobs after it go on.
TEST(FrameLockedWork, LateJobIsLoggedAndDeliveredOnceItEnds) {
    engine::Engine engine;
    // In seconds: a frame waits about 50 ms for the blocked job before it goes on.
    engine.SetWorkWaitLimit(0.05);
    std::vector<std::string> warnings;
    engine::LogSink old = engine::SetLogSink([&](engine::LogLevel level, std::string_view text) {
        if (level == engine::LogLevel::Warning) warnings.emplace_back(text);
    });
    std::vector<Arrival> arrived;
    // Atomic because the worker polls it while the main thread sets it. The job would spin forever
    // if it were never set.
    std::atomic<bool> release{false};
    engine::WorkerPool::Shared().Submit([&] {
        while (!release) Sleep(1);
        engine::MainThreadQueue::Get().Post([&] { arrived.push_back({"late", engine::Time::FrameCount()}); });
    });
    // Runs while the first job still blocks its thread, so the test needs a pool of more than one
    // thread.
    engine::WorkerPool::Shared().Submit([&] {
        engine::MainThreadQueue::Get().Post([&] { arrived.push_back({"quick", engine::Time::FrameCount()}); });
    });
    engine.RunFrames(2);
    EXPECT_EQ(arrived, (std::vector<Arrival>{{"quick", 1}}));
    // Two frames ran but one warning came: a job already left behind is not reported again.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("not done"), std::string::npos);
    release = true;
    // Makes sure the late job has posted its callback before the next frame, which then delivers
    // it in frame 3. The job also refers to locals of this test, so it must end before they do.
    engine::WorkerPool::Shared().WaitIdle();
    engine.RunFrame();
    EXPECT_EQ(arrived, (std::vector<Arrival>{{"quick", 1}, {"late", 3}}));
    // The test's sink refers to the local warnings, so it must not stay installed.
    engine::SetLogSink(old);
}
