/*
 * Turns the pop-up settings JSON into lists of prefabs and presets, and answers lookups and naming
 * questions on them by alias. FromJson fills the lists, and the other methods work on the result.
 * Each list is optional: absent means the JSON had no such list or a null one, which differs from
 * an empty list, so the methods test for it before walking it. Presets are handed out as copies,
 * prefabs as pointers into the list.
 */
#include "ui/popups/PopUpSettings.h"

#include <stdexcept>

#include "engine/Resources.h"
#include "engine/gfx/Texture.h"

// The template is looked up during construction. The argument sets only the flag; the alias is
// "Default" either way.
PopUpPrefab::PopUpPrefab(bool isDefault)
    : Alias("Default"),
      PrefabName("PopUpPrefabs/PopUpObject"),
      Prefab(engine::Resources::LoadTemplate("PopUpPrefabs/PopUpObject")),
      PopUpsToInitialize(2),
      IsDefault(isDefault) {}

// Fields not listed here keep their declared defaults, such as the OkPanel type.
PopUpPreset::PopUpPreset(bool isDefault)
    : Alias("Default"), TitleText("Default Popup"), _IsDefault(isDefault) {}


// The first match wins if two presets share an alias. The result is a copy, so a caller can change
// its texts or callback without altering the stored preset.
std::optional<PopUpPreset> PopUpSettings::GetPreset(const std::string& alias) const {
    if (!Presets) return std::nullopt;
    for (const PopUpPreset& p : *Presets)
        if (p.Alias == alias) return p;
    // A request for "Default" that failed above would fail again, so the second pass is skipped.
    if (alias != "Default")
        for (const PopUpPreset& p : *Presets)
            if (p.Alias == "Default") return p;
    // This one carries the alias "New PopUp Preset", not the alias asked for.
    return PopUpPreset();
}

// Unlike GetPreset, an unknown alias gives null with no fallback to "Default". The pointer leads
// into the vector, so adding or removing prefabs can invalidate it.
PopUpPrefab* PopUpSettings::GetPrefab(const std::string& alias) {
    if (!Prefabs) return nullptr;
    for (PopUpPrefab& p : *Prefabs)
        if (p.Alias == alias) return &p;
    return nullptr;
}

// An absent list and an empty one both give an empty result, so IsDefaultInPrefabs answers false
// for either.
std::vector<std::string> PopUpSettings::GetAllPrefabAlias() const {
    std::vector<std::string> out;
    if (Prefabs)
        for (const auto& p : *Prefabs) out.push_back(p.Alias);
    return out;
}

std::vector<std::string> PopUpSettings::GetAllPresetsAlias() const {
    std::vector<std::string> out;
    if (Presets)
        for (const auto& p : *Presets) out.push_back(p.Alias);
    return out;
}

bool PopUpSettings::IsDefaultInPrefabs() const {
    for (const auto& a : GetAllPrefabAlias())
        if (a == "Default") return true;
    return false;
}

bool PopUpSettings::IsDefaultInPresets() const {
    for (const auto& a : GetAllPresetsAlias())
        if (a == "Default") return true;
    return false;
}

void PopUpSettings::CheckDoubleNames_Prefabs() {
    if (!Prefabs) return;
    // Pairs a pointer to each stored alias, not a copy, with its default flag. The list must not
    // grow or shrink while these pointers are in use.
    std::vector<std::pair<std::string*, bool>> e;
    for (auto& p : *Prefabs) e.emplace_back(&p.Alias, p.IsDefault);
    SettingsNames::CheckDoubleNames(std::move(e));
}

void PopUpSettings::CheckDoubleNames_Presets() {
    if (!Presets) return;
    std::vector<std::pair<std::string*, bool>> e;
    for (auto& p : *Presets) e.emplace_back(&p.Alias, p._IsDefault);
    SettingsNames::CheckDoubleNames(std::move(e));
}

std::string PopUpSettings::CheckPresetName(int index, const std::string& newName) const {
    if (!Presets) return newName;
    bool taken = false;
    int count = 0;
    for (int i = 0; i < static_cast<int>(Presets->size()); ++i) {
        const std::string& a = (*Presets)[i].Alias;
        if (a == newName && !(index > 0 && i == index)) taken = true;
        // Counts the aliases that equal the new name once their numbers are removed; the count
        // becomes the suffix. If two aliases reduce to "Shop" and "Shop" is taken, the result is
        // "Shop2".
        if (RemoveNumbers(a) == newName) ++count;
    }
    return taken ? newName + std::to_string(count) : newName;
}

std::string PopUpSettings::CheckPrefabName(int index, const std::string& newName) const {
    return SettingsNames::CheckPrefabName(GetAllPrefabAlias(), index, newName);
}

namespace {

// The type may be a number or a name. Zero is YesNoPanel and any other integer is OkPanel, whereas
// an unknown name throws.
PopUpType TypeFrom(const nlohmann::json& j) {
    if (j.is_number_integer()) return j.get<int>() == 0 ? PopUpType::YesNoPanel : PopUpType::OkPanel;
    // Throws when the value is not a string, for example a boolean or a fraction.
    std::string s = j.get<std::string>();
    if (s == "YesNoPanel") return PopUpType::YesNoPanel;
    if (s == "OkPanel") return PopUpType::OkPanel;
    throw std::invalid_argument("unknown pop-up type " + s);
}

}  // namespace

PopUpSettings PopUpSettings::FromJson(const nlohmann::json& j) {
    PopUpSettings s;
    if (!j.is_object()) throw std::invalid_argument("PopUpSettings: expected an object");
    // The contains test must come first, because operator[] on a const json needs the key to
    // exist. An empty array keeps the list present but empty.
    if (!j.contains("Prefabs") || j["Prefabs"].is_null()) s.Prefabs.reset();
    else
        for (const auto& pj : j.at("Prefabs")) {
            PopUpPrefab p;
            // Passing the field itself as the fallback keeps the struct's default when the key is
            // missing. A value of the wrong type throws.
            p.Alias = pj.value("Alias", p.Alias);
            p.PrefabName = pj.value("Prefab", std::string());
            // Without a name there is nothing to look up, so the template stays null.
            p.Prefab = p.PrefabName.empty() ? nullptr : engine::Resources::LoadTemplate(p.PrefabName);
            p.PopUpsToInitialize = pj.value("PopUpsToInitialize", p.PopUpsToInitialize);
            p.IsDefault = pj.value("IsDefault", p.IsDefault);
            s.Prefabs->push_back(std::move(p));
        }
    if (!j.contains("Presets") || j["Presets"].is_null()) s.Presets.reset();
    else
        for (const auto& pj : j.at("Presets")) {
            PopUpPreset p;
            p.Alias = pj.value("Alias", p.Alias);
            // Without this key the preset stays an OkPanel.
            if (pj.contains("Type")) p.Type = TypeFrom(pj.at("Type"));
            p.AliasOfThePrefabToUse = pj.value("AliasOfThePrefabToUse", p.AliasOfThePrefabToUse);
            p.TitleText = pj.value("TitleText", p.TitleText);
            p.ContentText = pj.value("ContentText", p.ContentText);
            // A missing or empty image name leaves ContentImage unset and loads nothing.
            if (std::string image = pj.value("ContentImage", std::string()); !image.empty())
                p.ContentImage = engine::SpriteLibrary::Get().Load(image);
            p.StopTime = pj.value("StopTime", p.StopTime);
            p.ClickThrough = pj.value("ClickThrough", p.ClickThrough);
            p.ClickOutsideCloses = pj.value("ClickOutsideCloses", p.ClickOutsideCloses);
            p.OkText = pj.value("OkText", p.OkText);
            p.YesText = pj.value("YesText", p.YesText);
            p.NoText = pj.value("NoText", p.NoText);
            p.AutoTranslate = pj.value("AutoTranslate", p.AutoTranslate);
            p._IsDefault = pj.value("_IsDefault", p._IsDefault);
            p.DisableBackButton = pj.value("DisableBackButton", p.DisableBackButton);
            // ResponseCallback is not read from the JSON, so it is still empty here.
            s.Presets->push_back(std::move(p));
        }
    return s;
}

AdvancedPopUpSettings AdvancedPopUpSettings::FromJson(const nlohmann::json& j) {
    AdvancedPopUpSettings s;
    if (!j.is_object()) throw std::invalid_argument("AdvancedPopUpSettings: expected an object");
    // A missing key gives an empty list rather than an error, but a template name that is not a
    // string throws.
    if (j.contains("AdvancedPopUp"))
        for (const auto& [alias, name] : j.at("AdvancedPopUp").items())
            s.AdvancedPopUp.emplace_back(alias, name.get<std::string>());
    return s;
}
