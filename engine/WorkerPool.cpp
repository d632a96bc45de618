#include "engine/WorkerPool.h"

#include <algorithm>
#include <exception>
#include <string>

#include "engine/Log.h"
#include "engine/MainThread.h"

namespace engine {

WorkerPool::WorkerPool(std::size_t threads, double waitLimit) : waitLimit_(waitLimit) {
    threads = std::max<std::size_t>(1, threads);
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Loop(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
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
