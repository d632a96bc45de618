#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

// Work handed to the main thread from any thread. The frame loop drains it once
// per frame; work posted while draining runs on the next drain.
class MainThreadQueue {
  public:
    static MainThreadQueue& Get();

    void Post(std::function<void()> fn);
    // Runs every queued item on the calling thread; returns how many ran.
    std::size_t Drain();
    std::size_t Pending() const;

    // Marks the calling thread as the main thread.
    void BindMainThread();
    bool IsMainThread() const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> queue_;
    std::thread::id main_ = std::this_thread::get_id();
};

}  // namespace engine
