// The ads manager over the house-ad network: start-up, loads and their answers, the launch
// rules, the rewarded video's one-shot handlers and the card's Close button.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/gfx/tests/ui_fixture.h"
#include "framework/SettingsResources.h"
#include "framework/Trace.h"
#include "framework/remote/RemoteConfigManager.h"
#include "framework/time/DateTime.h"
#include "gameflow/flow/GameFlow.h"
#include "gameflow/screens/StartScreens.h"
#include "monetization/ads/AdsServices.h"
#include "monetization/ads/AdManager.h"
#include "monetization/ads/HouseAdCard.h"
#include "monetization/ads/tests/AdsManagerTest.h"
#include "framework/VelmorController.h"
#include "ui/popups/PopUps.h"

namespace {

using houseads::AdNetwork;
using houseads::LoadOutcome;
using houseads::ShowOutcome;

class AdsTest : public AdsManagerTest {
  protected:
    void SetUp() override {
        AdsManagerTest::SetUp();
        ads->THRLVL_STATIC_INTERSTITIAL = 2;
        ads->THRLVL_VIDEO_INTERSTITIAL = 4;
        ads->THRLVL_INITIAL_INTERSTITIAL = 3;
        ads->INTERSTITIAL_AFTER_GAME = true;
    }
};

// The time gates run on the game's clock, which a headless run moves by its frames: an
// interstitial's gate opens at the same frame of every run, whatever the machine's speed.
TEST(AdClockTest, TheTimeGatesReadTheGameClock) {
    std::int64_t ticks = DateTime(2030, 5, 1, 12, 0, 0, 0, DateTimeKind::Utc).Ticks();
    DateTime::SetUtcClock([&ticks] { return ticks; });
    const double kept = Ad_Video_Behaviour_Interstitial_Time::InterstitialTime;
    const double start = AdClock::Now();
    EXPECT_DOUBLE_EQ(start, 1903867200.0);  // 2030-05-01 12:00:00 UTC
    Ad_Video_Behaviour_Interstitial_Time::ResetInterstitialTime();
    EXPECT_DOUBLE_EQ(Ad_Video_Behaviour_Interstitial_Time::InterstitialTime,
                     start + Ad_Video_Behaviour_Interstitial_Time::TIME_WITHOUT_AD);
    ticks += 90 * TimeSpan::TicksPerSecond + TimeSpan::TicksPerSecond / 2;
    EXPECT_DOUBLE_EQ(AdClock::Now(), start + 90.5);
    DateTime::SetUtcClock({});
    Ad_Video_Behaviour_Interstitial_Time::InterstitialTime = kept;
}

TEST_F(AdsTest, StartUpBuildsTheShippedUnitsRequestsTheFirstLoadsAndReportsReadyOnce) {
    EXPECT_EQ(AdManager_Template::GetRewarded("default"), nullptr);
    EXPECT_TRUE(Logged("Ads -> ERROR NO REWARDED DICTIONARY"));
    Start();
    EXPECT_EQ(ready, 1);
    // A player outside the EU without an answer counts as agreeing.
    EXPECT_EQ(profile->GDPRAnswer, GDPRAnswerEnum::AnswerYes);
    EXPECT_TRUE(AdManager_Template::Request()->extras.empty());
    ASSERT_NE(AdManager_Template::GetRewarded("default"), nullptr);
    EXPECT_EQ(AdManager_Template::GetRewarded("elsewhere"), nullptr);
    EXPECT_TRUE(Logged("Ads -> ERROR Alias is not on rewarded dictionary"));
    // Static, video and rewarded are loading; after the network's delay they are loaded.
    EXPECT_EQ(AdNetwork::Get().PendingLoads(), 3u);
    EXPECT_EQ(AdManager_Template::Rewarded_LoadAd(false), LoadAdResponse::Loading);
    Seconds(0.6);
    EXPECT_TRUE(AdManager_Template::Rewarded_isLoaded());
    EXPECT_TRUE(AdManager_Template::Interstitial_isLoaded());  // the video interstitial is first
    EXPECT_EQ(AdManager_Template::Rewarded_LoadAd(true), LoadAdResponse::Loaded);
    EXPECT_EQ(AdNetwork::Get().Current(), nullptr);  // a loaded unit is not shown by a load
    // Banners: none configured, so the facade answers as without one.
    EXPECT_EQ(AdManager_Template::Banner_LoadAd(true), LoadAdResponse::Error);
    AdManager_Template::Banner_Show();
    EXPECT_FALSE(AdManager_Template::Banner_Shown());
}

TEST_F(AdsTest, LoadAnswersFollowTheNetworkAndTheNoAdsState) {
    struct Case {
        const char* name;
        LoadOutcome outcome;
        bool offline;
        bool loaded;
        const char* log;
    };
    int failed = 0, loadedEvents = 0;
    for (const Case& c : {Case{"fill", LoadOutcome::Fill, false, true, ""},
                          Case{"no fill", LoadOutcome::NoFill, false, false, "No fill"},
                          Case{"failed", LoadOutcome::NetworkError, false, false, "Network error"},
                          Case{"offline", LoadOutcome::Fill, true, false, "Network error"}}) {
        SCOPED_TRACE(c.name);
        AdManager_Template::ResetStaticState();
        for (auto* go : engine::FindObjectsOfType<AdManager>()) engine::DestroyImmediate(go->gameObject());
        AdNetwork::Get().ScriptLoad(LoadOutcome::Fill);  // static interstitial
        AdNetwork::Get().ScriptLoad(LoadOutcome::Fill);  // video interstitial
        AdNetwork::Get().ScriptLoad(c.outcome);          // the rewarded video
        engine::Application::SetReachabilityOverride(c.offline ? 0 : -1);
        failed = loadedEvents = 0;
        AdManager_Template::OnRewardedFailedToLoad.Add([&] { ++failed; });
        AdManager_Template::OnRewardedLoaded.Add([&] { ++loadedEvents; });
        Start();
        Seconds(0.6);
        EXPECT_EQ(AdManager_Template::Rewarded_isLoaded(), c.loaded);
        EXPECT_EQ(loadedEvents, c.loaded ? 1 : 0);
        EXPECT_EQ(failed, c.loaded ? 0 : 1);
        EXPECT_FALSE(AdManager_Template::Rewarded_isLoading());  // ready for the next load
        if (!c.loaded) {
            EXPECT_EQ(AdManager_Template::Rewarded_LoadAd(false), LoadAdResponse::Started);
        }
        engine::Application::SetReachabilityOverride(-1);
    }
    // A no-ads player: the interstitials (no-ads dependent) refuse, the rewarded video not.
    profile->NoAds = true;
    Ad_Video_Interstitial* st = AdManager_Template::GetInterstitial("StaticInterstitial");
    ASSERT_TRUE(st);
    Seconds(0.6);
    AdManager::LaunchInterstitial(AdManager::InterstitialPoints::AfterGame, [] {});
    EXPECT_EQ(AdNetwork::Get().Current(), nullptr);
}

TEST_F(AdsTest, UnitIdsMustBeginWithTheNetworkPrefix) {
    nlohmann::ordered_json j = {
        {"InterstitialConfigs",
         {{{"Alias", "VideoInterstitial"}, {"AdUnitID_Android", "Add your UnirtID here"}},
          {{"Alias", "StaticInterstitial"}, {"AdUnitID_Android", "x-ca-app-pub-house/1"}},
          {{"Alias", "InitialInterstitial"}, {"AdUnitID_Android", "ca-app-pub-house/2"}}}},
        {"RewardedConfigs", nlohmann::ordered_json::array()}};
    Start(std::make_shared<const nlohmann::ordered_json>(j));
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(AdManager_Template::GetInterstitial("VideoInterstitial"), nullptr);
    EXPECT_EQ(AdManager_Template::GetInterstitial("StaticInterstitial"), nullptr);  // prefix mid-id
    EXPECT_NE(AdManager_Template::GetInterstitial("InitialInterstitial"), nullptr);
    // The entry at position 0 was refused: no default, whatever follows.
    EXPECT_EQ(AdManager_Template::Interstitial_LoadAd(false), LoadAdResponse::Error);
    EXPECT_EQ(AdManager_Template::Rewarded_LoadAd(false), LoadAdResponse::Error);
    EXPECT_TRUE(Logged("AdUnitID for Interstitial Alias: VideoInterstitial is NOT CORRECT!"));
}

TEST_F(AdsTest, WithoutSettingsTheModuleStillReportsReadyAndTheFacadeAnswersAsWithoutUnits) {
    Start(nullptr);
    eng->RunFrames(10);
    EXPECT_EQ(ready, 1);
    EXPECT_FALSE(AdManager_Template::Built());
    EXPECT_TRUE(Logged("AdManager Cannot Initialize, It has No Settings!"));
    EXPECT_EQ(AdManager_Template::Interstitial_LoadAd(true), LoadAdResponse::Error);
    EXPECT_EQ(AdManager_Template::Rewarded_LoadAd(true), LoadAdResponse::Error);
    EXPECT_EQ(AdManager_Template::Rewarded_Check(false), AdVideoBehaviourResponse::None);
    EXPECT_FALSE(AdManager_Template::Interstitial_isLoaded());
}

TEST_F(AdsTest, AStoredNoKeepsEveryRequestNonPersonalisedForTheRun) {
    profile->GDPRAnswer = GDPRAnswerEnum::AnswerNo;
    Start();
    EXPECT_EQ(AdManager_Template::Request()->extras.at("npa"), "1");
    EXPECT_EQ(AdNetwork::Get().LastRequestExtras().at("npa"), "1");
    EXPECT_FALSE(AdNetwork::Get().PersonalisedConsent());
    EXPECT_EQ(profile->GDPRAnswer, GDPRAnswerEnum::AnswerNo);
}

TEST_F(AdsTest, AfterGameInterstitialWaitsForTheGateThenShowsAndContinuesOnClose) {
    Start();
    Seconds(0.6);
    int continued = 0;
    // Within SECONDS_WITHOUT_AD of start-up: at once, no ad.
    now += 89;
    AdManager::LaunchInterstitial(AdManager::InterstitialPoints::AfterGame, [&] { ++continued; });
    EXPECT_EQ(continued, 1);
    EXPECT_EQ(AdNetwork::Get().Current(), nullptr);
    // Exactly at the gate: still held back.
    now += 1;
    AdManager::LaunchInterstitial(AdManager::InterstitialPoints::AfterGame, [&] { ++continued; });
    EXPECT_EQ(continued, 2);
    // Switched-off point: at once.
    now += 1;
    AdManager::LaunchInterstitial(AdManager::InterstitialPoints::BeforeGame, [&] { ++continued; });
    EXPECT_EQ(continued, 3);
    // Past the gate: the video interstitial shows; the continuation waits for its close.
    AdManager::LaunchInterstitial(AdManager::InterstitialPoints::AfterGame, [&] { ++continued; });
    EXPECT_EQ(continued, 3);
    ASSERT_NE(AdNetwork::Get().Current(), nullptr);
    EXPECT_EQ(AdNetwork::Get().Current()->unitId, "ca-app-pub-house/video-interstitial");
    eng->RunFrames(30);
    EXPECT_EQ(continued, 3);
    AdNetwork::Get().PressClose();
    eng->RunFrames(2);
    EXPECT_EQ(continued, 4);  // once, though two close handlers ran
    // The close moved the gate and reloaded the interstitial.
    AdManager::LaunchInterstitial(AdManager::InterstitialPoints::AfterGame, [&] { ++continued; });
    EXPECT_EQ(continued, 5);
    EXPECT_EQ(AdNetwork::Get().Current(), nullptr);
    Seconds(0.6);
    EXPECT_TRUE(AdManager::GetInterstitial(0)->Is_Loaded());
}

TEST_F(AdsTest, LaunchedRewardedVideoRunsExactlyOneHandler) {
    Start();
    Seconds(0.6);
    struct Case {
        const char* name;
        ShowOutcome outcome;
        int closed, completed;
    };
    for (const Case& c : {Case{"watched", ShowOutcome::WatchToEnd, 0, 1},
                          Case{"closed early", ShowOutcome::CloseEarly, 1, 0}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(AdManager_Template::Rewarded_isLoaded());
        int closed = 0, completed = 0, managerClosed = 0;
        int token = AdManager_Template::OnRewardedClosed.Add([&] { ++managerClosed; });
        const double gateBefore = Ad_Video_Behaviour_Interstitial_Time::GetInterstitialTime();
        const int loadsBefore = AdNetwork::Get().LoadsAnswered();
        now += 10;
        AdNetwork::Get().ScriptShow(c.outcome);
        AdManager::LaunchRewarded([&] { ++closed; }, [&] { ++completed; });
        Seconds(6);
        EXPECT_EQ(closed, c.closed);
        EXPECT_EQ(completed, c.completed);
        EXPECT_EQ(managerClosed, 1);
        EXPECT_EQ(AdNetwork::Get().Current(), nullptr);
        // A reward moves the interstitial gate; an early close does not.
        EXPECT_EQ(Ad_Video_Behaviour_Interstitial_Time::GetInterstitialTime() != gateBefore,
                  c.completed == 1);
        AdManager_Template::OnRewardedClosed.Remove(token);
        // The close reloaded the next video.
        EXPECT_EQ(AdNetwork::Get().LoadsAnswered(), loadsBefore + 1);
        EXPECT_TRUE(AdManager_Template::Rewarded_isLoaded());
    }
}

TEST_F(AdsTest, TheCardCountsDownAndItsCloseButtonEndsTheVideo) {
    Start();
    Seconds(0.6);
    HouseAdCard* card = HouseAdCard::Current();
    ASSERT_TRUE(card);
    Ad_Video_Rewarded* v = AdManager_Template::GetRewarded("default");
    int completed = 0, closed = 0;
    v->OnRewardedCompleted.Add([&] { ++completed; });
    v->OnRewardedClosed.Add([&] { ++closed; });
    int loadingUi = 0, notLoadingUi = 0;
    v->OnReward_UpdateUI_AdIsLoading.Add([&] { ++loadingUi; });
    v->OnReward_UpdateUI_AdIsNotLoading.Add([&] { ++notLoadingUi; });
    EXPECT_EQ(v->Check(false), AdVideoBehaviourResponse::Show);  // loaded: shown at once
    eng->RunFrames(2);
    ASSERT_TRUE(card->card->ActiveSelf());
    EXPECT_EQ(card->countdown->text(), "Reward in 5 s");
    Seconds(2);
    EXPECT_EQ(card->countdown->text(), "Reward in 3 s");
    // The player gives up: no reward.
    card->closeButton->OnClickDown_zero.Invoke();
    eng->RunFrames(2);
    EXPECT_FALSE(card->card->ActiveSelf());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(completed, 0);
    // Next time the player waits: the reward comes at the end, the close when pressed.
    Seconds(0.6);
    v->Check(false);
    Seconds(5.2);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(card->countdown->text(), "Reward earned!");
    card->closeButton->OnClickDown_zero.Invoke();
    eng->RunFrames(6);
    EXPECT_EQ(closed, 2);
    // Both videos were loaded when asked for (the first close reloaded the next): no greying,
    // and the buttons are told after each close that nothing loads.
    EXPECT_EQ(loadingUi, 0);
    EXPECT_EQ(notLoadingUi, 2);
}

TEST_F(AdsTest, TheRewardedRuleTellsAnOfflinePlayerAndGivesUpOnASlowFetch) {
    Start();
    Ad_Video_Rewarded* v = AdManager_Template::GetRewarded("default");
    int loadingUi = 0, notLoadingUi = 0;
    v->OnReward_UpdateUI_AdIsLoading.Add([&] { ++loadingUi; });
    v->OnReward_UpdateUI_AdIsNotLoading.Add([&] { ++notLoadingUi; });
    Seconds(0.6);
    engine::Application::SetReachabilityOverride(0);
    EXPECT_EQ(v->Check(false), AdVideoBehaviourResponse::None);
    EXPECT_TRUE(Logged("No Internet Reachability"));
    EXPECT_EQ(AdNetwork::Get().Current(), nullptr);
    engine::Application::SetReachabilityOverride(-1);
    // Watch once, then ask again while the network is slower than the rule's 8 s.
    AdNetwork::Get().ScriptShow(ShowOutcome::CloseEarly);
    v->Check(false);
    eng->RunFrames(3);
    Seconds(0.6);  // the reload after the close answers at once
    AdNetwork::Get().loadSeconds = 9;
    AdNetwork::Get().ScriptShow(ShowOutcome::CloseEarly);
    v->Check(false);  // loaded: no fetch
    eng->RunFrames(6);
    loadingUi = notLoadingUi = 0;
    v->Check(false);
    EXPECT_EQ(v->Check(false), AdVideoBehaviourResponse::Show);  // a second request: no second fetch
    EXPECT_EQ(loadingUi, 0);
    eng->RunFrame();
    EXPECT_EQ(loadingUi, 1);
    Seconds(8.1);
    EXPECT_EQ(notLoadingUi, 1);
    Seconds(1);  // the late video stays loaded for the next request; nothing is shown
    EXPECT_TRUE(v->Is_Loaded());
    EXPECT_EQ(AdNetwork::Get().Current(), nullptr);
}

TEST_F(AdsTest, LoadAnswersOfTheBaseProtocol) {
    Start();
    Ad_Video_Interstitial* st = AdManager_Template::GetInterstitial("StaticInterstitial");
    ASSERT_TRUE(st);
    int loadingEvents = 0;
    bool loadingWhenRaised = true;
    st->_internalAdIsLoading.Add([&] {
        ++loadingEvents;
        loadingWhenRaised = st->is_Loading();
    });
    Seconds(0.6);
    ASSERT_TRUE(st->Is_Loaded());
    // Show consumes the ad; a second show loads one for later and shows nothing.
    st->Show();
    ASSERT_NE(AdNetwork::Get().Current(), nullptr);
    AdNetwork::Get().PressClose();
    eng->RunFrames(2);
    EXPECT_FALSE(st->Is_Loaded());
    st->Show();
    EXPECT_TRUE(st->is_Loading());
    EXPECT_EQ(loadingEvents, 1);
    EXPECT_FALSE(loadingWhenRaised);  // raised before the flag is set
    EXPECT_EQ(st->LoadAd(true), LoadAdResponse::Loading);
    Seconds(0.6);
    EXPECT_EQ(AdNetwork::Get().Current(), nullptr);  // a preload does not show
    // A unit without a request counts as not initialised.
    Ad_Video_Interstitial bare;
    EXPECT_EQ(bare.LoadAd(false), LoadAdResponse::NotInialziedError);
    EXPECT_EQ(bare.Check(false), AdVideoBehaviourResponse::None);
    EXPECT_EQ(bare.GetAdTypeString(), "Interstitial");
}

// A rule that always answers Show.
struct ShowRule : Ad_Video_Behaviour {
    AdVideoBehaviourResponse Check(bool, bool& controlled) override {
        controlled = false;
        return AdVideoBehaviourResponse::Show;
    }
};

TEST_F(AdsTest, ACheckDuringTheLoadingScreenHoldsItUntilTheAdLoadsOrFails) {
    Start();
    Seconds(0.6);
    struct Case {
        const char* name;
        LoadOutcome outcome;
        bool shown;
    };
    for (const Case& c : {Case{"loaded", LoadOutcome::Fill, true}, Case{"failed", LoadOutcome::NoFill, false}}) {
        SCOPED_TRACE(c.name);
        Ad_Video_Interstitial unit;
        AdConfig cfg;
        cfg.Alias = "Test";
        cfg.Real_AdUnitID = "ca-app-pub-house/test";
        unit.Initialize(cfg, AdManager_Template::Request(), [] { return false; },
                        [](AdAction a) { AdManager_Template::Enqueue(std::move(a)); },
                        std::make_shared<ShowRule>());
        AdNetwork::Get().ScriptLoad(c.outcome);
        LoadingScreenManager::AtAStart = true;
        EXPECT_EQ(unit.Check(false), AdVideoBehaviourResponse::Show);
        LoadingScreenManager::AtAStart = false;
        EXPECT_TRUE(LoadingScreenManager::WaitInterstitial);
        Seconds(0.6);
        EXPECT_FALSE(LoadingScreenManager::WaitInterstitial);
        EXPECT_EQ(AdNetwork::Get().Current() != nullptr, c.shown);
        AdNetwork::Get().PressClose();
        eng->RunFrames(2);
    }
}

TEST_F(AdsTest, HandedOverActionsRunAtTheNextDrainInOrder) {
    auto* m = Start();
    (void)m;
    std::vector<int> order;
    AdManager_Template::Enqueue([&] {
        order.push_back(1);
        AdManager_Template::Enqueue([&] { order.push_back(3); });
    });
    AdManager_Template::Enqueue([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty());
    eng->RunFrame();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(AdsTest, TheInitialInterstitialIsForReturningPlayersFromTheThresholdLevel) {
    profile->NewProfile = false;
    Start();
    int after = 0;
    // No level beaten and a new session: no initial interstitial.
    AdManager_Template::i()->Show_Initial_Interstitial([&] { ++after; });
    EXPECT_EQ(after, 1);
    EXPECT_FALSE(LoadingScreenManager::WaitInterstitial);
}

// The consent question for an EU player without an answer: asked once at most 8 modules are
// pending and three frame ends have passed; the answer is stored and ads start with it.
class ConsentTest : public AdsTest {
  protected:
    void SetUp() override {
        AdsTest::SetUp();
        PopUp_Template::ResetStaticState();
        RegisterPopUpTemplates();
        bool popUpsReady = false;
        PopUp_Template::Initialize([&] { popUpsReady = true; });
        for (int f = 0; f < 600 && !popUpsReady; ++f) eng->RunFrame();
        ASSERT_TRUE(popUpsReady);
        setenv("GAME_EU_USER", "1", 1);
        saved = VelmorController::VelmorsLeft;
    }
    void TearDown() override {
        VelmorController::VelmorsLeft = saved;
        PopUp_Template::ResetStaticState();
        AdsTest::TearDown();
    }
    static PopUpObject* Shown() {
        for (auto* p : engine::FindObjectsOfType<PopUpObject>(true))
            if (p->InUse()) return p;
        return nullptr;
    }
    std::vector<std::string> saved;
};

TEST_F(ConsentTest, AnEuPlayerIsAskedOnceFewModulesWaitAndTheAnswerIsStored) {
    struct Case {
        const char* name;
        bool yes;
        GDPRAnswerEnum stored;
        const char* npa;
    };
    for (const Case& c : {Case{"yes", true, GDPRAnswerEnum::AnswerYes, ""},
                          Case{"no", false, GDPRAnswerEnum::AnswerNo, "1"}}) {
        SCOPED_TRACE(c.name);
        AdManager_Template::ResetStaticState();
        for (auto* m : engine::FindObjectsOfType<AdManager>(true)) engine::DestroyImmediate(m->gameObject());
        profile->GDPRAnswer = GDPRAnswerEnum::NoAnswer;
        ready = 0;
        VelmorController::VelmorsLeft = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
        Start();
        eng->RunFrames(10);
        EXPECT_EQ(Shown(), nullptr);  // ten modules still pending
        VelmorController::VelmorsLeft.resize(8);
        eng->RunFrames(2);
        EXPECT_EQ(Shown(), nullptr);  // three frame ends first
        eng->RunFrames(3);
        PopUpObject* q = Shown();
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(ready, 0);
        eng->RunFrames(30);  // the opening
        if (c.yes)
            q->ButtonYes();
        else
            q->ButtonNo();
        eng->RunFrames(60);
        EXPECT_EQ(profile->GDPRAnswer, c.stored);
        EXPECT_EQ(ready, 1);
        const auto& extras = AdManager_Template::Request()->extras;
        EXPECT_EQ(extras.count("npa") ? extras.at("npa") : "", c.npa);
    }
}

}  // namespace
