/*
 * Turns the roulette configuration into lookup maps, picks a loot table for a level and language,
 * and draws a slice from it. All of it rests on one shared state, filled from the remote
 * configuration on first access or replaced through Use. GetLootTable goes from language to
 * progression set to table id to table, and scales the chances of a table found that way to the
 * chance base. Draw then maps a number to a slice index using the same base.
 */
#include "progression/roulette/RouletteLoot.h"

#include <algorithm>
#include <cmath>

#include "framework/Trace.h"
#include "framework/remote/RemoteConfigManager.h"
#include "ui/localization/Localization.h"

namespace roulette {

namespace {

struct State {
    bool loaded = false;
    // Stays as configured: FixChances rescales the copies held in the maps, not this.
    Roulette_Data data;
    int chanceBase = 0;
    std::map<int, Roulette_Loot_Table> tables;
    // Kept apart because the map is ordered by id: for a list with ids 5, 2 this is 5, while the
    // map begins with 2.
    std::optional<int> firstTableId;  // the first table of the list
    std::map<std::string, Roulette_Progression_Set> progression;
    std::map<int, ::Roulette_Tier> tiers;
};

State& S() {
    static State s;
    return s;
}

// Clears everything first, so it can run again on new data; that destroys the old tables, and
// pointers to them or their slices become invalid.
void Build(State& s) {
    s.tables.clear();
    s.progression.clear();
    s.tiers.clear();
    s.firstTableId.reset();
    for (const ::Roulette_Loot_Table& t : s.data.tables) {
        if (s.tables.count(t.id)) {
            Trace::LogError("Roulette Loot Manager: repeated loot table id " + std::to_string(t.id) +
                            ", the first one is kept");
            continue;
        }
        s.tables.emplace(t.id, Roulette_Loot_Table(t));
        if (!s.firstTableId) s.firstTableId = t.id;
    }
    for (const ::Roulette_Progression_Set& p : s.data.progression_sets) {
        if (s.progression.count(p.language)) {
            Trace::LogError("Roulette Loot Manager: repeated progression set for language '" + p.language +
                            "', the first one is kept");
            continue;
        }
        s.progression.emplace(p.language, Roulette_Progression_Set(p));
    }
    for (const ::Roulette_Tier& t : s.data.tiers) {
        if (s.tiers.count(t.tier)) {
            Trace::LogError("Roulette Loot Manager: repeated tier " + std::to_string(t.tier) +
                            ", the first one is kept");
            continue;
        }
        s.tiers.emplace(t.tier, t);
    }
}

// A table that can be drawn from: slices, and chances that do not add up to 0.
bool Usable(const Roulette_Loot_Table& t) { return !t.Loots.empty() && t.TotalChances() != 0; }

}  // namespace

// ------------------------------------------------------------------ slices

Roulette_Loot::Roulette_Loot(const ::Roulette_Loot& r)
    : ID(r.id.X, r.id.Y), Tier(r.tier), Chances(r.chances), reward_string(r.reward_string) {}

float Roulette_Loot::Chances_float() const {
    const int base = RouletteLootManager::CHANCE_BASE();
    return base == 0 ? 0.f : static_cast<float>(Chances) / static_cast<float>(base);
}

// Parses the reward string on first use and keeps the first reward of the result. A failure is not
// remembered, so the next call parses and logs again. The pointer leads into this slice and lives
// no longer than it.
const RewardData* Roulette_Loot::Reward() {
    if (reward) return &*reward;
    std::vector<RewardData> parsed = RewardData::Deserialize_Rewards(reward_string, "");
    if (parsed.empty()) {
        Trace::LogError("Roulette_Loot.Reward: Reward Deserialization Failed");
        return nullptr;
    }
    reward = parsed.front();
    return &*reward;
}

// ------------------------------------------------------------------ tables

Roulette_Loot_Table::Roulette_Loot_Table(const ::Roulette_Loot_Table& r) : ID(r.id) {
    for (const ::Roulette_Loot& l : r.loots) Loots.emplace_back(l);
}

int Roulette_Loot_Table::TotalChances() const {
    int total = 0;
    for (const Roulette_Loot& l : Loots) total += l.Chances;
    return total;
}

bool Roulette_Loot_Table::IsChancesOK() const { return TotalChances() == RouletteLootManager::CHANCE_BASE(); }

// Rescales the stored chances in place so that they add up to the base; false means the table
// cannot be drawn from. Once scaled, later calls stop at the equality check.
bool Roulette_Loot_Table::FixChances() {
    const int base = RouletteLootManager::CHANCE_BASE();
    if (Loots.empty()) {
        Trace::LogError("Roulette Loot Manager: loot table " + std::to_string(ID) + " has no loots");
        return false;
    }
    // Must come before the equality check, or a base of 0 would accept a table whose chances are
    // all 0.
    if (base <= 0) {
        Trace::LogError("Roulette Loot Manager: the chance base " + std::to_string(base) +
                        " is not above 0, no loot table can be drawn from");
        return false;
    }
    const int total = TotalChances();
    if (total == base) return true;
    if (total == 0) {
        Trace::LogError("Roulette Loot Manager: the chances of loot table " + std::to_string(ID) +
                        " add up to 0, they cannot be scaled to " + std::to_string(base));
        return false;
    }
    const float factor = static_cast<float>(base) / static_cast<float>(total);
    // Rounding down usually leaves the sum a little short: chances 1, 1, 1 with base 100 become 33
    // each, 99 in all, and the loop below raises the first to 34.
    for (Roulette_Loot& l : Loots) l.Chances = static_cast<int>(std::floor(factor * static_cast<float>(l.Chances)));
    // Each step moves the sum one towards the base, so this ends.
    std::size_t at = 0;
    for (int sum = TotalChances(); sum != base; sum = TotalChances()) {
        Loots[at].Chances += base > sum ? 1 : -1;
        at = (at + 1) % Loots.size();
    }
    return true;
}

// ------------------------------------------------------------------ progression

Roulette_Progression_Set::Roulette_Progression_Set(const ::Roulette_Progression_Set& r)
    : Language(r.language), Progression(r.progression) {}

// Picks the entry with the highest min_level strictly below the level. With entries at 0 and 10,
// level 10 still gets the first and level 11 the second; a level above no entry's minimum gets the
// lowest entry. Sorts the stored list in place.
std::optional<int> Roulette_Progression_Set::GetRouletteID(int levelID) {
    if (Progression.empty()) return std::nullopt;
    // Stable, so entries with equal min_level keep their listed order and the backward walk meets
    // the last listed first.
    std::stable_sort(Progression.begin(), Progression.end(),
                     [](const ::Roulette_Progression& a, const ::Roulette_Progression& b) {
                         return a.min_level < b.min_level;
                     });
    for (auto it = Progression.rbegin(); it != Progression.rend(); ++it)
        if (it->min_level < levelID) return it->roulette_id;
    return Progression.front().roulette_id;
}

// ------------------------------------------------------------------ manager

void RouletteLootManager::EnsureLoaded() {
    State& s = S();
    if (s.loaded) return;
    // Use sets this too, so data given before the first access is not overwritten by the remote
    // configuration.
    s.loaded = true;
    s.data = RemoteConfigManager::RouletteSettings().LOOT_TABLE;
    s.chanceBase = s.data.chance_base;
    Build(s);
}

void RouletteLootManager::Use(const Roulette_Data& data) {
    State& s = S();
    s.loaded = true;
    s.data = data;
    s.chanceBase = data.chance_base;
    Build(s);
}

// The next access through EnsureLoaded reads the remote configuration again; table pointers handed
// out earlier become invalid.
void RouletteLootManager::ResetStaticState() { S() = State(); }

int RouletteLootManager::CHANCE_BASE() {
    EnsureLoaded();
    return S().chanceBase;
}

std::map<int, Roulette_Loot_Table>& RouletteLootManager::LootTables() {
    EnsureLoaded();
    return S().tables;
}

std::map<std::string, Roulette_Progression_Set>& RouletteLootManager::Progression() {
    EnsureLoaded();
    return S().progression;
}

std::map<int, ::Roulette_Tier>& RouletteLootManager::Tiers() {
    EnsureLoaded();
    return S().tiers;
}

// Fallback for a missing progression set or table id. It does not load the state itself, so the
// caller must have done so, and it leaves the chances as they stand.
Roulette_Loot_Table* RouletteLootManager::FirstTable() {
    State& s = S();
    if (!s.firstTableId) {
        Trace::LogError("Roulette Loot Manager: the configuration has no loot tables, the roulette cannot spin");
        return nullptr;
    }
    Roulette_Loot_Table& t = s.tables.at(*s.firstTableId);
    if (!Usable(t)) {
        Trace::LogError("Roulette Loot Manager: loot table " + std::to_string(t.ID) +
                        " has no loots or no chances, the roulette cannot spin");
        return nullptr;
    }
    return &t;
}

Roulette_Loot_Table* RouletteLootManager::GetLootTable(int levelID) {
    const std::vector<std::string> codes = Localization::LanguageShortCodes(Localization::SelectedLanguage());
    return GetLootTable(levelID, codes.empty() ? std::string() : codes.front());
}

// A missing language falls back to the default set, and a missing set or table id to the first
// table. An empty set or a table that FixChances rejects gives null with no fallback. The result
// points into the shared state.
Roulette_Loot_Table* RouletteLootManager::GetLootTable(int levelID, const std::string& lang) {
    EnsureLoaded();
    State& s = S();
    auto set = s.progression.find(lang);
    if (set == s.progression.end()) set = s.progression.find(DEFAULT_LANGUAGE);
    if (set == s.progression.end()) {
        Trace::LogError("Roulette Loot Manager: Failed when fetching Loot Table => no Progresion set for language: " +
                        lang + " and default is also missing");
        return FirstTable();
    }
    const std::optional<int> id = set->second.GetRouletteID(levelID);
    if (!id) {
        Trace::LogError("Roulette Loot Manager: the progression set for language '" + set->first +
                        "' has no entries, the roulette cannot spin");
        return nullptr;
    }
    auto table = s.tables.find(*id);
    if (table == s.tables.end()) {
        Trace::LogError("Roulette Loot Manager: Failed when fetching Loot Table => Loot Table Dictionary does not have the ID: " +
                        std::to_string(*id));
        return FirstTable();
    }
    if (!table->second.FixChances()) return nullptr;
    return &table->second;
}

// Walks the running sum of chances until it passes r, which is meant to lie from 0 up to 1. With
// base 100 and chances 20, 30, 50, r = 0.45 is not below 0.2 but is below 0.5, so the index is 1.
// An empty table gives -1.
int RouletteLootManager::Draw(const Roulette_Loot_Table& table, float r) {
    if (table.Loots.empty()) return -1;
    const float base = static_cast<float>(CHANCE_BASE());
    float sum = 0;
    for (std::size_t i = 0; i < table.Loots.size(); ++i) {
        sum += base == 0 ? 0.f : static_cast<float>(table.Loots[i].Chances) / base;
        if (r < sum) return static_cast<int>(i);
    }
    // Reached when r is not below the full sum, for instance through float rounding near 1 or with
    // a base of 0.
    return 0;
}

}  // namespace roulette
