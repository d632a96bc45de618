// The ads test console over our house-ad network on a headless engine: the stamped lines of the
// events and of the load answers (the answer above the events its call raised, newest first on
// screen), the statuses and their colours, the check buttons left out of the refresh until the
// next second, and no handler left on the manager's events once the console is switched off,
// with or without the manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "devtools/adsconsole/TestAdmob.h"
#include "engine/Scene.h"
#include "engine/gfx/Graphic.h"
#include "framework/time/DateTime.h"
#include "monetization/ads/AdNetwork.h"
#include "monetization/ads/tests/AdsManagerTest.h"

namespace {

using houseads::AdNetwork;

class TestAdmobTest : public AdsManagerTest {
  protected:
    void SetUp() override {
        AdsManagerTest::SetUp();
        setenv("TZ", "UTC", 1);
        tzset();
        clock = DateTime(2026, 3, 10, 9, 5, 3).Ticks();
        DateTime::SetUtcClock([this] { return clock; });
        RegisterAdmobTestScene();
        engine::SceneManager::RegisterScene("Empty", [](engine::Scene&) {});
    }
    void TearDown() override {
        DateTime::SetUtcClock(nullptr);
        unsetenv("TZ");
        tzset();
        AdsManagerTest::TearDown();
    }
    // The shipped units and one banner, "Main", at the bottom.
    static SettingsAsset WithBanner() {
        auto j = std::make_shared<nlohmann::ordered_json>(*SettingsResources::Load("AdSettings"));
        (*j)["BannerConfigs"] = nlohmann::ordered_json::array(
            {{{"Alias", "Main"}, {"AdUnitID_Android", "ca-app-pub-house/banner"}, {"NoAdsDependant", false},
              {"BannerSize", 0}, {"BannerPosition", 1}}});
        return j;
    }
    // The manager (kept across scenes) and the console's scene.
    TestAdmob* Open(SettingsAsset settings) {
        AdManager* m = Start(std::move(settings));
        engine::DontDestroyOnLoad(m->gameObject());
        engine::SceneManager::LoadScene(AdTesterMenuButton::SceneName);
        eng->RunFrames(2);
        auto all = engine::FindObjectsOfType<TestAdmob>();
        return all.empty() ? nullptr : all.front();
    }
    static std::string Text(const engine::Weak<engine::Label>& l) { return l.Get() ? l->text() : "<none>"; }
    static std::string Colour(const engine::Weak<engine::Label>& l) {
        if (!l.Get()) return "<none>";
        const engine::Color c = l->color;
        return std::to_string(int(c.r * 255 + 0.5f)) + "," + std::to_string(int(c.g * 255 + 0.5f)) + "," +
               std::to_string(int(c.b * 255 + 0.5f));
    }
    static bool On(const engine::Weak<engine::GameObject>& g) { return g.Get() && g->ActiveSelf(); }
    std::int64_t clock = 0;
};

TEST_F(TestAdmobTest, ABannerLoadedAtNineOFiveOThreeIsStampedAndItsAnswerStandsBelowItOnScreen) {
    TestAdmob* t = Open(WithBanner());
    ASSERT_NE(t, nullptr);
    Seconds(1);   // the start-up's own preloads are in
    t->lines->clear();
    EXPECT_EQ(Text(t->BannerStatus), "No Instance");
    EXPECT_EQ(Colour(t->BannerStatus), "255,0,0");
    EXPECT_TRUE(On(t->Banner_LoadAd_Button));
    EXPECT_FALSE(On(t->Banner_Show_Button));

    t->Banner_LoadAd();
    EXPECT_EQ(Text(t->BannerStatus), "Loading...");
    EXPECT_FALSE(On(t->Banner_LoadAd_Button));
    EXPECT_FALSE(On(t->Banner_Show_Button));
    Seconds(1);
    ASSERT_EQ(*t->lines, (std::vector<std::string>{"09:05:03 Cargando Banner", "09:05:03 Banner Loaded"}));
    EXPECT_EQ(Text(t->console), "09:05:03 Banner Loaded\n09:05:03 Cargando Banner");
    // The banner unit counts a loaded banner as shown.
    EXPECT_EQ(Text(t->BannerStatus), "Shown");
    EXPECT_EQ(Colour(t->BannerStatus), "0,255,0");
    EXPECT_FALSE(On(t->Banner_LoadAd_Button));
    EXPECT_TRUE(On(t->Banner_Show_Button));

    // The toggle: hidden and shown again, the caption following.
    clock += TimeSpan(0, 0, 7).Ticks;
    t->Banner_Show();
    EXPECT_EQ(t->lines->back(), "09:05:10 Ocultando Banner");
    EXPECT_EQ(Text(t->ShowHideBannerText), "Show");
    EXPECT_EQ(Text(t->BannerStatus), "Hidden");
    EXPECT_EQ(Colour(t->BannerStatus), "255,235,4");
    EXPECT_TRUE(On(t->Banner_Show_Button));
    t->Banner_Show();
    EXPECT_EQ(t->lines->back(), "09:05:10 Mostrando Banner");
    EXPECT_EQ(Text(t->ShowHideBannerText), "Hide");
    EXPECT_EQ(Text(t->BannerStatus), "Shown");

    // A second load finds the view: its answer, and no event.
    const std::size_t before = t->lines->size();
    t->Banner_LoadAd();
    Seconds(1);
    ASSERT_EQ(t->lines->size(), before + 1);
    EXPECT_EQ(t->lines->back(), "09:05:10 Ya hay un Banner cargado");
}

TEST_F(TestAdmobTest, WithoutABannerTheToggleSaysSoAndTheLoadAnswersTheMissingInstance) {
    TestAdmob* t = Open(SettingsResources::Load("AdSettings"));
    ASSERT_NE(t, nullptr);
    t->Banner_Show();
    t->Banner_LoadAd();
    EXPECT_EQ(*t->lines, (std::vector<std::string>{"09:05:03 No existe el Banner!",
                                                   "09:05:03 Error inesperado \xC2\xBFLa instancia es null?"}));
    EXPECT_EQ(Text(t->BannerStatus), "No Instance");
}

TEST_F(TestAdmobTest, TheAnswerOfALoadGoesBeforeTheEventsItsCallRaised) {
    // Offline at start-up: the preloads fail, so the video is not loaded.
    engine::Application::SetReachabilityOverride(0);
    TestAdmob* t = Open(SettingsResources::Load("AdSettings"));
    ASSERT_NE(t, nullptr);
    Seconds(1);
    engine::Application::SetReachabilityOverride(-1);
    t->lines->clear();
    // A network that answers inside the call: its loading report reaches the manager's event at once.
    Ad_Video_Rewarded* unit = AdManager_Template::GetRewarded("default");
    ASSERT_NE(unit, nullptr);
    const int relay = unit->_internalAdIsLoading.Add([] { AdManager_Template::OnRewarded_UpdateUI_AdIsLoading.Raise(); });
    ASSERT_FALSE(AdManager_Template::Rewarded_isLoaded());
    ASSERT_FALSE(AdManager_Template::Rewarded_isLoading());
    t->Rewarded_LoadAd();
    unit->_internalAdIsLoading.Remove(relay);
    ASSERT_EQ(*t->lines, (std::vector<std::string>{"09:05:03 Cargando Rewarded", "09:05:03 Rewarded UPDATE UI IsLoading"}));
    EXPECT_TRUE(On(t->Rewarded_LoadingVisuals));
    eng->RunFrame();
    EXPECT_EQ(Text(t->console).substr(0, 38), "09:05:03 Rewarded UPDATE UI IsLoading\n");
}

TEST_F(TestAdmobTest, StatusesFollowTheTableLoadedAndLoadingIsReadyInMagenta) {
    TestAdmob* t = Open(SettingsResources::Load("AdSettings"));
    ASSERT_NE(t, nullptr);
    Ad_Video_Interstitial* unit = AdManager_Template::GetInterstitial("VideoInterstitial");
    ASSERT_NE(unit, nullptr);
    // Let the start-up settle, then take the unit to a known state.
    Seconds(2);
    struct Case {
        const char* what;
        bool load;          // load the ad first
        bool loadingAgain;  // then mark a reload in progress
        const char* text;
        const char* colour;
        bool loadButton, showButton;
    };
    t->Interstitial_LoadAd();
    Seconds(1);
    ASSERT_TRUE(AdManager_Template::Interstitial_isLoaded());
    const std::vector<Case> cases = {
        {"loaded", true, false, "Ready", "0,255,0", false, true},
        {"loaded and loading", true, true, "Ready", "255,0,255", false, true},
    };
    for (const Case& c : cases) {
        unit->loading(c.loadingAgain);
        t->RefresAllStatus(false);
        EXPECT_EQ(Text(t->InterstitialStatus), c.text) << c.what;
        EXPECT_EQ(Colour(t->InterstitialStatus), c.colour) << c.what;
        EXPECT_EQ(On(t->Interstitial_LoadAd_Button), c.loadButton) << c.what;
        EXPECT_EQ(On(t->Interstitial_Show_Button), c.showButton) << c.what;
        EXPECT_TRUE(On(t->Interstitial_LoadShowAd_Button)) << c.what;
    }
    unit->loading(false);
    // Shown: the ad is used up; the console's status says so once refreshed.
    t->Interstitial_Show();
    EXPECT_EQ(t->lines->back(), "09:05:03 Mostrando Interstitial...");
    Seconds(0.2);
    EXPECT_NE(std::find(t->lines->begin(), t->lines->end(), "09:05:03 Interstitial Opening"), t->lines->end());
    AdNetwork::Get().PressClose();
    Seconds(0.2);
    EXPECT_NE(std::find(t->lines->begin(), t->lines->end(), "09:05:03 Interstitial Closed"), t->lines->end());
    t->RefresAllStatus(false);
    if (!AdManager_Template::Interstitial_isLoaded() && !AdManager_Template::Interstitial_isLoading()) {
        EXPECT_EQ(Text(t->InterstitialStatus), "No Ad");
        EXPECT_EQ(Colour(t->InterstitialStatus), "255,0,0");
        EXPECT_TRUE(On(t->Interstitial_LoadAd_Button));
        EXPECT_FALSE(On(t->Interstitial_Show_Button));
    }
}

TEST_F(TestAdmobTest, ACheckPrintsTheRulesAnswerAndTheStatusWaitsForTheNextSecond) {
    TestAdmob* t = Open(SettingsResources::Load("AdSettings"));
    ASSERT_NE(t, nullptr);
    Seconds(2);
    Ad_Video_Interstitial* unit = AdManager_Template::GetInterstitial("VideoInterstitial");
    ASSERT_NE(unit, nullptr);
    const std::string shown = Text(t->InterstitialStatus);
    // A change that raises no event: only the periodic refresh shows it.
    unit->loading(!unit->loading());
    t->Interstitial_Check();
    // The shipped interstitial rule waits out its pause after start-up; the rewarded rule shows.
    EXPECT_EQ(t->lines->back(), "09:05:03 Interstitial Behaviour said: Do nothing");
    t->Rewarded_Check();
    EXPECT_EQ(t->lines->back(), "09:05:03 Rewarded Behaviour said: Show Ad");
    EXPECT_EQ(Text(t->InterstitialStatus), shown) << "a check leaves the statuses alone";
    Seconds(1.1);
    t->RefresAllStatus(false);
    const std::string now = Text(t->InterstitialStatus) + " " + Colour(t->InterstitialStatus);
    unit->loading(!unit->loading());
    eng->RunFrames(2);
    EXPECT_EQ(Text(t->InterstitialStatus) + " " + Colour(t->InterstitialStatus), now)
        << "the refresh waits for its second";
    Seconds(1.1);
    EXPECT_NE(Text(t->InterstitialStatus) + " " + Colour(t->InterstitialStatus), now) << "the periodic refresh came";
}

TEST_F(TestAdmobTest, SwitchedOffTheConsoleLeavesNoHandlerWithOrWithoutTheManager) {
    for (bool managerGone : {false, true}) {
        SCOPED_TRACE(managerGone ? "manager destroyed first" : "manager alive");
        const auto count = [] {
            return AdManager_Template::OnBannerLoaded.Count() + AdManager_Template::OnRewardedClosed.Count();
        };
        AdManager* m = Start(SettingsResources::Load("AdSettings"));
        engine::DontDestroyOnLoad(m->gameObject());
        const std::size_t base = count();
        engine::SceneManager::LoadScene(AdTesterMenuButton::SceneName);
        eng->RunFrames(2);
        auto consoles = engine::FindObjectsOfType<TestAdmob>();
        TestAdmob* t = consoles.empty() ? nullptr : consoles.front();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->Subscribed(), 19u);
        EXPECT_EQ(count(), base + 2);
        if (managerGone)
            for (auto* m : engine::FindObjectsOfType<AdManager>()) engine::DestroyImmediate(m->gameObject());
        engine::SceneManager::LoadScene("Empty");
        eng->RunFrames(2);
        EXPECT_TRUE(engine::FindObjectsOfType<TestAdmob>().empty());
        EXPECT_EQ(count(), base);
        // Every event raised after leaving reaches nobody (a handler of a gone console would crash here).
        for (AdEvent* e : {&AdManager_Template::OnBannerLoaded, &AdManager_Template::OnInterstitialClosed,
                           &AdManager_Template::OnRewarded_UpdateUI_AdIsNotLoading})
            e->Raise();
        for (auto* m : engine::FindObjectsOfType<AdManager>()) engine::DestroyImmediate(m->gameObject());
        AdManager_Template::ResetStaticState();
    }
}

TEST_F(TestAdmobTest, StampsHaveTwoDigitsAndInsertedLinesKeepTheirOwnTime) {
    EXPECT_EQ(TestAdmob::ToHourTimeString(0), "00");
    EXPECT_EQ(TestAdmob::ToHourTimeString(9), "09");
    EXPECT_EQ(TestAdmob::ToHourTimeString(10), "10");
    TestAdmob* t = Open(SettingsResources::Load("AdSettings"));
    ASSERT_NE(t, nullptr);
    t->lines->clear();
    t->AddLine("b");
    t->InsertLineAt("a", 0, DateTime(2026, 1, 1, 23, 59, 58, 0, DateTimeKind::Local));
    t->InsertLineAt("z", 99);
    EXPECT_EQ(*t->lines, (std::vector<std::string>{"23:59:58 a", "09:05:03 b", "09:05:03 z"}));
}

}  // namespace
