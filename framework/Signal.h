#pragma once

// A plain multicast event on its owner (for notifications that are not bus payloads).
//
//   Signal<int> OnChanged;
//   auto token = OnChanged.Add([](int v) { ... }, this);
//   OnChanged.Invoke(3);          // handlers registered when the call began, in order
//   OnChanged.Remove(token);      // or OnChanged.Remove(this): the last one added with this owner

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/GEvent.h"

template <typename... Args>
class Signal {
  public:
    using Handler = std::function<void(Args...)>;

    GEventListenerToken Add(Handler handler, const void* owner = nullptr) {
        Entry e{gevent_detail::NextListenerId(), owner, std::move(handler)};
        GEventListenerToken token{e.id};
        Modify([&](List& l) { l.push_back(std::move(e)); });
        return token;
    }
    bool Remove(GEventListenerToken token) {
        bool removed = false;
        Modify([&](List& l) {
            for (auto it = l.begin(); it != l.end(); ++it)
                if (it->id == token.id) {
                    l.erase(it);
                    removed = true;
                    return;
                }
        });
        return removed;
    }
    bool Remove(const void* owner) {
        if (!owner) return false;
        bool removed = false;
        Modify([&](List& l) {
            for (auto it = l.rbegin(); it != l.rend(); ++it)
                if (it->owner == owner) {
                    l.erase(std::next(it).base());
                    removed = true;
                    return;
                }
        });
        return removed;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        list_ = std::make_shared<const List>();
    }
    std::size_t Count() const { return Snapshot()->size(); }

    // An exception thrown by a handler ends the call and reaches the caller.
    void Invoke(Args... args) const {
        auto list = Snapshot();
        for (const Entry& e : *list) e.handler(args...);
    }

  private:
    struct Entry {
        std::uint64_t id;
        const void* owner;
        Handler handler;
    };
    using List = std::vector<Entry>;
    std::shared_ptr<const List> Snapshot() const {
        std::lock_guard lock(mutex_);
        return list_;
    }
    template <typename F>
    void Modify(F&& change) {
        std::lock_guard lock(mutex_);
        auto next = std::make_shared<List>(*list_);
        change(*next);
        list_ = std::move(next);
    }
    mutable std::mutex mutex_;
    std::shared_ptr<const List> list_ = std::make_shared<const List>();
};
