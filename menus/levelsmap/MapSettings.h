#pragma once

// The levels map's own settings (resource "LevelsMenu/LevelsMenu"): how the camera moves over
// the pages and whether the current levels quest closes the path behind it.
//
//   if (LevelsMapSettings::Current().FixedPages) ...;
//   LevelsMapSettings::Override(LevelsMapSettings{.UseQuestLock = true});   // tests

#include <optional>

#include <nlohmann/json.hpp>

struct LevelsMapSettings {
    // One page at a time with page buttons, instead of the free vertical scroll.
    bool FixedPages = false;
    // Tiles after the current levels quest's place stay locked until it is completed (only
    // while the game flow's UseMapQuests is on as well).
    bool UseQuestLock = false;

    // The settings file, read once (the defaults when it is missing or broken, with an error);
    // an override wins.
    static const LevelsMapSettings& Current();
    static void Override(std::optional<LevelsMapSettings> settings);
    static LevelsMapSettings FromJson(const nlohmann::json& j);
};
