/*
 * Answers lookups of levels, tiles and quests from the tables asset held by BBDDManager. Queries
 * go through Asset() and then check for the table and container they read, so the asset's maps
 * must have been built before a lookup by id can find anything. Tile queries scan the level list
 * instead. Quest rows become Quest objects through a function that has to be installed first.
 */
#include "framework/tables/DBReader.h"

#include <algorithm>
#include <mutex>

namespace {
NO_DBREADER::QuestTransform g_transform;
}  // namespace

void NO_DBREADER::SetQuestTransform(QuestTransform transform) {
    g_transform = std::move(transform);
}

ScriptableBBDD* NO_DBREADER::Asset() {
    // The first non-null asset is kept, and later calls no longer look at BBDDManager; while none
    // is loaded, each call tries again.
    if (!_bbdd) _bbdd = BBDDManager::BBDD;
    return _bbdd.get();
}

std::optional<LevelParameters> NO_DBREADER::GetLevelParameters(int id) {
    auto* bbdd = Asset();
    if (!bbdd || !bbdd->LevelParameters_Table || !bbdd->LevelParameters_Table->LevelParameters)
        return std::nullopt;
    const auto& map = *bbdd->LevelParameters_Table->LevelParameters;
    const auto it = map.find(id);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

int NO_DBREADER::GetNumberOfLevelParameters() {
    auto* bbdd = Asset();
    if (!bbdd || !bbdd->LevelParameters_Table || !bbdd->LevelParameters_Table->LevelParameters)
        return -1;
    // Counts distinct ids: rows 1, 2, 2 give 2, and an empty table gives 0 rather than -1.
    return static_cast<int>(bbdd->LevelParameters_Table->LevelParameters->size());
}

std::optional<std::vector<int>> NO_DBREADER::GetLevelsAtTile(int tile_ID) {
    auto* bbdd = Asset();
    if (!bbdd || !bbdd->LevelParameters_Table || !bbdd->LevelParameters_Table->LevelParameters_list)
        return std::nullopt;
    std::vector<int> ids;
    for (const auto& row : *bbdd->LevelParameters_Table->LevelParameters_list)
        if (row.ParentLevel == tile_ID) ids.push_back(row.ID);
    return ids;
}

int NO_DBREADER::GetMaxTile() {
    auto* bbdd = Asset();
    if (!bbdd || !bbdd->LevelParameters_Table || !bbdd->LevelParameters_Table->LevelParameters_list)
        return -1;
    int best = -1;
    for (const auto& row : *bbdd->LevelParameters_Table->LevelParameters_list)
        best = std::max(best, row.ParentLevel);
    return best;
}

std::optional<std::array<int, 3>> NO_DBREADER::GetRelativeLevelAndTile(int levelID) {
    auto* bbdd = Asset();
    if (!bbdd || !bbdd->LevelParameters_Table || !bbdd->LevelParameters_Table->LevelParameters_list)
        return std::nullopt;
    const auto& list = *bbdd->LevelParameters_Table->LevelParameters_list;
    const auto level =
        std::find_if(list.begin(), list.end(), [&](const auto& row) { return row.ID == levelID; });
    if (level == list.end()) return std::array<int, 3>{0, 0, 0};
    std::vector<int> ids;
    for (const auto& row : list)
        if (row.ParentLevel == level->ParentLevel) ids.push_back(row.ID);
    std::sort(ids.begin(), ids.end());
    // The level's own id was collected above, so the find succeeds. With ids 9, 5, 7 on tile 2,
    // the sorted order is 5, 7, 9 and level 7 yields {2, 2, 3}.
    const int rank = static_cast<int>(std::find(ids.begin(), ids.end(), levelID) - ids.begin()) + 1;
    return std::array<int, 3>{rank, level->ParentLevel, static_cast<int>(ids.size())};
}

const BBDDQuest* NO_DBREADER::GetQuestRow(int QuestID) {
    auto* bbdd = Asset();
    if (!bbdd || !bbdd->Quests_Table || !bbdd->Quests_Table->Quests) return nullptr;
    const auto& map = *bbdd->Quests_Table->Quests;
    const auto it = map.find(QuestID);
    // The pointer refers into the asset's map, so it dangles once that map is rebuilt or the asset
    // is released.
    return it == map.end() ? nullptr : &it->second;
}

std::shared_ptr<Quest> NO_DBREADER::GetQuestByID(int QuestID) {
    const BBDDQuest* row = GetQuestRow(QuestID);
    return row ? TransformToQuest(*row) : nullptr;
}

std::shared_ptr<Quest> NO_DBREADER::TransformToQuest(const BBDDQuest& row) {
    // Calling an empty std::function would throw, so the result is null until a transform is
    // installed.
    return g_transform ? g_transform(row) : nullptr;
}
