/*
 * Exercises the pop-up module from settings to answer: the fixture supplies settings, templates
 * and a translation table, a test opens pop-ups by preset or alias, runs frames so that openings
 * and closings can finish, then checks answers, pool contents and the engine clock. The module
 * keeps its state in statics, so the fixture resets it on both sides of a test. Tests that show a
 * pop-up call Start first, because it builds the pools and the advanced pop-ups they draw on. The
 * last test works on a bare PopUpSettings and needs no engine.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include <string>
#include <vector>

#include "engine/Resources.h"
#include "engine/Time.h"
#include "engine/gfx/tests/ui_fixture.h"
#include "engine/Log.h"
#include "framework/BackKey.h"
#include "framework/Trace.h"
#include "ui/localization/Localization.h"
#include "ui/localization/LocalizationTables.h"
#include "ui/localization/tests/InstallTable.h"
#include "ui/popups/PopUps.h"
#include "ui/widgets/TButton.h"

namespace {

// An advanced pop-up that closes at once and counts what happened to it.
class TestAdvanced : public engine::ComponentT<TestAdvanced, AdvancedPopUp> {
  public:
    // Static because the instances are made inside template callbacks, where a test has no pointer
    // to them. SetUp zeroes the counts.
    static inline int opened = 0, closed = 0, enabled = 0;
    void OnEnable() override { ++enabled; }
    void InitializePopUp() override { ++opened; }
    // Deactivates in the same call, with no closing animation, so a test can check the active
    // state right after a close without running frames.
    void ClosePopUp() override {
        ++closed;
        gameObject()->SetActive(false);
    }
};

}  // namespace

class PopUpTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        PopUp_Template::ResetStaticState();
        BackKey::OnPress.Clear();
        RegisterPopUpTemplates();
        // The two templates differ only in AndroidBackClosable, so a different reaction to the
        // back key can come from that flag alone.
        engine::Resources::RegisterTemplate("Test/Advanced", [](engine::GameObject* root) {
            root->AddComponent<engine::Canvas>();
            root->AddComponent<TestAdvanced>()->AndroidBackClosable = false;
        });
        engine::Resources::RegisterTemplate("Test/AdvancedClosable", [](engine::GameObject* root) {
            root->AddComponent<engine::Canvas>();
            root->AddComponent<TestAdvanced>()->AndroidBackClosable = true;
        });
        TestAdvanced::opened = TestAdvanced::closed = TestAdvanced::enabled = 0;
        Localization::ResetStaticState();
        // Spanish is the active language, so a translated title reads "Pregunta" and a translated
        // yes button "Claro". "Just text" is not a key here and has to come through unchanged.
        InstallTable(
            "KEY,EN,ES\n<GDPR_TITLE>,Question,Pregunta\n<POPUP_YES>,Sure,Claro\n<POPUP_NO>,Never,Nunca\n",
            Language::Spanish, false);
    }
    void TearDown() override {
        PopUp_Template::ResetStaticState();
        BackKey::OnPress.Clear();
        Localization::ResetStaticState();
        // An open time-stopping pop-up holds the fixed step at 0, and some tests end with one
        // still open, so the step is put back by hand for the next test.
        engine::Time::SetFixedDeltaTime(0.02f);
        UiTest::TearDown();
    }
    // Starts the module with these settings in place of the shipped assets.
    void Start(std::shared_ptr<PopUpSettings> settings,
               std::vector<std::pair<std::string, std::string>> advanced = {}) {
        bool ready = false;
        // Readiness is reported through a callback, so frames are run until it arrives. Only then
        // is there a pool object whose contents can be replaced below.
        PopUp_Template::Initialize([&] { ready = true; });
        RunUntil([&] { return ready; });
        ASSERT_TRUE(ready);
        // Null settings keep what Initialize loaded, which is how the shipped assets are tested.
        if (settings) {
            PopUp_Template::Settings = settings;
            // The flag, both pool tables and the pop-up objects of the first build go before the
            // second one, so that the pools hold only instances made from the given settings.
            PopUp_Template::initializated = false;
            PopUp_Template::PrefabsPool.reset();
            PopUp_Template::AmountOfPrefabs.reset();
            for (auto* p : PopUp_Template::PoolGameObject->Children())
                if (p->GetComponent<PopUpObject>()) engine::DestroyImmediate(p);
            auto adv = std::make_shared<AdvancedPopUpSettings>();
            adv->AdvancedPopUp = std::move(advanced);
            PopUp_Template::AdvSettings = adv;
            // Rebuild the way start-up does.
            struct Access : PopUp_Template {
                // Deriving from PopUp_Template lets Build call these two steps by name, protected
                // ones included. The pools are built before the advanced pop-ups.
                static void Build() {
                    Initialize_Pools();
                    InitializeAdvancedPopUps();
                }
            };
            Access::Build();
        }
        // Gives the freshly built pop-ups their first frames, so that enabling is over before the
        // test body counts or shows anything.
        eng->RunFrames(2);
    }
    // One prefab entry with the given number of instances, and the "Default" preset first in the
    // list, so a test can change it through Presets->front() before Start.
    static std::shared_ptr<PopUpSettings> Settings(int instances, bool withGdpr = false) {
        auto s = std::make_shared<PopUpSettings>();
        PopUpPrefab entry(true);
        entry.PopUpsToInitialize = instances;
        s->Prefabs->push_back(entry);
        PopUpPreset def(true);
        def.Type = PopUpType::YesNoPanel;
        def.TitleText = "<GDPR_TITLE>";
        def.YesText = "<POPUP_YES>";
        def.NoText = "<POPUP_NO>";
        def.ContentText = "Just text";
        s->Presets->push_back(def);
        if (withGdpr) {
            // Only the alias and the back button setting differ from a plain preset, so the back
            // key test depends on nothing else.
            PopUpPreset g;
            g.Alias = "GDPR";
            g.DisableBackButton = true;
            s->Presets->push_back(g);
        }
        return s;
    }
    // Object names in pool order. The pool pointer is dereferenced unchecked, so Start has to have
    // run.
    static std::vector<std::string> Names() {
        std::vector<std::string> out;
        for (auto& w : *PopUp_Template::GetConfigPool("Default")) out.push_back(w->gameObject()->Name());
        return out;
    }
    // Raises the back key event directly, so its handlers have run by the time this returns.
    static void Back() { BackKey::OnPress.Invoke(true); }
};

// Three instances are numbered 2 to 4. No frames run between the shows, so each one is still busy
// when the next is requested: three shows fill the pool, and the fourth has to add number 5.
TEST_F(PopUpTest, PoolsNumberFromTwoAndGrowWhenBusy) {
    Start(Settings(3));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Default_PopUp_2", "Default_PopUp_3", "Default_PopUp_4"}));
    for (int i = 0; i < 3; ++i) PopUp_Template::ShowPopUp("Default", [](PopUpResponse) {});
    EXPECT_EQ(Names().size(), 3u);
    PopUp_Template::ShowPopUp("Default", [](PopUpResponse) {});
    EXPECT_EQ(Names().back(), "Default_PopUp_5");
    EXPECT_TRUE(PopUp_Template::IsStandartPopUpActive());
}

TEST_F(PopUpTest, TheLaterFreeInstanceIsUsedAndUnknownPresetsFallBack) {
    Start(Settings(2));
    // Starts as an answer this test never gives, so the No checked below can only have come from
    // the callback.
    PopUpResponse got = PopUpResponse::Ok;
    int calls = 0;
    PopUp_Template::ShowPopUp("GDPR", [&](PopUpResponse r) {
        got = r;
        ++calls;
    });
    auto* pool = PopUp_Template::GetConfigPool("Default");
    // Both instances are free, and the one at the end of the pool is taken. These settings hold no
    // "GDPR" preset, so it carries the "Default" one.
    PopUpObject* shown = (*pool)[1].Get();
    ASSERT_TRUE(shown->InUse());
    EXPECT_FALSE((*pool)[0]->InUse());
    EXPECT_EQ(shown->myConfig->Alias, "Default");
    // Texts: keys translated, a text without a translation as typed.
    EXPECT_EQ(shown->_TitleText->text(), "Pregunta");
    EXPECT_EQ(shown->_YesText->text(), "Claro");
    EXPECT_EQ(shown->_ContentText->text(), "Just text");
    EXPECT_TRUE(shown->YesNoPanel->ActiveSelf());
    EXPECT_FALSE(shown->OkPanel->ActiveSelf());
    // Lets the opening finish first, since a button pressed during it is ignored.
    eng->RunFrames(30);
    shown->ButtonNo();
    eng->RunFrames(30);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got, PopUpResponse::No);
    EXPECT_FALSE(shown->InUse());
}

TEST_F(PopUpTest, YesDuringTheOpeningIsIgnoredThenAnsweredOnceInRealTime) {
    Start(Settings(1));
    std::vector<PopUpResponse> answers;
    PopUp_Template::ShowPopUp("Default", [&](PopUpResponse r) { answers.push_back(r); });
    PopUpObject* p = PopUp_Template::GetConfigPool("Default")->front().Get();
    // The clock stops as soon as the pop-up is shown. Its own opening and closing must therefore
    // run on real time, or they would never end.
    EXPECT_EQ(engine::Time::TimeScale(), 0);
    EXPECT_EQ(engine::Time::FixedDeltaTime(), 0);
    EXPECT_FLOAT_EQ(p->openingTime, 0.3f);
    // Few enough frames that the 0.3 s opening is still running when the button is pressed.
    eng->RunFrames(5);
    p->ButtonYes();  // locked during the opening
    eng->RunFrames(30);
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(p->InUse());
    // A real tap on Yes: press and release over the button.
    engine::Vector3 at = engine::RectTransform::Of(p->YesButton->gameObject())->position();
    // Goes through the event system instead of calling ButtonYes, so finding the button under the
    // pointer and its link to the pop-up are tested too.
    engine::EventSystem::Get().PointerDown({at.x, at.y});
    engine::EventSystem::Get().PointerUp({at.x, at.y});
    eng->RunFrames(2);
    p->ButtonYes();  // a second tap during the closing does nothing
    EXPECT_TRUE(answers.empty());
    eng->RunFrames(14);  // closingTime 0.2 s of real time, the clock stopped until the close
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], PopUpResponse::Yes);
    EXPECT_FALSE(p->InUse());
    EXPECT_EQ(engine::Time::TimeScale(), 1);
    EXPECT_FLOAT_EQ(engine::Time::FixedDeltaTime(), 0.02f);
    // Many more frames show that neither the early press nor the second tap was kept for later.
    eng->RunFrames(60);
    EXPECT_EQ(answers.size(), 1u);
}

TEST_F(PopUpTest, BackKeyAnswersNoOnceUnlessThePresetDisablesIt) {
    Start(Settings(2, true));
    std::vector<PopUpResponse> answers;
    PopUp_Template::ShowPopUp("Default", [&](PopUpResponse r) { answers.push_back(r); });
    // Unlike a button press, the back key counts during the opening. The second press finds the
    // pop-up already answered, so the list holds one No and not two.
    Back();  // also during the opening
    Back();
    eng->RunFrames(30);
    EXPECT_EQ(answers, (std::vector<PopUpResponse>{PopUpResponse::No}));
    EXPECT_FALSE(PopUp_Template::IsStandartPopUpActive());

    // Here the preset exists and disables the back button: the pop-up stays open and the count
    // remains at the 1 from before.
    PopUp_Template::ShowPopUp("GDPR", [&](PopUpResponse r) { answers.push_back(r); });
    Back();
    eng->RunFrames(30);
    EXPECT_TRUE(PopUp_Template::IsStandartPopUpActive());
    EXPECT_EQ(answers.size(), 1u);
}

TEST_F(PopUpTest, TwoTimeStoppingPopUpsRestoreTheClockWhenBothClose) {
    Start(Settings(2));
    // A scale other than 1 shows that the earlier value is restored and not a fixed one. The
    // second pop-up opens while the scale is already 0, so the value to keep is the one from
    // before the first.
    engine::Time::SetTimeScale(0.5f);
    std::vector<PopUpResponse> answers;
    PopUp_Template::ShowPopUp("Default", [&](PopUpResponse r) { answers.push_back(r); });
    PopUp_Template::ShowPopUp("Default", [&](PopUpResponse r) { answers.push_back(r); });
    // The later free instance is used first, so index 1 holds the first pop-up shown and index 0
    // the second.
    auto* pool = PopUp_Template::GetConfigPool("Default");
    EXPECT_EQ(PopUpObject::TimeStops(), 2);
    eng->RunFrames(30);
    (*pool)[1]->ButtonYes();
    eng->RunFrames(30);
    EXPECT_EQ(engine::Time::TimeScale(), 0);  // the other one still holds it
    (*pool)[0]->ButtonNo();
    eng->RunFrames(30);
    EXPECT_FLOAT_EQ(engine::Time::TimeScale(), 0.5f);
    EXPECT_EQ(answers.size(), 2u);
}

TEST_F(PopUpTest, OutsideTapsFollowThePreset) {
    auto s = Settings(1);
    // Changed before Start, which hands the settings to the module and builds from them.
    s->Presets->front().ClickOutsideCloses = false;
    Start(s);
    int calls = 0;
    PopUp_Template::ShowPopUp("Default", [&](PopUpResponse) { ++calls; });
    PopUpObject* p = PopUp_Template::GetConfigPool("Default")->front().Get();
    eng->RunFrames(30);
    EXPECT_TRUE(p->BackgroundPanel->ActiveSelf());
    // Called after the opening has finished, so the missing answer is due to the preset and not to
    // the opening lock.
    p->ButtonOutside();
    eng->RunFrames(30);
    EXPECT_EQ(calls, 0);
    PopUpPreset through = PopUp_Template::GetPreset("Default");
    EXPECT_FALSE(through.ResponseCallback);  // presets are handed out as copies
}

TEST_F(PopUpTest, PresetWithoutCallbackIsRefused) {
    Start(Settings(1));
    // This preset never gets a ResponseCallback, so nobody could receive the answer, and nothing
    // may open.
    PopUp_Template::ShowPopUp(std::make_shared<PopUpPreset>(true));
    EXPECT_FALSE(PopUp_Template::IsStandartPopUpActive());
}

TEST_F(PopUpTest, AdvancedPopUpsOpenByAliasAndCloseOnBackOnlyWhenAllowed) {
    Start(Settings(1), {{"StorePopUp", "Test/Advanced"}, {"SettingsPopUp", "Test/AdvancedClosable"}});
    EXPECT_EQ(TestAdvanced::enabled, 2);  // each ran its enabling once in the recharge frame
    EXPECT_FALSE(PopUp_Template::IsAdvancedPopUpActive());
    EXPECT_TRUE(PopUp_Template::initializated);
    PopUp_Template::ShowAdvancedPopUp("StorePopUp");
    PopUp_Template::ShowAdvancedPopUp("SettingsPopUp");
    EXPECT_EQ(TestAdvanced::opened, 2);
    EXPECT_TRUE(PopUp_Template::IsAdvancedPopUpActive("StorePopUp"));
    EXPECT_FALSE(PopUp_Template::IsAdvancedPopUpActive("NoSuchPopUp"));
    // Reaches both open pop-ups, but only the one with AndroidBackClosable set closes. It does so
    // within the call, so no frames are needed before the checks.
    Back();
    EXPECT_TRUE(PopUp_Template::IsAdvancedPopUpActive("StorePopUp"));
    EXPECT_FALSE(PopUp_Template::IsAdvancedPopUpActive("SettingsPopUp"));
    EXPECT_TRUE(PopUp_Template::IsAnyPopUpActive());
    EXPECT_TRUE(BackKey::IsAnyPopUpActive());
    PopUp_Template::CloseAllAdvancedPopUps();
    EXPECT_FALSE(PopUp_Template::IsAnyPopUpActive());
    // An unknown alias opens nothing, so the count stays at 2.
    PopUp_Template::ShowAdvancedPopUp("Unknown");
    EXPECT_EQ(TestAdvanced::opened, 2);
}

TEST_F(PopUpTest, AHandOverToAnUnknownAliasLeavesTheOpenPopUpAsItWas) {
    Start(Settings(1), {{"StorePopUp", "Test/Advanced"}, {"SettingsPopUp", "Test/AdvancedClosable"}});
    ASSERT_TRUE(PopUp_Template::ShowAdvancedPopUp("SettingsPopUp"));
    PopUp* manager = PopUp_Template::local();
    ASSERT_TRUE(manager);
    AdvancedPopUp* settings = nullptr;
    for (auto& [alias, p] : manager->AdvancedPopUps)
        if (alias == "SettingsPopUp") settings = p.Get();
    ASSERT_TRUE(settings);
    std::vector<std::string> errors;
    const bool echo = Trace::EchoEnabled();
    Trace::SetEcho(true);
    auto previous = engine::SetLogSink([&](engine::LogLevel level, std::string_view line) {
        // Keeps only the module's own error lines, so other log output cannot upset the counts
        // below.
        if (level == engine::LogLevel::Error && line.find("PopUp:") != std::string_view::npos)
            errors.emplace_back(line);
    });
    struct Case {
        const char* alias;
        bool opens;
    };
    // The order matters: the two unknown aliases must leave SettingsPopUp open, and the last case
    // closes it while handing over to StorePopUp.
    for (const Case& c : {Case{"MarketPopUp", false}, Case{"", false}, Case{"StorePopUp", true}}) {
        SCOPED_TRACE(c.alias);
        errors.clear();
        // The counters run on through the loop, so each case compares against its own starting
        // values.
        const int opened = TestAdvanced::opened, closed = TestAdvanced::closed;
        EXPECT_EQ(PopUp_Template::ReplaceAdvancedPopUp(*settings, c.alias), c.opens);
        EXPECT_EQ(PopUp_Template::IsAdvancedPopUpActive("SettingsPopUp"), !c.opens);
        EXPECT_EQ(PopUp_Template::IsAdvancedPopUpActive("StorePopUp"), c.opens);
        EXPECT_EQ(TestAdvanced::closed - closed, c.opens ? 1 : 0);
        EXPECT_EQ(TestAdvanced::opened - opened, c.opens ? 1 : 0);
        EXPECT_EQ(errors.size(), c.opens ? 0u : 1u);
        if (!c.opens && !errors.empty()) {
            EXPECT_NE(errors[0].find("'" + std::string(c.alias) + "' not found"), std::string::npos) << errors[0];
        }
    }
    // The sink writes to the local errors list by reference, so it has to be replaced before the
    // test returns.
    engine::SetLogSink(previous);
    Trace::SetEcho(echo);
    // Opening an unknown alias directly also changes nothing, and says so.
    EXPECT_FALSE(PopUp_Template::ShowAdvancedPopUp("MarketPopUp"));
    EXPECT_TRUE(PopUp_Template::IsAdvancedPopUpActive("StorePopUp"));
}

TEST_F(PopUpTest, ShippedSettingsBuildTheDefaultPoolAndPresets) {
    Start(nullptr);
    ASSERT_TRUE(PopUp_Template::Settings);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Default_PopUp_2", "Default_PopUp_3"}));
    // Showing an unknown alias falls back to "Default", so comparing the returned alias shows that
    // each preset itself is there.
    for (const char* alias : {"Default", "GDPR", "Rate"})
        EXPECT_EQ(PopUp_Template::GetPreset(alias).Alias, alias);
    EXPECT_EQ(PopUp_Template::GetPreset("GDPR").Type, PopUpType::YesNoPanel);
    EXPECT_TRUE(PopUp_Template::local()->AdvancedPopUps.empty());
}

TEST_F(PopUpTest, MissingPoolTemplateStillReportsReady) {
    // Leaves a single template, the pop-up object with just a main panel. Start-up must still call
    // back, or whoever waits for it would wait forever.
    engine::Resources::ResetTemplates();
    engine::Resources::RegisterTemplate("PopUpPrefabs/PopUpObject", [](engine::GameObject* root) {
        root->AddComponent<PopUpObject>()->MainPanel = engine::GameObject::Create("MainPanel", root);
    });
    bool ready = false;
    PopUp_Template::Initialize([&] { ready = true; });
    RunUntil([&] { return ready; });
    EXPECT_TRUE(ready);
    EXPECT_TRUE(PopUp_Template::PoolGameObject);
    EXPECT_FALSE(PopUp_Template::IsAdvancedPopUpActive("MarketPopUp"));
}

TEST(PopUpSettingsTest, DoubleNamesAndNameChecks) {
    PopUpSettings s;
    for (const char* a : {"A", "A", "A"}) {
        PopUpPreset p;
        p.Alias = a;
        s.Presets->push_back(p);
    }
    // The first "A" keeps its name, and the later two get 1 and 2.
    s.CheckDoubleNames_Presets();
    EXPECT_EQ(s.GetAllPresetsAlias(), (std::vector<std::string>{"A", "A1", "A2"}));
    // Without their digits all three aliases equal "A", so 3 is appended; index -1 leaves no entry
    // out of the count. "B" matches none and is returned as given.
    EXPECT_EQ(s.CheckPresetName(-1, "A"), "A3");
    EXPECT_EQ(s.CheckPresetName(-1, "B"), "B");
    EXPECT_EQ(PopUpSettings::RemoveNumbers("Pop12"), "Pop");
    PopUpSettings none;
    // With no preset list at all, the lookup must give an empty result.
    none.Presets.reset();
    EXPECT_FALSE(none.GetPreset("x"));
}
