#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

// The match screen's single pending action, filled by the computer opponent's
// worker and run once by the main thread on its next frame. The action carries
// the side and turn it was chosen for; the main thread drops it when either
// no longer holds, and a turn change clears the slot.
class PendingActionSlot {
  public:
    // Stores the action; false (and nothing stored) when one is pending.
    bool Set(int side, std::uint64_t turnSerial, std::function<void()> action) {
        std::lock_guard lock(mutex_);
        if (action_) return false;
        side_ = side;
        turnSerial_ = turnSerial;
        action_ = std::move(action);
        return true;
    }
    bool IsActionNull() const {
        std::lock_guard lock(mutex_);
        return !action_;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        action_ = nullptr;
    }
    // Takes the pending action when it fits the current side and turn; an
    // action that does not fit is dropped (`dropped` set).
    std::function<void()> Take(int side, std::uint64_t turnSerial, bool* dropped = nullptr) {
        std::lock_guard lock(mutex_);
        std::function<void()> out;
        if (dropped) *dropped = false;
        if (!action_) return out;
        if (side_ == side && turnSerial_ == turnSerial)
            out = std::move(action_);
        else if (dropped)
            *dropped = true;
        action_ = nullptr;
        return out;
    }

  private:
    mutable std::mutex mutex_;
    int side_ = -1;
    std::uint64_t turnSerial_ = 0;
    std::function<void()> action_;
};
