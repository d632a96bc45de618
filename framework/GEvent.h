#pragma once

// Typed event bus. Each payload class is its own channel:
//
//   struct GEvent_Share : GEvent<GEvent_Share> { bool HasScreenshot = false; };
//
//   auto token = GEvent_Share::RegisterListener([](GEvent_Share& e) { ... }, this);
//   GEvent_Share e;
//   e.HasScreenshot = true;
//   e.FireEvent();                        // listeners run now, on this thread
//   GEvent_Share::UnregisterListener(token);   // or UnregisterListener(this)
//
// A payload object fires once; firing it again throws GEventRefiredError. A firing
// calls the listeners registered when it began; registrations and removals made
// meanwhile apply from the next firing. An exception thrown by a listener ends the
// firing and reaches the firer; the payload stays fired.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

class GEventRefiredError : public std::logic_error {
  public:
    GEventRefiredError()
        : std::logic_error(
              "This event has already fired, to prevent infinite loops you can't refire an event") {
    }
};

// Identifies one registration; returned by RegisterListener.
struct GEventListenerToken {
    std::uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    friend bool operator==(GEventListenerToken, GEventListenerToken) = default;
};

namespace gevent_detail {
std::uint64_t NextListenerId();
}

template <typename T>
class GEvent {
  public:
    using EventListener = std::function<void(T&)>;

    std::string Description;
    bool UserEvent = true;

    // Appends `listener`. `owner` names the callback for UnregisterListener(owner)
    // (usually the registering component); the same owner may register twice and
    // is then called twice.
    static GEventListenerToken RegisterListener(EventListener listener,
                                                const void* owner = nullptr) {
        Entry entry{NextListenerIdChecked(), owner, std::move(listener)};
        GEventListenerToken token{entry.id};
        Modify([&](List& list) { list.push_back(entry); });
        return token;
    }

    // Removes the registration made under `token`; false when it is not registered.
    static bool UnregisterListener(GEventListenerToken token) {
        bool removed = false;
        Modify([&](List& list) {
            for (auto it = list.begin(); it != list.end(); ++it) {
                if (it->id == token.id) {
                    list.erase(it);
                    removed = true;
                    return;
                }
            }
        });
        return removed;
    }

    // Removes the last registration made with `owner`; false when there is none.
    static bool UnregisterListener(const void* owner) {
        if (owner == nullptr) return false;
        bool removed = false;
        Modify([&](List& list) {
            for (auto it = list.rbegin(); it != list.rend(); ++it) {
                if (it->owner == owner) {
                    list.erase(std::next(it).base());
                    removed = true;
                    return;
                }
            }
        });
        return removed;
    }

    static std::size_t ListenerCount() { return Snapshot()->size(); }

    void FireEvent() {
        if (hasFired) throw GEventRefiredError();
        hasFired = true;
        std::shared_ptr<const List> list = Snapshot();
        if (list->empty()) return;
        T& self = static_cast<T&>(*this);
        for (const Entry& e : *list) e.callback(self);
    }

    bool HasFired() const { return hasFired; }

  protected:
    GEvent() = default;
    GEvent(const GEvent&) = default;
    GEvent& operator=(const GEvent&) = default;
    ~GEvent() = default;

  private:
    struct Entry {
        std::uint64_t id;
        const void* owner;
        EventListener callback;
    };
    using List = std::vector<Entry>;

    static std::uint64_t NextListenerIdChecked() { return gevent_detail::NextListenerId(); }

    struct Channel {
        std::mutex mutex;
        std::shared_ptr<const List> list = std::make_shared<const List>();
    };
    static Channel& GetChannel() {
        static Channel channel;
        return channel;
    }
    static std::shared_ptr<const List> Snapshot() {
        Channel& c = GetChannel();
        std::lock_guard lock(c.mutex);
        return c.list;
    }
    // Lists are never changed in place: a firing keeps the list it took.
    template <typename F>
    static void Modify(F&& change) {
        Channel& c = GetChannel();
        std::lock_guard lock(c.mutex);
        auto next = std::make_shared<List>(*c.list);
        change(*next);
        c.list = std::move(next);
    }

    bool hasFired = false;
};
