#pragma once

// Awaitable tasks whose continuations run on the main thread.
//
//   engine::Task<engine::WebResponse> r = engine::WebRequest::Get(url);
//   r.Then([](const engine::Task<engine::WebResponse>& t) { Use(t.Result()); });
//
//   engine::Task<void> ShowAndWait() {                 // a coroutine: starts at once
//       engine::TaskCompletionSource<bool> closed;
//       popup->onClose = [closed](bool yes) mutable { closed.SetResult(yes); };
//       bool yes = co_await closed.GetTask();          // resumes on the main thread
//       ...
//   }
//
// Completion from another thread posts the continuations to the main-thread queue (they run at
// the frame's drain); completion on the main thread runs them at once. Awaiting a finished task
// does not suspend. A task whose source never completes never resumes its awaiters.

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/MainThread.h"

namespace engine {

template <class T>
class Task;

namespace detail {

template <class T>
struct TaskValue {
    std::optional<T> value;
};
template <>
struct TaskValue<void> {};

template <class T>
struct TaskState : TaskValue<T> {
    std::mutex mutex;
    bool done = false;
    std::exception_ptr error;
    std::vector<std::function<void()>> continuations;

    void AddContinuation(std::function<void()> fn) {
        {
            std::lock_guard lock(mutex);
            if (!done) {
                continuations.push_back(std::move(fn));
                return;
            }
        }
        Deliver(std::move(fn));
    }
    // Call with the value or error already stored; false when already done.
    bool Finish() {
        std::vector<std::function<void()>> run;
        {
            std::lock_guard lock(mutex);
            if (done) return false;
            done = true;
            run.swap(continuations);
        }
        for (auto& fn : run) Deliver(std::move(fn));
        return true;
    }
    bool IsDone() {
        std::lock_guard lock(mutex);
        return done;
    }
    static void Deliver(std::function<void()> fn) {
        if (MainThreadQueue::Get().IsMainThread())
            fn();
        else
            MainThreadQueue::Get().Post(std::move(fn));
    }
};

template <class T>
struct TaskPromiseBase {
    std::shared_ptr<TaskState<T>> state = std::make_shared<TaskState<T>>();
    template <class U>
    void return_value(U&& v) {
        {
            std::lock_guard lock(state->mutex);
            if (state->done) return;
            state->value.emplace(std::forward<U>(v));
        }
        state->Finish();
    }
};
template <>
struct TaskPromiseBase<void> {
    std::shared_ptr<TaskState<void>> state = std::make_shared<TaskState<void>>();
    void return_void() { state->Finish(); }
};

}  // namespace detail

template <class T = void>
class Task {
  public:
    struct promise_type : detail::TaskPromiseBase<T> {
        Task get_return_object() { return Task(this->state); }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void unhandled_exception() {
            {
                std::lock_guard lock(this->state->mutex);
                if (this->state->done) return;
                this->state->error = std::current_exception();
            }
            this->state->Finish();
        }
    };

    Task() = default;
    explicit Task(std::shared_ptr<detail::TaskState<T>> state) : state_(std::move(state)) {}

    bool Valid() const { return state_ != nullptr; }
    bool IsDone() const { return state_ && state_->IsDone(); }
    bool IsFaulted() const {
        if (!IsDone()) return false;
        std::lock_guard lock(state_->mutex);
        return state_->error != nullptr;
    }
    // The value (rethrows the task's exception). Only once done.
    decltype(auto) Result() const {
        if (!IsDone()) throw std::logic_error("Task::Result before the task is done");
        if (state_->error) std::rethrow_exception(state_->error);
        if constexpr (!std::is_void_v<T>) return static_cast<const T&>(*state_->value);
    }
    // Runs fn(task) once done, on the main thread.
    void Then(std::function<void(const Task&)> fn) const {
        if (!state_) return;
        Task self = *this;
        state_->AddContinuation([self, fn = std::move(fn)] { fn(self); });
    }

    bool await_ready() const { return !state_ || IsDone(); }
    void await_suspend(std::coroutine_handle<> h) const {
        state_->AddContinuation([h] { h.resume(); });
    }
    decltype(auto) await_resume() const {
        if (!state_) throw std::logic_error("awaited an empty Task");
        if (state_->error) std::rethrow_exception(state_->error);
        if constexpr (!std::is_void_v<T>) return T(*state_->value);
    }

    template <class U = T, class = std::enable_if_t<!std::is_void_v<U>>>
    static Task FromResult(U value) {
        auto st = std::make_shared<detail::TaskState<T>>();
        st->value.emplace(std::move(value));
        st->done = true;
        return Task(st);
    }

  private:
    std::shared_ptr<detail::TaskState<T>> state_;
};

// The producing side of a Task; copies share one task. Safe from any thread. Completed from
// frame-locked work (see MainThreadQueue), the task completes when that work is delivered
// on the main thread (and the call answers true).
template <class T = void>
class TaskCompletionSource {
  public:
    Task<T> GetTask() const { return Task<T>(state_); }
    template <class U = T, class = std::enable_if_t<!std::is_void_v<U>>>
    bool SetResult(U value) const {
        if (MainThreadQueue::InTrackedWork()) {
            MainThreadQueue::Get().Post(
                [self = *this, value = std::move(value)]() mutable { self.SetResult(std::move(value)); });
            return true;
        }
        {
            std::lock_guard lock(state_->mutex);
            if (state_->done) return false;
            state_->value.emplace(std::move(value));
        }
        return state_->Finish();
    }
    template <class U = T, class = std::enable_if_t<std::is_void_v<U>>>
    bool SetResult() const {
        if (MainThreadQueue::InTrackedWork()) {
            MainThreadQueue::Get().Post([self = *this] { self.SetResult(); });
            return true;
        }
        return state_->Finish();
    }
    bool SetException(std::exception_ptr error) const {
        if (MainThreadQueue::InTrackedWork()) {
            MainThreadQueue::Get().Post([self = *this, error] { self.SetException(error); });
            return true;
        }
        {
            std::lock_guard lock(state_->mutex);
            if (state_->done) return false;
            state_->error = std::move(error);
        }
        return state_->Finish();
    }
    bool IsDone() const { return state_->IsDone(); }

  private:
    std::shared_ptr<detail::TaskState<T>> state_ = std::make_shared<detail::TaskState<T>>();
};

}  // namespace engine
