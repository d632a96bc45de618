/*
 * Pins how CSV text becomes a key table with a list of languages, and how a child table is laid
 * over a template. Short CSV strings go through LoadCSVLoader, and the resulting texts, row order
 * and language order are compared with literal values. The parameterized cases build their input
 * with Table and read one text back with Text; the plain tests cover header names, skipped lines,
 * repeated keys, merging and absent input. No fixture state passes from one test to the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/localization/LocalizationTables.h"

namespace {

using L = Language;

// "|"-separated cells, one table line per argument.
std::string Table(std::initializer_list<std::string> lines) {
    std::string out;
    for (const auto& l : lines) {
        std::string line = l;
        // Only the bar is replaced, so a semicolon in a case still reaches the parser as written;
        // a cell built here cannot hold a bar of its own.
        for (char& c : line)
            if (c == '|') c = ',';
        out += line + "\n";
    }
    return out;
}

// The two markers keep a missing key apart from a row without that language, and both apart from a
// text that is present but empty, which comes back as "".
std::string Text(const ParsedTable& t, const std::string& key, L lang) {
    const LocalizationRow* row = t.dict.Find(key);
    if (!row) return "<no row>";
    const std::string* s = row->Get(lang);
    return s ? *s : "<no text>";
}

// One parse and one lookup: `languages` is the full expected list in column order, while
// `expected` is the text of `key` in `language` after the fallbacks.
struct CellCase {
    const char* name;
    std::string csv;
    std::vector<L> languages;
    std::string key;
    L language;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failure messages,
// so it has to stay in the namespace of CellCase.
void PrintTo(const CellCase& c, std::ostream* os) {
    *os << c.name;
}

class ParseCases : public ::testing::TestWithParam<CellCase> {};

TEST_P(ParseCases, GivesTheTextOfTheCell) {
    const CellCase& c = GetParam();
    ParsedTable t = LoadCSVLoader::Parse(c.csv);
    // Vector equality checks order as well as content, so a header cell that is not recognised
    // must leave no entry behind.
    EXPECT_EQ(t.languages, c.languages);
    EXPECT_EQ(Text(t, c.key, c.language), c.expected);
}

// The fallback cases depend on column order. With ES before EN, an empty Spanish cell stays "",
// but with EN first it takes "Hello". An empty English cell takes the first column, so in
// KEY|ES|EN|FR with only "Hola" filled, English becomes "Hola" and French then gets "Hola" too.
INSTANTIATE_TEST_SUITE_P(
    Tables, ParseCases,
    ::testing::Values(
        CellCase{"EnglishFallback", Table({"KEY|EN|ES", "<A>|Hello"}), {L::English, L::Spanish},
                 "<A>", L::Spanish, "Hello"},
        CellCase{"NoFallbackBeforeEnglish", Table({"KEY|ES|EN", "<A>||Hello"}),
                 {L::Spanish, L::English}, "<A>", L::Spanish, ""},
        CellCase{"EnglishAfterSpanish", Table({"KEY|ES|EN", "<A>||Hello"}),
                 {L::Spanish, L::English}, "<A>", L::English, "Hello"},
        CellCase{"FirstColumnFallback", Table({"KEY|ES|EN|FR", "<A>|Hola|||"}),
                 {L::Spanish, L::English, L::French}, "<A>", L::English, "Hola"},
        CellCase{"FallbackThroughEnglish", Table({"KEY|ES|EN|FR", "<A>|Hola|||"}),
                 {L::Spanish, L::English, L::French}, "<A>", L::French, "Hola"},
        // An unknown header cell keeps its column: Spanish reads its own.
        CellCase{"UnknownHeaderShiftsNothing", Table({"KEY|EN|XX|ES", "<A>|Hello|Foo|Hola"}),
                 {L::English, L::Spanish}, "<A>", L::Spanish, "Hola"},
        CellCase{"LowerCaseHeaderIgnored", Table({"KEY|en|ES", "<A>|Hello|Hola"}), {L::Spanish},
                 "<A>", L::Spanish, "Hola"},
        CellCase{"RepeatedLanguageKeepsFirstColumn", Table({"KEY|EN|ES|English", "<A>|Hi|Hola|Yo"}),
                 {L::English, L::Spanish}, "<A>", L::English, "Hi"},
        CellCase{"SemicolonIsComma", Table({"KEY|EN", "<A>|Hello;world"}), {L::English}, "<A>",
                 L::English, "Hello,world"},
        CellCase{"QuotesStay", Table({"KEY|EN", "<A>|\"Hi\""}), {L::English}, "<A>", L::English,
                 "\"Hi\""},
        CellCase{"LineBreakPairStays", Table({"KEY|EN", "<A>|One\\nTwo"}), {L::English}, "<A>",
                 L::English, "One\\nTwo"},
        CellCase{"LaterRowWins", Table({"KEY|EN", "<A>|First", "<A>|Second"}), {L::English}, "<A>",
                 L::English, "Second"},
        CellCase{"CrLfLines", "KEY,EN,ES\r\n<A>,Hello,Hola\r\n", {L::English, L::Spanish}, "<A>",
                 L::Spanish, "Hola"},
        CellCase{"CellsNotTrimmed", Table({"KEY|EN|ES", "<A>| Hello |Hola "}),
                 {L::English, L::Spanish}, "<A>", L::English, " Hello "},
        CellCase{"LineTrimmedWhole", Table({"KEY|EN|ES", "  <A>|Hello|Hola  "}),
                 {L::English, L::Spanish}, "<A>", L::Spanish, "Hola"},
        CellCase{"BlankLineIsEmptyKeyRow", Table({"KEY|EN", "   "}), {L::English}, "", L::English,
                 ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LocalizationTables, HeaderStringsAreExactAndCaseSensitive) {
    // The count changes with every accepted header string added or removed, so such an edit must
    // update this number as well.
    EXPECT_EQ(LanguageTable::ToLanguage().size(), 145u);
    struct Case {
        const char* text;
        L language;
    } cases[] = {{"EN", L::English},           {"ENG", L::English},
                 {"English", L::English},      {"en", L::Unknown},
                 {"Eng", L::Unknown},          {"ENGLISH", L::Unknown},
                 {" EN", L::Unknown},          {"ZH-T", L::Unknown},
                 {"ZH-HANT", L::ChineseTraditional}, {"ChineseTraditional", L::ChineseTraditional},
                 {"Hugarian", L::Hungarian},   {"UNK", L::Unknown},
                 {"ZH-HANS", L::ChineseSimplified}, {"SPA", L::Spanish}};
    for (const auto& c : cases)
        EXPECT_EQ(LanguageTable::StringToLanguage(c.text), c.language) << c.text;
    // The first short code is not necessarily accepted as a header: "ZH-T" is what ToShort puts
    // first for ChineseTraditional, yet the case above expects StringToLanguage("ZH-T") to give
    // Unknown.
    EXPECT_EQ(LanguageTable::ToShort(L::ChineseTraditional).front(), "ZH-T");
    EXPECT_EQ(LanguageTable::ToShort(static_cast<L>(99)), std::vector<std::string>{"UNK"});
    EXPECT_EQ(LanguageTable::LanguageToString(L::SerboCroatian), "SerboCroatian");
}

TEST(LocalizationTables, EmptyLinesAndUnknownHeaders) {
    // The final line feed gives an empty last line, which is skipped.
    ParsedTable t = LoadCSVLoader::Parse("KEY,EN\n<A>,Hello\n\n<B>,Bye\n");
    // Of the four line feeds, one ends the header, two end rows and one stands alone; the lone one
    // must not add a third row.
    EXPECT_EQ(t.dict.Count(), 2u);
    EXPECT_FALSE(t.dict.Contains(""));
    // A CR-only line is not empty before trimming: a row under the empty key.
    EXPECT_TRUE(LoadCSVLoader::Parse("KEY,EN\n\r\n<A>,x").dict.Contains(""));
    // No recognised language, no rows; "UNK" names no column.
    EXPECT_TRUE(LoadCSVLoader::Parse("KEY,en,UNK,Unknown\n<A>,a,b,c").dict.Empty());
    // A short row gives empty texts, filled by the fallbacks.
    ParsedTable s = LoadCSVLoader::Parse("KEY,EN,ES,FR\n<A>,Hi");
    // The row has two cells for four columns; French is missing and takes "Hi" from the English
    // column before it.
    EXPECT_EQ(Text(s, "<A>", L::French), "Hi");
    // Keys are exact.
    EXPECT_FALSE(s.dict.Contains("<a>"));
}

// A repeated key replaces the text but not the position: <A> holds "3" from the last line and is
// still row 0, ahead of <B>.
TEST(LocalizationTables, RepeatedKeyKeepsItsPlace) {
    ParsedTable t = LoadCSVLoader::Parse("KEY,EN\n<A>,1\n<B>,2\n<A>,3\n");
    ASSERT_EQ(t.dict.Count(), 2u);
    EXPECT_EQ(t.dict.Rows()[0].first, "<A>");
    EXPECT_EQ(*t.dict.Rows()[0].second.Get(L::English), "3");
}

TEST(LocalizationTables, ChildRowsWinWholeAndChildLanguagesComeFirst) {
    ParsedTable templ = LoadCSVLoader::Parse("KEY,EN,ES\n<A>,Hello,Hola\n<T>,Only,Solo\n");
    ParsedTable child = LoadCSVLoader::Parse("KEY,FR,EN\n<C>,Enfant,Child\n<A>,Salut,Hi\n");
    // The child goes first in the argument list, and that order decides both which row wins and
    // which rows lead the result.
    KeyTable merged = LoadCSVLoader::MergeLocalizationDict(child.dict, templ.dict);
    ASSERT_EQ(merged.Count(), 3u);
    EXPECT_EQ(merged.Rows()[0].first, "<C>");
    EXPECT_EQ(merged.Rows()[1].first, "<A>");
    EXPECT_EQ(merged.Rows()[2].first, "<T>");
    // Rows are not merged cell by cell. The child has no ES column, so its <A> has no Spanish
    // entry, even though the template offers "Hola" for the same key.
    EXPECT_FALSE(merged.Find("<A>")->Has(L::Spanish));
    EXPECT_EQ(*merged.Find("<A>")->Get(L::English), "Hi");
    // The child gives French and English, then the template adds only Spanish, because its English
    // is already listed.
    EXPECT_EQ(LoadCSVLoader::MergeAvalaibleLanguage(child.languages, templ.languages),
              (std::vector<L>{L::French, L::English, L::Spanish}));

    ParsedTable enOnly = LoadCSVLoader::Parse("KEY,EN\n<A>,Hi\n");
    KeyTable m2 = LoadCSVLoader::MergeLocalizationDict(enOnly.dict, templ.dict);
    // A single entry shows that the template's Spanish text did not slip into the winning child
    // row.
    EXPECT_EQ(m2.Find("<A>")->Entries().size(), 1u);
}

TEST(LocalizationTables, AbsentTextsCallBackAbsentAndMergeAsEmpty) {
    // Without this flag the test would pass even if the callback never ran, since the null checks
    // sit inside it. It is read right after the call, so the callback has to run before
    // CalculateDictAndLanguages returns.
    bool called = false;
    LoadCSVLoader::CalculateDictAndLanguages(
        std::nullopt, [&](const KeyTable* d, const std::vector<L>* l) {
            called = true;
            EXPECT_EQ(d, nullptr);
            EXPECT_EQ(l, nullptr);
        });
    EXPECT_TRUE(called);
    ParsedTable m = LoadCSVLoader::ParseAndMerge(std::string("KEY,EN\n<A>,Hi"), std::nullopt);
    EXPECT_EQ(m.dict.Count(), 1u);
    EXPECT_EQ(m.languages, std::vector<L>{L::English});
    EXPECT_TRUE(LoadCSVLoader::ParseAndMerge(std::nullopt, std::nullopt).dict.Empty());
    // Takes the header cells with the key column included: "KEY" and "XX" give no language, and
    // the second "EN" adds no duplicate.
    EXPECT_EQ(LoadCSVLoader::GetLanguages({"KEY", "EN", "XX", "ES", "EN"}),
              (std::vector<L>{L::English, L::Spanish}));
}

}  // namespace
