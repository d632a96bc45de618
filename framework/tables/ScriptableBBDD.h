#pragma once

// The tables asset (resource "BBDD/BBDD", the data file "BBDD/BBDD.json"): a
// list of tables, of which the level-parameters table and the quest table are
// read by the game through DBReader.
//
//   auto bbdd = ScriptableBBDD::LoadFromFile(ScriptableBBDD::DefaultFile());
//   BBDDManager::Initialize(bbdd);                   // builds the id maps
//   auto level = DBReader::GetLevelParameters(3);     // nullopt when absent
//
// Data file: {"ModifiedBBDD_Time": 0, "Tables": [ {"Type": "ParamTable_BBDD",
// "Table_Name": "LEVELPARAMETERS", "LevelParameters_list": [...]}, {"Type":
// "QuestTable_BBDD", "Table_Name": "QUEST", "Quests_list": [...]}, null, ...]}.
// A repeated id in a table is logged and skipped (the first row stays).

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "framework/tables/LevelParameters.h"

class Table_BBDD {
  public:
    std::string Table_Name;

    virtual ~Table_BBDD() = default;
    Table_BBDD& init(std::string table_Name) {
        Table_Name = std::move(table_Name);
        return *this;
    }
    virtual void Initialize() {}
    virtual void ToJson(nlohmann::ordered_json& j) const { j["Table_Name"] = Table_Name; }
    virtual void FromJson(const nlohmann::ordered_json& j);
    virtual const char* TypeName() const { return "Table_BBDD"; }
};

class ParamTable_BBDD : public Table_BBDD {
  public:
    static constexpr const char* folder =
        "Assets/VelmorPlugins/ScriptableBBDD/Resources/BBDD/Tables";
    static constexpr const char* fileName = "Table_Param";
    static constexpr const char* extension = ".asset";
    static constexpr const char* TableName = "LEVELPARAMETERS";

    std::optional<std::vector<::LevelParameters>> LevelParameters_list;
    std::optional<std::map<int, ::LevelParameters>> LevelParameters;

    void Initialize() override;
    void ToJson(nlohmann::ordered_json& j) const override;
    void FromJson(const nlohmann::ordered_json& j) override;
    const char* TypeName() const override { return "ParamTable_BBDD"; }
};

struct BBDDQuestCondition {
    int ID = 0;
    std::string Type;
    std::string Condition_Title_Key;
    std::string Condition_Desc_Key;
    int Parameter1 = 0;
    int Parameter2 = 0;
    bool operator==(const BBDDQuestCondition&) const = default;
};

struct BBDDQuest {
    int ID = 0;
    std::string Type;
    int Parent_Levels_Menu_ID = 0;
    std::string Quest_Title_Key;
    std::string Quest_Desc_Key;
    int Reward = 0;
    int QuestParent = 0;
    std::vector<BBDDQuestCondition> Conditions;
    bool operator==(const BBDDQuest&) const = default;
};

void to_json(nlohmann::ordered_json& j, const BBDDQuestCondition& c);
void from_json(const nlohmann::ordered_json& j, BBDDQuestCondition& c);
void to_json(nlohmann::ordered_json& j, const BBDDQuest& q);
void from_json(const nlohmann::ordered_json& j, BBDDQuest& q);

class QuestTable_BBDD : public Table_BBDD {
  public:
    static constexpr const char* folder =
        "Assets/VelmorPlugins/ScriptableBBDD/Resources/BBDD/Tables";
    static constexpr const char* fileName = "Table_Quest";
    static constexpr const char* extension = ".asset";
    static constexpr const char* TableName = "QUEST";

    std::optional<std::vector<BBDDQuest>> Quests_list;
    std::optional<std::map<int, BBDDQuest>> Quests;

    void Initialize() override;
    void ToJson(nlohmann::ordered_json& j) const override;
    void FromJson(const nlohmann::ordered_json& j) override;
    const char* TypeName() const override { return "QuestTable_BBDD"; }
};

struct Dic_LevelWords_Tuple {
    int ID_LEVELPARAMETERS = 0;
    std::string WORDS;
};

// Per-language word table (kept for the data format; no game code reads it).
class LevelWordsTable_BBDD : public Table_BBDD {
  public:
    static constexpr const char* folder =
        "Assets/VelmorPlugins/ScriptableBBDD/Resources/BBDD/Tables";
    static constexpr const char* fileName = "Table_LevelWords_";
    static constexpr const char* extension = ".asset";
    static constexpr const char* TableName = "LEVELWORDS_%L%";

    std::string Language;
    std::optional<std::vector<Dic_LevelWords_Tuple>> listWords;
    std::map<int, Dic_LevelWords_Tuple> Words;

    LevelWordsTable_BBDD& init(std::string table_name, std::string Lang,
                               std::vector<Dic_LevelWords_Tuple> list);
    void Initialize() override;
    int AmountOfWords() const { return listWords ? static_cast<int>(listWords->size()) : -1; }
    void ToJson(nlohmann::ordered_json& j) const override;
    void FromJson(const nlohmann::ordered_json& j) override;
    const char* TypeName() const override { return "LevelWordsTable_BBDD"; }
};

struct Dic_OrigWord_Tuple {
    std::string WORD;
    std::string WORD_ORIG;
    bool operator==(const Dic_OrigWord_Tuple& o) const { return WORD == o.WORD; }
};

// Per-language dictionary (kept for the data format; no game code reads it).
class DicTable_BBDD : public Table_BBDD {
  public:
    static constexpr const char* folder =
        "Assets/VelmorPlugins/ScriptableBBDD/Resources/BBDD/Tables";
    static constexpr const char* fileName = "Table_Dic_";
    static constexpr const char* extension = ".asset";
    static constexpr const char* TableName = "DICT_%L%";

    std::string Language;
    std::vector<Dic_OrigWord_Tuple> Words;

    void ToJson(nlohmann::ordered_json& j) const override;
    void FromJson(const nlohmann::ordered_json& j) override;
    const char* TypeName() const override { return "DicTable_BBDD"; }
};

class ScriptableBBDD {
  public:
    static constexpr const char* folder = "Assets/VelmorPlugins/ScriptableBBDD/Resources/BBDD";
    static constexpr const char* fileName = "BBDD.asset";
    static std::string AssetLocation() { return std::string(folder) + "/" + fileName; }

    int64_t ModifiedBBDD_Time = 0;
    std::vector<std::shared_ptr<Table_BBDD>> Tables;
    std::shared_ptr<ParamTable_BBDD> LevelParameters_Table;
    std::shared_ptr<QuestTable_BBDD> Quests_Table;

    // Finds the two tables (the last of each kind wins) and builds their maps.
    void Initialize();

    // "BBDD/BBDD.json" in the resources folder.
    static std::filesystem::path DefaultFile();
    // Nothing (with an error log) when the file cannot be read or parsed.
    static std::shared_ptr<ScriptableBBDD> LoadFromFile(const std::filesystem::path& file);
    // Tables of an unknown "Type" are kept as plain tables; null entries stay empty.
    static std::shared_ptr<ScriptableBBDD> FromJson(const nlohmann::ordered_json& j);
    nlohmann::ordered_json ToJson() const;
};

class BBDDManager {
  public:
    static constexpr const char* prefsPathFromResources = "BBDD/BBDD";
    static inline std::shared_ptr<ScriptableBBDD> BBDD;

    static void Initialize(std::shared_ptr<ScriptableBBDD> bbdd);
};
