#pragma once

// The translation service: the merged tables, the selected language, argument substitution,
// the language-change event and fonts per language and text style.
//
//   Localization::Translate("<GAMES_LEFT>", {"3"});      // "3 games left" (English)
//   Localization::ChangeLanguage(Language::Spanish);      // raises OnLanguageChange once
//   auto token = Localization::OnLanguageChange.Add([](Language l) { ... });
//   std::string font = Localization::Get_Font_Auto("title");   // an engine::FontLibrary name
//
// Error answers: "[er0]" no service, "[er1]" no text in the language nor in English, "[er2]"
// missing key. The module "Localization" (RegisterLocalizationModules) starts the service from
// the game flow's profile; at a first start the desktop's language is taken when the tables
// have it (English otherwise) and saved in the profile.

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/SerializableDictionary.h"
#include "framework/Signal.h"
#include "player/profile/ProfileRecords.h"
#include "ui/localization/LocalizationTables.h"

// Fonts of one text style by language (values are engine::FontLibrary font names).
class FontLanguage_Dictionary : public SerializableDictionary<Language, std::string> {};
SERIALIZABLE_DICTIONARY_JSON(FontLanguage_Dictionary)

struct fontformatWrapper {
    std::string formatAlias = "default";
    FontLanguage_Dictionary fonts;
    bool operator==(const fontformatWrapper& o) const;
};
void to_json(nlohmann::json& j, const fontformatWrapper& f);
void from_json(const nlohmann::json& j, fontformatWrapper& f);
void to_json(nlohmann::ordered_json& j, const fontformatWrapper& f);
void from_json(const nlohmann::ordered_json& j, fontformatWrapper& f);

// Preferences asset "LocalizationPrefs" (resources/Localization/LocalizationPrefs.json).
struct LocalizationPrefs {
    static constexpr const char* folder = "Assets/VelmorPlugins/SarvoLocalization/Resources";
    static constexpr const char* fileName = "LocalizationPrefs.asset";
    static constexpr const char* csv_Child_fileName = "Localization_Child.csv";
    static constexpr const char* csv_Template_fileName = "Localization_Template.csv";
    static std::string AssetLocation() { return std::string(folder) + "/" + fileName; }
    static std::string CSV_Child_Location() { return std::string(folder) + "/" + csv_Child_fileName; }
    static std::string CSV_Template_Location() {
        return std::string(folder) + "/" + csv_Template_fileName;
    }

    bool useSystemDefault = true;
    Language defaultLanguage = Language::English;  // fallback of the font lookup only
    std::string DefaultFont = "DejaVuSans";
    std::optional<std::vector<fontformatWrapper>> FontFormats;
    // Resource names of the tables; unset: "Localization_Template", "Localization_Child".
    std::optional<std::string> LocalizationCSV;
    std::optional<std::string> LocalizationCSV_Child;
    Language selectedLanguage = Language::English;

    // None (logged) for JSON that does not fit.
    static std::optional<LocalizationPrefs> FromJson(const nlohmann::json& j);
};

// The device's language.
class IDeviceLanguage {
  public:
    virtual ~IDeviceLanguage() = default;
    virtual Language DeviceLanguage() const = 0;
};

// The desktop locale: the first set of LC_ALL, LC_MESSAGES, LANG ("es_ES.UTF-8" is Spanish).
class DesktopLocaleLanguage : public IDeviceLanguage {
  public:
    Language DeviceLanguage() const override;
};
// A locale name to a language; Unknown for "C", "POSIX" and languages outside the table.
Language LanguageFromLocale(std::string_view locale);

class Localization {
  public:
    static constexpr const char* pathEditor_Template =
        "Assets/VelmorPlugins/SarvoLocalization/Resources/Localization_Template.csv";
    static constexpr const char* pathEditor_Child =
        "Assets/VelmorPlugins/SarvoLocalization/Resources/Localization_Child.csv";
    static constexpr const char* path_Resources = "Localization_Template";
    static constexpr const char* path_Child_Resources = "Localization_Child";
    static constexpr const char* prefsPathFromResources = "LocalizationPrefs";
    static constexpr Language defaultLanguage = Language::English;

    using ChangeLanguageEvent = std::function<void(Language)>;

    // True once a key table is installed.
    static bool Initilized;
    // Raised once the tables are installed.
    static Signal<> AfterInitialize;
    // Raised after the selected language changed (during play; the editor event otherwise).
    static Signal<Language> OnLanguageChange;
    static Signal<Language> OnLanguageChange_Editor;
    // The device's language (the desktop locale unless replaced).
    static std::shared_ptr<IDeviceLanguage> DeviceLanguage;
    // The match controller's test language, answered while no preferences are loaded.
    static std::function<std::optional<Language>()> TestLanguage;

    // The shared instance; reading it starts the lazy start-up when there is none.
    static Localization* local();
    static void local(std::unique_ptr<Localization> instance);
    static bool HasInstance();

    // Translation.
    static std::string Translate(const std::string& key, const std::vector<std::string>& list = {});
    static std::string Translate(const std::string& key, Language ToLanguage,
                                 const std::vector<std::string>& list);
    static std::string TranslateNoError(const std::string& key);
    static std::string _Substitute(std::string s, const std::vector<std::string>& list);
    static bool KeyExists(const std::string& key);

    // Languages.
    static Language SelectedLanguage();
    static void ChangeLanguage(Language language);
    static void ChangeLanguage(const std::string& language);
    static void ClearOnLanguageChange() { OnLanguageChange.Clear(); }
    static std::vector<std::string> LanguageShortCodes(Language language);
    static std::vector<std::string> LanguageShortCodes(const std::string& language);
    static Language StringToLanguage(std::string_view text) {
        return LanguageTable::StringToLanguage(text);
    }
    static std::string LanguageToString(Language l) { return LanguageTable::LanguageToString(l); }
    static bool IsLanguagePresent(Language language);
    static bool IsLanguagePresent(const std::string& language);
    static std::vector<std::string> GetAllLanguages();
    static std::vector<Language> GetAllSystemLanguages();
    static bool AreTheseSameLanguageStrings(const std::string& s1, const std::string& s2);

    // Keys.
    static const KeyTable& GetDictionary();
    static std::vector<std::string> GetAllKeys();
    static std::vector<std::string> GetAllKeysAs(const std::string& text, bool ignoreCase);
    static Language CompareToAllLanguages(const std::string& key, const std::string& toCompare);
    // Two rows for the key's languages: first short codes, then texts. None for a missing key.
    static std::optional<std::vector<std::vector<std::string>>> GetRawKeyValue(
        const std::string& Key);

    // Fonts (engine::FontLibrary names).
    static std::string Get_Font(Language language, const std::string& Format_Alias);
    static std::string Get_Font(const std::string& language, const std::string& Format_Alias);
    static std::string Get_Font_Auto(const std::string& Format_Alias);
    static std::string Get_Font_Default();
    static bool HasSpecialFont(Language language, const std::string& Format_Alias);
    static bool FontFormatExists(const std::string& Format_Alias);
    static std::optional<std::vector<std::string>> GetAllFormatAliases();
    static std::string DefaultFormat();

    // One random capital letter of the selected language's alphabet (UTF-8).
    static std::string GetRandomCharacter();

    // The module's start-up: installs the tables and applies the profile's language.
    static void Initialize(std::optional<LocalizationPrefs> prefs, Language ChosenLanguage,
                           bool isNewProfile, const std::function<void(Language)>& ChangeLanguageTo);
    // The lazy start-up: preferences and tables loaded on later frames during play.
    static void Initialize(std::function<void()> callback);
    // Outside play: reads the tables again. During play it does nothing.
    static void ReloadCSV();

    // Forgets the instance and every listener (tests, a new run).
    static void ResetStaticState();

    // Instance members.
    LocalizationPrefs* myPreferences() { return _myPrefs ? &*_myPrefs : nullptr; }
    std::optional<LocalizationPrefs> _myPrefs;
    KeyTable dict;
    std::vector<Language> AvalaibleLanguages;

  private:
    void Install(ParsedTable tables);
    static std::unique_ptr<Localization> _l;
};

// Module "Localization" (symbol "VM_LOC", required, after "GameFlow: Data Load").
void RegisterLocalizationModules();
