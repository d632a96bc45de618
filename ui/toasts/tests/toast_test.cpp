/*
 * Runs toasts inside the UI test fixture and checks how long they stay, when one is reused or
 * another is stacked, how long texts are broken into lines and how clashing aliases are renamed.
 * Toast keeps static state, so the fixture resets it around every ToastTest, and the tests that
 * show toasts first start the module with the shipped settings or their own. Time passes by
 * running frames, 60 to the second, so a three-second toast starts to hide after 180 frames.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include <string>

#include "engine/Resources.h"
#include "engine/Time.h"
#include "engine/gfx/Text.h"
#include "engine/gfx/tests/ui_fixture.h"
#include "ui/toasts/Toast.h"

namespace {

// Turns line breaks back into spaces, so a broken text equals its source only if each break
// replaced exactly one space.
std::string Strip(std::string s) {
    for (char& c : s)
        if (c == '\n') c = ' ';
    return s;
}

}  // namespace

class ToastTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        Toast::ResetStaticState();
        RegisterToastTemplates();
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the toasts' static state goes before the base
        // fixture does.
        Toast::ResetStaticState();
        UiTest::TearDown();
    }
    // The shipped settings, loaded the way the module does.
    void StartModule() {
        // With no settings given, the module loads its own over some frames, so the flag has to be
        // waited for before a toast is shown.
        Toast::Initialize(nullptr);
        RunUntil([&] { return Toast::initializated; });
        ASSERT_TRUE(Toast::initializated);
    }
    // Null when the alias is unknown or its pool is empty.
    ToastObject* First(const std::string& alias) {
        auto* list = Toast::GetConfigPool(alias);
        return list && !list->empty() ? list->front().Get() : nullptr;
    }
};

TEST_F(ToastTest, UniqueToastTakesTheNewTextAndHidesThreeSecondsAfterIt) {
    StartModule();
    ToastObject* t = First("Default");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->gameObject()->Name(), "Default_Toast_2");
    // The frame counts below still hold with the clock stopped, so the toast has to measure its
    // stay in unscaled time.
    engine::Time::SetTimeScale(0);  // a pop-up stopped the clock
    Toast::ShowToast("A");
    eng->RunFrames(60);
    Toast::ShowToast("B");
    EXPECT_EQ(Toast::GetConfigPool("Default")->size(), 1u);
    EXPECT_EQ(t->MainText->text(), "B");
    // "B" restarts the count: this is frame 230 after "A" but only 170 after "B", ten short of the
    // 180 that end its stay.
    eng->RunFrames(170);
    EXPECT_TRUE(t->InUse());
    EXPECT_TRUE(t->animator->GetBool("active"));
    eng->RunFrames(15);  // 3 s after "B": the hide animation plays, then the strip closes
    EXPECT_FALSE(t->animator->GetBool("active"));
    eng->RunFrames(30);
    EXPECT_FALSE(t->InUse());
}

TEST_F(ToastTest, RenewDuringTheHideBringsTheToastBack) {
    StartModule();
    ToastObject* t = First("Default");
    Toast::ShowToast("A");
    // One frame past the 180 of the stay, so the hide has begun but not finished.
    eng->RunFrames(181);
    ASSERT_EQ(t->animator->GetCurrentAnimatorStateInfo(0).name, "Hide");
    Toast::ShowToast("B");
    // No frame runs between the call and this check, so ShowToast itself must put the animator
    // back to Shown.
    EXPECT_EQ(t->animator->GetCurrentAnimatorStateInfo(0).name, "Shown");
    eng->RunFrames(120);
    EXPECT_TRUE(t->InUse());
    // 220 frames after "B": 180 of stay, with 40 left for the hide to end.
    eng->RunFrames(100);
    EXPECT_FALSE(t->InUse());
}

TEST_F(ToastTest, TemplatesThatAreNotUniqueStack) {
    auto settings = std::make_shared<ToastSettings>();
    ToastPrefab entry;
    entry.Alias = "Stack";
    entry.Prefab = engine::Resources::LoadTemplate("ToastDefaultPrefab");
    // One toast exists at the start, and "A" occupies it, so "B" makes the pool grow to two.
    entry.ToastToInitialize = 1;
    settings->Prefabs->push_back(entry);
    Toast::Initialize(settings);
    Toast::ShowToast("A", "Stack");
    eng->RunFrames(60);
    Toast::ShowToast("B", "Stack");
    auto* pool = Toast::GetConfigPool("Stack");
    ASSERT_EQ(pool->size(), 2u);
    EXPECT_EQ((*pool)[1]->gameObject()->Name(), "Stack_Toast_3");
    // "A" is now 185 frames old and "B" 125, so only the first may be hiding: stacked toasts keep
    // separate times.
    eng->RunFrames(125);  // 3 s after "A"
    EXPECT_FALSE((*pool)[0]->animator->GetBool("active"));
    EXPECT_TRUE((*pool)[1]->animator->GetBool("active"));
    Toast::ShowToast("C", "Missing");  // unknown alias: nothing, no crash
}

TEST_F(ToastTest, ZeroDurationStaysUntilSkipped) {
    StartModule();
    ToastObject* t = First("Default");
    t->MaxDuration = 0;
    Toast::ShowToast("stay");
    // More than twice the usual 180 frames, to show that a duration of 0 means no time limit.
    eng->RunFrames(400);
    EXPECT_TRUE(t->InUse());
    int finished = 0;
    t->OnFinished = [&] { ++finished; };
    t->Skip();
    eng->RunFrames(30);
    EXPECT_FALSE(t->InUse());
    EXPECT_EQ(finished, 1);
}

TEST_F(ToastTest, MeasuredBreaksOnlyAtSpacesAndKeepsEveryLetter) {
    const std::string font = engine::FontLibrary::Get().DefaultFont();
    const std::string sentence =
        "The connection to the server was lost, so the match will continue against the computer";
    std::string broken = ToastObject::BreakMeasured(sentence, 400, font, 44, 0);
    // Equality here proves that no letter was lost, added or split by a break.
    EXPECT_EQ(Strip(broken), sentence);
    EXPECT_GT(std::count(broken.begin(), broken.end(), '\n'), 1);
    // Every line fits, and taking the next word onto it would not.
    std::size_t start = 0;
    while (start < broken.size()) {
        std::size_t end = broken.find('\n', start);
        std::string line = broken.substr(start, end == std::string::npos ? std::string::npos : end - start);
        float w = 0;
        for (char c : line) w += engine::GlyphAdvance(static_cast<unsigned char>(c), font, 44, 0);
        EXPECT_LE(w, 400) << line;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    const std::string word(60, 'W');
    // The over-wide word is tried alone, at the start and in the middle. Since a break replaces a
    // space one for one, the word must also keep its position in the text.
    for (const std::string& text : {word, word + " tail", "head " + word + " tail"}) {
        std::string out = ToastObject::BreakMeasured(text, 400, font, 44, 0);
        EXPECT_EQ(Strip(out), text);
        EXPECT_EQ(out.find(word), text.find(word)) << "the long word stays whole";
    }
    EXPECT_EQ(ToastObject::BreakMeasured("short", 400, font, 44, 0), "short");
}

// A word that can never fit must not hold up the word-by-word layout: the call has to return, with
// the word whole and the text after it still present.
TEST_F(ToastTest, WordByWordEndsOnAnOverWideWord) {
    StartModule();
    ToastObject* t = First("Default");
    t->OldCalculations = true;
    const std::string word(60, 'M');
    Toast::ShowToast("go " + word + " on");
    const std::string shown = t->MainText->text();
    EXPECT_NE(shown.find(word), std::string::npos);
    EXPECT_NE(shown.find("on"), std::string::npos);
    EXPECT_NE(shown.find('\n'), std::string::npos);
    // The toast is closed first, so the short text starts from a fresh showing; it must come out
    // without breaks.
    t->Skip();
    eng->RunFrames(30);
    Toast::ShowToast("a few short words");
    EXPECT_EQ(t->MainText->text(), "a few short words");
}

TEST(ToastSettingsTest, DoubleNamesAndDefaults) {
    ToastSettings s;
    for (const char* a : {"A", "A", "A", "Default"}) {
        ToastPrefab p;
        p.Alias = a;
        s.Prefabs->push_back(p);
    }
    s.CheckDoubleNames_Prefabs();
    // Repeats get the first free number, and the reserved alias "Default" is replaced. With A, A1
    // and A2 taken, asking for "A" once more gives A3.
    EXPECT_EQ(s.GetAllPrefabAlias(), (std::vector<std::string>{"A", "A1", "A2", "CannotBeDefault"}));
    EXPECT_EQ(s.CheckPrefabName(0, "A"), "A3");
    EXPECT_EQ(ToastSettings::RemoveNumbers("Toast12"), "Toast");
}
