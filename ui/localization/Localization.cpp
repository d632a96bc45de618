/*
 * Looks up texts and fonts by language for the whole program, through static functions that share
 * one instance, `_l`, holding the key table, its languages and the preferences. Most functions
 * reach it through local(), which starts a load if there is none. One Initialize overload loads at
 * once and settles the language for a profile; the other loads at once outside a running engine
 * and through a loader object inside one. Until a table is installed lookups find no rows, so
 * callers that need texts should wait for AfterInitialize. A language change is stored in the
 * preferences first and then signalled.
 */
#include "ui/localization/Localization.h"

#include <algorithm>
#include <cstdlib>

#include "engine/Engine.h"
#include "engine/Resources.h"
#include "engine/gfx/Random.h"
#include "engine/gfx/Utf8.h"
#include "framework/Trace.h"
#include "framework/VelmorInitializer.h"
#include "player/profile/GameFlowHooks.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"

// Goes false at the start of each load and true only once a table is installed. An instance handed
// in through local(instance) does not change it.
bool Localization::Initilized = false;
Signal<> Localization::AfterInitialize;
Signal<Language> Localization::OnLanguageChange;
Signal<Language> Localization::OnLanguageChange_Editor;
// Replaceable source of the device language; Initialize accepts null and then treats the device
// language as Unknown.
std::shared_ptr<IDeviceLanguage> Localization::DeviceLanguage =
    std::make_shared<DesktopLocaleLanguage>();
// Consulted by SelectedLanguage only when the instance has no preferences.
std::function<std::optional<Language>()> Localization::TestLanguage;
// The sole owner of the instance. Pointers from local() and references from GetDictionary die when
// it is replaced or reset.
std::unique_ptr<Localization> Localization::_l;

namespace {

constexpr const char* kNotInitialized = "LOC: Localization NOT PROPERLY INITIALIZED";

// A current engine decides two things: whether loading goes through a loader object, and which of
// the two language signals is raised.
bool Playing() {
    return engine::Engine::TryCurrent() != nullptr;
}

// Changes a to z only, which is enough for locale codes; translated texts go through
// engine::ToUpperUtf8 instead.
std::string UpperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Turns the two characters backslash and n, as typed in a table cell, into one newline. The search
// resumes after the inserted character.
std::string ReplaceLineBreaks(std::string s) {
    for (std::size_t at = s.find("\\n"); at != std::string::npos; at = s.find("\\n", at + 1))
        s.replace(at, 2, "\n");
    return s;
}

// Empty both when the resource is missing and when its content is rejected.
std::optional<LocalizationPrefs> LoadPrefsNow() {
    auto json = engine::Resources::LoadJson(Localization::prefsPathFromResources);
    if (!json) return std::nullopt;
    return LocalizationPrefs::FromJson(*json);
}

}  // namespace

// ---- preferences -------------------------------------------------------------

bool fontformatWrapper::operator==(const fontformatWrapper& o) const {
    // With equal counts and unique languages, finding each of our entries in the other map proves
    // the maps equal, whatever their order.
    if (formatAlias != o.formatAlias || fonts.Count() != o.fonts.Count()) return false;
    for (const auto& [l, f] : fonts) {
        std::string other;
        if (!o.fonts.TryGetValue(l, other) || other != f) return false;
    }
    return true;
}

void to_json(nlohmann::json& j, const fontformatWrapper& f) {
    j = nlohmann::json{{"formatAlias", f.formatAlias}};
    j["fonts"] = f.fonts;
}

// A separate overload because ordered_json is its own type, one that keeps keys in insertion
// order.
void to_json(nlohmann::ordered_json& j, const fontformatWrapper& f) {
    j = nlohmann::ordered_json{{"formatAlias", f.formatAlias}};
    j["fonts"] = f.fonts;
}

void from_json(const nlohmann::ordered_json& j, fontformatWrapper& f) {
    // Goes through text so that the overload for plain json holds the only reading rules.
    from_json(nlohmann::json::parse(j.dump()), f);
}

void from_json(const nlohmann::json& j, fontformatWrapper& f) {
    // A missing alias becomes "default"; an alias of the wrong type throws, which FromJson turns
    // into a rejection of the whole preferences.
    f.formatAlias = j.value("formatAlias", std::string("default"));
    if (j.contains("fonts")) {
        j.at("fonts").get_to(f.fonts);
        f.fonts.OnAfterDeserialize();
    }
}

std::optional<LocalizationPrefs> LocalizationPrefs::FromJson(const nlohmann::json& j) {
    // All or nothing: a wrong type in a checked field throws, and the half-filled object is
    // dropped. Fields that are absent keep their defaults.
    try {
        LocalizationPrefs p;
        if (!j.is_object()) throw std::invalid_argument("expected an object");
        p.useSystemDefault = j.value("useSystemDefault", p.useSystemDefault);
        p.defaultLanguage = static_cast<Language>(j.value("defaultLanguage", 10));
        p.DefaultFont = j.value("DefaultFont", p.DefaultFont);
        // Null counts as absent, leaving the list unset. The contains test must come first, as
        // operator[] on a const json may not be used with a missing key.
        if (j.contains("FontFormats") && !j["FontFormats"].is_null())
            p.FontFormats = j["FontFormats"].get<std::vector<fontformatWrapper>>();
        // A table name that is not a string is ignored instead of rejecting everything; the
        // built-in path is then used.
        if (j.contains("LocalizationCSV") && j["LocalizationCSV"].is_string())
            p.LocalizationCSV = j["LocalizationCSV"].get<std::string>();
        if (j.contains("LocalizationCSV_Child") && j["LocalizationCSV_Child"].is_string())
            p.LocalizationCSV_Child = j["LocalizationCSV_Child"].get<std::string>();
        p.selectedLanguage = static_cast<Language>(j.value("selectedLanguage", 10));
        return p;
    } catch (const std::exception& e) {
        Trace::LogError(std::string("LOC: the preferences \"LocalizationPrefs\" are unreadable: ") +
                        e.what());
        return std::nullopt;
    }
}

// ---- device language -----------------------------------------------------------

Language LanguageFromLocale(std::string_view locale) {
    // "pt_BR.UTF-8" is cut to "pt_BR", then split into language "pt" and region "BR". Cutting the
    // encoding first also lets "C.UTF-8" be recognised as "C" below.
    locale = locale.substr(0, locale.find_first_of(".@"));
    std::string_view lang = locale.substr(0, locale.find_first_of("_-"));
    // Without a separator there is no region; the size test keeps substr from starting past the
    // end, which would throw.
    std::string_view region =
        lang.size() < locale.size() ? locale.substr(lang.size() + 1) : std::string_view();
    if (lang.empty() || lang == "C" || lang == "POSIX") return Language::Unknown;
    std::string code = UpperAscii(std::string(lang));
    // The region picks the script: "zh_TW" is traditional, "zh-CN" simplified, and "zh" alone
    // stays plain Chinese.
    if (code == "ZH") {
        std::string r = UpperAscii(std::string(region));
        if (r == "TW" || r == "HK" || r == "MO" || r == "HANT") return Language::ChineseTraditional;
        if (r == "CN" || r == "SG" || r == "HANS") return Language::ChineseSimplified;
        return Language::Chinese;
    }
    // Bokmål and Nynorsk share one language here. The next two codes are the older forms of HE and
    // ID.
    if (code == "NB" || code == "NN") return Language::Norwegian;
    if (code == "IW") return Language::Hebrew;
    if (code == "IN") return Language::Indonesian;
    if (code.size() != 2 && code.size() != 3) return Language::Unknown;
    return LanguageTable::StringToLanguage(code);
}

Language DesktopLocaleLanguage::DeviceLanguage() const {
    // The usual POSIX precedence. An empty variable counts as unset, but the first one with
    // content decides alone: LC_ALL=C gives Unknown even when LANG is de_DE.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) return LanguageFromLocale(v);
    }
    return Language::Unknown;
}

// ---- instance ------------------------------------------------------------------

Localization* Localization::local() {
    // The typed empty function selects the overload that takes a callback. While the engine runs,
    // the instance returned here may still have an empty table.
    if (!_l) Initialize(std::function<void()>());
    return _l.get();
}

void Localization::local(std::unique_ptr<Localization> instance) {
    // Passing null is allowed: the next local() then starts a fresh load.
    _l = std::move(instance);
}

// The way to ask without starting a load, which local() would do.
bool Localization::HasInstance() {
    return _l != nullptr;
}

void Localization::ResetStaticState() {
    // A load still under way finds its instance gone from `_l` and drops its result.
    _l.reset();
    Initilized = false;
    AfterInitialize.Clear();
    OnLanguageChange.Clear();
    OnLanguageChange_Editor.Clear();
    DeviceLanguage = std::make_shared<DesktopLocaleLanguage>();
    TestLanguage = nullptr;
}

// Replaces the rows and the language list together so they stay in step; the preferences are not
// touched.
void Localization::Install(ParsedTable tables) {
    dict = std::move(tables.dict);
    AvalaibleLanguages = std::move(tables.languages);
}

// ---- translation ---------------------------------------------------------------

std::string Localization::_Substitute(std::string s, const std::vector<std::string>& list) {
    // Tokens count from 1: "#1# of #2#" with {"3", "10"} gives "3 of 10". Only the first
    // occurrence of each token is replaced, and values without a token are ignored.
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string token = "#" + std::to_string(i + 1) + "#";
        std::size_t at = s.find(token);
        if (at != std::string::npos) s.replace(at, token.size(), list[i]);
    }
    return s;
}

std::string Localization::Translate(const std::string& key, const std::vector<std::string>& list) {
    // Unknown stands for the language selected at the time of the call.
    return Translate(key, Language::Unknown, list);
}

std::string Localization::Translate(const std::string& key, Language ToLanguage,
                                    const std::vector<std::string>& list) {
    Localization* l = local();
    if (!l) {
        Trace::LogError(kNotInitialized);
        return "[er0]";
    }
    if (ToLanguage == Language::Unknown) ToLanguage = SelectedLanguage();
    // Before any table is loaded the key itself is returned. An instance supplied with rows passes
    // even though the flag is false.
    if (!Initilized && l->dict.Empty()) {
        Trace::LogError("No Dict");
        return key;
    }
    const LocalizationRow* row = key.empty() ? nullptr : l->dict.Find(key);
    // "[er2]" marks a key with no row; "[er1]" below marks a row with no text in either the wanted
    // or the default language.
    if (!row) return "[er2]";
    const std::string* text = row->Get(ToLanguage);
    if (!text) text = row->Get(defaultLanguage);
    if (!text) return _Substitute("[er1]", list);
    // Line breaks are converted before the values go in, so a backslash and n inside a value stay
    // as they are.
    return _Substitute(ReplaceLineBreaks(*text), list);
}

// Each miss gives back the key. Unlike Translate, the text comes out raw, without line-break
// conversion or substitution.
std::string Localization::TranslateNoError(const std::string& key) {
    Localization* l = local();
    if (!l) return key;
    const LocalizationRow* row = l->dict.Find(key);
    if (!row) return key;
    const std::string* text = row->Get(SelectedLanguage());
    if (!text) text = row->Get(defaultLanguage);
    return text ? *text : key;
}

bool Localization::KeyExists(const std::string& key) {
    Localization* l = local();
    // True means only that a row exists; it may still have no text for the selected language.
    return l && !key.empty() && l->dict.Contains(key);
}

// ---- languages -----------------------------------------------------------------

Language Localization::SelectedLanguage() {
    Localization* l = local();
    if (!l) {
        Trace::LogError(kNotInitialized);
        return Language::Unknown;
    }
    // Preferences win, then the test hook, which may decline by returning nothing, then the
    // default.
    if (LocalizationPrefs* p = l->myPreferences()) return p->selectedLanguage;
    if (TestLanguage)
        if (auto t = TestLanguage()) return *t;
    return defaultLanguage;
}

void Localization::ChangeLanguage(Language language) {
    Trace::Log("LOC: Cambiando Lenguaje a " + LanguageToString(language));
    Localization* l = local();
    if (!l) return;
    // A change made before the preferences arrive creates them, and the loader's callback then
    // leaves them in place.
    if (!l->_myPrefs) l->_myPrefs.emplace();
    // Choosing the current language again raises no signal.
    if (language == l->_myPrefs->selectedLanguage) return;
    // Stored before the signal, so that a listener which translates again already gets the new
    // language.
    l->_myPrefs->selectedLanguage = language;
    if (Playing())
        OnLanguageChange.Invoke(language);
    else
        OnLanguageChange_Editor.Invoke(language);
}

void Localization::ChangeLanguage(const std::string& language) {
    ChangeLanguage(StringToLanguage(language));
}

std::vector<std::string> Localization::LanguageShortCodes(Language language) {
    return LanguageTable::ToShort(language);
}

std::vector<std::string> Localization::LanguageShortCodes(const std::string& language) {
    return LanguageShortCodes(StringToLanguage(language));
}

bool Localization::IsLanguagePresent(Language language) {
    Localization* l = local();
    if (!l || l->dict.Empty()) return false;
    // The first row speaks for the whole table: a language with no text there counts as absent.
    return l->dict.Rows().front().second.Has(language);
}

bool Localization::IsLanguagePresent(const std::string& language) {
    Language l = StringToLanguage(language);
    return l != Language::Unknown && IsLanguagePresent(l);
}

std::vector<std::string> Localization::GetAllLanguages() {
    std::vector<std::string> out;
    for (Language lang : GetAllSystemLanguages()) out.push_back(LanguageTable::ToShort(lang)[0]);
    return out;
}

std::vector<Language> Localization::GetAllSystemLanguages() {
    Localization* l = local();
    return l ? l->AvalaibleLanguages : std::vector<Language>{};
}

bool Localization::AreTheseSameLanguageStrings(const std::string& s1, const std::string& s2) {
    Language a = StringToLanguage(s1), b = StringToLanguage(s2);
    // Two unrecognised strings are not the same language, even when they are identical.
    return a != Language::Unknown && b != Language::Unknown && a == b;
}

// ---- keys ----------------------------------------------------------------------

const KeyTable& Localization::GetDictionary() {
    // Gives the returned reference something to point at when there is no instance.
    static const KeyTable empty;
    Localization* l = local();
    return l ? l->dict : empty;
}

std::vector<std::string> Localization::GetAllKeys() {
    std::vector<std::string> out;
    for (const auto& [k, row] : GetDictionary().Rows()) out.push_back(k);
    return out;
}

std::vector<std::string> Localization::GetAllKeysAs(const std::string& text, bool ignoreCase) {
    std::vector<std::string> out;
    // The prefix and each key are folded alike, but the keys are returned in their own spelling.
    // An empty text matches every key.
    const std::string prefix = ignoreCase ? engine::ToUpperUtf8(text) : text;
    for (const auto& [k, row] : GetDictionary().Rows()) {
        const std::string key = ignoreCase ? engine::ToUpperUtf8(k) : k;
        if (key.compare(0, prefix.size(), prefix) == 0) out.push_back(k);
    }
    return out;
}

Language Localization::CompareToAllLanguages(const std::string& key, const std::string& toCompare) {
    const LocalizationRow* row = GetDictionary().Find(key);
    if (!row) return Language::Unknown;
    // Compares without regard to case and returns the first match in the row's order, so a text
    // shared by two languages yields the earlier one.
    const std::string wanted = engine::ToUpperUtf8(toCompare);
    for (const auto& [lang, text] : row->Entries())
        if (engine::ToUpperUtf8(text) == wanted) return lang;
    return Language::Unknown;
}

std::optional<std::vector<std::vector<std::string>>> Localization::GetRawKeyValue(
    const std::string& Key) {
    const LocalizationRow* row = GetDictionary().Find(Key);
    if (!row) return std::nullopt;
    // Two rows with matching columns: language codes first, texts second.
    std::vector<std::vector<std::string>> grid(2);
    for (const auto& [lang, text] : row->Entries()) {
        grid[0].push_back(LanguageTable::ToShort(lang)[0]);
        grid[1].push_back(text);
    }
    return grid;
}

// ---- fonts ---------------------------------------------------------------------

namespace {
// The first format with this alias wins. The pointer leads into `p` and holds only while its
// format list is unchanged.
const fontformatWrapper* FindFormat(const LocalizationPrefs& p, const std::string& alias) {
    if (!p.FontFormats) return nullptr;
    for (const auto& f : *p.FontFormats)
        if (f.formatAlias == alias) return &f;
    return nullptr;
}
}  // namespace

std::string Localization::Get_Font_Default() {
    Localization* l = local();
    LocalizationPrefs* p = l ? l->myPreferences() : nullptr;
    return p ? p->DefaultFont : std::string();
}

std::string Localization::Get_Font(Language language, const std::string& Format_Alias) {
    Localization* l = local();
    LocalizationPrefs* p = l ? l->myPreferences() : nullptr;
    if (!p) return std::string();
    const fontformatWrapper* f = FindFormat(*p, Format_Alias);
    if (!f) return p->DefaultFont;
    std::string font;
    // From specific to general: with fonts for Unknown and Spanish, French gets the Unknown one.
    // After that come the preferences' own default language, the first font listed and
    // DefaultFont.
    if (f->fonts.TryGetValue(language, font)) return font;
    if (f->fonts.TryGetValue(Language::Unknown, font)) return font;
    if (f->fonts.TryGetValue(p->defaultLanguage, font)) return font;
    if (f->fonts.Count() > 0) return f->fonts.begin()->second;
    return p->DefaultFont;
}

std::string Localization::Get_Font(const std::string& language, const std::string& Format_Alias) {
    // Only languages of the loaded table are considered; any other name gets the default font,
    // whatever the alias.
    for (Language l : GetAllSystemLanguages())
        if (AreTheseSameLanguageStrings(language, LanguageTable::ToShort(l)[0]))
            return Get_Font(l, Format_Alias);
    return Get_Font_Default();
}

std::string Localization::Get_Font_Auto(const std::string& Format_Alias) {
    return Get_Font(SelectedLanguage(), Format_Alias);
}

bool Localization::HasSpecialFont(Language language, const std::string& Format_Alias) {
    Localization* l = local();
    LocalizationPrefs* p = l ? l->myPreferences() : nullptr;
    const fontformatWrapper* f = p ? FindFormat(*p, Format_Alias) : nullptr;
    // Asks for a direct entry, so it is false where Get_Font would find a font through its
    // fallbacks.
    return f && f->fonts.ContainsKey(language);
}

bool Localization::FontFormatExists(const std::string& Format_Alias) {
    Localization* l = local();
    LocalizationPrefs* p = l ? l->myPreferences() : nullptr;
    return p && FindFormat(*p, Format_Alias) != nullptr;
}

std::optional<std::vector<std::string>> Localization::GetAllFormatAliases() {
    Localization* l = local();
    LocalizationPrefs* p = l ? l->myPreferences() : nullptr;
    // No result means there is no format list; an empty vector means the list has no entries.
    if (!p || !p->FontFormats) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& f : *p->FontFormats) out.push_back(f.formatAlias);
    return out;
}

std::string Localization::DefaultFormat() {
    auto aliases = GetAllFormatAliases();
    return aliases && !aliases->empty() ? aliases->front() : std::string();
}

std::string Localization::GetRandomCharacter() {
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    switch (SelectedLanguage()) {
        case Language::French: alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZÇ"; break;
        case Language::German: alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÜß"; break;
        case Language::Portuguese: alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZÁÉÍÓÚÂÊÔÃÕÀÜÇ"; break;
        case Language::Russian: alphabet = "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"; break;
        case Language::Spanish: alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZÑ"; break;
        default: break;
    }
    // Decoded first because an accented letter takes several bytes: the French alphabet has 27
    // letters in 28 bytes, and picking a byte could cut one in half.
    const std::u32string letters = engine::DecodeUtf8(alphabet);
    const int index = engine::Random::Range(0, static_cast<int>(letters.size()));
    std::string out;
    engine::AppendUtf8(out, letters[static_cast<std::size_t>(index)]);
    return out;
}

// ---- start-up ------------------------------------------------------------------

void Localization::Initialize(std::optional<LocalizationPrefs> prefs, Language ChosenLanguage,
                              bool isNewProfile,
                              const std::function<void(Language)>& ChangeLanguageTo) {
    Initilized = false;
    // Preferences passed in take precedence; the resource is read only when there are none.
    if (!prefs) prefs = LoadPrefsNow();
    const std::string templName = prefs && prefs->LocalizationCSV ? *prefs->LocalizationCSV
                                                                 : std::string(path_Resources);
    const std::string childName = prefs && prefs->LocalizationCSV_Child
                                      ? *prefs->LocalizationCSV_Child
                                      : std::string(path_Child_Resources);
    auto instance = std::make_unique<Localization>();
    instance->_myPrefs = prefs;
    // Must be set before the steps below, since IsLanguagePresent and ChangeLanguage call local(),
    // which would otherwise start a second load.
    _l = std::move(instance);
    std::optional<std::string> templ = engine::Resources::LoadText(templName);
    std::optional<std::string> child = engine::Resources::LoadText(childName);
    // Both tables are required. On failure the instance remains with its preferences but no rows,
    // and no language is applied or reported.
    if (!templ || !child) {
        Trace::LogError("LOC: a localization table is missing (" + templName + ", " + childName +
                        "); no texts");
        return;
    }
    _l->Install(LoadCSVLoader::ParseAndMerge(templ, child));
    Initilized = true;
    // Listeners run before the language is settled; if it then differs from the stored one,
    // ChangeLanguage signals it.
    AfterInitialize.Invoke();

    Language language = ChosenLanguage;
    if (isNewProfile) {
        const Language device = DeviceLanguage ? DeviceLanguage->DeviceLanguage() : Language::Unknown;
        // The device language must be wanted, recognised and present in the table. A German device
        // with no German column gets defaultLanguage.
        const bool useDevice = prefs && prefs->useSystemDefault && device != Language::Unknown &&
                               IsLanguagePresent(device);
        language = useDevice ? device : defaultLanguage;
        if (ChangeLanguageTo) ChangeLanguageTo(language);
    }
    ChangeLanguage(language);
}

void Localization::Initialize(std::function<void()> callback) {
    Initilized = false;
    _l = std::make_unique<Localization>();
    // The caller's callback runs before the signal's listeners, which are then cleared and so hear
    // of this load only.
    auto finish = [callback](ParsedTable tables) {
        if (!_l) return;
        _l->Install(std::move(tables));
        Initilized = true;
        if (callback) callback();
        AfterInitialize.Invoke();
        AfterInitialize.Clear();
    };
    if (!Playing()) {
        // Everything finishes before this function returns, preferences first so that the callback
        // can already use them.
        _l->_myPrefs = LoadPrefsNow();
        finish(LoadCSVLoader::ParseAndMerge(engine::Resources::LoadText(path_Resources),
                                            engine::Resources::LoadText(path_Child_Resources)));
        return;
    }
    engine::GameObject* go = engine::GameObject::FindActive("_LocLoader");
    if (!go) {
        go = engine::GameObject::Create("_LocLoader");
        // Lets the loader survive a scene change in the middle of a load.
        engine::DontDestroyOnLoad(go);
    }
    LoadCSVLoader* loader = go->GetComponent<LoadCSVLoader>();
    if (!loader) loader = go->AddComponent<LoadCSVLoader>();
    // The object can be destroyed while a load is pending, so the raw `loader` pointer is used
    // only after this handle has been checked.
    engine::Weak<engine::GameObject> weakGo(go);
    // Kept for comparison only: a result belongs to this load if `_l` still holds the same
    // instance.
    Localization* owner = _l.get();
    loader->LoadPrefs(prefsPathFromResources, [owner, loader, weakGo,
                                               finish](std::optional<nlohmann::json> json) {
        if (_l.get() != owner) return;
        // Preferences created in the meantime, for instance by ChangeLanguage, are not
        // overwritten.
        if (json && !_l->_myPrefs) _l->_myPrefs = LocalizationPrefs::FromJson(*json);
        if (!weakGo) return;
        loader->LoadCSV(path_Resources, path_Child_Resources, [owner, weakGo, finish](ParsedTable t) {
            // Comes before the owner check so the loader object is removed even when the result is
            // no longer wanted.
            if (weakGo) engine::Destroy(weakGo.Get());
            if (_l.get() != owner) return;
            finish(std::move(t));
        });
    });
}

void Localization::ReloadCSV() {
    // Does nothing while the engine runs and never creates an instance. Only the table changes:
    // language, flag and signals stay as they were.
    if (Playing() || !_l) return;
    const LocalizationPrefs* p = _l->myPreferences();
    _l->Install(LoadCSVLoader::ParseAndMerge(
        engine::Resources::LoadText(p && p->LocalizationCSV ? *p->LocalizationCSV : path_Resources),
        engine::Resources::LoadText(p && p->LocalizationCSV_Child ? *p->LocalizationCSV_Child
                                                                  : path_Child_Resources)));
}

// ---- module --------------------------------------------------------------------

namespace {

class LocalizationInitializer : public VelmorInitializerT<LocalizationInitializer> {
  public:
    static constexpr const char* Name = "Localization";
    static constexpr bool isRequiredVelmor = true;
    static constexpr const char* ScriptingSymbol = "VM_LOC";
    // The profile has to be loaded first, because Initialize below reads the language and the
    // new-profile flag from it.
    static std::vector<std::string> Dependencies() { return {"GameFlow: Data Load"}; }

    void Initialize(VelmorInitParameters p) override {
        if (!GameFlowHooks::Get().FlowExists()) return;
        if (!p.ScriptableObjectLoaderHelper) return;
        p.ScriptableObjectLoaderHelper(
            Localization::prefsPathFromResources, [cb = p.Callback](SettingsAsset asset) {
                ::Profile* profile = ProfileServices::Get().Profile_();
                // Stays empty without an asset, and Localization::Initialize then reads the
                // resource itself.
                std::optional<LocalizationPrefs> prefs;
                if (asset) prefs = LocalizationPrefs::FromJson(nlohmann::json::parse(asset->dump()));
                const Language chosen =
                    profile ? profile->Settings.ChosenLanguage : Language::English;
                // Without a profile the run counts as new, so the language comes from the device
                // or the default and the English above is not used.
                const bool isNew = profile ? profile->NewProfile : true;
                Localization::Initialize(prefs, chosen, isNew, [](Language language) {
                    ::Profile* live = ProfileServices::Get().Profile_();
                    // The profile is looked up again at the time of the change instead of being
                    // captured, so no old pointer is kept.
                    if (!live) return;
                    live->Settings.ChosenLanguage = language;
                    live->Save();
                });
                // Reached even when a table was missing, so start-up can go on without texts.
                if (cb) cb();
            });
    }
};

}  // namespace

void RegisterLocalizationModules() {
    LocalizationInitializer::AttachToInitialization();
}
