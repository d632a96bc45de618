#pragma once

// The localization tables: CSV texts with a header of languages and one row per key.
//
//   KEY,EN,ES              header: a title cell, then one language per column
//   <YOUR_TURN>,Your turn,Tu turno
//
// Lines split at LF only and are trimmed whole (a CR goes); cells are never trimmed. An
// exactly empty line is skipped, a blank-only line is a row under the empty key. No quoting:
// ";" in a text stands for "," and "\n" stays as written. Each recognised language takes the
// cell of its own column (an unknown header cell shifts nothing); a language named twice keeps
// its first column. An empty cell takes the row's English text when English came before it,
// else the row's first text. A repeated key's later row wins (in the earlier row's place).
//
//   ParsedTable t = LoadCSVLoader::Parse(csv);
//   KeyTable merged = LoadCSVLoader::MergeLocalizationDict(child.dict, t.dict);
//   const std::string* text = merged.Find("<YOUR_TURN>")->Get(Language::Spanish);

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/Object.h"
#include "player/profile/ProfileRecords.h"

// The language vocabulary of the table headers.
namespace LanguageTable {
// The short codes of a language, first one first ({"UNK"} for a value outside the table).
const std::vector<std::string>& ToShort(Language language);
// The accepted header strings (145: short codes but "ZH-T", value names, "Hugarian").
const std::unordered_map<std::string, Language>& ToLanguage();
// Exact, case-sensitive; Unknown for anything not accepted.
Language StringToLanguage(std::string_view text);
// The value name ("English"); "Unknown" for a value outside the table.
std::string LanguageToString(Language language);
constexpr int kLanguageCount = 43;
}  // namespace LanguageTable

// One key's texts, in the order the languages were entered.
class LocalizationRow {
  public:
    const std::string* Get(Language language) const;
    bool Has(Language language) const { return Get(language) != nullptr; }
    void Set(Language language, std::string text);
    bool Empty() const { return entries_.empty(); }
    const std::vector<std::pair<Language, std::string>>& Entries() const { return entries_; }
    bool operator==(const LocalizationRow&) const = default;

  private:
    std::vector<std::pair<Language, std::string>> entries_;
};

// Keys to rows, compared exactly, in table order.
class KeyTable {
  public:
    const LocalizationRow* Find(std::string_view key) const;
    bool Contains(std::string_view key) const { return Find(key) != nullptr; }
    // Stores a row; a row already under the key is replaced in its place.
    void Put(std::string key, LocalizationRow row);
    // Stores a row only when the key is new; answers whether it did.
    bool AddIfAbsent(const std::string& key, const LocalizationRow& row);
    std::size_t Count() const { return rows_.size(); }
    bool Empty() const { return rows_.empty(); }
    const std::vector<std::pair<std::string, LocalizationRow>>& Rows() const { return rows_; }

  private:
    std::vector<std::pair<std::string, LocalizationRow>> rows_;
    std::unordered_map<std::string, std::size_t> index_;
};

struct ParsedTable {
    KeyTable dict;
    std::vector<Language> languages;  // header order
};

// Loads the tables and the preferences; parsing and merging are static.
class LoadCSVLoader : public engine::ComponentT<LoadCSVLoader> {
  public:
    using TableCallback = std::function<void(const KeyTable*, const std::vector<Language>*)>;

    static ParsedTable Parse(std::string_view text);
    // Calls back with the key table and language list before returning; an absent text
    // calls back with both absent.
    static void CalculateDictAndLanguages(const std::optional<std::string>& text,
                                          const TableCallback& callback);
    // The languages of a split header line (cell 0 is the key column's title).
    static std::vector<Language> GetLanguages(const std::vector<std::string>& headerCells);
    // Child rows first (each whole), then template rows of keys the child lacks.
    static KeyTable MergeLocalizationDict(const KeyTable& child, const KeyTable& templ);
    // The child's languages, then the template's the child lacks.
    static std::vector<Language> MergeAvalaibleLanguage(const std::vector<Language>& child,
                                                        const std::vector<Language>& templ);
    // Both tables parsed and merged (child over template); a missing text reads as empty.
    static ParsedTable ParseAndMerge(const std::optional<std::string>& templateText,
                                     const std::optional<std::string>& childText);

    // Loads both text resources on later frames, then calls back with the merged result.
    void LoadCSV(std::string templateName, std::string childName,
                 std::function<void(ParsedTable)> callback);
    // Loads a JSON resource on a later frame; the callback gets none when it is missing.
    void LoadPrefs(std::string name, std::function<void(std::optional<nlohmann::json>)> callback);
};
