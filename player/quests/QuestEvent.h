#pragma once

// The multicast events of quests and conditions. A handler is known by a key
// (its owner and a slot number), so that the same handler is never subscribed
// twice and can be taken out again. Raising runs every handler subscribed when
// the raise began, in subscription order, even one that an earlier handler of
// the same raise unsubscribed.
//
//   quest.OnQuestComplete.Add({this, kCompleted}, [this](Quest& q) { ... });
//   quest.OnQuestComplete.Remove({this, kCompleted});

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

struct QuestHandlerKey {
    const void* owner = nullptr;
    int slot = 0;
    bool operator==(const QuestHandlerKey&) const = default;
};

template <class Arg>
class QuestEvent {
  public:
    using Handler = std::function<void(Arg&)>;

    // Adds the handler unless one with the same key is subscribed already.
    bool Add(QuestHandlerKey key, Handler handler) {
        if (Contains(key)) return false;
        entries_.push_back({key, std::move(handler)});
        return true;
    }
    // Adds the handler even when its key is there already.
    void AddAlways(QuestHandlerKey key, Handler handler) {
        entries_.push_back({key, std::move(handler)});
    }
    // Removes the last handler added with the key; false when there is none.
    bool Remove(QuestHandlerKey key) {
        for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
            if (it->key == key) {
                entries_.erase(std::next(it).base());
                return true;
            }
        return false;
    }
    bool Contains(QuestHandlerKey key) const {
        for (const auto& e : entries_)
            if (e.key == key) return true;
        return false;
    }
    void Clear() { entries_.clear(); }
    bool Empty() const { return entries_.empty(); }
    std::size_t Count() const { return entries_.size(); }

    void Raise(Arg& arg) const {
        const auto snapshot = entries_;
        for (const auto& e : snapshot) e.handler(arg);
    }

  private:
    struct Entry {
        QuestHandlerKey key;
        Handler handler;
    };
    std::vector<Entry> entries_;
};
