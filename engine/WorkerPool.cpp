#include "engine/WorkerPool.h"

#include <algorithm>
#include <exception>
#include <string>

#include "engine/Log.h"
#include "engine/MainThread.h"
#include "engine/ThreadName.h"

namespace engine {

WorkerPool::WorkerPool(std::size_t threads, double waitLimit)
    : wanted_(std::max<std::size_t>(1, threads)), waitLimit_(waitLimit) {}

// A pool nobody gives work to costs no thread: they start with the first job.
void WorkerPool::StartLocked() {
    if (stopping_ || !threads_.empty()) return;
    for (std::size_t i = 0; i < wanted_; ++i)
        threads_.push_back(StartNamedThread("worker-" + std::to_string(i), [this] { Loop(); }));
}

std::size_t WorkerPool::ThreadCount() {
    std::lock_guard lock(mutex_);
    return threads_.size();
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        threads.swap(threads_);
    }
    for (auto& t : threads) t.join();
}

WorkerPool& WorkerPool::Shared() {
    static WorkerPool pool(std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 4));
    return pool;
}

void WorkerPool::Submit(std::function<void()> job) {
    // Frame-locked (headless) runs hold what the job posts until the next frame delivers it.
    job = MainThreadQueue::Get().Tracked(std::move(job), waitLimit_);
    {
        std::lock_guard lock(mutex_);
        StartLocked();
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void WorkerPool::WaitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return jobs_.empty() && busy_ == 0; });
}

void WorkerPool::Loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;  // stopping with nothing left
            job = std::move(jobs_.front());
            jobs_.pop_front();
            ++busy_;
        }
        // A job that throws is logged; it must not end the process or leave the pool busy.
        try {
            job();
        } catch (const std::exception& e) {
            LogError(std::string("WorkerPool: job threw: ") + e.what());
        } catch (...) {
            LogError("WorkerPool: job threw");
        }
        {
            std::lock_guard lock(mutex_);
            --busy_;
            if (jobs_.empty() && busy_ == 0) idle_.notify_all();
        }
    }
}

}  // namespace engine
