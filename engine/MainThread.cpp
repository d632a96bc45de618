/*
 * Carries closures from other threads to the main thread along two paths: a plain queue that Drain
 * swaps out and runs, and per-job tickets that DrainTracked waits for and delivers. A thread-local
 * pointer, set while RunTracked executes a job, picks the path: Post and Track look at it first,
 * so what a job posts or hands over lands on its own ticket. The queue's mutex guards the shared
 * lists, and each ticket's mutex guards its posts, children and flags. Queued closures run with no
 * lock held, so they may post again.
 */
#include "engine/MainThread.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <string>

#include "engine/Log.h"

namespace engine {

struct MainThreadQueue::TrackedWork {
    std::uint64_t frame = 0;
    // Negative means no limit of its own, so the one passed to DrainTracked applies.
    double limit = -1;
    std::mutex mutex;
    std::condition_variable doneChanged;
    bool done = false;
    bool late = false;  // passed the wait limit once: delivered whenever it ends
    std::vector<std::function<void()>> posts;
    std::vector<TrackedPtr> children;  // jobs it handed over, in order
};

namespace {
thread_local MainThreadQueue::TrackedWork* t_tracked = nullptr;

void RunAll(std::vector<std::function<void()>>& batch) {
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
}

// True when the work and every job it handed over have ended.
bool AllDone(MainThreadQueue::TrackedWork& w) {
    std::vector<MainThreadQueue::TrackedPtr> children;
    {
        std::lock_guard lock(w.mutex);
        if (!w.done) return false;
        // Copied so that no lock is held during the recursion. The list is complete once done is
        // set, because Finish clears t_tracked, the only way to add a child, before it sets done.
        children = w.children;
    }
    for (auto& c : children)
        if (!AllDone(*c)) return false;
    return true;
}

// The deadline is a fixed point in time shared by the whole tree, so children do not extend the
// wait. Work that is already done passes even when the deadline is behind us.
bool WaitDone(MainThreadQueue::TrackedWork& w, std::chrono::steady_clock::time_point until) {
    std::vector<MainThreadQueue::TrackedPtr> children;
    {
        std::unique_lock lock(w.mutex);
        if (!w.doneChanged.wait_until(lock, until, [&] { return w.done; })) return false;
        children = w.children;
    }
    for (auto& c : children)
        if (!WaitDone(*c, until)) return false;
    return true;
}

// Runs the parent's posts before those of its children, whichever ended first, so the order does
// not depend on thread timing.
void Deliver(MainThreadQueue::TrackedWork& w) {
    std::vector<std::function<void()>> posts;
    std::vector<MainThreadQueue::TrackedPtr> children;
    {
        std::lock_guard lock(w.mutex);
        posts.swap(w.posts);
        children = w.children;
    }
    RunAll(posts);
    for (auto& c : children) Deliver(*c);
}
}  // namespace

void MainThreadQueue::SetFrameLocked(bool on) {
    std::lock_guard lock(mutex_);
    frameLocked_ = on;
}

bool MainThreadQueue::FrameLocked() const {
    std::lock_guard lock(mutex_);
    return frameLocked_;
}

MainThreadQueue::TrackedPtr MainThreadQueue::Track(std::uint64_t frame, double limitSeconds) {
    if (TrackedWork* parent = t_tracked) {
        auto child = std::make_shared<TrackedWork>();
        std::lock_guard lock(parent->mutex);
        // A child takes its parent's frame, not the argument, and is reached through the parent
        // without entering tracked_.
        child->frame = parent->frame;
        child->limit = limitSeconds;
        parent->children.push_back(child);
        return child;
    }
    std::lock_guard lock(mutex_);
    if (!frameLocked_) return nullptr;
    auto work = std::make_shared<TrackedWork>();
    work->frame = frame;
    work->limit = limitSeconds;
    tracked_.push_back(work);
    return work;
}

bool MainThreadQueue::InTrackedWork() {
    return t_tracked != nullptr;
}

std::function<void()> MainThreadQueue::Tracked(std::function<void()> job, double limitSeconds) {
    // The ticket is taken here and not when the closure runs, so hand-over order counts. The
    // returned closure has to be run, or its ticket stays unfinished.
    TrackedPtr work = Track(frame_.load(), limitSeconds);
    if (!work) return job;
    return [work, job = std::move(job)] { RunTracked(work, job); };
}

void MainThreadQueue::RunTracked(const TrackedPtr& work, const std::function<void()>& job) {
    TrackedWork* outer = t_tracked;
    t_tracked = work.get();
    // A destructor does this so that a throwing job still counts as done and releases the waiter.
    // Restoring outer keeps nested tracked calls on the right ticket.
    struct Finish {
        TrackedWork* outer;
        TrackedWork& work;
        ~Finish() {
            t_tracked = outer;
            {
                std::lock_guard lock(work.mutex);
                work.done = true;
            }
            work.doneChanged.notify_all();
        }
    } finish{outer, *work};
    job();
}

std::size_t MainThreadQueue::DrainTracked(std::uint64_t frame, double limitSeconds) {
    // UINT64_MAX drains the tickets of all earlier frames without moving the current frame.
    if (frame != UINT64_MAX) frame_ = frame;
    // Limits count from the start of the drain and do not add up: with a limit of 1 s, three stuck
    // jobs cost about 1 s together, not 3.
    const auto start = std::chrono::steady_clock::now();
    auto deadline = [&](double seconds) {
        return start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(seconds));
    };
    std::size_t delivered = 0;
    for (;;) {
        TrackedPtr next;
        {
            std::lock_guard lock(mutex_);
            for (auto it = tracked_.begin(); it != tracked_.end(); ++it) {
                // DrainTracked(5) may take a ticket of frame 4 but stops at one of frame 5.
                if ((*it)->frame >= frame) break;
                bool late;
                {
                    // Lock order is queue mutex, then ticket mutex. The late path below releases
                    // the ticket before locking the queue again.
                    std::lock_guard wl((*it)->mutex);
                    late = (*it)->late;
                }
                if (late && !AllDone(**it)) continue;  // not waited for again
                next = *it;
                tracked_.erase(it);
                break;
            }
        }
        if (!next) return delivered;
        // With a caller limit of 2, a ticket limit of 0.25 gives 0.25, while -1 or 5 gives 2.
        const double limit = next->limit >= 0 ? std::min(next->limit, limitSeconds) : limitSeconds;
        if (!WaitDone(*next, deadline(limit))) {
            LogWarning("MainThreadQueue: work handed over at frame " + std::to_string(next->frame) +
                       " is not done after " + std::to_string(limit) +
                       " s; frames go on without it");
            {
                std::lock_guard wl(next->mutex);
                next->late = true;
            }
            std::lock_guard lock(mutex_);
            // Back in the list for a later drain. Without the late flag set first, this loop would
            // pick it again at once.
            tracked_.push_front(next);
            continue;
        }
        Deliver(*next);
        ++delivered;
    }
}

std::size_t MainThreadQueue::TrackedPending() const {
    std::lock_guard lock(mutex_);
    return tracked_.size();
}

MainThreadQueue& MainThreadQueue::Get() {
    // Built on the first call, so main_ starts as the thread that makes that call, until
    // BindMainThread changes it.
    static MainThreadQueue queue;
    return queue;
}

void MainThreadQueue::Post(std::function<void()> fn) {
    if (TrackedWork* work = t_tracked) {
        std::lock_guard lock(work->mutex);
        work->posts.push_back(std::move(fn));
        return;
    }
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(fn));
}

std::size_t MainThreadQueue::Drain() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        // Swapped out so the mutex is free while items run; an item that calls Post would
        // otherwise deadlock on it.
        batch.swap(queue_);
    }
    RunAll(batch);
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
