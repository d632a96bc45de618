/*
 * Checks how localized texts and the components that show them react to table installs and
 * language changes. The fixture gives each test an engine, a canvas and a captured log, and tests
 * that need the table call Install themselves, so some can first look at the state before the
 * service exists. Later language switches go through Localization::ChangeLanguage, and the tests
 * read back what the components show, usually without touching them in between. The localization
 * state is static, so it is reset on both sides of a test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/RectTransform.h"
#include "engine/gfx/UISystem.h"
#include "ui/localization/LocalizableString.h"
#include "ui/localization/LocalizedComponents.h"
#include "ui/localization/tests/InstallTable.h"

namespace {

using L = Language;

// The doubled backslash puts a backslash and an n into the cell, so a <LINES> row stays one CSV
// row; the single \n ends a row. #1# marks the place of the first argument.
const char* kTable =
    "KEY,EN,ES,FR\n"
    "<LEVEL>,Level #1#,Nivel #1#,Niveau #1#\n"
    "<TITLE>,Title,Título,Titre\n"
    "<LINES>,One\\nTwo\\nThree,Uno\\nDos\\nTres,Un\\nDeux\\nTrois\n"
    "<ONE>,Single,Una,Une\n";

class LocalizedComponents : public ::testing::Test {
  protected:
    void SetUp() override {
        // Static state outlives a test, so a service left by an earlier one would break the tests
        // that expect none yet.
        Localization::ResetStaticState();
        engine::UISystem::Get().Install(eng);
        canvas = engine::GameObject::Create("Canvas");
        canvas->AddComponent<engine::Canvas>();
        // The sink captures this and writes into logs, so it must not stay installed longer than
        // the fixture lives; TearDown puts the previous sink back.
        previous = engine::SetLogSink([this](engine::LogLevel, std::string_view m) { logs.emplace_back(m); });
    }
    void TearDown() override {
        engine::SetLogSink(previous);
        engine::UISystem::Get().Uninstall();
        Localization::ResetStaticState();
    }
    void Install(L selected) { InstallTable(kTable, selected, true); }
    // Parents the object to the canvas made in SetUp and gives it a fixed size, which the text
    // layout of the underline test works in.
    engine::GameObject* Child(const std::string& name, float w = 600, float h = 400) {
        engine::GameObject* go = engine::GameObject::Create(name, canvas);
        engine::RectTransform::Of(go)->sizeDelta = {w, h};
        return go;
    }
    engine::Engine eng;
    engine::GameObject* canvas = nullptr;
    engine::LogSink previous;
    std::vector<std::string> logs;
};

TEST_F(LocalizedComponents, LocalizableStringLooksUpOnlyKnownKeys) {
    Install(L::English);
    // The flag comes from the text itself when none is given. "Level 3" has no angle brackets and
    // is shown as it is; "<MISSING>" counts as translatable but has no row, so the key itself is
    // shown. ">odd<" counts too, so the brackets need not be in the usual order.
    struct Case {
        const char* value;
        bool translatable;
        std::string shown;
    } cases[] = {{"<TITLE>", true, "Title"},
                 {"Level 3", false, "Level 3"},
                 {"<MISSING>", true, "<MISSING>"},
                 {">odd<", true, ">odd<"}};
    for (const auto& c : cases) {
        LocalizableString s = c.value;
        EXPECT_EQ(s.translatable, c.translatable) << c.value;
        EXPECT_EQ(static_cast<std::string>(s), c.shown) << c.value;
    }
    // GetString returns the cell with its placeholder still in it; filling in #1# happens in the
    // label's Translate.
    EXPECT_EQ(LocalizableString("<LEVEL>").GetString(), "Level #1#");
    EXPECT_TRUE(LocalizableString("<A>") == std::string("<A>"));
    // Equality covers the flag as well as the value. The one-argument form derives true for "<A>",
    // so it equals the explicit true.
    EXPECT_FALSE(LocalizableString("<A>", true) == LocalizableString("<A>", false));
    EXPECT_TRUE(LocalizableString("<A>", true) == LocalizableString("<A>"));
}

// The match module's data (arena names, tips, unlocks) stores its texts with an explicit flag.
TEST_F(LocalizedComponents, AStoredTextFollowsItsFlagAndTheSelectedLanguage) {
    // Each case holds the text expected at three stages: before the service, in English and in
    // Spanish. The <LINES> case keeps backslash and n as two characters, so a plain lookup does
    // not turn them into line breaks.
    struct Case {
        LocalizableString text;
        std::string noService, english, spanish;
    } cases[] = {
        {LocalizableString("<TITLE>", true), "<TITLE>", "Title", "Título"},
        {LocalizableString("<TITLE>", false), "<TITLE>", "<TITLE>", "<TITLE>"},
        {LocalizableString("", false), "", "", ""},
        {LocalizableString("<LINES>", true), "<LINES>", "One\\nTwo\\nThree", "Uno\\nDos\\nTres"},
        {LocalizableString(), "", "", ""},
    };
    // Before the service exists a text shows its value and does not start the service.
    for (const auto& c : cases) EXPECT_EQ(c.text.GetString(), c.noService) << c.text.value;
    EXPECT_FALSE(Localization::HasInstance());
    Install(L::English);
    for (const auto& c : cases) EXPECT_EQ(c.text.GetString(), c.english) << c.text.value;
    // The cases are not rebuilt, so the Spanish results show that a text is looked up when it is
    // read and not stored at construction.
    Localization::ChangeLanguage(L::Spanish);
    for (const auto& c : cases) EXPECT_EQ(static_cast<std::string>(c.text), c.spanish) << c.text.value;
    EXPECT_FALSE(LocalizableString().translatable);
}

TEST_F(LocalizedComponents, LabelKeepsItsRealArgumentsAcrossALanguageChange) {
    Install(L::English);
    auto* label = Child("Level")->AddComponent<LocalizationText>();
    label->Key = "<LEVEL>";
    label->Translate(L::Unknown);
    EXPECT_EQ(label->text(), "Level arg1");
    label->Translate(L::Unknown, {"7"});
    EXPECT_EQ(label->text(), "Level 7");
    // No Translate call follows: the label redoes its text by itself and must reuse the "7" passed
    // earlier, giving "Nivel 7" and not "Nivel arg1".
    Localization::ChangeLanguage(L::Spanish);
    EXPECT_EQ(label->text(), "Nivel 7");
    // Setting the flag does not redraw the text; the next translation applies it, so "Niveau 7"
    // comes out as "NIVEAU 7".
    label->ForceAllCaps = true;
    Localization::ChangeLanguage(L::French);
    EXPECT_EQ(label->text(), "NIVEAU 7");
}

TEST_F(LocalizedComponents, ALabelWaitsForTheServiceAndKeepsAMissingKey) {
    engine::GameObject* go = Child("Title");
    // The object is inactive while it is set up, so the label becomes active with its key and
    // authored text already in place.
    go->SetActive(false);
    auto* label = go->AddComponent<LocalizationText>();
    label->Key = "<TITLE>";
    label->SetText("authored");
    go->SetActive(true);
    EXPECT_EQ(label->text(), "authored");
    // Installing the table is enough to translate a label that was enabled earlier; until then it
    // keeps the authored text.
    Install(L::Spanish);
    EXPECT_EQ(label->text(), "Título");
    // A failed lookup through the key argument changes neither Key nor the shown text.
    label->Translate("<NOPE>", L::Unknown);
    EXPECT_EQ(label->Key, "<TITLE>");
    EXPECT_EQ(label->text(), "Título");
    // Here the missing key is written into the field itself. The label still keeps its last good
    // text, and the failure shows only in the log.
    label->Key = "<NOPE>";
    label->Translate(L::Unknown);
    EXPECT_EQ(label->text(), "Título");
    bool logged = false;
    // Other messages may be captured as well, so every line is searched instead of expecting one
    // at a fixed index.
    for (const auto& l : logs) logged |= l.find("Localization Error: Key not found: <NOPE>") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(LocalizedComponents, DisabledLabelsDoNotFollowTheLanguage) {
    Install(L::English);
    engine::GameObject* go = Child("Title");
    auto* label = go->AddComponent<LocalizationText>();
    label->Key = "<TITLE>";
    label->Translate(L::Unknown);
    go->SetActive(false);
    Localization::ChangeLanguage(L::French);
    // The inactive label missed the change to French, so it still shows the English text; enabling
    // it again brings it up to date.
    EXPECT_EQ(label->text(), "Title");
    go->SetActive(true);
    EXPECT_EQ(label->text(), "Titre");
}

TEST_F(LocalizedComponents, TmpTextSubscribesOnlyWhenAsked) {
    auto* a = Child("A")->AddComponent<engine::Label>();
    a->SetText("authored");
    auto* subscribed = a->gameObject()->AddComponent<LocalizableTMPText>();
    subscribed->suscribeOnInitialize = true;
    subscribed->key = "<TITLE>";
    // The fields are set after the component was added to an active object, so OnEnable is called
    // by hand to run with them in place.
    subscribed->OnEnable();
    auto* b = Child("B")->AddComponent<engine::Label>();
    b->SetText("authored");
    auto* plain = b->gameObject()->AddComponent<LocalizableTMPText>();
    plain->key = "<TITLE>";
    plain->OnEnable();
    // Both components were enabled before there was a service. Only the one with
    // suscribeOnInitialize picks up the install; the other stays as authored until the language
    // change below reaches it.
    Install(L::French);
    EXPECT_EQ(a->text(), "Titre");
    EXPECT_EQ(b->text(), "authored");
    Localization::ChangeLanguage(L::Spanish);
    EXPECT_EQ(b->text(), "Título");
    plain->LocalizeText("<MISSING>");
    EXPECT_EQ(plain->key, "<TITLE>");
}

TEST_F(LocalizedComponents, ImageSwitcherFallsBackToTheUnknownImage) {
    Install(L::French);
    engine::GameObject* go = Child("Flag");
    auto* img = go->AddComponent<engine::Image>();
    // Inactive until Images is filled, so the switcher finds its entries when it is enabled.
    go->SetActive(false);
    auto* sw = go->AddComponent<LocalizationImageSwitcher>();
    sw->Images.emplace();
    // The Unknown entry is the fallback: French has no entry and shows "Star", while Spanish has
    // its own and shows "Trophy".
    sw->Images->Set(L::Unknown, "Star");
    sw->Images->Set(L::Spanish, "Trophy");
    go->SetActive(true);
    ASSERT_TRUE(img->sprite);
    EXPECT_EQ(img->sprite->name, "Star");
    Localization::ChangeLanguage(L::Spanish);
    EXPECT_EQ(img->sprite->name, "Trophy");
}

TEST_F(LocalizedComponents, UnderlineDrawsOneLinePerTextLine) {
    Install(L::English);
    engine::GameObject* go = Child("Underlined", 600, 400);
    auto* label = go->AddComponent<LocalizationText>();
    label->Key = "<LINES>";
    label->settings.fontSize = 40;
    auto* underline = go->AddComponent<Underline>();
    eng.RunFrame();  // the label translates at its start
    eng.RunFrame();
    std::vector<std::string> names;
    for (auto* c : go->Children()) names.push_back(c->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"Underline0", "Underline1", "Underline2"}));
    ASSERT_EQ(underline->lines.size(), 3u);
    // Below the first line, from the first pen position to that of its last character (the
    // line break).
    const engine::TextLayout& layout = label->GetLayout();
    auto* first = underline->lines[0].lineRectTransform;
    EXPECT_FLOAT_EQ(first->anchoredPosition.y, -(layout.lines[0].top + layout.lines[0].height));
    // Characters 0 to 2 are "One" and character 3 is the line break, so its x is where the pen
    // stands after the "e". The difference is the width of the visible word.
    EXPECT_FLOAT_EQ(first->sizeDelta.x, layout.characters[3].x - layout.characters[0].x);
    EXPECT_FLOAT_EQ(first->sizeDelta.y, layout.lines[0].height / 10);

    // Going from three lines to one must also remove the surplus underline objects, not just
    // resize the first.
    label->Key = "<ONE>";
    label->Translate(L::Unknown);
    eng.RunFrame();
    names.clear();
    for (auto* c : go->Children()) names.push_back(c->Name());
    EXPECT_EQ(names, std::vector<std::string>{"Underline0"});
}

TEST_F(LocalizedComponents, FontFormatDictionaryRoundTrips) {
    SerializableDictionaryFormat d;
    for (const char* alias : {"default", "title", "small"}) {
        fontformatWrapper f;
        f.formatAlias = alias;
        f.fonts.Set(L::Russian, std::string("DejaVu-") + alias);
        d.Set(alias, f);
    }
    nlohmann::json j = d;
    SerializableDictionaryFormat back = j.get<SerializableDictionaryFormat>();
    // Called by hand after the JSON read, before the count, lookups and key order are checked.
    back.OnAfterDeserialize();
    ASSERT_EQ(back.Count(), 3u);
    EXPECT_EQ(back.At("title").fonts.At(L::Russian), "DejaVu-title");
    // The keys come back in the order they were set, which is not alphabetical, so a sorted
    // container would fail here.
    EXPECT_EQ(back.Keys(), (std::vector<std::string>{"default", "title", "small"}));
    SerializableDictionaryFormat empty;
    nlohmann::json je = empty;
    SerializableDictionaryFormat backEmpty = je.get<SerializableDictionaryFormat>();
    backEmpty.OnAfterDeserialize();
    EXPECT_EQ(backEmpty.Count(), 0u);
}

TEST_F(LocalizedComponents, CopyFromTextAppliesTheSnapshot) {
    auto* source = Child("Source")->AddComponent<engine::Label>();
    source->SetText("hello");
    source->settings.fontSize = 55;
    source->settings.alignment = engine::TextAnchor::LowerRight;
    source->color = {1, 0, 0, 1};
    auto* target = Child("Target")->AddComponent<LocalizationText>();
    // No table is installed and the target has no key, so its text can only come from the
    // snapshot.
    target->CopyFromText(dataInternalText(*source));
    EXPECT_EQ(target->text(), "hello");
    EXPECT_EQ(target->settings.fontSize, 55);
    EXPECT_EQ(target->settings.alignment, engine::TextAnchor::LowerRight);
    EXPECT_EQ(target->color, (engine::Color{1, 0, 0, 1}));
}

}  // namespace
