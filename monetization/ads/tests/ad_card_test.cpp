// The house-ad card and the launch rules around it: a card that takes all input (Escape is its
// Close, a body click leaves for the promotion), the pitch without consent, and launches whose
// ads fail to open or never report their close.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Input.h"
#include "engine/gfx/EventSystem.h"
#include "framework/BackKey.h"
#include "framework/SettingsResources.h"
#include "framework/remote/RemoteConfigManager.h"
#include "monetization/ads/AdManager.h"
#include "monetization/ads/HouseAdCard.h"
#include "monetization/ads/tests/AdsUiTest.h"
#include "ui/localization/Localization.h"

namespace {

using houseads::AdNetwork;
using houseads::LoadOutcome;
using houseads::ShowOutcome;
using Point = AdManager::InterstitialPoints;

class AdCardTest : public AdsUiTest {
  protected:
    void SetUp() override {
        AdsUiTest::SetUp();
        RemoteConfigManager_Template::Profile_RCSettings = std::make_shared<RemoteConfig_Profile>();
        auto ads = std::make_shared<ADS_RCSettings>();
        ads->SECONDS_WITHOUT_AD = 90;
        ads->THRLVL_STATIC_INTERSTITIAL = 2;
        ads->THRLVL_VIDEO_INTERSTITIAL = 4;
        ads->INTERSTITIAL_AFTER_GAME = true;
        RemoteConfigManager_Template::Profile_RCSettings->RC_ADSSettings = ads;
        AdClock::Set([this] { return now; });
        engine::Application::SetUrlOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    void TearDown() override {
        HouseAdCard::OnHoldsInput = nullptr;
        engine::Application::SetUrlOpener(nullptr);
        engine::Application::SetReachabilityOverride(-1);
        AdClock::Set(nullptr);
        RemoteConfigManager_Template::ResetStaticState();
        AdsUiTest::TearDown();
    }
    // A fresh manager with the shipped settings (or `settings`), its first loads (static and
    // video interstitial, rewarded video) answered as `loads` says.
    void Start(SettingsAsset settings = SettingsResources::Load("AdSettings"), std::vector<LoadOutcome> loads = {}) {
        AdManager_Template::ResetStaticState();
        for (auto* m : engine::FindObjectsOfType<AdManager>()) engine::DestroyImmediate(m->gameObject());
        for (LoadOutcome o : loads) AdNetwork::Get().ScriptLoad(o);
        auto* host = engine::GameObject::Create("Host");
        host->AddComponent<AdManager>()->Initialize(settings, [] {});
        eng->RunFrames(2);
        Seconds(0.6);
        now += 100;  // past the launch gate
    }
    void Seconds(double s) { eng->RunFrames(static_cast<int>(s * 60 + 0.5)); }
    // Frames until `done` (at most `seconds` of game time); whether it came.
    bool FramesUntil(const std::function<bool()>& done, double seconds) {
        for (int f = 0; f < seconds * 60 && !done(); ++f) eng->RunFrame();
        return done();
    }
    // Escape goes down in the next frame run and up in the one after.
    void ScriptEscape() {
        std::vector<engine::ScriptedEvent> events;
        std::string error;
        ASSERT_TRUE(engine::ScriptedInput::Parse(std::to_string(engine::Time::FrameCount() + 1) + " key Escape\n",
                                                 events, error))
            << error;
        engine::ScriptedInput::Set(std::move(events));
    }
    // Screen pixels from the bottom left.
    void Tap(float x, float y) {
        engine::UISystem::Get().UpdateLayout();
        engine::EventSystem& es = engine::EventSystem::Get();
        engine::GameObject* hit = es.RaycastTopmost({x, y});
        tapped = hit ? hit->Name() : "";
        es.PointerDown({x, y});
        es.PointerUp({x, y});
        eng->RunFrame();
    }
    std::string tapped;
    bool CardShows() {
        HouseAdCard* c = HouseAdCard::Current();
        return c && c->card.Get() && c->card.Get()->ActiveSelf();
    }
    double now = 1000;
    std::vector<std::string> opened;
};

// The body of the card (its purple frame, away from the labels) and its Close button.
constexpr float kBodyX = 150, kBodyY = 1000, kCloseX = 540, kCloseY = 470;

TEST_F(AdCardTest, AnInterstitialThatFailsToOpenOrNeverClosesContinuesTheFlowOnce) {
    struct Case {
        const char* name;
        ShowOutcome outcome;
        bool focus;  // the window regains focus after the card went away
    };
    for (const Case& c : {Case{"fails to open", ShowOutcome::FailToOpen, false},
                          Case{"never closes, time-out", ShowOutcome::NeverCloses, false},
                          Case{"never closes, focus", ShowOutcome::NeverCloses, true}}) {
        SCOPED_TRACE(c.name);
        Start();
        int continued = 0;
        AdNetwork::Get().ScriptShow(c.outcome);
        AdManager::LaunchInterstitial(Point::AfterGame, [&] { ++continued; });
        if (c.outcome == ShowOutcome::FailToOpen) {
            EXPECT_EQ(AdNetwork::Get().Current(), nullptr);
            eng->RunFrames(2);
            EXPECT_EQ(continued, 1);
            EXPECT_FALSE(CardShows());
            EXPECT_EQ(AdNetwork::Get().ShowsFailed(), 1);
            // The broken ad is replaced for the next launch.
            Seconds(0.6);
            EXPECT_TRUE(AdManager::GetInterstitial(0)->Is_Loaded());
        } else {
            // A card on screen is never cut short, however long the player looks at it.
            Seconds(5);
            EXPECT_TRUE(CardShows());
            EXPECT_EQ(continued, 0);
            Tap(kCloseX, kCloseY);
            EXPECT_FALSE(CardShows());
            EXPECT_EQ(continued, 0);  // no close came
            if (c.focus) {
                eng->SendApplicationFocus(true);
                EXPECT_EQ(continued, 1);
            } else {
                EXPECT_TRUE(FramesUntil([&] { return continued > 0; }, 3));
            }
            // Counted as a close: the gate moved.
            AdManager::LaunchInterstitial(Point::AfterGame, [&] { ++continued; });
            EXPECT_EQ(continued, 2);
            EXPECT_FALSE(CardShows());
        }
        Seconds(3);
        eng->SendApplicationFocus(true);
        EXPECT_EQ(continued, c.outcome == ShowOutcome::FailToOpen ? 1 : 2);
    }
}

TEST_F(AdCardTest, AFocusRegainedWhileTheCardShowsDoesNotEndIt) {
    Start();
    int continued = 0;
    AdManager::LaunchInterstitial(Point::AfterGame, [&] { ++continued; });
    eng->RunFrames(2);
    eng->SendApplicationFocus(false);
    eng->SendApplicationFocus(true);
    eng->RunFrames(2);
    EXPECT_TRUE(CardShows());
    EXPECT_EQ(continued, 0);
    Tap(kCloseX, kCloseY);
    eng->RunFrames(2);
    EXPECT_EQ(continued, 1);
}

TEST_F(AdCardTest, AnEarlierLaunchStillWaitingGoesOnBeforeTheNextTakesTheSlot) {
    Start();
    std::vector<int> ran;
    AdNetwork::Get().ScriptShow(ShowOutcome::NeverCloses);
    AdManager::LaunchInterstitial(Point::AfterGame, [&] { ran.push_back(1); });
    eng->RunFrames(2);
    ASSERT_TRUE(CardShows());
    AdManager::LaunchInterstitial(Point::BeforeGame, [&] { ran.push_back(2); });
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    Tap(kCloseX, kCloseY);
    Seconds(3);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST_F(AdCardTest, ARewardedLaunchThatCannotShowLeavesNoHandlerForTheNextVideo) {
    nlohmann::ordered_json noRewarded = *SettingsResources::Load("AdSettings");
    noRewarded["RewardedConfigs"] = nlohmann::ordered_json::array();
    struct Case {
        const char* name;
        bool withRewarded;
        LoadOutcome firstLoad;  // the video's load at start-up
        bool offline;
        LoadOutcome fetch;        // the fetch the launch starts
        double loadSeconds;       // how long that fetch takes
        ShowOutcome show;
    };
    for (const Case& c :
         {Case{"no rewarded unit", false, LoadOutcome::Fill, false, LoadOutcome::Fill, 0.5, ShowOutcome::Player},
          Case{"offline", true, LoadOutcome::NoFill, true, LoadOutcome::Fill, 0.5, ShowOutcome::Player},
          Case{"fetch failure", true, LoadOutcome::NoFill, false, LoadOutcome::NoFill, 0.5, ShowOutcome::Player},
          Case{"time-out", true, LoadOutcome::NoFill, false, LoadOutcome::Fill, 12, ShowOutcome::Player},
          Case{"failed show", true, LoadOutcome::Fill, false, LoadOutcome::Fill, 0.5, ShowOutcome::FailToOpen}}) {
        SCOPED_TRACE(c.name);
        Start(c.withRewarded ? SettingsResources::Load("AdSettings")
                             : std::make_shared<const nlohmann::ordered_json>(noRewarded),
              {LoadOutcome::Fill, LoadOutcome::Fill, c.firstLoad});
        const std::size_t closedBefore = AdManager_Template::OnRewardedClosed.Count();
        const std::size_t completedBefore = AdManager_Template::OnRewardedCompleted.Count();
        engine::Application::SetReachabilityOverride(c.offline ? 0 : -1);
        AdNetwork::Get().ScriptLoad(c.fetch);
        AdNetwork::Get().loadSeconds = c.loadSeconds;
        if (c.show != ShowOutcome::Player) AdNetwork::Get().ScriptShow(c.show);
        int stale = 0;
        AdManager::LaunchRewarded([&] { ++stale; }, [&] { ++stale; });
        EXPECT_TRUE(FramesUntil(
            [&] {
                return AdManager_Template::OnRewardedClosed.Count() == closedBefore &&
                       AdManager_Template::OnRewardedCompleted.Count() == completedBefore;
            },
            10));
        EXPECT_FALSE(CardShows());
        engine::Application::SetReachabilityOverride(-1);
        if (!c.withRewarded) continue;
        // The next video, watched to the end: only its own launch hears it, once. (A fetch that
        // came too late is kept for it, not shown on its own.)
        AdNetwork::Get().loadSeconds = 0.5;
        AdManager_Template::Rewarded_LoadAd(false);
        ASSERT_TRUE(FramesUntil([] { return AdManager_Template::Rewarded_isLoaded(); }, 6));
        EXPECT_FALSE(CardShows());
        AdNetwork::Get().ScriptShow(ShowOutcome::WatchToEnd);
        int completed = 0, closed = 0;
        AdManager::LaunchRewarded([&] { ++closed; }, [&] { ++completed; });
        EXPECT_TRUE(FramesUntil([&] { return completed > 0 && !CardShows(); }, 8));
        eng->RunFrames(2);
        EXPECT_EQ(stale, 0);
        EXPECT_EQ(completed, 1);
        EXPECT_EQ(closed, 0);
    }
}

TEST_F(AdCardTest, ARewardedVideoWhoseCloseIsLostCountsAsClosedOnce) {
    Start();
    const std::size_t closedBefore = AdManager_Template::OnRewardedClosed.Count();
    AdNetwork::Get().ScriptShow(ShowOutcome::NeverCloses);
    int closed = 0, completed = 0;
    AdManager::LaunchRewarded([&] { ++closed; }, [&] { ++completed; });
    eng->RunFrames(30);
    ASSERT_TRUE(CardShows());
    Tap(kCloseX, kCloseY);  // before the reward
    EXPECT_TRUE(FramesUntil([&] { return closed > 0; }, 3));
    Seconds(2);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(AdManager_Template::OnRewardedClosed.Count(), closedBefore);
}

TEST_F(AdCardTest, EscapeIsTheCardsCloseAndNobodyBehindHearsIt) {
    std::vector<std::pair<bool, std::uint64_t>> holds;
    // As the game installs it: the flow's back-key check is off while the card holds the input.
    HouseAdCard::OnHoldsInput = [&](bool hold) {
        holds.emplace_back(hold, engine::Time::FrameCount());
        GameFlow_Template::i()->NoAndroidBack = hold;
    };
    int screenHeard = 0;
    auto token = BackKey::OnPress.Add([&](bool) { ++screenHeard; });
    Start();
    int continued = 0;
    // The key that came with the launch is not the card's.
    ScriptEscape();
    AdManager::LaunchInterstitial(Point::AfterGame, [&] { ++continued; });
    eng->RunFrames(2);
    ASSERT_TRUE(CardShows());
    EXPECT_TRUE(HouseAdCard::Current()->HoldsInput());
    EXPECT_TRUE(BackKey::PopUpShowing());
    ASSERT_EQ(holds.size(), 1u);
    EXPECT_TRUE(holds[0].first);
    // Escape closes it; the hold ends only after the key's frame.
    ScriptEscape();
    eng->RunFrame();
    EXPECT_FALSE(CardShows());
    EXPECT_EQ(holds.size(), 1u);  // still held in the key's frame
    eng->RunFrames(2);
    EXPECT_EQ(continued, 1);
    ASSERT_EQ(holds.size(), 2u);
    EXPECT_FALSE(holds[1].first);
    EXPECT_GT(holds[1].second, holds[0].second);
    EXPECT_FALSE(BackKey::PopUpShowing());
    // The development flow's back-key check heard only the key before the card showed.
    EXPECT_LE(screenHeard, 1);
    const int before = screenHeard;
    ScriptEscape();  // with no card, the screen hears it again
    eng->RunFrames(2);
    EXPECT_EQ(screenHeard, before + 1);
    engine::ScriptedInput::Clear();
    BackKey::OnPress.Remove(token);
}

TEST_F(AdCardTest, ABodyClickLeavesForThePromotionAndTheCardStays) {
    Start();
    int leaving = 0, continued = 0;
    AdManager_Template::OnInterstitialLeavingApp.Add([&] { ++leaving; });
    AdManager::LaunchInterstitial(Point::AfterGame, [&] { ++continued; });
    eng->RunFrames(2);
    ASSERT_TRUE(CardShows());
    Tap(kBodyX, kBodyY);
    eng->RunFrames(2);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], AdNetwork::PromotionLink());
    EXPECT_TRUE(opened[0].starts_with("file://"));
    EXPECT_TRUE(opened[0].ends_with("/Ads/promotion.html"));
    EXPECT_EQ(leaving, 1);
    EXPECT_TRUE(CardShows());
    EXPECT_EQ(continued, 0);
    // Close is not a body click.
    Tap(kCloseX, kCloseY);
    eng->RunFrames(2);
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(leaving, 1);
    EXPECT_EQ(continued, 1);
    EXPECT_FALSE(AdNetwork::Get().PressBody());  // nothing on screen
}

TEST_F(AdCardTest, WithoutConsentTheCardShowsTheGenericPitch) {
    struct Case {
        GDPRAnswerEnum answer;
        const char* key;
    };
    std::vector<std::string> shown;
    for (const Case& c : {Case{GDPRAnswerEnum::AnswerYes, "<HOUSE_AD_PITCH>"},
                          Case{GDPRAnswerEnum::AnswerNo, "<HOUSE_AD_PITCH_GENERIC>"}}) {
        SCOPED_TRACE(c.key);
        profile->GDPRAnswer = c.answer;
        Start();
        AdManager::LaunchInterstitial(Point::AfterGame, [] {});
        eng->RunFrames(2);
        ASSERT_TRUE(CardShows());
        const std::string text = HouseAdCard::Current()->pitch->text();
        EXPECT_EQ(text, Localization::Translate(c.key));
        shown.push_back(text);
        AdNetwork::Get().PressClose();
        eng->RunFrames(2);
    }
    EXPECT_NE(shown[0], shown[1]);
}

TEST_F(AdCardTest, TheCardsTextsExistInTheSixLanguages) {
    // The tables load in the background on first use.
    RunUntil([] { return Localization::Translate("<HOUSE_AD_CLOSE>") != "<HOUSE_AD_CLOSE>"; });
    for (const char* key : {"<HOUSE_AD_TITLE>", "<HOUSE_AD_PITCH>", "<HOUSE_AD_PITCH_GENERIC>", "<HOUSE_AD_MORE>",
                            "<HOUSE_AD_CLOSE>", "<HOUSE_AD_VIDEO>"}) {
        std::vector<std::string> texts;
        for (Language l : {Language::English, Language::Spanish, Language::French, Language::German,
                           Language::Portuguese, Language::Russian}) {
            const std::string t = Localization::Translate(key, l, {});
            EXPECT_FALSE(t.empty()) << key;
            EXPECT_EQ(t.find('<'), std::string::npos) << key << " " << t;
            texts.push_back(t);
        }
        // Translated, not the English text copied.
        EXPECT_NE(texts[0], texts[1]) << key;
        EXPECT_NE(texts[0], texts[5]) << key;
    }
}

}  // namespace
