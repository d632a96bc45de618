/*
 * Drives the rate manager against the real pop-up and link modules, with the player's state in a
 * plain struct that the hooks point at. SetUp starts the pop-ups and links and fills the hooks;
 * each fixture test then starts the rate module, mostly through StartModule, and sets a level
 * count. Check runs one whole prompt: request, opening, answer, closing. The remote levels are
 * read when the module starts, so a test that needs others must set them before that. The settings
 * parser is tested apart, without the engine.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Time.h"
#include "engine/gfx/tests/ui_fixture.h"
#include "framework/BackKey.h"
#include "framework/Trace.h"
#include "framework/links/Linker.h"
#include "progression/rate/RateManager.h"
#include "ui/popups/PopUps.h"

namespace {

// The prompt's state as the profile and the level session would hold it.
struct Player {
    bool seen = false;
    bool shownThisLevel = false;
    int levels = 0;
    // Levels 3 and 10 are due in the tests that leave this alone; 4 serves as the level that is
    // not.
    std::vector<int> remote{3, 10};
};

class RateTest : public UiTest {
  protected:
    Player player;
    std::vector<std::string> opened;
    RateManager* rate = nullptr;
    Linker* linker = nullptr;

    void SetUp() override {
        UiTest::SetUp();
        // Records the addresses instead of opening them, and reports success.
        engine::Application::SetUrlOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        PopUp_Template::ResetStaticState();
        RateManager_Template::ResetStaticState();
        BackKey::OnPress.Clear();
        RegisterPopUpTemplates();
        bool ready = false;
        // Readiness arrives through a callback, so frames are run until it does; the prompt cannot
        // show before the pop-up module has its settings.
        PopUp_Template::Initialize([&] { ready = true; });
        RunUntil([&] { return ready; });
        ASSERT_TRUE(ready);

        linker = engine::GameObject::Create("Links")->AddComponent<Linker>();
        LinkerSettings links;
        links.AndroidInAppPreURL = "market://details?id=";
        links.AndroidInAppBundleId = "org.example.duel";
        links.AndroidBrowserURL = "https://store.example.org/duel";
        links.WaitForSecond = 0.2f;
        linker->Initialize(links);

        auto& hooks = RateManager::Services();
        // Cleared first so that nothing set earlier remains. NewSession stays unset, as
        // CheckRatePopup does not ask for it.
        hooks = {};
        hooks.RatePopUpSeen = [this] { return &player.seen; };
        hooks.RatePopUpOnThisLevel = [this] { return &player.shownThisLevel; };
        hooks.LevelCount = [this] { return player.levels; };
        hooks.RemoteRateLevels = [this] { return player.remote; };
    }
    void TearDown() override {
        // The hooks capture this fixture, so they must go before it does.
        RateManager::Services() = {};
        RateManager_Template::ResetStaticState();
        PopUp_Template::ResetStaticState();
        BackKey::OnPress.Clear();
        engine::Application::SetUrlOpener({});
        UiTest::TearDown();
    }

    // The module started the way the game starts it, with the shipped settings asset.
    void StartModule() {
        RegisterRateModules();
        RateInitializer init;
        bool ready = false;
        // This loader calls back within the call, so `ready` can be checked without running a
        // frame.
        init.Initialize(VelmorInitParameters(
            engine::GameObject::Create("Loader"), [&] { ready = true; },
            [](const std::string& name, SettingsCallback done) { done(SettingsResources::Load(name)); }));
        ASSERT_TRUE(ready);
        rate = engine::FindObjectOfType<RateManager>();
        ASSERT_NE(rate, nullptr);
        ASSERT_EQ(RateManager_Template::i(), rate);
    }

    static PopUpObject* Shown() {
        // A pool also holds pop-ups that are not on screen; only one in use counts as shown.
        for (auto& w : *PopUp_Template::GetConfigPool("Default"))
            if (w && w->InUse()) return w.Get();
        return nullptr;
    }

    // Runs CheckRate(true) and answers the prompt (when one shows) with `answer`.
    struct Outcome {
        bool shown = false;
        bool done = false;
    };
    Outcome Check(const std::function<void(PopUpObject*)>& answer) {
        engine::Task<void> task = rate->CheckRate(true);
        Outcome out;
        // Read before any frame runs: a due prompt must be in use as soon as CheckRate returns,
        // and the task must be done already exactly when there is none.
        out.shown = Shown() != nullptr;
        EXPECT_EQ(task.IsDone(), !out.shown);   // with nothing to answer, done at once
        eng->RunFrames(30);   // the prompt's opening
        // Looked up again after the opening, to catch a prompt that vanished or turned up late in
        // those frames.
        PopUpObject* p = Shown();
        EXPECT_EQ(p != nullptr, out.shown);
        out.shown = p != nullptr;
        if (p) {
            EXPECT_FALSE(task.IsDone());   // waits for the answer
            answer(p);
        }
        // Leaves time for the closing before the task is read; `done` must be true whether or not
        // a prompt was shown.
        eng->RunFrames(40);
        out.done = task.IsDone();
        return out;
    }
};

void Yes(PopUpObject* p) { p->ButtonYes(); }
void No(PopUpObject* p) { p->ButtonNo(); }

}  // namespace

TEST_F(RateTest, ThePromptShowsOnARateLevelOncePerSessionAndNeverAfterAYes) {
    StartModule();
    EXPECT_EQ(rate->LevelsToShowRatePopUp(), (std::vector<int>{3, 10}));   // the remote list
    EXPECT_EQ(rate->SecondPopUp_PresetAlias_Android(), "Rate");

    player.levels = 3;
    // A no marks the session but not the player, so the prompt may come back on level 10.
    Outcome first = Check(No);
    EXPECT_TRUE(first.shown);
    EXPECT_TRUE(first.done);
    EXPECT_TRUE(player.shownThisLevel);
    EXPECT_FALSE(player.seen);

    // The count is still 3, a rate level, so only the session's flag can hold the prompt back.
    Outcome again = Check(No);   // the same level session
    EXPECT_FALSE(again.shown);
    EXPECT_TRUE(again.done);

    player.shownThisLevel = false;   // a new level session
    // The flag is cleared, so here the level alone decides: 4 is not in {3, 10}.
    player.levels = 4;
    EXPECT_FALSE(Check(No).shown);

    player.shownThisLevel = false;
    player.levels = 10;
    Outcome yes = Check(Yes);
    EXPECT_TRUE(yes.shown);
    EXPECT_TRUE(yes.done);
    EXPECT_TRUE(player.seen);
    eng->RunFrames(40);   // the in-app address is refused on the desktop; the web page follows
    EXPECT_EQ(opened, std::vector<std::string>{"https://store.example.org/duel"});

    // Session flag cleared and level 3 in the list: only the stored yes is left to stop the
    // prompt. The unchanged count of opened addresses shows that the store was not opened again.
    player.shownThisLevel = false;   // later sessions on a rate level: never again
    player.levels = 3;
    EXPECT_FALSE(Check(Yes).shown);
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(RateTest, EveryWayOfClosingThePromptCompletesTheWaitButOnlyYesCountsAsSeen) {
    StartModule();
    struct Case {
        const char* name;
        std::function<void(PopUpObject*)> answer;
        bool seen;
    };
    const std::vector<Case> cases = {
        {"yes", Yes, true},
        {"no", No, false},
        {"tap outside", [](PopUpObject* p) { p->ButtonOutside(); }, false},
        {"back key", [](PopUpObject*) { BackKey::OnPress.Invoke(true); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh player; otherwise the yes of the first case would keep the
        // prompt from showing in the others.
        player = {};
        player.levels = 3;
        opened.clear();
        const Outcome out = Check(c.answer);
        EXPECT_TRUE(out.shown);
        EXPECT_TRUE(out.done);
        EXPECT_EQ(player.seen, c.seen);
        // The prompt must be back in its pool, or the next case would find this one and take it
        // for its own.
        EXPECT_EQ(Shown(), nullptr);
        eng->RunFrames(40);
        // The store address is expected after a yes and after no other answer.
        EXPECT_EQ(opened.empty(), !c.seen);
    }
}

TEST_F(RateTest, TheBackKeyAnswersOnlyOnce) {
    StartModule();
    player.levels = 3;
    int answers = 0;
    // Called directly rather than through CheckRate, because a task completes once and could not
    // show how often the response ran.
    ASSERT_TRUE(rate->CheckRatePopup(true, [&] { ++answers; }));
    // The first press already answers. The second comes in the same frame and the third after the
    // closing; neither may raise the count to 2.
    BackKey::OnPress.Invoke(true);   // also during the opening
    BackKey::OnPress.Invoke(true);
    eng->RunFrames(40);
    BackKey::OnPress.Invoke(true);
    eng->RunFrames(10);
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(player.seen);
}

TEST_F(RateTest, AQueryAnswersWhetherTheLevelIsARateLevelAndShowsNothing) {
    StartModule();
    player.levels = 3;
    int responses = 0;
    // The query answers true, yet its response must not run: nobody was asked anything.
    EXPECT_TRUE(rate->CheckRatePopup(false, [&] { ++responses; }));
    player.levels = 4;
    EXPECT_FALSE(rate->CheckRatePopup(false, [&] { ++responses; }));
    eng->RunFrames(20);
    EXPECT_EQ(Shown(), nullptr);
    EXPECT_FALSE(player.shownThisLevel);
    EXPECT_EQ(responses, 0);

    // CheckRate(false) shows nothing and completes at once.
    player.levels = 3;
    engine::Task<void> task = rate->CheckRate(false);
    EXPECT_TRUE(task.IsDone());
    EXPECT_EQ(Shown(), nullptr);
}

TEST_F(RateTest, TheRemoteListIsCopiedOnceAtStartAndAnEmptyOneNeverPrompts) {
    // Emptied before the start, so the empty list replaces the asset's. With {3} set afterwards
    // and the player on level 3, a manager that read the list again would prompt.
    player.remote = {};
    StartModule();
    player.remote = {3};   // a later remote update changes nothing
    player.levels = 3;
    EXPECT_FALSE(Check(Yes).shown);
    EXPECT_TRUE(rate->LevelsToShowRatePopUp().empty());
}

TEST_F(RateTest, WithoutSettingsTheModuleIsReadyButNeverPrompts) {
    std::vector<std::string> errors;
    Trace::SetEcho(true);
    // Keeps only this module's lines, since other modules may log through the same sink.
    Trace::SetDeviceLogSink([&](std::string_view line) {
        if (line.find("Rate: ") != std::string_view::npos) errors.emplace_back(line);
    });
    // The null asset comes by two paths: handed over by the loader, or passed by the initializer
    // itself when there is no loader. Both must report ready and log one error.
    for (bool withLoader : {true, false}) {
        SCOPED_TRACE(withLoader ? "the asset is missing" : "no settings loader");
        RegisterRateModules();
        RateInitializer init;
        bool ready = false;
        VelmorInitParameters params(engine::GameObject::Create("Loader"), [&] { ready = true; }, {});
        if (withLoader) params.ScriptableObjectLoaderHelper = [](const std::string&, SettingsCallback done) { done(nullptr); };
        init.Initialize(params);
        EXPECT_TRUE(ready);
        rate = dynamic_cast<RateManager*>(RateManager_Template::i());
        ASSERT_NE(rate, nullptr);
        EXPECT_FALSE(rate->HasSettings());
        player.levels = 3;
        EXPECT_FALSE(Check(Yes).shown);
        // Destroyed at once, so that the next round finds its own manager and not this one.
        engine::DestroyImmediate(rate->gameObject());
    }
    // The sink refers to the local `errors`, so it is removed before the test ends.
    Trace::SetDeviceLogSink(nullptr);
    Trace::SetEcho(false);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("RateSettings"), std::string::npos);
}

TEST(RateSettingsRead, BadFieldsAreErrorsAndMissingOnesKeepTheirDefaults) {
    struct Case {
        const char* json;
        bool ok;
        std::vector<int> levels;
    };
    // The failing cases cover a list of the wrong kind, a level that is not whole, a preset that
    // is not a text and a root that is not an object. The empty object passes, as a missing field
    // is no error.
    const std::vector<Case> cases = {
        {R"({"RateLevels": [3, 10], "PopUpPreset_second_Android": "Rate"})", true, {3, 10}},
        {R"({})", true, {}},
        {R"({"RateLevels": "3"})", false, {}},
        {R"({"RateLevels": [3, 4.5]})", false, {}},
        {R"({"PopUpPreset_first": 7})", false, {}},
        {R"([1, 2])", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        RateSettings s;
        std::string error;
        EXPECT_EQ(RateSettings::Read(nlohmann::ordered_json::parse(c.json), s, &error), c.ok);
        // The error text is filled exactly when reading fails, so a success must leave it empty.
        EXPECT_EQ(error.empty(), c.ok);
        if (c.ok) {
            EXPECT_EQ(s.RateLevels, c.levels);
        }
    }
}
