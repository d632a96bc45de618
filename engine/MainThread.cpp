#include "engine/MainThread.h"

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
    for (auto& fn : batch) fn();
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
