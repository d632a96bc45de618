/*
 * Converts the tables asset between JSON and typed table objects, and builds the id maps used for
 * lookups. Loading has two stages: FromJson fills the row lists, then Initialize derives the maps
 * from them, so a freshly parsed asset has no level or quest map yet. Saving goes the other way
 * and writes the lists, not the derived maps. BBDDManager::Initialize runs the second stage and
 * then publishes the asset to the readers.
 */
#include "framework/tables/ScriptableBBDD.h"

#include <fstream>

#include "framework/Trace.h"
#include "framework/JsonField.h"

namespace {

// Builds an id map from rows in order; a repeated id is logged and skipped.
template <class Row>
std::map<int, Row> BuildMap(const std::vector<Row>& rows, const std::string& tableName) {
    std::map<int, Row> map;
    for (const Row& row : rows) {
        // emplace does not overwrite, so the first row with an id wins: ids 1, 2, 2 give two
        // entries and one log line.
        if (!map.emplace(row.ID, row).second)
            Trace::LogError("BBDD: the table " + tableName + " contains a repeated id: " +
                            std::to_string(row.ID) + "; the row is skipped");
    }
    return map;
}

// Reads an array of rows into an optional list. A missing key or a value that is not an array
// leaves the list as it was, while an empty array sets it to an empty list; callers rely on that
// difference between absent and empty.
template <class Row>
void ReadList(const nlohmann::ordered_json& j, const char* key,
              std::optional<std::vector<Row>>& out) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_array()) return;
    std::vector<Row> rows;
    for (const auto& item : *it) {
        Row row;
        from_json(item, row);
        rows.push_back(std::move(row));
    }
    // Assigned only after all rows are read, so an exception part-way leaves the old list in
    // place.
    out = std::move(rows);
}

}  // namespace

void Table_BBDD::FromJson(const nlohmann::ordered_json& j) {
    JsonField(j, "Table_Name", Table_Name);
}

void ParamTable_BBDD::Initialize() {
    // Without a list the map stays unset, which DBReader reports as absent; an empty list gives an
    // empty map and a count of 0. Changes made to the list later reach the map only through
    // another call.
    if (LevelParameters_list) LevelParameters = BuildMap(*LevelParameters_list, Table_Name);
}

void ParamTable_BBDD::ToJson(nlohmann::ordered_json& j) const {
    Table_BBDD::ToJson(j);
    // An absent list writes no key at all, so reading the output back keeps it absent instead of
    // turning it into an empty one.
    if (LevelParameters_list) {
        auto& list = j["LevelParameters_list"] = nlohmann::ordered_json::array();
        for (const auto& row : *LevelParameters_list) list.push_back(row);
    }
}

void ParamTable_BBDD::FromJson(const nlohmann::ordered_json& j) {
    Table_BBDD::FromJson(j);
    ReadList(j, "LevelParameters_list", LevelParameters_list);
}

void to_json(nlohmann::ordered_json& j, const BBDDQuestCondition& c) {
    // Each inner pair starts with a string, so the JSON library builds an object from the braces,
    // not an array of arrays.
    j = nlohmann::ordered_json{{"ID", c.ID},
                               {"Type", c.Type},
                               {"Condition_Title_Key", c.Condition_Title_Key},
                               {"Condition_Desc_Key", c.Condition_Desc_Key},
                               {"Parameter1", c.Parameter1},
                               {"Parameter2", c.Parameter2}};
}

void from_json(const nlohmann::ordered_json& j, BBDDQuestCondition& c) {
    JsonField(j, "ID", c.ID);
    JsonField(j, "Type", c.Type);
    JsonField(j, "Condition_Title_Key", c.Condition_Title_Key);
    JsonField(j, "Condition_Desc_Key", c.Condition_Desc_Key);
    JsonField(j, "Parameter1", c.Parameter1);
    JsonField(j, "Parameter2", c.Parameter2);
}

void to_json(nlohmann::ordered_json& j, const BBDDQuest& q) {
    j = nlohmann::ordered_json::object();
    j["ID"] = q.ID;
    j["Type"] = q.Type;
    j["Parent_Levels_Menu_ID"] = q.Parent_Levels_Menu_ID;
    j["Quest_Title_Key"] = q.Quest_Title_Key;
    j["Quest_Desc_Key"] = q.Quest_Desc_Key;
    j["Reward"] = q.Reward;
    j["QuestParent"] = q.QuestParent;
    // The vector is converted element by element through the to_json for BBDDQuestCondition above.
    j["Conditions"] = q.Conditions;
}

void from_json(const nlohmann::ordered_json& j, BBDDQuest& q) {
    JsonField(j, "ID", q.ID);
    JsonField(j, "Type", q.Type);
    JsonField(j, "Parent_Levels_Menu_ID", q.Parent_Levels_Menu_ID);
    JsonField(j, "Quest_Title_Key", q.Quest_Title_Key);
    JsonField(j, "Quest_Desc_Key", q.Quest_Desc_Key);
    JsonField(j, "Reward", q.Reward);
    JsonField(j, "QuestParent", q.QuestParent);
    JsonField(j, "Conditions", q.Conditions);
}

void QuestTable_BBDD::Initialize() {
    // Follows the same rule as the level table: no list, no map.
    if (Quests_list) Quests = BuildMap(*Quests_list, Table_Name);
}

void QuestTable_BBDD::ToJson(nlohmann::ordered_json& j) const {
    Table_BBDD::ToJson(j);
    if (Quests_list) j["Quests_list"] = *Quests_list;
}

void QuestTable_BBDD::FromJson(const nlohmann::ordered_json& j) {
    Table_BBDD::FromJson(j);
    ReadList(j, "Quests_list", Quests_list);
}

// Only stores the values; Words is not filled until Initialize runs. Returning the table allows
// calls to be chained.
LevelWordsTable_BBDD& LevelWordsTable_BBDD::init(std::string table_name, std::string Lang,
                                                 std::vector<Dic_LevelWords_Tuple> list) {
    Table_Name = std::move(table_name);
    Language = std::move(Lang);
    listWords = std::move(list);
    return *this;
}

void LevelWordsTable_BBDD::Initialize() {
    // Without the clear, a second call would keep stale rows and log every id still present as
    // repeated. ScriptableBBDD::Initialize does not call this for word tables, so Words stays
    // empty unless it is called directly.
    Words.clear();
    if (!listWords) return;
    for (const auto& row : *listWords) {
        if (!Words.emplace(row.ID_LEVELPARAMETERS, row).second)
            Trace::LogError(
                "La Tabla: " + Table_Name + " en Lenguaje " + Language +
                " contiene un ID de puzzle repetido: " + std::to_string(row.ID_LEVELPARAMETERS));
    }
}

void LevelWordsTable_BBDD::ToJson(nlohmann::ordered_json& j) const {
    Table_BBDD::ToJson(j);
    j["Language"] = Language;
    if (listWords) {
        auto& list = j["listWords"] = nlohmann::ordered_json::array();
        for (const auto& row : *listWords)
            list.push_back({{"ID_LEVELPARAMETERS", row.ID_LEVELPARAMETERS}, {"WORDS", row.WORDS}});
    }
}

void LevelWordsTable_BBDD::FromJson(const nlohmann::ordered_json& j) {
    Table_BBDD::FromJson(j);
    JsonField(j, "Language", Language);
    const auto it = j.find("listWords");
    if (it == j.end() || !it->is_array()) return;
    std::vector<Dic_LevelWords_Tuple> rows;
    for (const auto& item : *it) {
        Dic_LevelWords_Tuple row;
        JsonField(item, "ID_LEVELPARAMETERS", row.ID_LEVELPARAMETERS);
        JsonField(item, "WORDS", row.WORDS);
        rows.push_back(std::move(row));
    }
    // Reached only when the array exists; otherwise the previous list is kept.
    listWords = std::move(rows);
}

void DicTable_BBDD::ToJson(nlohmann::ordered_json& j) const {
    Table_BBDD::ToJson(j);
    j["Language"] = Language;
    // Words is not optional, so the array is written even when it is empty.
    auto& list = j["Words"] = nlohmann::ordered_json::array();
    for (const auto& row : Words)
        list.push_back({{"WORD", row.WORD}, {"WORD_ORIG", row.WORD_ORIG}});
}

void DicTable_BBDD::FromJson(const nlohmann::ordered_json& j) {
    Table_BBDD::FromJson(j);
    JsonField(j, "Language", Language);
    // Cleared before the key is looked up, so input without a usable array leaves an empty
    // dictionary, unlike listWords, which keeps its old rows. Repeated words are kept in file
    // order.
    Words.clear();
    const auto it = j.find("Words");
    if (it == j.end() || !it->is_array()) return;
    for (const auto& item : *it) {
        Dic_OrigWord_Tuple row;
        JsonField(item, "WORD", row.WORD);
        JsonField(item, "WORD_ORIG", row.WORD_ORIG);
        Words.push_back(std::move(row));
    }
}

void ScriptableBBDD::Initialize() {
    for (const auto& table : Tables) {
        // FromJson stores null for entries that are not objects, so empty slots are expected here.
        if (!table) continue;
        // The table is chosen by its C++ type, not by Table_Name. With two level tables both get
        // their maps built, but the pointer ends on the later one.
        if (auto params = std::dynamic_pointer_cast<ParamTable_BBDD>(table)) {
            LevelParameters_Table = params;
            params->Initialize();
        } else if (auto quests = std::dynamic_pointer_cast<QuestTable_BBDD>(table)) {
            Quests_Table = quests;
            quests->Initialize();
        }
    }
}

std::filesystem::path ScriptableBBDD::DefaultFile() {
    // The std::string is needed because two character pointers cannot be added; the name becomes
    // "BBDD/BBDD.json" under the resources directory.
    return std::filesystem::path(GAME_RESOURCES_DIR) /
           (std::string(BBDDManager::prefsPathFromResources) + ".json");
}

std::shared_ptr<ScriptableBBDD> ScriptableBBDD::LoadFromFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) {
        Trace::LogError("BBDD: tables asset not found: " + file.string());
        return nullptr;
    }
    // Catches malformed JSON and also errors thrown while building tables, such as a "Type" that
    // is not a string. One such entry therefore rejects the whole file. The returned asset still
    // needs Initialize.
    try {
        auto bbdd = FromJson(nlohmann::ordered_json::parse(in));
        if (!bbdd) Trace::LogError("BBDD: tables asset is not a JSON object: " + file.string());
        return bbdd;
    } catch (const std::exception& e) {
        Trace::LogError("BBDD: tables asset unreadable: " + file.string() + ": " + e.what());
        return nullptr;
    }
}

std::shared_ptr<ScriptableBBDD> ScriptableBBDD::FromJson(const nlohmann::ordered_json& j) {
    if (!j.is_object()) return nullptr;
    auto bbdd = std::make_shared<ScriptableBBDD>();
    JsonField(j, "ModifiedBBDD_Time", bbdd->ModifiedBBDD_Time);
    const auto it = j.find("Tables");
    // An object without a "Tables" array is still a valid asset, just one with no tables; null is
    // returned only when the root is not an object.
    if (it == j.end() || !it->is_array()) return bbdd;
    for (const auto& item : *it) {
        if (!item.is_object()) {
            // The empty slot keeps the positions of the other tables, and ToJson writes it back as
            // null.
            bbdd->Tables.push_back(nullptr);
            continue;
        }
        // These names must match what each class returns from TypeName(), since ToJson writes that
        // value. A new table class needs a branch here, or it loads as a plain Table_BBDD with
        // only its name read.
        const std::string type = item.value("Type", std::string());
        std::shared_ptr<Table_BBDD> table;
        if (type == "ParamTable_BBDD")
            table = std::make_shared<ParamTable_BBDD>();
        else if (type == "QuestTable_BBDD")
            table = std::make_shared<QuestTable_BBDD>();
        else if (type == "LevelWordsTable_BBDD")
            table = std::make_shared<LevelWordsTable_BBDD>();
        else if (type == "DicTable_BBDD")
            table = std::make_shared<DicTable_BBDD>();
        else
            table = std::make_shared<Table_BBDD>();
        table->FromJson(item);
        bbdd->Tables.push_back(std::move(table));
    }
    return bbdd;
}

nlohmann::ordered_json ScriptableBBDD::ToJson() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["ModifiedBBDD_Time"] = ModifiedBBDD_Time;
    // ordered_json stores its members in a vector, so adding another key to j while this reference
    // is in use could leave it dangling; "Tables" is therefore the last key added.
    auto& tables = j["Tables"] = nlohmann::ordered_json::array();
    for (const auto& table : Tables) {
        if (!table) {
            tables.push_back(nullptr);
            continue;
        }
        nlohmann::ordered_json t = nlohmann::ordered_json::object();
        // Set before the table adds its own fields, so "Type" comes first in the output. A ToJson
        // override must add to the object, because assigning a new one would drop this key.
        t["Type"] = table->TypeName();
        table->ToJson(t);
        tables.push_back(std::move(t));
    }
    return j;
}

void BBDDManager::Initialize(std::shared_ptr<ScriptableBBDD> bbdd) {
    // A null asset leaves the current one in place.
    if (!bbdd) return;
    // The maps are built before the asset is published, so a reader that finds it through BBDD
    // also finds its maps.
    bbdd->Initialize();
    BBDD = bbdd;
    Trace::Log("BBDD INIT: Amount of Tables: " + std::to_string(bbdd->Tables.size()));
}
