/*
 * Joins a vector of optional slots, which holds the entries and fixes their order, to a hash index
 * that maps each key to its slot number. Lookups go through the index, while enumeration walks the
 * slots and steps over empty ones. Removal leaves a hole and notes it on a free list, which the
 * next insertion draws from. The three members must change together: a key is indexed exactly when
 * its slot is filled, and the empty slots are those on the free list.
 */
#pragma once

// A hash map that enumerates its entries in slot order: entries fill slots
// 0, 1, 2, ... and a new entry reuses the most recently freed slot. Without
// removals this is insertion order. Both devices of a match rely on this order,
// so board and duel code that enumerates a map uses this type.
//
//   SlotDictionary<std::string, int> d;
//   d.Add("a", 1);          // throws std::invalid_argument on a present key
//   d["b"] = 2;             // adds or replaces
//   for (auto& [key, value] : d) { ... }   // slot order

#include <cstddef>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

template <typename K, typename V, typename Hash = std::hash<K>, typename Eq = std::equal_to<K>>
class SlotDictionary {
  public:
    using value_type = std::pair<const K, V>;

    SlotDictionary() = default;
    explicit SlotDictionary(std::size_t capacity) {
        slots_.reserve(capacity);
        index_.reserve(capacity);
    }
    SlotDictionary(const SlotDictionary&) = default;
    SlotDictionary(SlotDictionary&&) noexcept = default;
    // Takes its argument by value and swaps, because the const key in value_type rules out
    // assigning the slots element by element.
    SlotDictionary& operator=(SlotDictionary other) noexcept {
        swap(other);
        return *this;
    }
    void swap(SlotDictionary& other) noexcept {
        slots_.swap(other.slots_);
        free_.swap(other.free_);
        index_.swap(other.index_);
    }

    std::size_t Count() const { return index_.size(); }
    bool Empty() const { return index_.empty(); }

    void Add(const K& key, V value) {
        if (index_.count(key))
            throw std::invalid_argument("An item with the same key has already been added.");
        Insert(key, std::move(value));
    }
    // Adds a default value when `key` is absent.
    V& operator[](const K& key) {
        auto it = index_.find(key);
        if (it != index_.end()) return slots_[it->second]->second;
        return Insert(key, V{});
    }
    void Set(const K& key, V value) { (*this)[key] = std::move(value); }
    V& At(const K& key) {
        auto it = index_.find(key);
        if (it == index_.end())
            throw std::out_of_range("The given key was not present in the dictionary.");
        return slots_[it->second]->second;
    }
    // Borrows the non-const lookup, which modifies nothing.
    const V& At(const K& key) const { return const_cast<SlotDictionary*>(this)->At(key); }
    bool ContainsKey(const K& key) const { return index_.count(key) != 0; }
    bool TryGetValue(const K& key, V& out) const {
        auto it = index_.find(key);
        if (it == index_.end()) {
            out = V{};
            return false;
        }
        out = slots_[it->second]->second;
        return true;
    }
    const V* Find(const K& key) const {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &slots_[it->second]->second;
    }
    V* Find(const K& key) {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &slots_[it->second]->second;
    }
    // Empties the slot without shifting the others, so the slot numbers in the index stay right.
    // With a, b, c in slots 0 to 2, removing a then b leaves free_ as {0, 1}; adding d and e then
    // puts d in slot 1 and e in slot 0, and enumeration gives e, d, c.
    bool Remove(const K& key) {
        auto it = index_.find(key);
        if (it == index_.end()) return false;
        std::size_t slot = it->second;
        index_.erase(it);
        slots_[slot].reset();
        free_.push_back(slot);
        return true;
    }
    // Drops the free list as well, so numbering restarts at slot 0 and later entries come out in
    // insertion order again.
    void Clear() {
        slots_.clear();
        free_.clear();
        index_.clear();
    }

    std::vector<K> Keys() const {
        std::vector<K> out;
        out.reserve(Count());
        for (const auto& kv : *this) out.push_back(kv.first);
        return out;
    }
    std::vector<V> Values() const {
        std::vector<V> out;
        out.reserve(Count());
        for (const auto& kv : *this) out.push_back(kv.second);
        return out;
    }

    template <typename Slots, typename Value>
    class Iter {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = SlotDictionary::value_type;
        using difference_type = std::ptrdiff_t;
        using pointer = Value*;
        using reference = Value&;
        Iter() = default;
        Iter(Slots* slots, std::size_t i) : slots_(slots), i_(i) { Skip(); }
        reference operator*() const { return *(*slots_)[i_]; }
        pointer operator->() const { return &*(*slots_)[i_]; }
        Iter& operator++() {
            ++i_;
            Skip();
            return *this;
        }
        Iter operator++(int) {
            Iter copy = *this;
            ++*this;
            return copy;
        }
        // Compares positions only, so both iterators must come from the same dictionary. Two
        // default-constructed ones are equal, which gives an empty range.
        friend bool operator==(const Iter& a, const Iter& b) { return a.i_ == b.i_; }

      private:
        // Stops at the next filled slot or at the slot count, which is where end() stands, so
        // begin() equals end() once every entry is removed. The null test covers
        // default-constructed iterators.
        void Skip() {
            while (slots_ && i_ < slots_->size() && !(*slots_)[i_]) ++i_;
        }
        Slots* slots_ = nullptr;
        std::size_t i_ = 0;
    };
    using Slots = std::vector<std::optional<value_type>>;
    using iterator = Iter<Slots, value_type>;
    using const_iterator = Iter<const Slots, const value_type>;

    iterator begin() { return iterator(&slots_, 0); }
    iterator end() { return iterator(&slots_, slots_.size()); }
    const_iterator begin() const { return const_iterator(&slots_, 0); }
    const_iterator end() const { return const_iterator(&slots_, slots_.size()); }

  private:
    // Fills a freed slot if there is one, else appends. The key must be absent, which both callers
    // check first, or two slots would hold it. Appending may reallocate the slots, so references
    // and pointers handed out earlier must not be kept across an insertion.
    V& Insert(const K& key, V value) {
        std::size_t slot;
        if (!free_.empty()) {
            slot = free_.back();
            free_.pop_back();
            slots_[slot].emplace(key, std::move(value));
        } else {
            slot = slots_.size();
            slots_.emplace_back(std::in_place, key, std::move(value));
        }
        index_.emplace(key, slot);
        return slots_[slot]->second;
    }

    Slots slots_;
    std::vector<std::size_t> free_;  // most recently freed last
    std::unordered_map<K, std::size_t, Hash, Eq> index_;
};
