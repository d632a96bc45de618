#pragma once
// The pop-up settings assets and the rules editing tools keep them by.
//
//   resources/PopUps/PopUpSettings.json:
//   {"Prefabs": [{"Alias": "Default", "Prefab": "PopUpPrefabs/PopUpObject",
//                 "PopUpsToInitialize": 2, "IsDefault": true}],
//    "Presets": [{"Alias": "GDPR", "Type": "YesNoPanel", "TitleText": "<GDPR_TITLE>", ...}]}
//   resources/PopUps/AdvancedPopUpSettings.json: {"AdvancedPopUp": {"MarketPopUp": "PopUpPrefabs/Market"}}

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/gfx/Texture.h"
#include "ui/popups/SettingsNames.h"

namespace engine {
class GameObject;
}

enum class PopUpType { YesNoPanel = 0, OkPanel = 1 };
enum class PopUpResponse { Ok = 0, Yes = 1, No = 2, ClickOutside = 3 };

struct PopUpPrefab {
    std::string Alias = "New Prefab";
    // The object template (by its resource name); null when it does not exist.
    std::string PrefabName;
    engine::GameObject* Prefab = nullptr;
    int PopUpsToInitialize = 2;
    bool IsDefault = false;

    PopUpPrefab() = default;
    // The default entry: "Default", the template "PopUpPrefabs/PopUpObject", 2 instances.
    explicit PopUpPrefab(bool isDefault);
    PopUpPrefab(std::string alias, engine::GameObject* prefab, int count, bool isDefault)
        : Alias(std::move(alias)), Prefab(prefab), PopUpsToInitialize(count), IsDefault(isDefault) {}
};

struct PopUpPreset {
    std::string Alias = "New PopUp Preset";
    PopUpType Type = PopUpType::OkPanel;
    std::string AliasOfThePrefabToUse = "Default";
    std::string TitleText;
    std::string ContentText = "Contenido por defecto";
    engine::SpritePtr ContentImage;
    std::function<void(PopUpResponse)> ResponseCallback;
    bool StopTime = true;
    bool ClickThrough = false;
    bool ClickOutsideCloses = true;
    std::string OkText = "Ok", YesText = "Yes", NoText = "No";
    bool AutoTranslate = true;
    bool _IsDefault = false;
    bool DisableBackButton = false;

    PopUpPreset() = default;
    // The default preset: "Default", titled "Default Popup".
    explicit PopUpPreset(bool isDefault);
};


class PopUpSettings {
  public:
    static constexpr const char* folder = "Assets/VelmorPlugins/PopUps/Resources";
    static constexpr const char* fileName = "PopUpSettings.asset";
    static std::string AssetLocation() { return std::string(folder) + "/" + fileName; }

    // Absent when the asset has no list (a broken asset).
    std::optional<std::vector<PopUpPrefab>> Prefabs{std::vector<PopUpPrefab>{}};
    std::optional<std::vector<PopUpPreset>> Presets{std::vector<PopUpPreset>{}};

    // A copy of the preset with that alias, else of "Default", else a fresh default-
    // constructed one; none without a preset list.
    std::optional<PopUpPreset> GetPreset(const std::string& alias) const;
    PopUpPrefab* GetPrefab(const std::string& alias);

    std::vector<std::string> GetAllPrefabAlias() const;
    std::vector<std::string> GetAllPresetsAlias() const;
    bool IsDefaultInPrefabs() const;
    bool IsDefaultInPresets() const;
    void CheckDoubleNames_Prefabs();
    void CheckDoubleNames_Presets();
    std::string CheckPresetName(int index, const std::string& newName) const;
    std::string CheckPrefabName(int index, const std::string& newName) const;
    static std::string RemoveNumbers(const std::string& s) { return SettingsNames::RemoveNumbers(s); }

    // Reads the JSON form; templates are looked up by name. Throws on a malformed asset.
    static PopUpSettings FromJson(const nlohmann::json& j);
};

class AdvancedPopUpSettings {
  public:
    static constexpr const char* folder = "Assets/VelmorPlugins/PopUps/Resources";
    static constexpr const char* fileName = "AdvancedPopUpSettings.asset";
    static std::string AssetLocation() { return std::string(folder) + "/" + fileName; }

    // Alias to the template name of that pop-up, in the asset's order.
    std::vector<std::pair<std::string, std::string>> AdvancedPopUp;
    static AdvancedPopUpSettings FromJson(const nlohmann::json& j);
};
