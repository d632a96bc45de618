#pragma once

// Settings assets by resource name, found as engine::Resources finds them
// ("resources/<name>.json", then "resources/<Module>/<name>.json"), kept in the file's field order.
//
//   SettingsAsset a = SettingsResources::Load("VersionCode");      // null when missing
//   SettingsResources::LoadAsync("GameBehaviour", [](SettingsAsset a) { ... });  // main thread
//   SettingsResources::SetOverride("VersionCode", json);           // tests: an asset in memory

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

using SettingsAsset = std::shared_ptr<const nlohmann::ordered_json>;

class SettingsResources {
  public:
    // The asset, or null when no such resource exists or it is not valid JSON (logged).
    static SettingsAsset Load(const std::string& name);
    // Completes on the main thread, from the next drain of the main-thread queue on.
    static void LoadAsync(const std::string& name, std::function<void(SettingsAsset)> done);

    // The folder searched (the engine's resources root).
    static void SetRoot(const std::filesystem::path& root);
    static std::filesystem::path Root();
    // An in-memory asset that wins over files; a null asset hides the file.
    static void SetOverride(const std::string& name, std::optional<nlohmann::ordered_json> asset);
    static void ClearOverrides();
};
