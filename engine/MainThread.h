#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

// Work handed to the main thread from any thread. The frame loop drains it once
// per frame; work posted while draining runs on the next drain.
//
// Frame-locked mode (headless engines): jobs the engine's worker pools run are tracked.
// What a tracked job posts to the main thread is held with it, and the main-thread drain
// of the first frame after the one the job was handed over in waits for the job (up to a
// time limit, logged when passed) and runs what it posted, jobs in the order they were
// handed over. The same inputs then give the same frames, however the threads ran.
class MainThreadQueue {
  public:
    static MainThreadQueue& Get();

    struct TrackedWork;
    using TrackedPtr = std::shared_ptr<TrackedWork>;
    void SetFrameLocked(bool on);
    bool FrameLocked() const;
    // The frame work handed over from now on belongs to (DrainTracked moves it on).
    void SetFrame(std::uint64_t frame) { frame_ = frame; }
    // Where a job is handed over: its ticket (null when not frame-locked). A job handed
    // over by a tracked job belongs to that job's ticket.
    // limitSeconds < 0: the engine's limit; network work takes kNetworkWaitLimit.
    TrackedPtr Track(std::uint64_t frame, double limitSeconds = -1);
    // Runs the job on the calling thread as the ticket's work.
    static void RunTracked(const TrackedPtr& work, const std::function<void()>& job);
    // The job, tracked from now on (handed over in the frame of the last DrainTracked), for a thread of one's own that hands results to the main
    // thread (unchanged when not frame-locked):
    //   std::thread([job = engine::MainThreadQueue::Get().Tracked(std::move(job))] { job(); });
    std::function<void()> Tracked(std::function<void()> job, double limitSeconds = -1);
    // How long a frame waits for network work (a stalled server must not hold frames up).
    static constexpr double kNetworkWaitLimit = 0.25;
    // True on a thread running tracked work.
    static bool InTrackedWork();
    // Main thread: runs what jobs tracked before `frame` posted; each waits for its job at
    // most `limitSeconds` or its own limit (a late job is delivered on a later drain once it ends). Answers how
    // many jobs were delivered.
    std::size_t DrainTracked(std::uint64_t frame, double limitSeconds);
    std::size_t TrackedPending() const;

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
    bool frameLocked_ = false;
    std::atomic<std::uint64_t> frame_{0};
    std::deque<TrackedPtr> tracked_;
    std::thread::id main_ = std::this_thread::get_id();
};

}  // namespace engine
