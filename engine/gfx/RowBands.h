#pragma once
// Large pixel loops split into bands of rows, run at once on a few helper threads and the
// calling thread. Each band writes its own rows only, so the pixels are the same however the
// rows are split; small loops (under the threshold) run on the calling thread alone.
//
//   engine::RowBands::Shared().Run(h, long(w) * h, [&](int first, int last) {
//       for (int y = first; y < last; ++y) Row(y);
//   });
//
// The helpers ("row-band-N") start on the first loop large enough to need them. The calling
// thread takes bands too and never waits for a helper to wake: a helper late or busy elsewhere
// only means the caller draws more of them itself. A loop started while another runs (from a
// second thread, or inside a band) runs on its caller alone. The pool keeps its own threads:
// the shared worker pool runs long jobs (loading) a frame must not queue behind.

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace engine {

class RowBands {
  public:
    // helpers: threads besides the caller (0: every loop runs on its caller).
    explicit RowBands(int helpers);
    ~RowBands();
    RowBands(const RowBands&) = delete;
    RowBands& operator=(const RowBands&) = delete;

    // Up to three helpers, fewer on a machine with fewer cores.
    static RowBands& Shared();

    // Calls fn(first, last) for bands that together cover [0, rows) once each. `pixels` is the
    // work's size: under Threshold() the whole runs as fn(0, rows) on the caller.
    template <class F>
    void Run(int rows, long pixels, F&& fn) {
        if (rows <= 0) return;
        if (rows < 2 || pixels < threshold_.load(std::memory_order_relaxed) || helpers_ == 0) {
            fn(0, rows);
            return;
        }
        using Fn = std::remove_reference_t<F>;
        Split(rows, &fn, [](void* f, int a, int b) { (*static_cast<Fn*>(f))(a, b); });
    }

    // The size from which loops are split (tests set 0 to split everything, or a huge value
    // to split nothing).
    long Threshold() const { return threshold_.load(); }
    void SetThreshold(long pixels) { threshold_.store(pixels); }
    static constexpr long kDefaultThreshold = 96L * 1024;
    int Helpers() const { return helpers_; }
    // Threads started so far (none until the first split loop).
    int Started();

  private:
    using Call = void (*)(void*, int, int);
    void Split(int rows, void* fn, Call call);
    void Start();
    void Loop();
    // Takes and runs bands of the loop `generation` until none is left.
    void Work(std::uint32_t generation);

    const int helpers_;
    std::atomic<long> threshold_{kDefaultThreshold};
    std::mutex running_;  // one split loop at a time
    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    std::vector<std::thread> threads_;
    pid_t owner_ = 0;  // the process the threads run in (a forked child has none)
    bool stopping_ = false;
    // The loop under way: its generation (high half), count of bands and next band (16 bits
    // each) in one word, so a helper can only take a band of the loop it read.
    std::atomic<std::uint64_t> ticket_{0};
    std::atomic<int> done_{0};
    std::uint32_t generation_ = 0;
    std::atomic<int> rows_{0};
    std::atomic<void*> fn_{nullptr};
    std::atomic<Call> call_{nullptr};
};

}  // namespace engine
