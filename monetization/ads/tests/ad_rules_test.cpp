// The ad units' rule objects and their settings, the preload loop on frame time, and the
// failures the manager and the wrappers must survive: no settings, a throwing hand-off,
// a replaced pending interstitial, analytics of every filed unit.
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "engine/Application.h"
#include "engine/Time.h"
#include "framework/GEvents.h"
#include "framework/SettingsResources.h"
#include "framework/Trace.h"
#include "framework/BackKey.h"
#include "framework/VelmorController.h"
#include "framework/remote/RemoteConfigManager.h"
#include "gameflow/screens/StartScreens.h"
#include "monetization/ads/AdBehaviours.h"
#include "monetization/ads/AdManager.h"
#include "monetization/ads/AdsServices.h"
#include "monetization/ads/tests/AdsManagerTest.h"
#include "player/profile/GameFlowHooks.h"
#include "online/analytics/Analytics.h"
#include "online/gate/Firebase_Template.h"
#include "platform/analytics/AnalyticsClient.h"
#include "player/profile/LevelSession.h"
#include "ui/popups/PopUps.h"

namespace {

using houseads::AdNetwork;
using houseads::LoadOutcome;
using houseads::ShowOutcome;
using R = AdVideoBehaviourResponse;

// A unit that only counts the loads its rule asks for.
class ProbeUnit : public Ad_Video {
  public:
    // The probe answers false to loading() and, unless a test changes the flag, to GetLoaded(), so
    // nothing it reports gives a rule a reason to hold a load back. LoadAd counts the request and
    // answers Started without touching loaded, which makes loads an exact tally of what the rule
    // asked for.
    int loads = 0;
    bool loaded = false;
    bool loading() const override { return false; }
    void loading(bool) override {}
    Ad_Type GetAdType() const override { return Ad_Type::Interstitial; }
    bool GetLoaded() const override { return loaded; }
    AdVideoBehaviourResponse Check(bool) override { return R::None; }
    LoadAdResponse LoadAd(bool) override {
        ++loads;
        return LoadAdResponse::Started;
    }
    void LoadTheAd(bool, AdAction, AdAction) override {}
    void NewInstance() override {}
};

// Points the game's CurrentSession hook at a session the fixture owns. The hook hands out the
// address of that member, so Level() takes effect at the next read and a test can change level
// between two checks without installing anything again.
class AdRulesTest : public AdsManagerTest {
  protected:
    void SetUp() override {
        AdsManagerTest::SetUp();
        GameFlowHooks::Get().CurrentSession = [this] { return &session; };
    }
    static SettingsAsset Json(const nlohmann::ordered_json& j) {
        return std::make_shared<const nlohmann::ordered_json>(j);
    }
    void Level(int id) { session._Parameters.ID = id; }
    LevelSession session;
};

// ------------------------------------------------------------------ every X checks

TEST_F(AdRulesTest, EveryXChecksCyclesThroughPreloadAndShow) {
    // dontShow, answers and loadsAfter run in parallel, one element per check. The loop is bounded
    // by answers, so a new case needs all three at the same length. The rule keeps its count from
    // check to check, which makes each row a sequence and not a set of independent inputs.
    struct Case {
        const char* name;
        int everyX;
        std::vector<bool> dontShow;  // per check
        std::vector<R> answers;
        std::vector<int> loadsAfter;  // the probe's loads after each check
        int storedEveryX;
    };
    const R N = R::None, P = R::Preload, S = R::Show;
    // With a period of 4, checks 1 and 2 answer None, check 3 preloads (loads goes to 1), check 4
    // shows, and checks 5 to 8 repeat this. A period of 0 is rewritten to 1 in the field itself:
    // each check shows and no preload is asked for. When check 4 is held back it answers None, and
    // the next show comes at check 9, not 8, after a second preload at check 8.
    const std::vector<Case> cases = {
        {"defaults", 4, std::vector<bool>(8, false), {N, N, P, S, N, N, P, S}, {0, 0, 1, 1, 1, 1, 2, 2}, 4},
        {"zero acts as one", 0, {false, false, false}, {S, S, S}, {0, 0, 0}, 1},
        {"held at the show point", 4, {false, false, false, true, false, false, false, false, false},
         {N, N, P, N, N, N, N, P, S}, {0, 0, 1, 1, 1, 1, 1, 2, 2}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeUnit unit;
        Ad_Video_Behaviour_Interstitial rule;
        rule.InterstitialEveryX = c.everyX;
        rule.Initialize(&unit, [] { return false; });
        for (std::size_t n = 0; n < c.answers.size(); ++n) {
            SCOPED_TRACE("check " + std::to_string(n + 1));
            // Starts as true so that the expectation below proves Check wrote false; starting from
            // false would pass even if the rule left the argument alone.
            bool controlled = true;
            EXPECT_EQ(rule.Check(c.dontShow[n], controlled), c.answers[n]);
            EXPECT_FALSE(controlled);
            EXPECT_EQ(unit.loads, c.loadsAfter[n]);
        }
        EXPECT_EQ(rule.InterstitialEveryX, c.storedEveryX);
    }
    // Looked up once after the loop, so it is enough that one of the cases produced each line.
    EXPECT_TRUE(Logged("AD: Loading Ad"));
    EXPECT_TRUE(Logged("AD: We Should Show Ad"));
    EXPECT_TRUE(Logged("Se ha cambiado la Variable a 2"));
}

// ------------------------------------------------------------------ level band and gap

TEST_F(AdRulesTest, TheTimeRuleDecidesByLevelBandAndTheNinetySecondGap) {
    ProbeUnit unit;
    // Both rules are the same type and share the static InterstitialTime; isVideo alone sets them
    // apart here. A show by one of them therefore moves the gate for the other too.
    Ad_Video_Behaviour_Interstitial_Time staticRule, videoRule;
    videoRule.isVideo = true;
    staticRule.Initialize(&unit, [] { return false; });
    videoRule.Initialize(&unit, [] { return false; });
    auto check = [](Ad_Video_Behaviour& r, bool dontShow = false) {
        bool controlled = true;
        R answer = r.Check(dontShow, controlled);
        EXPECT_FALSE(controlled);
        return answer;
    };
    struct Band {
        int level;
        bool staticDecides, videoDecides;
    };
    // The levels sit on both sides of each edge: 4 is below both bands, 5 and 9 are the ends of
    // the static band, 10 is the first video level, and 30 is a sample well inside the video band.
    // No level here lets both rules decide.
    for (const Band& b : {Band{4, false, false}, Band{5, true, false}, Band{9, true, false},
                          Band{10, false, true}, Band{30, false, true}}) {
        SCOPED_TRACE("level " + std::to_string(b.level));
        Level(b.level);
        // A show moves the shared gate 90 s ahead, so it is pushed far into the past before each
        // check. Without that, the show at level 5 would leave level 9 inside the gap, and the
        // static rule would answer Preload where the band table expects Show.
        Ad_Video_Behaviour_Interstitial_Time::InterstitialTime = -1e300;
        EXPECT_EQ(check(staticRule), b.staticDecides ? R::Show : R::None);
        Ad_Video_Behaviour_Interstitial_Time::InterstitialTime = -1e300;
        EXPECT_EQ(check(videoRule), b.videoDecides ? R::Show : R::None);
    }
    // Two eligible checks within 90 s: the first shows (and moves the gate), the second preloads.
    Level(6);
    Ad_Video_Behaviour_Interstitial_Time::InterstitialTime = -1e300;
    EXPECT_EQ(check(staticRule), R::Show);
    EXPECT_DOUBLE_EQ(Ad_Video_Behaviour_Interstitial_Time::GetInterstitialTime(), now + 90);
    // Take T as the time of the first show, which puts the gate at T+90. At T+89 the rule is one
    // second short and preloads. The next step reaches T+91, past the gate, where holding back is
    // the one thing left that can stop a show.
    now += 89;
    EXPECT_EQ(check(staticRule), R::Preload);
    now += 2;
    // Past the gate, held back: a preload, and the gate stays.
    const double gate = Ad_Video_Behaviour_Interstitial_Time::GetInterstitialTime();
    EXPECT_EQ(check(staticRule, true), R::Preload);
    EXPECT_DOUBLE_EQ(Ad_Video_Behaviour_Interstitial_Time::GetInterstitialTime(), gate);
    // Still T+91: the held check used nothing up, so the same moment can show. Had it moved the
    // gate to T+181, this check would answer Preload.
    EXPECT_EQ(check(staticRule), R::Show);
}

// The gate has to move on a close and on a reward, not just when a rule answers Show. The test
// lets the gap set by the show run out first, so that a Preload seen afterwards must come from the
// later event.
TEST_F(AdRulesTest, AClosedInterstitialOrAGrantedRewardHoldsTheShippedTimeRulesForNinetySeconds) {
    Start();
    Seconds(0.6);
    Ad_Video_Interstitial* st = AdManager_Template::GetInterstitial("StaticInterstitial");
    Ad_Video_Interstitial* vi = AdManager_Template::GetInterstitial("VideoInterstitial");
    ASSERT_TRUE(st && vi);
    Level(7);
    // The shipped static unit decides at level 7 (the first eligible check shows), the video not.
    EXPECT_EQ(vi->Check(false), R::None);
    // This show puts the gate 90 s ahead, and the 200 s spent looking at the ad carry the clock
    // beyond it. If closing did not set the gate again, the check 89 s after the close would
    // answer Show and the walk would fail.
    ASSERT_EQ(st->Check(false), R::Show);
    ASSERT_NE(AdNetwork::Get().Current(), nullptr);
    now += 200;  // the player looks at the ad for a while
    AdNetwork::Get().PressClose();
    eng->RunFrames(2);
    Seconds(0.6);
    struct Step {
        double after;
        R answer;
    };
    // Steps to 89 s and then to 91 s after the event. The second check is held back on purpose: it
    // goes past the gate without putting another ad on screen or starting a new gap, so the next
    // walk measures its own event.
    auto walk = [&](const char* name) {
        SCOPED_TRACE(name);
        now += 89;
        EXPECT_EQ(st->Check(false), R::Preload);
        now += 2;
        EXPECT_EQ(st->Check(true), R::Preload);  // past the gate, held back
    };
    walk("after a close");
    // The outcome is scripted before the launch because the show takes it from the network: the ad
    // has to be watched to its end for the reward to be granted, and the grant is what moves the
    // gate.
    AdNetwork::Get().ScriptShow(ShowOutcome::WatchToEnd);
    AdManager::LaunchRewarded([] {}, [] {});
    Seconds(6);
    walk("after a granted reward");
}

// ------------------------------------------------------------------ settings

TEST_F(AdRulesTest, RulesReadFromTheSettingsWithTheOlderFormAndBadFieldsLogged) {
    // Wraps one entry in a settings document and returns the resulting config by value. The named
    // results below must stay alive while the raw pointers taken from their Behaviour are in use,
    // since the config holds the rule.
    auto parse = [](const nlohmann::ordered_json& entry) {
        return AdSettings::FromJson({{"InterstitialConfigs", {entry}}}).InterstitialConfigs.at(0);
    };
    auto every = parse({{"Alias", "a"},
                        {"Behaviour",
                         {{"kind", "EveryX"}, {"InterstitialEveryX", 6}, {"InterstitialCount", 2},
                          {"PreLoadAtSplash", false}, {"CoroutineLoader", false},
                          {"SceneToLoadAt", {"Menu", "Shop"}}}}});
    auto* x = dynamic_cast<Ad_Video_Behaviour_Interstitial*>(every.Behaviour.get());
    ASSERT_TRUE(x);
    EXPECT_EQ(x->InterstitialEveryX, 6);
    EXPECT_EQ(x->InterstitialCount, 2);
    EXPECT_FALSE(x->PreLoadAtSplash);
    EXPECT_FALSE(x->CoroutineLoader);
    EXPECT_EQ(x->SceneToLoadAt, (std::vector<std::string>{"Menu", "Shop"}));

    // Names just its kind and isVideo, so the two preload flags show their defaults. The EveryX
    // entry above sets both to false, which proves that the same fields are really read when
    // present.
    auto time = parse({{"Alias", "t"}, {"Behaviour", {{"kind", "Time"}, {"isVideo", true}}}});
    auto* t = dynamic_cast<Ad_Video_Behaviour_Interstitial_Time*>(time.Behaviour.get());
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->isVideo);
    EXPECT_TRUE(t->PreLoadAtSplash);  // defaults
    EXPECT_TRUE(t->CoroutineLoader);

    // In the older form Behaviour is a plain string and the rule's fields stand beside it in the
    // entry, here a timeout of 5. In the newer form it is an object with a kind, and a missing
    // timeout becomes 8. Both end up as the same rule type, even inside the interstitial list: the
    // rule is chosen by its kind and not by the list that holds it.
    auto older = parse({{"Alias", "r"}, {"Behaviour", "Rewarded"}, {"Rewarded_Timeout", 5}});
    auto* r = dynamic_cast<Ad_Video_Behaviour_Rewarded*>(older.Behaviour.get());
    ASSERT_TRUE(r);
    EXPECT_FLOAT_EQ(r->Rewarded_Timeout, 5);
    auto inline_ = parse({{"Alias", "r2"}, {"Behaviour", {{"kind", "Rewarded"}}}});
    ASSERT_TRUE(dynamic_cast<Ad_Video_Behaviour_Rewarded*>(inline_.Behaviour.get()));
    EXPECT_FLOAT_EQ(static_cast<Ad_Video_Behaviour_Rewarded*>(inline_.Behaviour.get())->Rewarded_Timeout, 8);

    // An unknown kind and a missing Behaviour both leave the unit without a rule instead of
    // failing the whole file. The unknown kind is also logged with the alias, so the entry can be
    // found.
    EXPECT_EQ(parse({{"Alias", "u"}, {"Behaviour", {{"kind", "Sometimes"}}}}).Behaviour, nullptr);
    EXPECT_TRUE(Logged("ADS: unknown rule Sometimes for u"));
    EXPECT_EQ(parse({{"Alias", "n"}}).Behaviour, nullptr);

    // Two different mistakes in one rule: a known field with a value of the wrong type, and a name
    // the rule does not have. Neither stops the rule from being built; the first keeps the default
    // of 4 and each gets its own log line.
    auto typo = parse({{"Alias", "m"},
                       {"Behaviour", {{"kind", "EveryX"}, {"InterstitialEveryX", "four"}, {"InterstitialEvery", 2}}}});
    auto* m = dynamic_cast<Ad_Video_Behaviour_Interstitial*>(typo.Behaviour.get());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->InterstitialEveryX, 4);
    EXPECT_TRUE(Logged("ADS: the rule field InterstitialEveryX of m has the wrong type"));
    EXPECT_TRUE(Logged("ADS: the rule of m has no field InterstitialEvery"));
}

TEST_F(AdRulesTest, BannerFieldsAndTheShippedFile) {
    AdSettings s = AdSettings::FromJson(
        {{"BannerConfigs",
          {{{"Alias", "custom"}, {"BannerSize", 5}, {"BannerPosition", 2}, {"CustomSize", {400, 100}}},
           {{"Alias", "plain"}},
           {{"Alias", "bad"}, {"BannerSize", 9}, {"BannerPosition", "Top"}, {"CustomSize", "big"}}}}});
    ASSERT_EQ(s.BannerConfigs.size(), 3u);
    const AdConfig_Banner& custom = s.BannerConfigs[0];
    EXPECT_EQ(custom.BannerSize, 5);
    EXPECT_EQ(custom.BannerPosition, 2);
    EXPECT_EQ(custom.CustomSizeX, 400);
    EXPECT_EQ(custom.CustomSizeY, 100);
    // An entry with bad values must end up just like one that names no values at all. 9 is outside
    // the sizes, "Top" is not a number and "big" is not a pair, so each field falls back to its
    // own default and the rest of the entry is kept.
    for (const AdConfig_Banner* b : {&s.BannerConfigs[1], &s.BannerConfigs[2]}) {
        SCOPED_TRACE(b->Alias);
        EXPECT_EQ(b->BannerSize, 0);      // Banner
        EXPECT_EQ(b->BannerPosition, 1);  // Bottom
        EXPECT_EQ(b->CustomSizeX, -1);
        EXPECT_EQ(b->CustomSizeY, 50);
    }
    EXPECT_TRUE(Logged("ADS: the setting BannerSize is out of range"));
    EXPECT_TRUE(Logged("ADS: the setting CustomSize is not [x, y]"));

    // The shipped file: time rules on the static and video units, no banner unit, no keys.
    SettingsAsset shipped = SettingsResources::Load("AdSettings");
    ASSERT_TRUE(shipped);
    AdSettings game = AdSettings::FromJson(*shipped);
    EXPECT_TRUE(game.BannerConfigs.empty());
    // InitialInterstitial must have no rule, while each other interstitial needs a time rule whose
    // isVideo agrees with its alias. A unit added to the shipped file with another kind of rule,
    // or none, fails here and has to be given its own branch.
    for (const AdConfig& c : game.InterstitialConfigs) {
        SCOPED_TRACE(c.Alias);
        auto* t = dynamic_cast<Ad_Video_Behaviour_Interstitial_Time*>(c.Behaviour.get());
        if (c.Alias == "InitialInterstitial") {
            EXPECT_EQ(c.Behaviour, nullptr);
        } else {
            ASSERT_TRUE(t);
            EXPECT_EQ(t->isVideo, c.Alias == "VideoInterstitial");
        }
    }
    ASSERT_EQ(game.RewardedConfigs.size(), 1u);
    EXPECT_TRUE(dynamic_cast<Ad_Video_Behaviour_Rewarded*>(game.RewardedConfigs[0].Behaviour.get()));
    // Walks the names at the top level of the file and rejects those containing "Key" or "key", so
    // a new setting with such a name breaks this test even when its value is harmless.
    for (const auto& [key, value] : shipped->items()) {
        SCOPED_TRACE(key);
        EXPECT_EQ(key.find("Key"), std::string::npos);
        EXPECT_EQ(key.find("key"), std::string::npos);
    }
}

// ------------------------------------------------------------------ preload signals

TEST_F(AdRulesTest, ThePreloadLoopChecksOnFrameTimeAndSignalsHalfAPeriodLate) {
    auto settings = [](bool coroutine) {
        return Json({{"Preload_time", 0.5},
                     {"InterstitialConfigs",
                      {{{"Alias", "Loop"},
                        {"AdUnitID_Android", "ca-app-pub-house/loop"},
                        {"Behaviour", {{"kind", "EveryX"}, {"PreLoadAtSplash", false}, {"CoroutineLoader", coroutine}}}}}}});
    };
    struct Case {
        const char* name;
        bool coroutine, offline;
        std::vector<double> signals;  // seconds after the splash event
    };
    // With Preload_time at 0.5 the first signal is due 1.5 s after the splash event and the others
    // follow every 1.5 s. Offline, the unit never loads and the signals go on; online, the first
    // signal gets it loaded and the loop falls silent; with no rule asking for preloads there is
    // no signal at all.
    for (const Case& c : {Case{"never loads", true, true, {1.5, 3.0, 4.5}},
                          Case{"loads on the first signal", true, false, {1.5}},
                          Case{"no rule preloads", false, true, {}}}) {
        SCOPED_TRACE(c.name);
        // Each case needs a manager started from nothing, so the static state and the manager
        // objects of the pass before are removed first. A manager left over would go on signalling
        // and its times would mix with those of the new one.
        AdManager_Template::ResetStaticState();
        for (auto* m : engine::FindObjectsOfType<AdManager>(true)) engine::DestroyImmediate(m->gameObject());
        engine::Application::SetReachabilityOverride(c.offline ? 0 : -1);
        double splash = -1;
        std::vector<double> signals;
        // Both listeners are in place before Start because the splash event fires during it.
        // splash begins at -1, so the check after Start proves the event was heard; otherwise the
        // signal times would be measured from a meaningless origin.
        auto t1 = GEvent_Ads_AfterSplash::RegisterListener(
            [&](GEvent_Ads_AfterSplash&) { splash = engine::Time::SinceStart(); });
        auto t2 = GEvent_Ad_CoroutineLoader::RegisterListener([&](GEvent_Ad_CoroutineLoader& e) {
            signals.push_back(engine::Time::SinceStart() - splash);
            EXPECT_EQ(e.Description, "Ads: Sending Preload Signal to all Preload configurad Ads");
        });
        AdManager* m = Start(settings(c.coroutine));
        ASSERT_GE(splash, 0);
        EXPECT_EQ(m->Ad_VideosToPreload_Coroutine.size(), c.coroutine ? 1u : 0u);
        // Long enough for the third signal at 4.5 s and short of a fourth at 6.0 s, so the count
        // is exact.
        Seconds(5.2);
        GEvent_Ads_AfterSplash::UnregisterListener(t1);
        GEvent_Ad_CoroutineLoader::UnregisterListener(t2);
        ASSERT_EQ(signals.size(), c.signals.size());
        // The tolerance is about 0.042 s, two and a half frames at 60 per second, as the loop can
        // notice that time has passed only on a frame.
        for (std::size_t n = 0; n < signals.size(); ++n) EXPECT_NEAR(signals[n], c.signals[n], 2.5 / 60);
    }
}

TEST_F(AdRulesTest, SplashAndSceneListenersLoadTheirUnit) {
    struct Case {
        const char* name;
        bool splash;
        std::vector<std::string> scenes;
        int afterSplash, afterGame, afterMenu;
    };
    // The expected counts are running totals over splash, Game and Menu, not loads per event. In
    // the last case Menu is listed twice and still gives one load, so repeated scene names must
    // not register the rule twice.
    for (const Case& c : {Case{"at the splash", true, {}, 1, 1, 1},
                          Case{"not at the splash", false, {}, 0, 0, 0},
                          Case{"on the menu once", false, {"Menu", "Menu"}, 0, 0, 1}}) {
        SCOPED_TRACE(c.name);
        // Declared before the rule, which is given its address, so the unit is destroyed after it.
        ProbeUnit unit;
        Ad_Video_Behaviour_Interstitial rule;
        rule.PreLoadAtSplash = c.splash;
        rule.CoroutineLoader = false;
        rule.SceneToLoadAt = c.scenes;
        rule.Initialize(&unit, [] { return false; });
        GEvent_Ads_AfterSplash().FireEvent();
        EXPECT_EQ(unit.loads, c.afterSplash);
        GEvent_Ads_SceneChanged game;
        game.sceneName = "Game";
        game.FireEvent();
        EXPECT_EQ(unit.loads, c.afterGame);
        GEvent_Ads_SceneChanged menu;
        menu.sceneName = "Menu";
        menu.FireEvent();
        EXPECT_EQ(unit.loads, c.afterMenu);
        GEvent_Ad_CoroutineLoader().FireEvent();  // not listened to
        EXPECT_EQ(unit.loads, c.afterMenu);
        // From here the rule must be deaf. The case that loads at the splash shows it best: a
        // listener still registered would take its count from 1 to 2 at the next event.
        rule.Dispose();
        GEvent_Ads_AfterSplash().FireEvent();
        EXPECT_EQ(unit.loads, c.afterMenu);
    }
}

TEST_F(AdRulesTest, TheManagerRelaysSceneChangesToTheRules) {
    Start(Json({{"InterstitialConfigs",
                 {{{"Alias", "OnMenu"},
                   {"AdUnitID_Android", "ca-app-pub-house/menu"},
                   {"Behaviour", {{"kind", "Time"}, {"PreLoadAtSplash", false}, {"CoroutineLoader", false},
                                  {"SceneToLoadAt", {"Menu"}}}}}}}}));
    // The rule has both preload flags off, so the unit is idle after Start and a load seen later
    // can come only from the scene. The test fires the game's own scene event, not the ads one, so
    // the manager has to pass it on for the rule to react.
    Ad_Video_Interstitial* unit = AdManager_Template::GetInterstitial("OnMenu");
    ASSERT_TRUE(unit);
    EXPECT_FALSE(unit->is_Loading());
    GEvent_GF_SceneChange game;
    game.sceneName = "Game";
    game.FireEvent();
    EXPECT_FALSE(unit->is_Loading());
    GEvent_GF_SceneChange menu;
    menu.sceneName = "Menu";
    menu.FireEvent();
    EXPECT_TRUE(unit->is_Loading());
    Seconds(0.6);
    EXPECT_TRUE(unit->Is_Loaded());
}

// ------------------------------------------------------------------ manager services

TEST_F(AdRulesTest, WaitsAndTimeOutsAreServedWhileTheManagerIsEnabled) {
    AdManager* m = Start();
    auto owner = std::make_shared<int>(0);
    std::vector<std::uint64_t> woke;
    // Fires one wait request. The key travels in StartedAt and comes back as the argument of act,
    // which is how woke records who was called and in what order. The event and its copy of the
    // owner die on return, so the caller's pointer is what keeps the owner alive; key 9 is skipped
    // because the manager holds no owning reference.
    auto wait = [&](double time, bool nextFrame, std::uint64_t key, std::shared_ptr<int> by) {
        GEvent_Ad_WaitFor e;
        e.time = time;
        e.nextFrame = nextFrame;
        e.StartedAt = key;
        e.act = [&woke](std::uint64_t k) { woke.push_back(k); };
        e.owner = by;
        e.FireEvent();
    };
    std::vector<std::string> ended;
    auto tok = GEvent_Ad_TimeOutEnd::RegisterListener(
        [&](GEvent_Ad_TimeOutEnd& e) { ended.push_back(e.whoAskedForTimeout + "|" + e.Description); });
    wait(1.0, false, 7, owner);
    wait(0, true, 8, owner);
    auto gone = std::make_shared<int>(0);
    wait(0, true, 9, gone);
    gone.reset();  // its owner went away: no call
    GEvent_Ad_TimeOutStart t;
    t.TimeToWait = 0.5;
    t.whoAskedForTimeout = "Tester";
    t.FireEvent();
    // Two frames serve the next-frame wait of key 8, while the 1.0 s wait and the 0.5 s time-out
    // are still open. The 1.1 s that follow cover both, so key 7 comes second although it was
    // asked for first.
    eng->RunFrames(2);
    EXPECT_EQ(woke, (std::vector<std::uint64_t>{8}));
    Seconds(1.1);
    EXPECT_EQ(woke, (std::vector<std::uint64_t>{8, 7}));
    EXPECT_EQ(ended, (std::vector<std::string>{"Tester|Ads: Timeout ocurred on behalf of Tester"}));
    // Disabled: nobody serves them.
    m->SetEnabled(false);
    wait(0, true, 10, owner);
    eng->RunFrames(3);
    EXPECT_EQ(woke.size(), 2u);
    m->SetEnabled(true);
    GEvent_Ad_TimeOutEnd::UnregisterListener(tok);
}

TEST_F(AdRulesTest, DebugLeftLogsThePendingModules) {
    AdManager* m = Start();
    // The list is shared by all modules, so it is put back right after the coroutine starts. The
    // two test names can be logged only if DebugLeft reads them in its first step, inside
    // StartCoroutine; a wait placed before the logging would make it see the restored list.
    const auto saved = VelmorController::VelmorsLeft;
    VelmorController::VelmorsLeft = {"Ads", "GameFlow: Start Game"};
    m->StartCoroutine(m->DebugLeft());
    VelmorController::VelmorsLeft = saved;
    EXPECT_TRUE(Logged("Left: 2"));
    EXPECT_TRUE(Logged("Name: Ads"));
    EXPECT_TRUE(Logged("Name: GameFlow: Start Game"));
}

// ------------------------------------------------------------------ failures

TEST_F(AdRulesTest, AThrowingActionIsLoggedAndTheRestWaitsForTheNextFrame) {
    Start();
    std::vector<int> order;
    AdManager_Template::Enqueue([&] { order.push_back(1); });
    AdManager_Template::Enqueue([] { throw std::runtime_error("broken listener"); });
    AdManager_Template::Enqueue([&] { order.push_back(3); });
    AdManager_Template::Enqueue([&] { order.push_back(4); });
    // The first action runs, the second throws, and the drain ends for this frame with 3 and 4
    // still queued. The failed action is dropped, not tried again. Action 5 joins behind them, so
    // the next frame runs 3, 4, 5 and the order of handing over is kept.
    eng->RunFrame();
    EXPECT_EQ(order, (std::vector<int>{1}));
    EXPECT_TRUE(Logged("ADS: a handed-over action failed: broken listener"));
    AdManager_Template::Enqueue([&] { order.push_back(5); });
    eng->RunFrame();
    EXPECT_EQ(order, (std::vector<int>{1, 3, 4, 5}));
}

TEST_F(AdRulesTest, WithoutTheSettingsAssetBothAdModulesReportReadySoTheSplashEnds) {
    auto* host = engine::GameObject::Create("ModuleHost");
    int adsReady = 0, initialReady = 0;
    std::string asked;
    AdInitializer ads;
    // The loader answers at once with null, inside Initialize. The module must still report ready
    // exactly once, because the start of the game waits for it, and a manager must exist
    // afterwards so that later static calls have something to answer them.
    ads.Initialize(VelmorInitParameters(host, [&] { ++adsReady; },
                                        [&](const std::string& name, SettingsCallback cb) {
                                            asked = name;
                                            cb(nullptr);  // the asset is missing
                                        }));
    EXPECT_EQ(asked, "AdSettings");
    EXPECT_EQ(adsReady, 1);
    EXPECT_TRUE(Logged("AdManager Cannot Initialize, It has No Settings!"));
    ASSERT_NE(AdManager_Template::i(), nullptr);
    // The module after it (the start of the game waits for it) goes on too.
    AdInitialInterstitialInitializer initial;
    initial.Initialize(VelmorInitParameters(host, [&] { ++initialReady; }, nullptr));
    eng->RunFrames(3);
    EXPECT_EQ(initialReady, 1);
    // A manager without settings has no units, and its calls answer with the neutral value: no ad
    // to show, no banner up.
    EXPECT_EQ(AdManager_Template::Interstitial_Check(false), R::None);
    EXPECT_FALSE(AdManager_Template::Banner_Shown());
}

TEST_F(AdRulesTest, TheUnitsAndTheirRulesGoWithTheManager) {
    // Other code may listen to this event too, so the test compares against the count taken
    // beforehand. The three rules added are those of the static, video and rewarded units;
    // InitialInterstitial has none. The count must fall back to the start once the manager is
    // destroyed, or rules would be called for units that are gone.
    const std::size_t before = GEvent_Ads_AfterSplash::ListenerCount();
    AdManager* m = Start();
    EXPECT_EQ(GEvent_Ads_AfterSplash::ListenerCount(), before + 3);  // the three rules
    engine::DestroyImmediate(m->gameObject());
    EXPECT_FALSE(AdManager_Template::Built());
    EXPECT_EQ(GEvent_Ads_AfterSplash::ListenerCount(), before);
    // With no manager left, the static call reports an error instead of building a new one.
    EXPECT_EQ(AdManager_Template::Interstitial_LoadAd(false), LoadAdResponse::Error);
}

// A rule that always answers Show.
struct ShowRule : Ad_Video_Behaviour {
    AdVideoBehaviourResponse Check(bool, bool& controlled) override {
        controlled = false;
        return R::Show;
    }
};

TEST_F(AdRulesTest, AnInterstitialReplacedWhileLoadingLoadsAgain) {
    Start();
    Seconds(0.6);
    Ad_Video_Interstitial unit;
    AdConfig cfg;
    cfg.Alias = "Test";
    cfg.Real_AdUnitID = "ca-app-pub-house/test";
    // This unit belongs to the test, not to the manager, but it borrows the manager's request and
    // queue. Its network callbacks are therefore delivered when the manager drains the queue on a
    // frame, so frames must run before the results can be seen.
    unit.Initialize(cfg, AdManager_Template::Request(), [] { return false; },
                    [](AdAction a) { AdManager_Template::Enqueue(std::move(a)); },
                    std::make_shared<ShowRule>());
    int loadedEvents = 0;
    unit.OnInterstitialLoaded.Add([&] { ++loadedEvents; });
    ASSERT_EQ(unit.LoadAd(false), LoadAdResponse::Started);  // a preload still pending
    // The loading screen's check replaces the object: its own load goes out.
    LoadingScreenManager::AtAStart = true;
    EXPECT_EQ(unit.Check(false), R::Show);
    // The flag is global and is up just for the one check that should behave as the loading
    // screen's. WaitInterstitial, set by that check, is what remains until the ad has loaded.
    LoadingScreenManager::AtAStart = false;
    EXPECT_TRUE(unit.is_Loading());
    EXPECT_TRUE(LoadingScreenManager::WaitInterstitial);
    Seconds(0.6);
    EXPECT_EQ(loadedEvents, 1);  // the replaced object's answer is dropped
    EXPECT_FALSE(unit.is_Loading());
    EXPECT_FALSE(LoadingScreenManager::WaitInterstitial);
    ASSERT_NE(AdNetwork::Get().Current(), nullptr);  // shown while the screen waited
    AdNetwork::Get().PressClose();
    eng->RunFrames(2);
    // Later loads go out as before.
    EXPECT_EQ(unit.LoadAd(false), LoadAdResponse::Started);
    Seconds(0.6);
    EXPECT_TRUE(unit.Is_Loaded());
}

// ------------------------------------------------------------------ analytics

TEST_F(AdRulesTest, EveryFiledUnitIsHeardByAnalytics) {
    // Works on a copy of the shipped settings. It adds the banner that file lacks and a fourth
    // interstitial whose id is still the placeholder text. Three interstitials are expected below,
    // so the refused unit must not be filed with analytics.
    nlohmann::ordered_json j = *SettingsResources::Load("AdSettings");
    j["BannerConfigs"] = {{{"Alias", "strip"}, {"AdUnitID_Android", "ca-app-pub-house/banner"}}};
    j["InterstitialConfigs"].push_back({{"Alias", "Refused"}, {"AdUnitID_Android", "Add your UnirtID here"}});
    Start(Json(j));
    ASSERT_EQ(Analytics_Template::inters_instances.size(), 3u);
    ASSERT_EQ(Analytics_Template::rewards_instances.size(), 1u);
    ASSERT_EQ(Analytics_Template::banners_instances.size(), 1u);
    // A fake sink on the hooks analytics uses.
    struct Counts {
        int opening = 0, leaving = 0, completed = 0;
    };
    std::map<const void*, Counts> heard;  // by unit
    using Hook = IAdAnalyticsEvents::Hook;
    for (auto* list : {&Analytics_Template::inters_instances, &Analytics_Template::rewards_instances,
                       &Analytics_Template::banners_instances})
        for (auto& reg : *list) {
            auto w = reg.wrapper.lock();
            ASSERT_TRUE(w);
            // The key is the address of the IAdAnalyticsEvents part of the unit. A pointer to the
            // derived class can hold another address under multiple inheritance, so the lookups
            // further down make the same cast before they use it as a key.
            const void* key = static_cast<const IAdAnalyticsEvents*>(w.get());
            w->AddAnalyticsHook(Hook::Opening, [&heard, key] { ++heard[key].opening; });
            w->AddAnalyticsHook(Hook::LeavingApp, [&heard, key] { ++heard[key].leaving; });
            w->AddAnalyticsHook(Hook::Completed, [&heard, key] { ++heard[key].completed; });
        }
    for (const char* alias : {"VideoInterstitial", "StaticInterstitial", "InitialInterstitial"}) {
        Ad_Video_Interstitial* i = AdManager_Template::GetInterstitial(alias);
        ASSERT_TRUE(i);
        i->LoadAd(false);
        i->interstitial->OnAdOpening.Raise();
        i->interstitial->OnAdLeavingApplication.Raise();
    }
    auto& shared = houseads::RewardedVideoAd::Instance();
    shared.OnAdOpening.Raise();
    shared.OnAdLeavingApplication.Raise();
    shared.OnAdRewarded.Raise("coins", 1);
    // An entry appears in the map the first time a hook runs for its unit, so an empty map proves
    // that no hook has been called yet.
    EXPECT_TRUE(heard.empty());  // network callbacks reach listeners at the next drain
    eng->RunFrame();
    Ad_Banner* banner = AdManager_Template::GetBanner("strip");
    ASSERT_TRUE(banner);
    // These are the banner unit's own events, not the network's, so they reach the hooks at once;
    // no frame runs between raising them and reading the counts.
    banner->OnBannerOpening.Raise();
    banner->OnBannerLeavingApp.Raise();
    // Three interstitials, one rewarded unit and one banner. The size is checked before the
    // lookups because operator[] would add a missing unit with zero counts.
    ASSERT_EQ(heard.size(), 5u);
    for (const char* alias : {"VideoInterstitial", "StaticInterstitial", "InitialInterstitial"}) {
        SCOPED_TRACE(alias);
        const Counts& c = heard[static_cast<const IAdAnalyticsEvents*>(AdManager_Template::GetInterstitial(alias))];
        EXPECT_EQ(c.opening, 1);
        EXPECT_EQ(c.leaving, 1);
        EXPECT_EQ(c.completed, 0);
    }
    const Counts& r = heard[static_cast<const IAdAnalyticsEvents*>(AdManager_Template::GetRewarded("default"))];
    EXPECT_EQ(r.opening, 1);
    EXPECT_EQ(r.leaving, 1);
    EXPECT_EQ(r.completed, 1);
    const Counts& b = heard[static_cast<const IAdAnalyticsEvents*>(banner)];
    EXPECT_EQ(b.opening, 1);
    EXPECT_EQ(b.leaving, 1);
}

TEST_F(AdRulesTest, TheThreeAdaptersAreToldTheConsentInOrder) {
    for (bool consent : {true, false}) {
        SCOPED_TRACE(consent ? "yes" : "no");
        AdManager_Template::ResetStaticState();
        for (auto* m : engine::FindObjectsOfType<AdManager>(true)) engine::DestroyImmediate(m->gameObject());
        profile->GDPRAnswer = consent ? GDPRAnswerEnum::AnswerYes : GDPRAnswerEnum::AnswerNo;
        // The adapter lines are the same for both answers, so without clearing the log the second
        // pass could succeed on lines written by the first.
        logs.clear();
        Start();
        const std::string v = consent ? "1" : "0";
        // Compared as a complete list, which fixes both the order and the absence of extra calls.
        // HouseCrossPromo gets the answer twice, first with its initialisation and then on its
        // own.
        EXPECT_EQ(AdNetwork::Get().ConsentCalls(),
                  (std::vector<std::string>{"HousePromo.SetConsent=" + v, "HouseVideo.SetGdprConsentMetaData=" + v,
                                            "HouseCrossPromo.Initialize=" + v,
                                            "HouseCrossPromo.SetHasUserConsent=" + v}));
        for (const char* adapter : {"HousePromo", "HouseVideo", "HouseCrossPromo"})
            EXPECT_TRUE(Logged(std::string("Adapter: ") + adapter + " is initialized."));
    }
}

// ------------------------------------------------------------------ consent

// An EU player without an answer, with analytics on: the "GDPR" screen analytic goes out once,
// before the question shows; the back key answers No.
class AdConsentTest : public AdRulesTest {
  protected:
    void SetUp() override {
        AdRulesTest::SetUp();
        // The process id keeps test runs side by side from sharing a directory, and whatever an
        // earlier process with the same id left there is removed before use.
        dir = std::filesystem::temp_directory_path() / ("ad_consent_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        platform::AnalyticsClient::SetFilePath(dir / platform::AnalyticsClient::kFileName);
        // Runs each action on the spot, so nothing traced waits for a later moment and the counts
        // read from the file are up to date.
        Trace::SetGate([](std::function<void()> action) { action(); });
        Firebase_Template::ResetStaticState();
        Firebase_Template::DependenciesValid = true;
        Analytics_Template::ResetStaticState();
        const char* root = std::getenv("GAME_SOURCE_DIR");
        std::ifstream in(std::filesystem::path(root ? root : ".") / "online/analytics/tests/WorkedExamples.json");
        auto settings = std::make_shared<const nlohmann::ordered_json>(nlohmann::ordered_json::parse(in));
        analyticsHost = engine::GameObject::Create("AnalyticsHost");
        analyticsHost->AddComponent<Analytics>()->Initialize(settings);
        PopUp_Template::ResetStaticState();
        RegisterPopUpTemplates();
        bool popUpsReady = false;
        PopUp_Template::Initialize([&] { popUpsReady = true; });
        // Initialisation of the pop-ups takes frames, so they are run until its callback sets the
        // flag, up to 600. The assertion turns a callback that never comes into a failure instead
        // of an endless loop.
        for (int f = 0; f < 600 && !popUpsReady; ++f) eng->RunFrame();
        ASSERT_TRUE(popUpsReady);
        setenv("GAME_EU_USER", "1", 1);
        saved = VelmorController::VelmorsLeft;
        VelmorController::VelmorsLeft = {"Ads"};
    }
    void TearDown() override {
        VelmorController::VelmorsLeft = saved;
        PopUp_Template::ResetStaticState();
        engine::DestroyImmediate(analyticsHost);
        Analytics_Template::ResetStaticState();
        Firebase_Template::ResetStaticState();
        Trace::SetGate(nullptr);
        // The client is pointed away from the directory before it is deleted, and the base fixture
        // goes last because it was set up first.
        platform::AnalyticsClient::SetFilePath({});
        std::filesystem::remove_all(dir);
        AdRulesTest::TearDown();
    }
    // Null while no pop-up is in use; the test polls on this to find the frame in which the
    // question appears.
    static PopUpObject* Shown() {
        for (auto* p : engine::FindObjectsOfType<PopUpObject>(true))
            if (p->InUse()) return p;
        return nullptr;
    }
    // Reads the analytics file afresh on each call and counts the events whose name contains GDPR,
    // so it measures what was really written and not what was asked for.
    static int GdprAnalytics() {
        int n = 0;
        for (const auto& r : platform::AnalyticsClient::ReadAll())
            if (r.kind == "event" && r.name.find("GDPR") != std::string::npos) ++n;
        return n;
    }
    std::filesystem::path dir;
    engine::GameObject* analyticsHost = nullptr;
    std::vector<std::string> saved;
};

TEST_F(AdConsentTest, TheScreenAnalyticComesOnceBeforeTheQuestionAndTheBackKeyAnswersNo) {
    struct Case {
        const char* name;
        int answer;  // 0 yes, 1 no, 2 the back key
        GDPRAnswerEnum stored;
        const char* npa;
    };
    for (const Case& c : {Case{"yes", 0, GDPRAnswerEnum::AnswerYes, ""}, Case{"no", 1, GDPRAnswerEnum::AnswerNo, "1"},
                          Case{"back", 2, GDPRAnswerEnum::AnswerNo, "1"}}) {
        SCOPED_TRACE(c.name);
        AdManager_Template::ResetStaticState();
        for (auto* m : engine::FindObjectsOfType<AdManager>(true)) engine::DestroyImmediate(m->gameObject());
        // The file outlives a case, so without removing it the second case would begin with the
        // analytic of the first already counted.
        std::filesystem::remove(platform::AnalyticsClient::FilePath());
        profile->GDPRAnswer = GDPRAnswerEnum::NoAnswer;
        ready = 0;
        Start();
        EXPECT_EQ(GdprAnalytics(), 0);  // not before the frame ends
        PopUpObject* q = nullptr;
        // The pop-up is looked for before each frame, and the loop ends without running another
        // one when it is found. The count must be 0 on each pass without a question and 1 straight
        // after, which ties the sending to the very frame that brought the question up.
        for (int f = 0; f < 600 && !(q = Shown()); ++f) {
            EXPECT_EQ(GdprAnalytics(), 0);
            eng->RunFrame();
        }
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(GdprAnalytics(), 1);  // sent as the question came up
        eng->RunFrames(30);             // the opening
        if (c.answer == 0)
            q->ButtonYes();
        else if (c.answer == 1)
            q->ButtonNo();
        else
            BackKey::OnPress.Invoke(true);
        for (int f = 0; f < 600 && ready == 0; ++f) eng->RunFrame();
        EXPECT_EQ(ready, 1);
        EXPECT_EQ(profile->GDPRAnswer, c.stored);
        const auto& extras = AdManager_Template::Request()->extras;
        // A missing npa entry is read as an empty string, which is what the yes case expects. The
        // back key has to leave the same traces as No: the stored answer AnswerNo and npa set to
        // "1".
        EXPECT_EQ(extras.count("npa") ? extras.at("npa") : "", c.npa);
        EXPECT_EQ(GdprAnalytics(), 1);
    }
}

}  // namespace
