/*
 * Exercises the Localization service from lookup to start-up: translation with arguments and error
 * answers, language changes and queries, fonts, random characters, locale names, and both ways of
 * initializing. The service keeps its state in statics, so the fixture resets it before and after
 * each test and collects log messages for checking. Lookup tests install a parsed table directly
 * through Use; start-up tests write CSV and preference files to a test folder, make it the
 * resource root and then call Initialize.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/tests/TempDir.h"
#include "framework/Trace.h"
#include "ui/localization/Localization.h"
#include "ui/localization/tests/InstallTable.h"

namespace {

using L = Language;

// Stands in for the device's language, so the first-start cases do not depend on the machine that
// runs them.
class FixedDevice : public IDeviceLanguage {
  public:
    explicit FixedDevice(L l) : l_(l) {}
    L DeviceLanguage() const override { return l_; }

  private:
    L l_;
};

// The base of every test here, including the parameterized FirstStart. A test calls Use for a
// ready table or UseResources for files that Initialize will load.
class LocalizationService : public ::testing::Test {
  protected:
    void SetUp() override {
        Localization::ResetStaticState();
        Trace::SetEcho(true);
        // The sink captures `this` and copies each message, because the string_view need not
        // outlive the call. The old sink is kept so that TearDown can put it back.
        previous = engine::SetLogSink(
            [this](engine::LogLevel, std::string_view m) { logs.emplace_back(m); });
    }
    void TearDown() override {
        // Has to happen before the fixture is destroyed, or later log messages would be appended
        // to a vector that no longer exists.
        engine::SetLogSink(previous);
        Localization::ResetStaticState();
        // oldRoot is filled only by UseResources; without the flag, a test that never called it
        // would set an empty path as the root.
        if (rootChanged) engine::Resources::SetRoot(oldRoot);
    }
    // A shared instance over this table, with the language selected.
    void Use(const std::string& csv, L selected) { InstallTable(csv, selected, false); }
    // Resources from a folder of this test.
    void UseResources(const std::string& templ, const std::string& child) {
        // Read before the root is switched. Call UseResources once per test: a second call would
        // save the test's own folder as the old root.
        oldRoot = engine::Resources::Root();
        rootChanged = true;
        // An empty string means that the file is not written at all, which is how a test gets a
        // missing table rather than an empty one.
        if (!templ.empty()) dir.Write("Localization/Localization_Template.csv", templ);
        if (!child.empty()) dir.Write("Localization/Localization_Child.csv", child);
        dir.Write("Localization/LocalizationPrefs.json",
                  R"({"useSystemDefault": true, "DefaultFont": "DejaVuSans",
                      "FontFormats": [{"formatAlias": "title",
                        "fonts": {"_keys": [42, 10], "_values": ["DejaVuSerif", "DejaVuSans"]}}]})");
        // Switched last, when the files are already in place.
        engine::Resources::SetRoot(dir.Path());
    }
    // Matches any part of any message since SetUp, so a test need not know the full wording or the
    // order of the log.
    bool Logged(const std::string& part) const {
        for (const auto& l : logs)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    TempDir dir;
    std::filesystem::path oldRoot;
    bool rootChanged = false;
    engine::LogSink previous;
    std::vector<std::string> logs;
};

TEST_F(LocalizationService, TranslateCases) {
    // The semicolon in <HELLO> is a comma once parsed, which lets the text contain one without
    // starting a new cell; the expected answer is therefore "Hello Ann, Bob!".
    Use("KEY,EN,FR,ES\n"
        "<HELLO>,Hello #1#; #2#!,,\n"
        "<TWICE>,#1# and #1#,,\n"
        "<PAIR>,#1# #2#,,\n"
        "<BREAK>,One\\nTwo,,\n",
        L::Spanish);
    Localization* l = Localization::local();
    // A row with English and French only.
    LocalizationRow enFr;
    // These rows are put in by hand because the parser fills empty cells from other columns; a row
    // that truly lacks Spanish could not come from the header above.
    enFr.Set(L::English, "Hi");
    enFr.Set(L::French, "Salut");
    l->dict.Put("<ENFR>", enFr);
    LocalizationRow frOnly;
    frOnly.Set(L::French, "Seul");
    l->dict.Put("<FR>", frOnly);

    // Each argument replaces only the first match of its placeholder, in argument order. For
    // <PAIR> with "#2#" and "X", "#1# #2#" becomes "#2# #2#" and then "X #2#". With Spanish
    // selected, <ENFR> falls back to English, <FR> has neither language and answers "[er1]", and
    // an unknown or empty key answers "[er2]".
    struct Case {
        std::string key;
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {"<HELLO>", {"Ann", "Bob"}, "Hello Ann, Bob!"},
        {"<TWICE>", {"x"}, "x and #1#"},
        {"<PAIR>", {"#2#", "X"}, "X #2#"},
        {"<PAIR>", {}, "#1# #2#"},
        {"<BREAK>", {}, "One\nTwo"},
        {"<ENFR>", {}, "Hi"},
        {"<FR>", {}, "[er1]"},
        {"", {}, "[er2]"},
        {"<MISSING>", {}, "[er2]"},
    };
    for (const auto& c : cases) EXPECT_EQ(Localization::Translate(c.key, c.args), c.expected) << c.key;
    // A language passed in the call takes precedence over the selected Spanish.
    EXPECT_EQ(Localization::Translate("<ENFR>", L::French, {}), "Salut");
    // TranslateNoError keeps the backslash and the n as two characters, whereas Translate turns
    // the pair into a line feed. When no text is found it returns the key instead of an error
    // code.
    EXPECT_EQ(Localization::TranslateNoError("<BREAK>"), "One\\nTwo");
    EXPECT_EQ(Localization::TranslateNoError("<FR>"), "<FR>");
    EXPECT_EQ(Localization::TranslateNoError("<MISSING>"), "<MISSING>");
    EXPECT_TRUE(Localization::KeyExists("<HELLO>"));
    EXPECT_FALSE(Localization::KeyExists(""));
}

// An instance without a dictionary differs from a table that lacks the key: Translate answers the
// key itself, not "[er2]", and logs the reason.
TEST_F(LocalizationService, NoTableAnswersTheKey) {
    Localization::local(std::make_unique<Localization>());
    EXPECT_EQ(Localization::Translate("<A>"), "<A>");
    EXPECT_TRUE(Logged("No Dict"));
    EXPECT_FALSE(Localization::KeyExists("<A>"));
}

TEST_F(LocalizationService, ChangeLanguageRaisesOnlyOnAChange) {
    engine::Engine eng;
    Use("KEY,EN,ES\n<A>,a,b\n", L::English);
    std::vector<L> seen;
    Localization::OnLanguageChange.Add([&](L l) { seen.push_back(l); });
    // English is already selected, so this raises nothing. The call with "ES" is the one real
    // change, and the Spanish call after it finds Spanish selected, which leaves one event in
    // `seen`.
    Localization::ChangeLanguage(L::English);
    Localization::ChangeLanguage("ES");
    Localization::ChangeLanguage(L::Spanish);
    EXPECT_EQ(seen, std::vector<L>{L::Spanish});
    EXPECT_EQ(Localization::SelectedLanguage(), L::Spanish);
    EXPECT_TRUE(Logged("LOC: Cambiando Lenguaje a Spanish"));
}

TEST_F(LocalizationService, LanguageQueries) {
    Use("KEY,FR,EN\n<Abc>,a,b\n<abd>,c,d\n", L::English);
    EXPECT_TRUE(Localization::IsLanguagePresent(L::French));
    EXPECT_FALSE(Localization::IsLanguagePresent(L::Spanish));
    EXPECT_FALSE(Localization::IsLanguagePresent("fr"));
    EXPECT_EQ(Localization::GetAllLanguages(), (std::vector<std::string>{"FR", "EN"}));
    EXPECT_TRUE(Localization::AreTheseSameLanguageStrings("EN", "English"));
    // Two equal strings still do not count as the same language when neither names a known one.
    EXPECT_FALSE(Localization::AreTheseSameLanguageStrings("xx", "xx"));
    // The flag ignores case when true: "<ab" then finds "<Abc>" as well as "<abd>", and without it
    // only the latter.
    EXPECT_EQ(Localization::GetAllKeysAs("<ab", true), (std::vector<std::string>{"<Abc>", "<abd>"}));
    EXPECT_EQ(Localization::GetAllKeysAs("<ab", false), std::vector<std::string>{"<abd>"});
    // The comparison ignores case: "B" matches the "b" in the English column, so the answer is
    // English.
    EXPECT_EQ(Localization::CompareToAllLanguages("<Abc>", "B"), L::English);
    EXPECT_EQ(Localization::CompareToAllLanguages("<none>", "B"), L::Unknown);
    auto raw = Localization::GetRawKeyValue("<abd>");
    ASSERT_TRUE(raw);
    // The two lists run in parallel: code i of the first belongs to text i of the second, in the
    // table's column order.
    EXPECT_EQ((*raw)[0], (std::vector<std::string>{"FR", "EN"}));
    EXPECT_EQ((*raw)[1], (std::vector<std::string>{"c", "d"}));
    EXPECT_FALSE(Localization::GetRawKeyValue("<zzz>"));
    EXPECT_EQ(Localization::LanguageShortCodes(static_cast<L>(77)), std::vector<std::string>{"UNK"});
}

TEST_F(LocalizationService, FontsByLanguageAndAlias) {
    Use("KEY,EN\n<A>,a\n", L::Japanese);
    LocalizationPrefs& p = *Localization::local()->myPreferences();
    fontformatWrapper title;
    title.formatAlias = "title";
    // The Unknown entry serves languages without a font of their own. Japanese is selected and not
    // listed, so "title" gives DejaVuSerif, while English gets its own DejaVuSans.
    title.fonts.Set(L::Unknown, "DejaVuSerif");
    title.fonts.Set(L::English, "DejaVuSans");
    fontformatWrapper only;
    only.formatAlias = "only";
    only.fonts.Set(L::Russian, "DejaVuSansCondensed");
    p.FontFormats = std::vector<fontformatWrapper>{title, only};
    p.DefaultFont = "DejaVuSans";
    EXPECT_EQ(Localization::Get_Font_Auto("title"), "DejaVuSerif");
    EXPECT_EQ(Localization::Get_Font(L::English, "title"), "DejaVuSans");
    // "only" has neither a French nor an Unknown entry, so its single Russian font is used. An
    // alias that does not exist gives DefaultFont instead, as the next check shows.
    EXPECT_EQ(Localization::Get_Font(L::French, "only"), "DejaVuSansCondensed");
    EXPECT_EQ(Localization::Get_Font(L::French, "missing"), "DejaVuSans");
    EXPECT_TRUE(Localization::HasSpecialFont(L::Russian, "only"));
    // Get_Font still finds a font for French here, but HasSpecialFont asks for an entry of that
    // very language.
    EXPECT_FALSE(Localization::HasSpecialFont(L::French, "only"));
    EXPECT_EQ(*Localization::GetAllFormatAliases(), (std::vector<std::string>{"title", "only"}));
    EXPECT_EQ(Localization::DefaultFormat(), "title");
}

TEST_F(LocalizationService, RandomCharacterFollowsTheAlphabet) {
    Use("KEY,EN\n<A>,a\n", L::German);
    std::set<std::string> german;
    // Many more draws than the 30 expected characters, so that missing one by chance is very
    // unlikely with an even choice.
    for (int n = 0; n < 2000; ++n) german.insert(Localization::GetRandomCharacter());
    EXPECT_TRUE(german.count("ß"));
    EXPECT_EQ(german.size(), 30u);
    // Sets the field directly and so bypasses ChangeLanguage; the next draw must read the
    // selection afresh.
    Localization::local()->myPreferences()->selectedLanguage = L::Italian;
    for (int n = 0; n < 200; ++n) {
        std::string c = Localization::GetRandomCharacter();
        // The size is in bytes: a plain letter takes one, while "ß" takes two in UTF-8. The
        // assertion also guards the c[0] below against an empty string.
        ASSERT_EQ(c.size(), 1u);
        EXPECT_TRUE(c[0] >= 'A' && c[0] <= 'Z') << c;
    }
}

// The encoding and modifier after the name do not matter, and the territory decides only between
// the two Chinese scripts here. "C", "POSIX", an empty name and an unknown code give Unknown.
TEST_F(LocalizationService, LocaleNames) {
    struct Case {
        const char* locale;
        L language;
    } cases[] = {{"es_ES.UTF-8", L::Spanish}, {"de_DE", L::German},      {"pt_BR.utf8", L::Portuguese},
                 {"ru", L::Russian},         {"C", L::Unknown},         {"POSIX", L::Unknown},
                 {"", L::Unknown},           {"zh_TW.UTF-8", L::ChineseTraditional},
                 {"zh_CN", L::ChineseSimplified}, {"xx_YY", L::Unknown}, {"nb_NO", L::Norwegian},
                 {"fr_CA@euro", L::French}};
    for (const auto& c : cases) EXPECT_EQ(LanguageFromLocale(c.locale), c.language) << c.locale;
}

// `device` is what the system reports and `chosen` what the caller passes to Initialize; `saves`
// tells whether the save callback must run, once, with the expected language.
struct FirstStartCase {
    const char* name;
    bool isNew;
    bool useSystemDefault;
    L device;
    L chosen;
    L expected;
    bool saves;
};

void PrintTo(const FirstStartCase& c, std::ostream* os) {
    *os << c.name;
}

// LocalizationService is already a Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class FirstStart : public LocalizationService,
                   public ::testing::WithParamInterface<FirstStartCase> {};

TEST_P(FirstStart, ChoosesTheLanguage) {
    const FirstStartCase& c = GetParam();
    engine::Engine eng;
    UseResources("KEY,EN,ES,DE\n<A>,a,b,c\n", "KEY,EN,ES,DE\n<B>,x,y,z\n");
    Localization::DeviceLanguage = std::make_shared<FixedDevice>(c.device);
    LocalizationPrefs prefs;
    prefs.useSystemDefault = c.useSystemDefault;
    std::vector<L> saved;
    int afterInit = 0;
    // Added before Initialize because the event is raised during that call; no frame is run in
    // this test.
    Localization::AfterInitialize.Add([&] { ++afterInit; });
    Localization::Initialize(prefs, c.chosen, c.isNew, [&](L l) { saved.push_back(l); });
    EXPECT_TRUE(Localization::Initilized);
    EXPECT_EQ(afterInit, 1);
    EXPECT_EQ(Localization::SelectedLanguage(), c.expected);
    EXPECT_EQ(saved, c.saves ? std::vector<L>{c.expected} : std::vector<L>{});
    // <B> exists only in the child table, so a right answer shows that the child was merged as
    // well as which language was selected.
    EXPECT_EQ(Localization::Translate("<B>"), c.expected == L::German    ? "z"
                                              : c.expected == L::Spanish ? "y"
                                                                         : "x");
}

// The device language is used only on a new start with useSystemDefault set and when the tables
// have it: Spanish is taken, but French is not a column, so the chosen English stays. A start that
// is not new keeps German and saves nothing.
INSTANTIATE_TEST_SUITE_P(
    Localization, FirstStart,
    ::testing::Values(FirstStartCase{"DeviceLanguage", true, true, L::Spanish, L::English, L::Spanish, true},
                      FirstStartCase{"DeviceLanguageMissing", true, true, L::French, L::English, L::English, true},
                      FirstStartCase{"SystemDefaultOff", true, false, L::Spanish, L::English, L::English, true},
                      FirstStartCase{"SavedLanguageWins", false, true, L::Spanish, L::German, L::German, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LocalizationService, AMissingTableLeavesTheServiceUninitialised) {
    engine::Engine eng;
    UseResources("KEY,EN\n<A>,a\n", "");
    // The child file is absent. Initialize has to return without selecting or saving a language,
    // so the save callback fails the test if it runs.
    Localization::Initialize(std::nullopt, L::English, true, [](L) { FAIL(); });
    EXPECT_FALSE(Localization::Initilized);
    EXPECT_TRUE(Logged("LOC: a localization table is missing"));
}

TEST_F(LocalizationService, LazyStartLoadsOnLaterFrames) {
    engine::Engine eng;
    UseResources("KEY,EN,ES\n<A>,a,b\n", "KEY,EN,ES\n<B>,x,y\n");
    int called = 0, after = 0;
    Localization::AfterInitialize.Add([&] { ++after; });
    Localization::Initialize([&] { ++called; });
    // This overload returns before anything is loaded; the _LocLoader object checked next is
    // present while the loading goes on.
    EXPECT_FALSE(Localization::Initilized);
    EXPECT_NE(engine::GameObject::FindActive("_LocLoader"), nullptr);
    // Resource loads finish on the worker pool.
    for (int n = 0; n < 2000 && !Localization::Initilized; ++n) {
        // Each round runs one frame and then sleeps a millisecond to give the workers time, so the
        // loop allows at least two seconds before giving up.
        eng.RunFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The collected log is printed on failure, since a timeout alone would not tell which load
    // went wrong.
    ASSERT_TRUE(Localization::Initilized) << testing::PrintToString(logs);
    EXPECT_EQ(called, 1);
    EXPECT_EQ(after, 1);
    // The listeners are dropped once the event has been raised, so a later raise would not call
    // them again.
    EXPECT_EQ(Localization::AfterInitialize.Count(), 0u);
    EXPECT_EQ(Localization::Translate("<A>"), "a");
    EXPECT_EQ(Localization::Get_Font_Auto("title"), "DejaVuSans");  // the prefs came too
    // One more frame is run before looking, because the loader object need not be gone in the
    // frame that finishes the loading.
    eng.RunFrame();
    EXPECT_EQ(engine::GameObject::FindActive("_LocLoader"), nullptr);
}

}  // namespace
