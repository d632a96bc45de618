#pragma once

// Static readers of the tables asset held by BBDDManager. Every query answers
// "absent" (nullopt, null or -1) while no asset is loaded.
//
//   DBReader::GetNumberOfLevelParameters();      // count of level ids, or -1
//   DBReader::GetLevelsAtTile(2);                // ids on a tile, in table order
//   DBReader::GetRelativeLevelAndTile(5);        // {rank on tile, tile, count}

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/tables/ScriptableBBDD.h"

class Quest;  // a quest of the quest module

// The reader that works on the loaded asset.
class NO_DBREADER {
  public:
    static inline std::shared_ptr<ScriptableBBDD> _bbdd;

    // Builds a quest object from a row (installed by the quest module, which owns
    // the quest and condition records and registers the conditions in the profile).
    using QuestTransform = std::function<std::shared_ptr<Quest>(const BBDDQuest&)>;
    static void SetQuestTransform(QuestTransform transform);

    static std::optional<LevelParameters> GetLevelParameters(int id);
    static int GetNumberOfLevelParameters();
    static std::optional<std::vector<int>> GetLevelsAtTile(int tile_ID);
    static int GetMaxTile();
    static std::optional<std::array<int, 3>> GetRelativeLevelAndTile(int levelID);
    static const BBDDQuest* GetQuestRow(int QuestID);
    static std::shared_ptr<Quest> GetQuestByID(int QuestID);
    static std::shared_ptr<Quest> TransformToQuest(const BBDDQuest& row);

  private:
    static ScriptableBBDD* Asset();
};

class DBReader_Template {
  public:
    static inline std::string languagePSufix;

    virtual ~DBReader_Template() = default;
    virtual std::string DB_FILENAME() const = 0;
    virtual std::string Market_Quest() const = 0;

    static std::optional<LevelParameters> GetLevelParameters(int id) {
        return NO_DBREADER::GetLevelParameters(id);
    }
    static int GetNumberOfLevelParameters() { return NO_DBREADER::GetNumberOfLevelParameters(); }
    static int GetMaxLevel() { return NO_DBREADER::GetNumberOfLevelParameters(); }
    static std::optional<std::vector<int>> GetLevelsAtTile(int tile_ID) {
        return NO_DBREADER::GetLevelsAtTile(tile_ID);
    }
    // The largest tile of the level list; -1 when there is no list or it is empty.
    static int GetMaxTile() { return NO_DBREADER::GetMaxTile(); }
    // {1-based rank of the level among its tile's levels by id, its tile, the tile's
    // level count}; {0, 0, 0} for an id that is not in the list.
    static std::optional<std::array<int, 3>> GetRelativeLevelAndTile(int levelID) {
        return NO_DBREADER::GetRelativeLevelAndTile(levelID);
    }
    static std::shared_ptr<Quest> GetQuestByID(int QuestID) {
        return NO_DBREADER::GetQuestByID(QuestID);
    }

    // The quest-list queries have no table behind them and answer nothing.
    static std::shared_ptr<Quest> GetNextLevelsQuest(int) { return nullptr; }
    static std::shared_ptr<Quest> GetAllLevelsQuest() { return nullptr; }
    static std::shared_ptr<Quest> GetAllStartingNonLevelsMenuQuestList(
        const std::shared_ptr<Quest>&) {
        return nullptr;
    }
    static std::shared_ptr<Quest> GetNextNonLevelsMenuQuestList(const std::shared_ptr<Quest>&,
                                                                const std::shared_ptr<Quest>&) {
        return nullptr;
    }
    static std::shared_ptr<Quest> GetQuestBetween(int, int) { return nullptr; }

    // There is no database to prepare: the callback runs at once.
    template <class Object>
    static void Initialize(Object*, const std::function<void()>& callback) {
        if (callback) callback();
    }
};

class DBReader : public DBReader_Template {
  public:
    std::string DB_FILENAME() const override { return "bbdd.db"; }
    std::string Market_Quest() const override { return "SHOP"; }
};
