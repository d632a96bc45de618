#pragma once

// The levels map's state records: per tile its state and the states of its levels, rebuilt
// from the level table and the profile's level history every time the map scene loads.
//
//   TileState t(3, TileStateEnum::Unlocked);
//   t.LevelsState_Dictionary.Set(11, LevelState(11, LevelStateEnum::Beated, 0.9f));
//   t.CompletedLevels();        // {11}
//   t.AllLevelsCompleted();     // true while every level of the tile is beaten

#include <utility>
#include <vector>

#include "player/settings/GameBehaviour.h"

enum class TileStateEnum { Locked = 0, Unlocked = 1, Beated = 2 };
enum class LevelStateEnum { Locked = 0, Unlocked = 1, Beated = 2 };

// A dictionary that keeps its keys in insertion order (the map's tables are small).
template <typename K, typename V>
class OrderedMap {
  public:
    using Entry = std::pair<K, V>;
    bool ContainsKey(const K& k) const { return Find(k) != nullptr; }
    const V* Find(const K& k) const {
        for (const Entry& e : items_)
            if (e.first == k) return &e.second;
        return nullptr;
    }
    V* Find(const K& k) {
        for (Entry& e : items_)
            if (e.first == k) return &e.second;
        return nullptr;
    }
    // Replaces the value of a present key in place, else appends it.
    void Set(const K& k, V v) {
        if (V* found = Find(k))
            *found = std::move(v);
        else
            items_.emplace_back(k, std::move(v));
    }
    std::size_t Count() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }

  private:
    std::vector<Entry> items_;
};

class LevelState_Template {
  public:
    int Level_ID = 0;
    float Beated = 0;  // best score of the level in the history (0 when none)
    LevelStateEnum State = LevelStateEnum::Locked;

    LevelState_Template() = default;
    explicit LevelState_Template(int id) : Level_ID(id) {}
    LevelState_Template(int id, float beated) : Level_ID(id), Beated(beated) {}
    LevelState_Template(int id, LevelStateEnum state, float beated)
        : Level_ID(id), Beated(beated), State(state) {}
};

class LevelState : public LevelState_Template {
  public:
    using LevelState_Template::LevelState_Template;
};

using LevelStates = OrderedMap<int, LevelState>;

class TileState_Template {
  public:
    int Tile_ID = 0;
    TileStateEnum State = TileStateEnum::Locked;
    LevelStates LevelsState_Dictionary;  // level id -> state

    TileState_Template() = default;
    explicit TileState_Template(int id) : Tile_ID(id) {}
    TileState_Template(int id, TileStateEnum state) : Tile_ID(id), State(state) {}

    // The ids of the tile's beaten levels, in the dictionary's order.
    std::vector<int> CompletedLevels() const;
    // Every level beaten (also for a tile without levels).
    bool AllLevelsCompleted() const;
};

class TileState : public TileState_Template {
  public:
    using TileState_Template::TileState_Template;
};

using TileStates = OrderedMap<int, TileState>;
