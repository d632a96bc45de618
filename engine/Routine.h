#pragma once

// Frame-driven routines on C++20 coroutines, hosted by a component.
//
//   engine::Routine Blink(engine::GameObject* icon) {
//       for (int i = 0; i < 3; ++i) {
//           icon->SetActive(!icon->ActiveSelf());
//           co_await engine::WaitForSeconds(0.5f);      // scaled time; stops at time scale 0
//       }
//       co_await engine::WaitUntil([icon] { return icon->ActiveSelf(); });
//       co_await OtherRoutine();                        // nested: runs to its end
//   }
//   engine::Coroutine c = host->StartCoroutine(Blink(icon));  // runs to the first wait now
//   host->StopCoroutine(c);
//
// A lambda routine must not capture by reference what dies before it ends; pass values or
// start it through StartCoroutine(fn), which keeps the lambda alive while the routine runs:
//   host->StartCoroutine([this]() -> engine::Routine { co_await engine::NextFrame(); Go(); });
//
// A routine may also co_await an engine::Task: it resumes at the routine phase of the first
// frame in which the task is done (at once when it already is), and a stopped routine is
// simply never resumed.
//
// A wait never ends in the frame it began (WaitForEndOfFrame ends at the end-of-frame phase of
// the same frame). Routines resume at the routine phase, after every Update, in start order.
// An exception escaping a routine is logged and ends that routine.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/Task.h"

namespace engine {

class Component;

namespace detail {
struct RoutineState;
}

class Routine {
  public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle h) noexcept;
        void await_resume() const noexcept {}
    };

    struct promise_type {
        detail::RoutineState* state = nullptr;
        std::coroutine_handle<> continuation;
        std::exception_ptr error;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        // Tasks are awaited through the frame loop, so that stopping the routine is safe.
        template <class T>
        auto await_transform(Task<T> task);
        template <class A>
        A&& await_transform(A&& awaitable) noexcept {
            return std::forward<A>(awaitable);
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };

    Routine() = default;
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    // Nested routine: runs inside the awaiting routine until its end.
    bool await_ready() const noexcept { return !handle_; }
    std::coroutine_handle<> await_suspend(Handle parent);
    void await_resume();

    Handle Release() { return std::exchange(handle_, {}); }

  private:
    explicit Routine(Handle h) : handle_(h) {}
    Handle handle_;
    Handle parent_;
};

// Handle of a started routine.
class Coroutine {
  public:
    Coroutine() = default;
    explicit Coroutine(std::uint64_t id) : id_(id) {}
    std::uint64_t Id() const { return id_; }
    bool IsRunning() const;
    explicit operator bool() const { return id_ != 0; }

  private:
    std::uint64_t id_ = 0;
};

namespace detail {

struct Wait {
    enum class Kind {
        None,
        NextFrame,
        ScaledSeconds,
        RealSeconds,
        EndOfFrame,
        Until,
        While,
        Routine
    };
    Kind kind = Kind::None;
    double until = 0;
    std::function<bool()> predicate;
    std::uint64_t routineId = 0;
    std::uint64_t setFrame = 0;
    std::uint64_t setEndOfFrameCount = 0;
};

// Records the wait on the routine the awaiting coroutine belongs to.
void SetWait(Routine::Handle h, Wait wait);

inline Wait MakeWait(Wait::Kind kind, double until = 0, std::function<bool()> predicate = {}) {
    Wait w;
    w.kind = kind;
    w.until = until;
    w.predicate = std::move(predicate);
    return w;
}

struct WaitAwaiter {
    Wait wait;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) { SetWait(h, std::move(wait)); }
    void await_resume() const noexcept {}
};

template <class T>
struct TaskWaitAwaiter {
    Task<T> task;
    bool await_ready() const { return task.IsDone(); }
    void await_suspend(Routine::Handle h) {
        Task<T> t = task;
        SetWait(h, MakeWait(Wait::Kind::Until, 0, [t] { return t.IsDone(); }));
    }
    decltype(auto) await_resume() const {
        if constexpr (std::is_void_v<T>)
            task.Result();
        else
            return T(task.Result());
    }
};

}  // namespace detail

template <class T>
auto Routine::promise_type::await_transform(Task<T> task) {
    return detail::TaskWaitAwaiter<T>{std::move(task)};
}

// Resumes in the next frame's routine phase.
inline detail::WaitAwaiter NextFrame() {
    return {detail::MakeWait(detail::Wait::Kind::NextFrame)};
}
// Resumes once this many seconds of scaled time have passed (never while time scale is 0).
detail::WaitAwaiter WaitForSeconds(double seconds);
// Resumes once this many seconds of unscaled time have passed.
detail::WaitAwaiter WaitForSecondsRealtime(double seconds);
// Resumes at the end-of-frame phase (after render).
inline detail::WaitAwaiter WaitForEndOfFrame() {
    return {detail::MakeWait(detail::Wait::Kind::EndOfFrame)};
}
// Resumes at the first routine phase, from the next frame on, in which the predicate holds.
inline detail::WaitAwaiter WaitUntil(std::function<bool()> predicate) {
    return {detail::MakeWait(detail::Wait::Kind::Until, 0, std::move(predicate))};
}
// Resumes at the first routine phase, from the next frame on, in which the predicate fails.
inline detail::WaitAwaiter WaitWhile(std::function<bool()> predicate) {
    return {detail::MakeWait(detail::Wait::Kind::While, 0, std::move(predicate))};
}
// Resumes once another started routine has ended (at once if it already has).
inline detail::WaitAwaiter WaitFor(const Coroutine& other) {
    detail::Wait w = detail::MakeWait(detail::Wait::Kind::Routine);
    w.routineId = other.Id();
    return {std::move(w)};
}

// The routine table driven by the engine's frame loop.
class RoutineScheduler {
  public:
    static Coroutine Start(Component* host, Routine routine);
    static Coroutine Start(Component* host, std::function<Routine()> fn);
    static void Stop(std::uint64_t id);
    static void StopAll(const Component* host);
    static bool IsRunning(std::uint64_t id);
    static std::size_t Count();
    // Frame-loop entry points.
    static void ResumeFramePhase();
    static void ResumeEndOfFramePhase();
    static void Clear();
};

}  // namespace engine
