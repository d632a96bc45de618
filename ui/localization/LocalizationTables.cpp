/*
 * Turns the CSV texts of the localization into one key table and one language list. Parse reads
 * the header into language and column pairs, then fills a row per key from those columns; the
 * merge step lays the child table over the template. LoadCSV runs the same steps in a coroutine
 * once both resources have been awaited. The language vocabulary is a fixed list addressed by the
 * numeric value of Language, and header cells are looked up in a map built from it on first use. A
 * KeyTable keeps its rows in insertion order beside an index of their positions.
 */
#include "ui/localization/LocalizationTables.h"

#include <algorithm>

#include "engine/Resources.h"
#include "engine/Routine.h"

namespace {

struct LanguageInfo {
    const char* name;
    std::vector<std::string> codes;
};

// An entry's position is the numeric value of its Language, so the order here must follow the enum
// and the number of entries must equal kLanguageCount. "Unknown" has to stay last, because ToShort
// answers with the last entry for values out of range.
const std::vector<LanguageInfo>& Infos() {
    static const std::vector<LanguageInfo> infos = {
        {"Afrikaans", {"AF", "AFR"}},
        {"Arabic", {"AR", "ARA"}},
        {"Basque", {"EU", "BAQ", "BAS", "EUS"}},
        {"Belarusian", {"BE", "BEL"}},
        {"Bulgarian", {"BG", "BUL"}},
        {"Catalan", {"CA", "CAT"}},
        {"Chinese", {"ZH", "CHI", "ZHO"}},
        {"Czech", {"CS", "CZE", "CZ", "CES"}},
        {"Danish", {"DA", "DAN"}},
        {"Dutch", {"NL", "DUT", "NLD"}},
        {"English", {"EN", "ENG"}},
        {"Estonian", {"ET", "EST"}},
        {"Faroese", {"FO", "FAO"}},
        {"Finnish", {"FI", "FIN"}},
        {"French", {"FR", "FRE", "FRA"}},
        {"German", {"DE", "DEU", "GER"}},
        {"Greek", {"EL", "GRC", "GRE", "GRK", "ELL"}},
        {"Hebrew", {"HE", "HEB"}},
        {"Hungarian", {"HU", "HUN"}},
        {"Icelandic", {"IS", "ICE", "ISL"}},
        {"Indonesian", {"ID", "IND"}},
        {"Italian", {"IT", "ITA"}},
        {"Japanese", {"JA", "JP", "JPN"}},
        {"Korean", {"KO", "KOR"}},
        {"Latvian", {"LV", "LAV"}},
        {"Lithuanian", {"LT", "LIT"}},
        {"Norwegian", {"NO", "NOR"}},
        {"Polish", {"PL", "POL"}},
        {"Portuguese", {"PT", "POR"}},
        {"Romanian", {"RO", "RON", "RUM"}},
        {"Russian", {"RU", "RUS"}},
        {"SerboCroatian", {"SH", "HBS", "SRP", "SCC"}},
        {"Slovak", {"SK", "SLK", "SLO"}},
        {"Slovenian", {"SL", "SLV"}},
        {"Spanish", {"ES", "SPA"}},
        {"Swedish", {"SV", "SWE"}},
        {"Thai", {"TH", "THA"}},
        {"Turkish", {"TR", "TUR"}},
        {"Ukrainian", {"UK", "UKR"}},
        {"Vietnamese", {"VI", "VIE"}},
        {"ChineseSimplified", {"ZH-S", "ZH-HANS"}},
        {"ChineseTraditional", {"ZH-T", "ZH-HANT"}},
        {"Unknown", {"UNK"}},
    };
    return infos;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The result is a view into the caller's characters, so it lives no longer than they do.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Gives one cell more than there are commas: "a,,b," becomes "a", "", "b", "". An empty line still
// gives one empty cell, which is why Parse can read cells[0] without a check.
std::vector<std::string> SplitCells(std::string_view line) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) {
            cells.emplace_back(line.substr(start));
            return cells;
        }
        cells.emplace_back(line.substr(start, comma - start));
        start = comma + 1;
    }
}

// Each recognised language with its column (first column wins for a repeated language).
std::vector<std::pair<Language, std::size_t>> HeaderColumns(
    const std::vector<std::string>& cells) {
    std::vector<std::pair<Language, std::size_t>> columns;
    for (std::size_t i = 1; i < cells.size(); ++i) {
        Language l = LanguageTable::StringToLanguage(cells[i]);
        if (l == Language::Unknown) continue;
        bool seen = std::any_of(columns.begin(), columns.end(),
                                [l](const auto& c) { return c.first == l; });
        if (!seen) columns.emplace_back(l, i);
    }
    return columns;
}

}  // namespace

namespace LanguageTable {

const std::vector<std::string>& ToShort(Language language) {
    int v = static_cast<int>(language);
    if (v < 0 || v >= kLanguageCount) return Infos().back().codes;
    return Infos()[static_cast<std::size_t>(v)].codes;
}

const std::unordered_map<std::string, Language>& ToLanguage() {
    static const std::unordered_map<std::string, Language> map = [] {
        // emplace keeps the first entry for a string, so if two languages shared a code, the one
        // earlier in the list would own it.
        std::unordered_map<std::string, Language> m;
        for (int v = 0; v < kLanguageCount; ++v) {
            const LanguageInfo& info = Infos()[static_cast<std::size_t>(v)];
            for (const std::string& code : info.codes)
                if (code != "ZH-T") m.emplace(code, static_cast<Language>(v));
            m.emplace(info.name, static_cast<Language>(v));
        }
        m.emplace("Hugarian", Language::Hungarian);
        return m;
    }();
    return map;
}

Language StringToLanguage(std::string_view text) {
    const auto& m = ToLanguage();
    auto it = m.find(std::string(text));
    return it == m.end() ? Language::Unknown : it->second;
}

std::string LanguageToString(Language language) {
    int v = static_cast<int>(language);
    if (v < 0 || v >= kLanguageCount) return "Unknown";
    return Infos()[static_cast<std::size_t>(v)].name;
}

}  // namespace LanguageTable

// The pointer leads into the row's own storage and may dangle after a Set that appends a language.
const std::string* LocalizationRow::Get(Language language) const {
    for (const auto& [l, text] : entries_)
        if (l == language) return &text;
    return nullptr;
}

void LocalizationRow::Set(Language language, std::string text) {
    // Overwriting in place keeps the order of entry, which Parse relies on when it falls back to
    // the row's first text.
    for (auto& [l, t] : entries_)
        if (l == language) {
            t = std::move(text);
            return;
        }
    entries_.emplace_back(language, std::move(text));
}

// The pointer leads into rows_, so adding a key can invalidate it.
const LocalizationRow* KeyTable::Find(std::string_view key) const {
    auto it = index_.find(std::string(key));
    return it == index_.end() ? nullptr : &rows_[it->second].second;
}

void KeyTable::Put(std::string key, LocalizationRow row) {
    auto it = index_.find(key);
    if (it != index_.end()) {
        rows_[it->second].second = std::move(row);
        return;
    }
    // The index entry takes the position the new row is about to get, and copies the key before
    // the next line moves it away. Rows are not erased or reordered, so stored positions stay
    // right.
    index_.emplace(key, rows_.size());
    rows_.emplace_back(std::move(key), std::move(row));
}

bool KeyTable::AddIfAbsent(const std::string& key, const LocalizationRow& row) {
    if (index_.count(key)) return false;
    index_.emplace(key, rows_.size());
    rows_.emplace_back(key, row);
    return true;
}

ParsedTable LoadCSVLoader::Parse(std::string_view text) {
    ParsedTable out;
    // The lines are views into `text`. The loop below pushes at least one, even for an empty text,
    // so lines[0] exists.
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        std::size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, lf - start));
        start = lf + 1;
    }
    auto columns = HeaderColumns(SplitCells(Trim(lines[0])));
    for (const auto& c : columns) out.languages.push_back(c.first);
    // Without a recognised language there is nothing to store a text under, so the rows are not
    // read and both results stay empty.
    if (columns.empty()) return out;

    for (std::size_t n = 1; n < lines.size(); ++n) {
        if (lines[n].empty()) continue;
        std::vector<std::string> cells = SplitCells(Trim(lines[n]));
        LocalizationRow row;
        for (const auto& [language, column] : columns) {
            // A row may have fewer cells than the header. With "KEY,EN,ES" and the row "K,Hi",
            // Spanish has column 2 but there are two cells, so it reads as empty and takes "Hi"
            // from English below.
            std::string cell = column < cells.size() ? cells[column] : std::string();
            std::replace(cell.begin(), cell.end(), ';', ',');
            if (cell.empty())
                if (const std::string* en = row.Get(Language::English)) cell = *en;
            // Reached with an empty cell when English has not been entered yet or is itself empty.
            // With "KEY,ES,EN" and "K,Hola,", English becomes "Hola".
            if (cell.empty() && !row.Empty()) cell = row.Entries().front().second;
            row.Set(language, std::move(cell));
        }
        // The key is stored as written; the change of ";" to "," applies to texts.
        out.dict.Put(cells[0], std::move(row));
    }
    return out;
}

void LoadCSVLoader::CalculateDictAndLanguages(const std::optional<std::string>& text,
                                              const TableCallback& callback) {
    if (!text) {
        if (callback) callback(nullptr, nullptr);
        return;
    }
    // The callback gets pointers into this local table, so it must copy what it wants to keep
    // after returning.
    ParsedTable t = Parse(*text);
    if (callback) callback(&t.dict, &t.languages);
}

std::vector<Language> LoadCSVLoader::GetLanguages(const std::vector<std::string>& headerCells) {
    std::vector<Language> out;
    for (const auto& c : HeaderColumns(headerCells)) out.push_back(c.first);
    return out;
}

KeyTable LoadCSVLoader::MergeLocalizationDict(const KeyTable& child, const KeyTable& templ) {
    // Rows are not mixed language by language. If the child has a key in Spanish and the template
    // has it in English and Spanish, the merged row holds the child's Spanish text and no English
    // one.
    KeyTable merged = child;
    for (const auto& [key, row] : templ.Rows()) merged.AddIfAbsent(key, row);
    return merged;
}

std::vector<Language> LoadCSVLoader::MergeAvalaibleLanguage(const std::vector<Language>& child,
                                                            const std::vector<Language>& templ) {
    // Child {Spanish} and template {English, Spanish} give {Spanish, English}.
    std::vector<Language> merged = child;
    for (Language l : templ)
        if (std::find(merged.begin(), merged.end(), l) == merged.end()) merged.push_back(l);
    return merged;
}

ParsedTable LoadCSVLoader::ParseAndMerge(const std::optional<std::string>& templateText,
                                         const std::optional<std::string>& childText) {
    // Each text is parsed against its own header, so the two files may list their languages in
    // different orders.
    ParsedTable t = templateText ? Parse(*templateText) : ParsedTable{};
    ParsedTable c = childText ? Parse(*childText) : ParsedTable{};
    ParsedTable merged;
    merged.dict = MergeLocalizationDict(c.dict, t.dict);
    merged.languages = MergeAvalaibleLanguage(c.languages, t.languages);
    return merged;
}

void LoadCSVLoader::LoadCSV(std::string templateName, std::string childName,
                            std::function<void(ParsedTable)> callback) {
    // The names and the callback are captured by value because the coroutine goes on after LoadCSV
    // has returned. The child is requested once the template's load has finished, and the callback
    // runs even if both are missing, then with an empty table.
    StartCoroutine([templateName, childName, callback]() -> engine::Routine {
        std::optional<std::string> templ =
            co_await engine::Resources::LoadTextAsync(templateName);
        std::optional<std::string> child = co_await engine::Resources::LoadTextAsync(childName);
        ParsedTable merged = ParseAndMerge(templ, child);
        if (callback) callback(std::move(merged));
    });
}

void LoadCSVLoader::LoadPrefs(std::string name,
                              std::function<void(std::optional<nlohmann::json>)> callback) {
    StartCoroutine([name, callback]() -> engine::Routine {
        std::optional<nlohmann::json> prefs = co_await engine::Resources::LoadJsonAsync(name);
        if (callback) callback(std::move(prefs));
    });
}
