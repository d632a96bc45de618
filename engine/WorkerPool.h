#pragma once

// A small pool of worker threads.
//   engine::WorkerPool::Shared().Submit([] { Heavy(); });
//   engine::Task<int> t = engine::RunOnWorker<int>([] { return Heavy(); });   // result on main
//   thread

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "engine/Task.h"

namespace engine {

class WorkerPool {
  public:
    // waitLimit: how long a frame-locked frame waits for one of its jobs (< 0: the engine's).
    explicit WorkerPool(std::size_t threads, double waitLimit = -1);
    // Finishes queued work, then joins.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The shared pool (up to 4 threads, started on its first job).
    static WorkerPool& Shared();

    void Submit(std::function<void()> job);
    // Threads started so far: none until the first Submit, then all of them.
    std::size_t ThreadCount();
    // Blocks until every submitted job has finished.
    void WaitIdle();

  private:
    void Loop();
    void StartLocked();
    std::size_t wanted_ = 1;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> jobs_;
    std::size_t busy_ = 0;
    bool stopping_ = false;
    double waitLimit_ = -1;
    std::vector<std::thread> threads_;
};

// Runs fn on the shared pool; the task completes on the main thread.
template <class R, class F>
Task<R> RunOnWorker(F fn) {
    TaskCompletionSource<R> source;
    WorkerPool::Shared().Submit([source, fn = std::move(fn)]() mutable {
        try {
            if constexpr (std::is_void_v<R>) {
                fn();
                source.SetResult();
            } else {
                source.SetResult(fn());
            }
        } catch (...) {
            source.SetException(std::current_exception());
        }
    });
    return source.GetTask();
}

}  // namespace engine
