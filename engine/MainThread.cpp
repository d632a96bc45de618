#include "engine/MainThread.h"

#include <exception>
#include <string>

#include "engine/Log.h"

namespace engine {

MainThreadQueue& MainThreadQueue::Get() {
    static MainThreadQueue queue;
    return queue;
}

void MainThreadQueue::Post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(fn));
}

std::size_t MainThreadQueue::Drain() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(queue_);
    }
    // One item that throws is logged; the rest of the batch still runs.
    for (auto& fn : batch) {
        try {
            fn();
        } catch (const std::exception& e) {
            LogError(std::string("MainThreadQueue: queued work threw: ") + e.what());
        } catch (...) {
            LogError("MainThreadQueue: queued work threw");
        }
    }
    return batch.size();
}

std::size_t MainThreadQueue::Pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

void MainThreadQueue::BindMainThread() {
    std::lock_guard lock(mutex_);
    main_ = std::this_thread::get_id();
}

bool MainThreadQueue::IsMainThread() const {
    std::lock_guard lock(mutex_);
    return main_ == std::this_thread::get_id();
}

}  // namespace engine
