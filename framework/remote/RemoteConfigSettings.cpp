/*
 * Loads the remote-config defaults from a JSON data file and converts them to and from JSON. Load
 * parses the file and lets from_json fill a default-constructed object. Failures to open, parse or
 * convert are logged and come back as nullopt, so callers test the result instead of catching.
 */
#include "framework/remote/RemoteConfigSettings.h"

#include <fstream>

#include "framework/Trace.h"
#include "framework/JsonField.h"

void to_json(nlohmann::ordered_json& j, const RemoteConfigSettings& s) {
    j = nlohmann::ordered_json::object();
    j["DefaultsDictionary"] = s.DefaultsDictionary;
    j["UpdateDefaultsOnBuild"] = s.UpdateDefaultsOnBuild;
    j["UpdateDefaultsOnEditorPlay"] = s.UpdateDefaultsOnEditorPlay;
    j["Modified_CSV"] = s.Modified_CSV;
}

void from_json(const nlohmann::ordered_json& j, RemoteConfigSettings& s) {
    // A missing or non-object dictionary is skipped, leaving the target's entries as they were.
    if (const auto it = j.find("DefaultsDictionary"); it != j.end() && it->is_object())
        from_json(*it, s.DefaultsDictionary);
    JsonField(j, "UpdateDefaultsOnBuild", s.UpdateDefaultsOnBuild);
    JsonField(j, "UpdateDefaultsOnEditorPlay", s.UpdateDefaultsOnEditorPlay);
    JsonField(j, "Modified_CSV", s.Modified_CSV);
}

std::filesystem::path RemoteConfigSettings::DefaultFile() {
    return std::filesystem::path(GAME_RESOURCES_DIR) / "RemoteConfig" / "RemoteConfigSettings.json";
}

std::optional<RemoteConfigSettings> RemoteConfigSettings::Load(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) {
        Trace::LogError("RC: RemoteConfigSettings not found: " + file.string());
        return std::nullopt;
    }
    try {
        const auto j = nlohmann::ordered_json::parse(in);
        // Text such as [] or 3 parses without error, so the root is checked here; the throw joins
        // the catch below.
        if (!j.is_object()) throw std::runtime_error("not a JSON object");
        return j.get<RemoteConfigSettings>();
    } catch (const std::exception& e) {
        Trace::LogError("RC: RemoteConfigSettings unreadable: " + file.string() + ": " + e.what());
        return std::nullopt;
    }
}
