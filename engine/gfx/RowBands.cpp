#include "engine/gfx/RowBands.h"

#include <unistd.h>

#include <algorithm>
#include <string>

#include "engine/ThreadName.h"

namespace engine {

namespace {
constexpr int kBandsPerThread = 4;  // a helper taken off its core holds back a small part only
}

RowBands::RowBands(int helpers) : helpers_(std::max(0, helpers)) {}

RowBands::~RowBands() {
    if (threads_.empty()) return;
    if (owner_ != getpid()) {
        // A forked copy: its threads never ran here, and their lock may have been copied held.
        for (auto& t : threads_) t.detach();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
}

RowBands& RowBands::Shared() {
    static RowBands pool(std::clamp(static_cast<int>(std::thread::hardware_concurrency()) - 1, 0, 3));
    return pool;
}

int RowBands::Started() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(threads_.size());
}

void RowBands::Start() {
    std::lock_guard lock(mutex_);
    if (!threads_.empty() || stopping_) return;
    owner_ = getpid();
    for (int i = 0; i < helpers_; ++i)
        threads_.push_back(StartNamedThread("row-band-" + std::to_string(i), [this] { Loop(); }));
}

void RowBands::Split(int rows, void* fn, Call call) {
    std::unique_lock<std::mutex> one(running_, std::try_to_lock);
    if (!one.owns_lock()) return call(fn, 0, rows);
    // In a forked copy the helpers are gone (and their lock may have been copied held).
    if (owner_ == 0) Start();
    if (owner_ != getpid() || threads_.empty()) return call(fn, 0, rows);
    const int bands = std::min({rows, (helpers_ + 1) * kBandsPerThread, 0xFFFF});
    std::uint32_t generation;
    {
        std::lock_guard lock(mutex_);
        generation = ++generation_;
        rows_ = rows;
        fn_ = fn;
        call_ = call;
        done_.store(0);
        ticket_.store(std::uint64_t(generation) << 32 | std::uint64_t(bands) << 16, std::memory_order_release);
    }
    wake_.notify_all();
    Work(generation);
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return done_.load() == bands; });
}

void RowBands::Work(std::uint32_t generation) {
    for (;;) {
        std::uint64_t t = ticket_.load(std::memory_order_acquire);
        std::uint32_t band;
        for (;;) {
            if (std::uint32_t(t >> 32) != generation) return;
            // The count of bands rides in the ticket: read apart, the next loop's count could
            // be set while this loop's ticket still stands, and a band past its end be taken.
            band = std::uint32_t(t & 0xFFFF);
            if (band >= std::uint32_t((t >> 16) & 0xFFFF)) return;
            if (ticket_.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel)) break;
        }
        // The loop cannot move on before this band is counted: its fields stay as read.
        const int rows = rows_, bands = static_cast<int>((t >> 16) & 0xFFFF);
        const int first = static_cast<int>(static_cast<long>(rows) * band / bands);
        const int last = static_cast<int>(static_cast<long>(rows) * (band + 1) / bands);
        if (last > first) call_.load()(fn_.load(), first, last);
        if (done_.fetch_add(1) + 1 == bands) {
            std::lock_guard lock(mutex_);
            finished_.notify_all();
        }
    }
}

void RowBands::Loop() {
    std::uint32_t seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) return;
        seen = generation_;
        lock.unlock();
        Work(seen);
        lock.lock();
    }
}

}  // namespace engine
