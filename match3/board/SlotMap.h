#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// A small map whose iteration order is its slot order: a new entry takes the
// most recently freed slot when one is free, else the slot after the last one;
// removing an entry frees its slot; Clear frees every slot, so the next entry
// takes the first. The board's rules visit their tables in this order, so it
// is part of what two devices must agree on. Lookups are linear (the tables
// hold a handful of entries), behind a 64-bit filter of the keys present: a
// key type with `int SlotBit() const` (0..63) answers most misses at once.
template <class K, class V>
class SlotMap {
  public:
    struct Slot {
        K key{};
        V value{};
        bool used = false;
        bool operator==(const Slot&) const = default;
    };

    int Count() const { return count_; }
    bool Empty() const { return count_ == 0; }

    const V* Find(const K& key) const {
        const int i = IndexOf(key);
        return i < 0 ? nullptr : &slots_[i].value;
    }
    V* Find(const K& key) {
        const int i = IndexOf(key);
        return i < 0 ? nullptr : &slots_[i].value;
    }
    bool Contains(const K& key) const { return IndexOf(key) >= 0; }

    // Adds a new entry; false (and nothing changes) when the key is present.
    bool Add(const K& key, const V& value) {
        if (IndexOf(key) >= 0) return false;
        int slot;
        if (!free_.empty()) {
            slot = free_.back();
            free_.pop_back();
        } else {
            slot = static_cast<int>(slots_.size());
            slots_.emplace_back();
        }
        slots_[slot] = Slot{key, value, true};
        ++count_;
        filter_ |= KeyBit(key);
        return true;
    }

    bool Remove(const K& key) {
        const int i = IndexOf(key);
        if (i < 0) return false;
        slots_[i] = Slot{};
        free_.push_back(i);
        --count_;
        filter_ = 0;
        for (const Slot& slot : slots_)
            if (slot.used) filter_ |= KeyBit(slot.key);
        return true;
    }

    // The entry at `from` moved to `to`, as Remove(from), Remove(to) and then
    // Add(to, value) would leave the map (so the entry keeps its slot unless
    // `to` held one); false (and nothing changes) when `from` holds none.
    bool Move(const K& from, const K& to) {
        const int i = IndexOf(from);
        if (i < 0) return false;
        if (!(from == to) && IndexOf(to) >= 0) {
            const V value = slots_[i].value;
            Remove(from);
            Remove(to);
            Add(to, value);
            return true;
        }
        slots_[i].key = to;
        filter_ = 0;
        for (const Slot& slot : slots_)
            if (slot.used) filter_ |= KeyBit(slot.key);
        return true;
    }

    void Clear() {
        slots_.clear();
        free_.clear();
        count_ = 0;
        filter_ = 0;
    }

    // Visits the entries in slot order: f(key, value).
    template <class F>
    void ForEach(F&& f) const {
        for (const Slot& s : slots_)
            if (s.used) f(s.key, s.value);
    }
    template <class F>
    void ForEachMutable(F&& f) {
        for (Slot& s : slots_)
            if (s.used) f(s.key, s.value);
    }

    // The entries in slot order.
    std::vector<std::pair<K, V>> Entries() const {
        std::vector<std::pair<K, V>> out;
        out.reserve(count_);
        ForEach([&out](const K& k, const V& v) { out.emplace_back(k, v); });
        return out;
    }
    std::vector<K> Keys() const {
        std::vector<K> out;
        out.reserve(count_);
        ForEach([&out](const K& k, const V&) { out.push_back(k); });
        return out;
    }

    // A copy made by iterating: same order, fresh slots.
    SlotMap Compacted() const {
        SlotMap out;
        out.slots_.reserve(count_);
        ForEach([&out](const K& k, const V& v) { out.Add(k, v); });
        return out;
    }

    // Same entries in the same iteration order (slot layout may differ).
    bool SameEntries(const SlotMap& other) const { return Entries() == other.Entries(); }

    bool operator==(const SlotMap& other) const = default;

  private:
    // The key's filter bit; every bit for a key type without one.
    static uint64_t KeyBit(const K& key) {
        if constexpr (requires { key.SlotBit(); })
            return uint64_t{1} << (static_cast<unsigned>(key.SlotBit()) & 63u);
        else
            return ~uint64_t{0};
    }

    int IndexOf(const K& key) const {
        if ((filter_ & KeyBit(key)) == 0) return -1;
        for (int i = 0; i < static_cast<int>(slots_.size()); ++i)
            if (slots_[i].used && slots_[i].key == key) return i;
        return -1;
    }

    std::vector<Slot> slots_;
    std::vector<int> free_;
    int count_ = 0;
    // The OR of the used slots' key bits.
    uint64_t filter_ = 0;
};
