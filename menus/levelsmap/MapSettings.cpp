/*
 * Serves the map's settings from one JSON resource that is read on the first call needing it, with
 * an optional override looked at first on every call.
 */
#include "menus/levelsmap/MapSettings.h"

#include "engine/Log.h"
#include "engine/Resources.h"

namespace {
std::optional<LevelsMapSettings>& Overridden() {
    static std::optional<LevelsMapSettings> s;
    return s;
}
}  // namespace

LevelsMapSettings LevelsMapSettings::FromJson(const nlohmann::json& j) {
    LevelsMapSettings s;
    if (!j.is_object()) return s;
    // A value of another type is ignored, so "FixedPages": 1 leaves the default false.
    if (auto it = j.find("FixedPages"); it != j.end() && it->is_boolean()) s.FixedPages = it->get<bool>();
    if (auto it = j.find("UseQuestLock"); it != j.end() && it->is_boolean()) s.UseQuestLock = it->get<bool>();
    return s;
}

const LevelsMapSettings& LevelsMapSettings::Current() {
    if (Overridden()) return *Overridden();
    static const LevelsMapSettings loaded = [] {
        std::optional<nlohmann::json> j = engine::Resources::LoadJson("LevelsMenu/LevelsMenu");
        return j ? FromJson(*j) : LevelsMapSettings{};
    }();
    return loaded;
}

// An empty optional brings the loaded settings back.
void LevelsMapSettings::Override(std::optional<LevelsMapSettings> settings) { Overridden() = std::move(settings); }
