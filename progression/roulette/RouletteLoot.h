#pragma once

// The roulette's prizes: the loot tables of the remote "ROULETTE" setting, the table a rank
// gets (per language, with the fallback set "UN"), the chances scaled to the common base and
// the draw that turns a number in [0, 1] into the winning slice.
//
//   roulette::Roulette_Loot_Table* table = roulette::RouletteLootManager::GetLootTable(rank);
//   if (!table) { /* the configuration has no usable table: no spin */ }
//   int won = roulette::RouletteLootManager::Draw(*table, r);   // index of the winning slice
//   const RewardData* prize = table->Loots[won].Reward();       // parsed on first use
//
// The data is taken from the remote model current at first use and kept for the run. A table
// whose chances add up to 0 or that has no slices, a language set without entries and an empty
// table list make no table (logged): the wheel then offers no spin.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "framework/IntVector.h"
#include "framework/config/RemoteConfigModels.h"
#include "player/profile/RewardData.h"

namespace roulette {

// One slice of a wheel.
class Roulette_Loot {
  public:
    Roulette_Loot() = default;
    explicit Roulette_Loot(const ::Roulette_Loot& record);

    IntVector ID;
    int Tier = 0;
    int Chances = 0;
    std::string reward_string;

    // chances / CHANCE_BASE.
    float Chances_float() const;
    // The prize, parsed from the reward string on first use; null (logged) when the string
    // yields nothing, and then the next call parses again.
    const RewardData* Reward();
    // The prize when it was parsed already (no parsing, no log).
    const RewardData* ParsedReward() const { return reward ? &*reward : nullptr; }

  private:
    std::optional<RewardData> reward;
};

// The full set of slices of one wheel, in wheel order.
class Roulette_Loot_Table {
  public:
    Roulette_Loot_Table() = default;
    explicit Roulette_Loot_Table(const ::Roulette_Loot_Table& record);

    int ID = 0;
    std::vector<Roulette_Loot> Loots;

    int TotalChances() const;
    bool IsChancesOK() const;
    // Scales the chances in place so they add up to CHANCE_BASE. False (logged, nothing
    // changed) for a table that cannot be scaled: no slices, or chances adding up to 0.
    bool FixChances();
};

class Roulette_Progression_Set {
  public:
    Roulette_Progression_Set() = default;
    explicit Roulette_Progression_Set(const ::Roulette_Progression_Set& record);

    std::string Language;
    std::vector<::Roulette_Progression> Progression;

    // The table id for a rank: the last entry (by min_level, stable) whose min_level is
    // strictly below the rank, else the lowest entry. None for a set without entries.
    std::optional<int> GetRouletteID(int levelID);
};

class RouletteLootManager {
  public:
    static constexpr const char* DEFAULT_LANGUAGE = "UN";

    static int CHANCE_BASE();
    // Table id -> table, language -> set, tier -> tier (the first of a repeated key kept).
    static std::map<int, Roulette_Loot_Table>& LootTables();
    static std::map<std::string, Roulette_Progression_Set>& Progression();
    static std::map<int, ::Roulette_Tier>& Tiers();

    // The table of a rank for the selected language (its first short code), scaled; null when
    // the configuration has no usable table (logged).
    static Roulette_Loot_Table* GetLootTable(int levelID);
    static Roulette_Loot_Table* GetLootTable(int levelID, const std::string& language);

    // The winning slice for r in [0, 1]: the first whose running sum of chances / CHANCE_BASE
    // is above r; the first slice when none is. -1 for a table without slices.
    static int Draw(const Roulette_Loot_Table& table, float r);

    // Uses `data` from now on in place of the remote model (tests, and a reload).
    static void Use(const Roulette_Data& data);
    // Forgets the data: the next use reads the remote model again.
    static void ResetStaticState();

  private:
    static void EnsureLoaded();
    static Roulette_Loot_Table* FirstTable();
};

}  // namespace roulette
