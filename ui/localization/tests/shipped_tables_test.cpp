// The shipped tables: every key the game names has a row, every cell is filled, every language
// of a row carries the same tokens, and no key is written twice. Failures name the file, the
// line, the key and the column.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ui/localization/LocalizationTables.h"

namespace {

namespace fs = std::filesystem;

// The build passes in the resource folder. Its parent is taken as the source root, so the module
// folders scanned below must lie beside the resources.
const fs::path kResources = GAME_RESOURCES_DIR;
const fs::path kSources = kResources.parent_path();
const char* kTables[] = {"Localization_Template.csv", "Localization_Child.csv"};

// Binary mode keeps carriage returns, which a check below looks for. A file that cannot be opened
// gives an empty string, not an error.
std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// There is no quoting, so a comma inside a text starts a new cell and shows up as a wrong cell
// count.
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> cells;
    std::stringstream ss(line);
    for (std::string c; std::getline(ss, c, ',');) cells.push_back(c);
    // getline yields nothing after a final comma, so "a,b," would give two cells; the extra one
    // makes it three, and an empty last column is reported as empty.
    if (!line.empty() && line.back() == ',') cells.emplace_back();
    return cells;
}

struct Row {
    std::string file;
    int line;
    std::vector<std::string> cells;
};

struct Tables {
    std::vector<std::string> header;  // per file, checked equal
    std::vector<Row> rows;
    std::map<std::string, std::vector<std::string>> headers;
};

// Takes the first line of each file as its header and the rest as rows. Blank lines are skipped
// but still counted, so the numbers in failure messages match the file.
Tables Load() {
    Tables t;
    for (const char* name : kTables) {
        std::string text = Read(kResources / "Localization" / name);
        std::stringstream ss(text);
        std::string line;
        int n = 0;
        while (std::getline(ss, line)) {
            ++n;
            if (n == 1) {
                t.headers[name] = Split(line);
                continue;
            }
            if (line.empty()) continue;
            t.rows.push_back({name, n, Split(line)});
        }
    }
    return t;
}

// Finds numbered marks such as #1# and braces around one capital letter such as {A}. A multiset
// ignores order, which a translation may change, but not number: "#1# #1#" differs from "#1#".
std::multiset<std::string> Tokens(const std::string& text) {
    static const std::regex token(R"(#[0-9]+#|\{[A-Z]\})");
    std::multiset<std::string> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), token); it != std::sregex_iterator();
         ++it)
        out.insert(it->str());
    return out;
}

std::string Where(const Row& r, const std::string& key) {
    return r.file + " line " + std::to_string(r.line) + " key " + key;
}

TEST(ShippedTables, HeadersNameTheSixLanguages) {
    Tables t = Load();
    for (const auto& [file, header] : t.headers) {
        EXPECT_EQ(header, (std::vector<std::string>{"KEY", "EN", "ES", "FR", "DE", "PT", "RU"}))
            << file;
        // The loader must read the same header as the same languages in the same order, leaving
        // out the KEY column.
        EXPECT_EQ(LoadCSVLoader::GetLanguages(header),
                  (std::vector<Language>{Language::English, Language::Spanish, Language::French,
                                         Language::German, Language::Portuguese,
                                         Language::Russian}))
            << file;
    }
}

TEST(ShippedTables, EveryCellIsFilledWithTheSameTokens) {
    Tables t = Load();
    // Without any rows the loop below would check nothing and pass.
    ASSERT_FALSE(t.rows.empty());
    for (const Row& r : t.rows) {
        const auto& header = t.headers[r.file];
        const std::string key = r.cells.empty() ? "" : r.cells[0];
        EXPECT_EQ(r.cells.size(), header.size())
            << Where(r, key) << ": " << r.cells.size() << " cells for " << header.size()
            << " columns (a comma in a text is written ;)";
        EXPECT_TRUE(std::regex_match(key, std::regex("<[A-Z][A-Z0-9_]*>")))
            << Where(r, key) << ": keys are written <UPPER_CASE>";
        // The English cell is the reference for the whole row; a row without one is compared with
        // no tokens.
        const auto expected = r.cells.size() > 1 ? Tokens(r.cells[1]) : std::multiset<std::string>{};
        // A wrong cell count does not stop the test, so both sizes bound the loop; a row with too
        // many cells would otherwise read past the header.
        for (std::size_t c = 1; c < r.cells.size() && c < header.size(); ++c) {
            EXPECT_FALSE(r.cells[c].empty()) << Where(r, key) << " column " << header[c] << " is empty";
            EXPECT_EQ(Tokens(r.cells[c]), expected)
                << Where(r, key) << " column " << header[c] << " has other tokens than EN: \""
                << r.cells[c] << "\"";
            EXPECT_EQ(r.cells[c].find_first_of("\r\t"), std::string::npos)
                << Where(r, key) << " column " << header[c] << " holds a CR or tab";
        }
    }
}

TEST(ShippedTables, NoKeyIsWrittenTwice) {
    Tables t = Load();
    // One map covers both tables, so a key present in each of them is reported too. A failed
    // emplace keeps the first entry, and the message can name both places.
    std::map<std::string, std::string> seen;
    for (const Row& r : t.rows) {
        if (r.cells.empty()) continue;
        auto [it, fresh] = seen.emplace(r.cells[0], Where(r, r.cells[0]));
        EXPECT_TRUE(fresh) << Where(r, r.cells[0]) << " repeats " << it->second;
    }
}

TEST(ShippedTables, EveryKeyTheGameNamesHasARow) {
    ParsedTable merged = LoadCSVLoader::ParseAndMerge(
        Read(kResources / "Localization" / kTables[0]), Read(kResources / "Localization" / kTables[1]));
    // Matches only a literal that is a key from quote to quote: "<TITLE>" is found, a key inside a
    // longer text is not.
    const std::regex literal("\"(<[A-Z][A-Z0-9_]*>)\"");
    // A set, so a key named several times in one file is reported once for that file.
    std::set<std::string> missing;
    std::size_t found = 0;
    auto scan = [&](const fs::path& file) {
        const std::string text = Read(file);
        for (auto it = std::sregex_iterator(text.begin(), text.end(), literal);
             it != std::sregex_iterator(); ++it) {
            ++found;
            const std::string key = (*it)[1];
            if (!merged.dict.Contains(key))
                missing.insert(key + " (" + fs::relative(file, kSources).string() + ")");
        }
    };
    for (const char* top : {"engine", "platform", "framework", "match3", "gameflow", "ui",
                            "matchscreen", "online", "tutorial", "menus", "monetization",
                            "progression", "devtools", "app"}) {
        if (!fs::is_directory(kSources / top)) continue;
        for (const auto& e : fs::recursive_directory_iterator(kSources / top)) {
            // The generic form has forward slashes on every platform, which the "/tests/" search
            // needs. Tests are left out because they use keys that have no row on purpose.
            const std::string path = e.path().generic_string();
            if (!e.is_regular_file() || path.find("/tests/") != std::string::npos) continue;
            const auto ext = e.path().extension();
            if (ext == ".cpp" || ext == ".h") scan(e.path());
        }
    }
    for (const auto& e : fs::recursive_directory_iterator(kResources))
        if (e.is_regular_file() && e.path().extension() == ".json") scan(e.path());
    // Guards against a scan that finds next to nothing, for example with wrong folders, and so has
    // nothing to report as missing.
    EXPECT_GE(found, 5u);
    for (const auto& m : missing) ADD_FAILURE() << "no row for " << m;
}

}  // namespace
