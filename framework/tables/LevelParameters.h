#pragma once

// One row of the level table (the tables' "LEVELPARAMETERS"), also carried by a
// level session and by each history entry of the player's profile. Header-only.

#include <nlohmann/json.hpp>
#include <string>

#include "framework/JsonField.h"

class LevelParameters_Template {
  public:
    int ID = 0;
    std::string SceneName = "Game";
    int ParentLevel = 0;

    LevelParameters_Template() = default;
    LevelParameters_Template(int id, std::string sceneName, int parentLevel)
        : ID(id), SceneName(std::move(sceneName)), ParentLevel(parentLevel) {}

    bool operator==(const LevelParameters_Template&) const = default;
};

class LevelParameters : public LevelParameters_Template {
  public:
    int CoinsNeededToWin = 0;

    LevelParameters() = default;
    LevelParameters(int id, std::string sceneName, int parentLevel, int coinsToWin)
        : LevelParameters_Template(id, std::move(sceneName), parentLevel),
          CoinsNeededToWin(coinsToWin) {}
    LevelParameters(int id, std::string sceneName, int parentLevel)
        : LevelParameters_Template(id, std::move(sceneName), parentLevel) {}

    bool operator==(const LevelParameters&) const = default;
};

// JSON form: "ID", "SceneName", "ParentLevel", "CoinsNeededToWin"; keys missing
// from the object, mistyped or out of range keep their defaults.
inline void to_json(nlohmann::ordered_json& j, const LevelParameters& p) {
    j = nlohmann::ordered_json::object();
    j["ID"] = p.ID;
    j["SceneName"] = p.SceneName;
    j["ParentLevel"] = p.ParentLevel;
    j["CoinsNeededToWin"] = p.CoinsNeededToWin;
}

inline void from_json(const nlohmann::ordered_json& j, LevelParameters& p) {
    if (!j.is_object()) return;
    JsonField(j, "ID", p.ID);
    JsonField(j, "SceneName", p.SceneName);
    JsonField(j, "ParentLevel", p.ParentLevel);
    JsonField(j, "CoinsNeededToWin", p.CoinsNeededToWin);
}
