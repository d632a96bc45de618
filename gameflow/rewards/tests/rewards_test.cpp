// The claim panel over the scripted rewarded video, the coins-for-a-video pop-up and the
// slates' looks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/Application.h"
#include "engine/Resources.h"
#include "engine/Scene.h"
#include "engine/gfx/tests/ui_fixture.h"
#include "framework/SettingsResources.h"
#include "gameflow/currency/CurrencyUI.h"
#include "gameflow/flow/GameFlow.h"
#include "player/profile/CurrencyManager.h"
#include "player/profile/ProfileServices.h"
#include "gameflow/rewards/RewardPanel.h"
#include "monetization/ads/AdManager.h"
#include "monetization/ads/HouseAdCard.h"
#include "monetization/ads/tests/AdsUiTest.h"

namespace {

using houseads::AdNetwork;
using houseads::ShowOutcome;

// Runs the claim panel, its pop-up and the slates against a scripted ad network, with a profile
// that starts at 100 coins. SetUp builds the managers and lets the first ads load, Open shows a
// pop-up from its template, and the tests then advance the engine frame by frame, counting 60
// frames as a second. Scripted outcomes are set before the click or load that uses them. Two event
// counters record the offers made and the videos watched.
class RewardsTest : public AdsUiTest {
  protected:
    void SetUp() override {
        AdsUiTest::SetUp();
        // Static state and the profile services outlive a single test, so they are reset here and
        // again in TearDown.
        CurrencyUI::ResetStaticState();
        ProfileServices::Reset();
        profile->Currency = SerializedCurrencyDictionary();
        profile->Currency->Set("Money", 100);
        // The profile hook is set before the currency manager exists, so the manager finds this
        // test's profile from the start.
        ProfileServices::Get().CurrentProfile = [this] { return profile; };
        engine::GameObject* host = engine::GameObject::Create("Host");
        host->AddComponent<CurrencyManager>();
        host->AddComponent<AdManager>()->Initialize(SettingsResources::Load("AdSettings"), [] {});
        RegisterRewardScreens();
        RegisterRewardSlatesScene();
        eng->RunFrames(40);  // the first loads answer
        // `this` is also the key under which TearDown removes the listeners. They capture the
        // fixture, so one left behind would write to a destroyed object.
        GEvent_RewardedOptionGaveToPlayer::RegisterListener(
            [this](GEvent_RewardedOptionGaveToPlayer&) { ++options; }, this);
        GEvent_PlayerWatchedRewarded::RegisterListener([this](GEvent_PlayerWatchedRewarded&) { ++watched; },
                                                       this);
    }
    void TearDown() override {
        GEvent_RewardedOptionGaveToPlayer::UnregisterListener(this);
        GEvent_PlayerWatchedRewarded::UnregisterListener(this);
        CurrencyAdsPopUp::TYPE.clear();
        CurrencyUI::ResetStaticState();
        ProfileServices::Reset();
        AdsUiTest::TearDown();
    }
    // Opens the pop-up by hand from its template. CurrencyAdsPopUp::TYPE must be set before the
    // call, because the title depends on it. The 30 frames let the opening finish, after which the
    // panel accepts clicks.
    CurrencyAdsPopUp* Open() {
        engine::GameObject* t = engine::Resources::LoadTemplate("PopUpPrefabs/CurrencyAdsPopUp");
        EXPECT_TRUE(t);
        engine::GameObject* go = engine::Instantiate(t, root);
        auto* p = go->GetComponent<CurrencyAdsPopUp>();
        go->SetActive(true);
        p->InitializePopUp();
        eng->RunFrames(30);  // the opening
        return p;
    }
    int Money() { return CurrencyManager::i()->GetCurrency("Money"); }
    int options = 0, watched = 0;
};

TEST_F(RewardsTest, TheVideoPaysFiftyCoinsAnEarlyCloseLeavesThePanelOpenContinueGivesNothing) {
    struct Case {
        const char* name;
        std::string type;
        std::string title;
        std::function<void(RewardPanel&)> act;
        int coins;
        bool closed;
    };
    // Each case starts from 100 coins. Watching to the end adds 50 and closes the pop-up, closing
    // the video early adds nothing and leaves it open, and continuing adds nothing but closes it.
    // MARKET gives the free-coins title, the other type the one about missing coins.
    for (const Case& c : {
             Case{"watched", CurrencyAdsPopUp::MARKET, "Free coins!",
                  [](RewardPanel& p) {
                      AdNetwork::Get().ScriptShow(ShowOutcome::WatchToEnd);
                      p.RewardButtonClicked();
                  },
                  150, true},
             Case{"closed early", "", "Not enough coins",
                  [](RewardPanel& p) {
                      AdNetwork::Get().ScriptShow(ShowOutcome::CloseEarly);
                      p.RewardButtonClicked();
                  },
                  100, false},
             Case{"continue", "", "Not enough coins",
                  [](RewardPanel& p) { p.NormalButton->OnClick.Invoke(); }, 100, true}}) {
        SCOPED_TRACE(c.name);
        profile->Currency->Set("Money", 100);
        // The counters run on across cases, so they are cleared before each opening.
        options = watched = 0;
        CurrencyAdsPopUp::TYPE = c.type;
        CurrencyAdsPopUp* popup = Open();
        RewardPanel* panel = popup->rewardPanel.Get();
        EXPECT_EQ(popup->TitleText->text(), c.title);
        EXPECT_EQ(panel->RewardAmountText->text(), "50");
        EXPECT_TRUE(panel->interactable());  // after the opening
        EXPECT_TRUE(panel->Normal_Continue_GO->ActiveSelf());
        // The offer is counted on opening, before any button is pressed.
        EXPECT_EQ(options, 1);
        c.act(*panel);
        // The continue case starts no video, so the lock is checked only when one is on show.
        if (AdNetwork::Get().Current()) {
            EXPECT_FALSE(panel->interactable());  // locked while it plays
        }
        // Six seconds, enough for the video to play out and the pop-up to close.
        eng->RunFrames(60 * 6);
        EXPECT_EQ(Money(), c.coins);
        // Only the case that pays, with 150 coins, counts as a watched video.
        EXPECT_EQ(watched, c.coins > 100 ? 1 : 0);
        EXPECT_EQ(popup->gameObject()->ActiveSelf(), !c.closed);
        if (!c.closed) {
            EXPECT_TRUE(panel->interactable());
        }
        // Removes this case's pop-up before the next opens. The frames after it let another video
        // load, which the next case may need.
        engine::DestroyImmediate(popup->gameObject());
        eng->RunFrames(40);  // the reload after a video
    }
}

TEST_F(RewardsTest, ThePanelGreysWhileTheVideoIsFetchedAndComesBackAfterAFailure) {
    CurrencyAdsPopUp* popup = Open();
    RewardPanel* panel = popup->rewardPanel.Get();
    // Use the loaded video; the reload after its close finds nothing to give.
    AdNetwork::Get().ScriptLoad(houseads::LoadOutcome::NoFill);
    AdNetwork::Get().ScriptShow(ShowOutcome::CloseEarly);
    panel->RewardButtonClicked();
    eng->RunFrames(46);
    // The rest depends on having no video ready: with one loaded, the second click would play it
    // and the loading look would not appear.
    ASSERT_FALSE(AdManager_Template::Rewarded_isLoaded());
    // A second empty answer, this time for the fetch that the next click starts.
    AdNetwork::Get().ScriptLoad(houseads::LoadOutcome::NoFill);
    const engine::Color before = panel->RewardedButton->GetComponent<engine::Image>()->color;
    panel->RewardButtonClicked();
    // Two frames leave the fetch still pending, so the loading look can be seen; the 40 further on
    // let it fail.
    eng->RunFrames(2);
    EXPECT_TRUE(panel->loadingLook());
    EXPECT_TRUE(panel->UILoadingGO->ActiveSelf());
    // One channel is enough to compare, because the panel's default greys have equal red, green
    // and blue.
    EXPECT_NE(panel->RewardedButton->GetComponent<engine::Image>()->color.r, before.r);
    eng->RunFrames(40);
    EXPECT_FALSE(panel->loadingLook());
    EXPECT_TRUE(panel->interactable());
    EXPECT_EQ(panel->RewardedButton->GetComponent<engine::Image>()->color.r, before.r);
    EXPECT_TRUE(popup->gameObject()->ActiveSelf());
}

TEST_F(RewardsTest, ABoosterSlateShowsItsAmountOnlyAfterTheAnimationEvent) {
    struct Case {
        int amount;
        bool badge;
    };
    for (Case c : {Case{3, true}, Case{1, false}}) {
        SCOPED_TRACE(c.amount);
        engine::SceneManager::LoadScene("RewardSlates", engine::LoadSceneMode::Additive);
        eng->RunFrames(2);
        auto* demoSlate = engine::GameObject::FindActive("SlatesCanvas/GoldBooster")->GetComponent<PopUpReward_Slate>();
        ASSERT_TRUE(demoSlate);
        // Replaces the demo's own reward, so the amount under test is known: 3 must show the badge
        // with "x3", and 1 must keep it hidden.
        RewardData r = RewardData::GetGoldBooster(c.amount, c.amount);
        r.RewardSprite_Key = "Ovni";
        demoSlate->Initialize(&r);
        demoSlate->ActivateSlate(false);
        EXPECT_FALSE(demoSlate->boosterAmountBadge->ActiveSelf());
        eng->RunFrames(8);  // the "Booster" clip begins after "Show"
        EXPECT_FALSE(demoSlate->boosterAmountBadge->ActiveSelf());
        // Long enough for the booster clip to reach its event, which is what reveals the badge.
        eng->RunFrames(60);
        EXPECT_EQ(demoSlate->boosterAmountBadge->ActiveSelf(), c.badge);
        if (c.badge) {
            EXPECT_EQ(demoSlate->boosterAmountText->text(), "x3");
        }
        ASSERT_TRUE(demoSlate->boostersImage->sprite);
        // The sprite name is the reward's key with a prefix: "Ovni" becomes "Booster_Ovni".
        EXPECT_EQ(demoSlate->boostersImage->sprite->name, "Booster_Ovni");
    }
}

TEST_F(RewardsTest, AShiningSlateSweepsAgainEveryDurationPlusTheDelay) {
    engine::SceneManager::LoadScene("RewardSlates", engine::LoadSceneMode::Additive);
    eng->RunFrames(2);
    auto* slate = engine::GameObject::FindActive("SlatesCanvas/Ovni")->GetComponent<PopUpReward_Slate>();
    ASSERT_TRUE(slate);
    // One cycle is 1 + 2 = 3 seconds, or 180 frames, so each further 180 frames adds one sweep.
    // The five extra frames keep the check off the exact boundary.
    eng->RunFrames(60 * 3 + 5);  // one sweep (1 s), the delay (2 s)
    EXPECT_EQ(slate->ShineSweeps(), 1);
    eng->RunFrames(60 * 3);
    EXPECT_EQ(slate->ShineSweeps(), 2);
    // Another full cycle passes while the slate is inactive; the count stays at 2, which shows
    // that disabling it stops the sweeps.
    slate->gameObject()->SetActive(false);
    eng->RunFrames(60 * 3);
    EXPECT_EQ(slate->ShineSweeps(), 2);
}

}  // namespace
