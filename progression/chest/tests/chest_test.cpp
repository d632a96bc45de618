// The reward chest through the pop-up manager, as the givers use it: the layouts and the coins
// first, crediting at set-up, the closing (its one event, the opener's action run once, the
// back key, the interstitial check), the empty list, the video chest, taps and shine sweeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gfx/Audio.h"
#include "framework/SettingsResources.h"
#include "framework/Trace.h"
#include "gameflow/currency/CurrencyUI.h"
#include "gameflow/flow/GameFlow.h"
#include "monetization/ads/AdManager.h"
#include "monetization/ads/AdNetwork.h"
#include "monetization/ads/tests/AdsUiTest.h"
#include "player/profile/CurrencyManager.h"
#include "player/profile/ProfileServices.h"
#include "progression/chest/ChestEvents.h"
#include "progression/chest/ChestPopUp.h"
#include "ui/fades/Fades.h"
#include "ui/localization/tests/InstallTable.h"
#include "ui/sound/SoundSystem.h"

namespace {

class ChestTest : public AdsUiTest {
  protected:
    void SetUp() override {
        AdsUiTest::SetUp();
        // The audio, the counters, the profile services and the chest's pending set-up are static,
        // so whatever an earlier test left behind would leak into this one.
        engine::Audio::Get().Reset();
        SoundSystem::ResetStaticState();
        CurrencyUI::ResetStaticState();
        ChestPopUp::ResetStaticState();
        ProfileServices::Reset();
        profile->Currency = SerializedCurrencyDictionary();
        // A start of 100 coins makes a missing credit and a double one easy to tell apart: a
        // reward of 150 must give 250, neither 100 nor 400.
        profile->Currency->Set("Money", 100);
        profile->Currency->Set("Ovni", 0);
        profile->Currency->Set("Roulette", 0);
        // Hands out the fixture's own profile, so a balance that a test sets on profile->Currency
        // is the one the currency code works on.
        ProfileServices::Get().CurrentProfile = [this] { return profile; };
        // A small table with just the keys these tests show. "<NO_SUCH_TITLE>" is absent on
        // purpose, for the missing key test.
        InstallTable("KEY,EN\n<COLLECT>,Collect\n<THANKYOU>,Thank you!\n<TAP_TO_OPEN>,Tap to open!\n"
                     "<CLAIM>,Claim\n<NO_THANKS>,No thanks\n",
                     Language::English, false);
        Trace::SetEcho(true);
        // Every traced line is kept in logs, which Logged() searches. The sink captures the
        // fixture, so TearDown has to remove it.
        Trace::SetDeviceLogSink([this](std::string_view line) { logs.emplace_back(line); });

        host = engine::GameObject::Create("Host");
        host->AddComponent<CurrencyManager>();
        host->AddComponent<AdManager>()->Initialize(SettingsResources::Load("AdSettings"), [] {});
        auto* sound = engine::GameObject::Create("_SoundSystem");
        auto* store = sound->AddComponent<SoundStore>();
        SoundStoreSettings entries;
        for (const char* alias : {"defaultReward", "goldBoosterReward", "normalBoosterReward"}) {
            // The clips are made in memory, so no sound files are needed. What matters is the
            // alias, by which Played() reports them.
            SoundParity p(std::make_shared<const engine::AudioClip>(alias, std::vector<float>(2205, 0.1f)));
            p.Alias = alias;
            entries.Sounds.push_back(p);
        }
        store->Initialize(std::move(entries));
        sound->AddComponent<SoundSystem>()->Initialize(nullptr, store);

        // The order matters: the manager is reset, the templates are registered, and then
        // Initialize starts to prepare them over several frames. The loop waits up to 600 frames,
        // and the assertion stops the test here if the chest never turns up.
        PopUp_Template::ResetStaticState();
        RegisterPopUpTemplates();
        RegisterChestPopUp();
        PopUp_Template::Initialize(nullptr);
        for (int f = 0; f < 600 && !PopUp_Template::HasAdvancedPopUp(ChestPopUp::CHEST_ADV_POPUP); ++f) eng->RunFrame();
        ASSERT_TRUE(PopUp_Template::HasAdvancedPopUp(ChestPopUp::CHEST_ADV_POPUP));
        // What the app installs.
        RewardChestServices::Get().SetChest_Normal = [](std::vector<RewardData>& r, const std::string& t,
                                                        const std::string& i, bool fs, bool in, bool l, bool g,
                                                        bool ic, bool b) {
            ChestPopUp::SetChest_Normal(r, t, i, fs, in, l, g, ic, b);
        };
        // Counts the checks instead of running the ads' rules, so a test can tell exactly when a
        // closing asked for one.
        ChestPopUp::RunInterstitialCheck = [this](int) { ++interstitialChecks; };
        // Copies the event's data, so it can be examined after the event is gone. The token is
        // kept because the listener captures the fixture and must be unregistered with it.
        closedToken = GEvent_ChestPopUp_Closed::RegisterListener(
            [this](GEvent_ChestPopUp_Closed& e) { closed.push_back({e.RewardWatched, e.RewardedData}); }, this);
        eng->RunFrames(40);  // the first ad loads answer
        // Drops what was recorded during set-up, so Played() starts with the chest's own sounds.
        engine::Audio::Get().recorder()->Clear();
    }
    void TearDown() override {
        // The listener and the log sink point into this fixture and have to go before it is
        // destroyed. The chest's reset also drops a close action that may hold references to a
        // test's local variables. The base class is torn down last, as it was set up first.
        GEvent_ChestPopUp_Closed::UnregisterListener(closedToken);
        RewardChestServices::Get().SetChest_Normal = nullptr;
        ChestPopUp::ResetStaticState();
        PopUp_Template::ResetStaticState();
        Trace::SetDeviceLogSink(nullptr);
        Trace::SetEcho(false);
        SoundSystem::ResetStaticState();
        engine::Audio::Get().Reset();
        CurrencyUI::ResetStaticState();
        Localization::ResetStaticState();
        AdsUiTest::TearDown();
    }

    ChestPopUp* Chest() {
        // The search includes inactive objects, because a closed chest may still exist but be
        // switched off. Showing() then tells the two states apart.
        auto all = engine::FindObjectsOfType<ChestPopUp>(true);
        return all.empty() ? nullptr : all.front();
    }
    bool Showing() { return Chest() && Chest()->gameObject()->ActiveSelf(); }
    // Frames until the chest is gone (at most a minute of game time); how many it took.
    int RunUntilClosed() {
        int f = 0;
        // A chest that never closes gives 3600 and no failure, so callers that depend on the
        // closing check Showing() or the events as well.
        for (; f < 3600 && Showing(); ++f) eng->RunFrame();
        return f;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) eng->RunFrame();
    }
    // Needs an existing chest, since Chest() is used without a check. The state comes from the
    // same dump that the pop-up offers to tools.
    nlohmann::json State() {
        nlohmann::json j;
        Chest()->DumpState(j);
        return j;
    }
    bool Logged(const std::string& text) const {
        for (const auto& l : logs)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> Played() const {
        std::vector<std::string> out;
        // The recorder holds other kinds of entries too; just the starts of sounds are returned,
        // in the order they happened.
        for (const auto& e : engine::Audio::Get().recorder()->entries())
            if (e.kind == engine::RecordingAudioBackend::Entry::Play) out.push_back(e.alias);
        return out;
    }
    // The rewards of the shown tiles, in order.
    std::vector<std::string> Tiles() {
        std::vector<std::string> out;
        if (const auto* layout = Chest()->ShownLayout())
            for (const auto& w : *layout)
                if (w && w->gameObject()->ActiveSelf() && w->myData) out.push_back(w->myData->Currency_Key);
        return out;
    }
    int Balance(const char* key) { return CurrencyManager::i()->GetCurrency(key); }

    engine::GameObject* host = nullptr;
    std::vector<std::string> logs;
    struct Closed {
        bool RewardWatched;
        std::optional<RewardData> RewardedData;
    };
    std::vector<Closed> closed;
    GEventListenerToken closedToken;
    int interstitialChecks = 0;
};

TEST_F(ChestTest, EachCountHasItsLayoutCoinsComeFirstAndEveryRewardIsCredited) {
    const RewardData coins = RewardData::GetCoinsRewards(150, 150);
    const RewardData ovni = RewardData::GetOvni(2, 2);
    const RewardData spins = RewardData::GetRoulette(1, 1);
    struct Case {
        const char* name;
        std::vector<RewardData> rewards;
        std::string layout;
        std::vector<std::string> tiles;
        int money, ovnis;
        bool tooMany;
    };
    // The amounts add up over the whole list, not over the tiles. In "six" the coins move to the
    // front and the boosters keep their order, so the third ovni entry has no tile; it is still
    // credited, giving 3 times 2, that is 6. "four" reaches 6 in the same way, with all its tiles
    // shown.
    for (const Case& c : {
             Case{"coins", {coins}, "Q1", {"Money"}, 250, 0, false},
             Case{"booster and coins", {ovni, coins}, "Q2v", {"Money", "Ovni"}, 250, 2, false},
             Case{"two boosters", {ovni, spins}, "Q2", {"Ovni", "Roulette"}, 100, 2, false},
             Case{"three", {ovni, spins, coins}, "Q3", {"Money", "Ovni", "Roulette"}, 250, 2, false},
             Case{"four", {ovni, ovni, spins, ovni}, "Q4", {"Ovni", "Ovni", "Roulette", "Ovni"}, 100, 6, false},
             Case{"six", {ovni, spins, ovni, spins, ovni, coins}, "Q5",
                  {"Money", "Ovni", "Roulette", "Ovni", "Roulette"}, 250, 6, true},
         }) {
        SCOPED_TRACE(c.name);
        // Crediting adds to the balance, so each case needs a fresh start. The roulette balance is
        // not checked and may grow from case to case.
        profile->Currency->Set("Money", 100);
        profile->Currency->Set("Ovni", 0);
        logs.clear();
        // The hook takes a changeable list and the case is const, hence the copy.
        std::vector<RewardData> rewards = c.rewards;
        // With three arguments the defaults apply: the chest launches at once, credits the rewards
        // and asks for no interstitial check.
        RewardChestServices::Get().SetChest_Normal(rewards, "<COLLECT>", "Normal_Chest");
        // Credited before the chest shows.
        EXPECT_EQ(Balance("Money"), c.money);
        EXPECT_EQ(Balance("Ovni"), c.ovnis);
        ASSERT_TRUE(Showing());
        EXPECT_EQ(State()["layout"], c.layout);
        EXPECT_EQ(Tiles(), c.tiles);
        EXPECT_EQ(State()["title"], "Collect");
        // Compared with the flag and not just expected true, so the warning must also stay away
        // when everything fits. This relies on logs being cleared for each case.
        EXPECT_EQ(Logged("We got more rewards than we can show!"), c.tooMany);
        RunUntilClosed();
        EXPECT_FALSE(Showing());
        // Nothing is credited twice on closing.
        EXPECT_EQ(Balance("Money"), c.money);
    }
    // One event for each of the six cases, none lost and none doubled.
    EXPECT_EQ(closed.size(), 6u);
    EXPECT_EQ(interstitialChecks, 0);
}

TEST_F(ChestTest, AMissingTitleKeyShowsRewardAndLogsTheKey) {
    std::vector<RewardData> rewards{RewardData::GetOvni(1, 1)};
    RewardChestServices::Get().SetChest_Normal(rewards, "<NO_SUCH_TITLE>", "Normal_Chest");
    // The title falls back to a fixed text and does not show the raw key to the player.
    EXPECT_EQ(State()["title"], "REWARD");
    EXPECT_TRUE(Logged("ChestPopup: the Localization Key <NO_SUCH_TITLE> Does not exists on the CSV"));
}

TEST_F(ChestTest, ClosingFiresOneEventRunsTheOpenersActionOnceAndGivesTheBackKeyBack) {
    int actions = 0;
    GameFlow_Template* flow = GameFlow_Template::i();
    // DoOnClose is a reference to the slot in RewardChestServices, so setting it here is the same
    // as setting it there. The check inside works because no chest has closed yet in this test.
    ChestPopUp::DoOnClose = [&] {
        ++actions;
        EXPECT_TRUE(closed.empty()) << "the opener's action runs before the event";
    };
    std::vector<RewardData> rewards{RewardData::GetCoinsRewards(10, 10)};
    // Everything but full screen is switched on: instant, launch, credit, interstitial check and
    // back key.
    RewardChestServices::Get().SetChest_Normal(rewards, "<COLLECT>", "Normal_Chest", false, true, true, true,
                                               true, true);
    EXPECT_TRUE(flow->NoAndroidBack);
    // Three seconds at 60 frames each. The chest waits four seconds by default after it has
    // opened, so it cannot have closed by itself yet.
    Frames(60 * 3);
    EXPECT_TRUE(Showing());
    EXPECT_TRUE(flow->NoAndroidBack) << "held while the chest is up";
    // The animation's own close and a second call meet one closing.
    Chest()->ClosePopUp();
    Chest()->ClosePopUp();
    // Without full screen the closing is finished inside the call, so no frames have to pass
    // before these checks.
    EXPECT_FALSE(Showing());
    EXPECT_EQ(actions, 1);
    ASSERT_EQ(closed.size(), 1u);
    // A chest with a plain reward list reports neither a watched video nor a reward in its event.
    EXPECT_FALSE(closed[0].RewardWatched);
    EXPECT_FALSE(closed[0].RewardedData.has_value());
    EXPECT_FALSE(flow->NoAndroidBack);
    EXPECT_EQ(interstitialChecks, 1);

    // A later chest of another giver (no action of its own) does not run the first one's.
    flow->NoAndroidBack = false;
    rewards = {RewardData::GetCoinsRewards(10, 10)};
    // The short call asks for neither the back key nor the interstitial check. The check count
    // therefore stays at 1 below, while the events go up to 2.
    RewardChestServices::Get().SetChest_Normal(rewards, "<THANKYOU>", "Normal_Chest");
    EXPECT_FALSE(flow->NoAndroidBack) << "this giver did not ask for the back key";
    RunUntilClosed();
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(closed.size(), 2u);
    EXPECT_EQ(interstitialChecks, 1);
}

TEST_F(ChestTest, AFullScreenChestWaitsForTheFaderBothWays) {
    // The scene has no fader of its own, so one is put together by hand. FadeCanvas works on the
    // canvas group and the disabler assigned here.
    engine::GameObject* fader = engine::GameObject::Create("Fader");
    auto* cg = fader->AddComponent<engine::CanvasGroup>();
    fader->AddComponent<GraphicDisabler>();
    auto* fade = fader->AddComponent<FadeCanvas>();
    fade->myCG = cg;
    fade->disabler = fader->GetComponent<GraphicDisabler>();
    int actions = 0;
    ChestPopUp::DoOnClose = [&] { ++actions; };
    std::vector<RewardData> rewards{RewardData::GetCoinsRewards(10, 10)};
    RewardChestServices::Get().SetChest_Normal(rewards, "<COLLECT>", "Normal_Chest", /*fullScreen*/ true);
    // The chest holds still while the screen uncovers.
    EXPECT_EQ(Chest()->MainAnimator->speed, 0);
    // Ten frames in, the screen is only partly uncovered and the animator still stands in its
    // first state. After 30 more the fade is over and the animator runs at normal speed.
    Frames(10);
    EXPECT_EQ(State()["state"], "Enter");
    EXPECT_LT(cg->alpha, 1);
    Frames(30);
    EXPECT_EQ(Chest()->MainAnimator->speed, 1);
    EXPECT_FLOAT_EQ(cg->alpha, 0);
    // Closing covers the screen first; the opener's action and the event come after.
    Chest()->ClosePopUp();
    // Unlike a plain chest, this one has not finished when ClosePopUp returns: the rest of the
    // closing waits for the fade, which RunUntilClosed lets play out.
    EXPECT_EQ(actions, 0);
    EXPECT_TRUE(closed.empty());
    RunUntilClosed();
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(closed.size(), 1u);
    EXPECT_FLOAT_EQ(cg->alpha, 1) << "the screen is left covered for the opener";
    // Removed at once, so that no later chest finds this fader and waits for it.
    engine::DestroyImmediate(fader);
}

TEST_F(ChestTest, AnEmptyListPlaysNoSoundAndClosesAtOnceWithTheError) {
    std::vector<RewardData> none;
    RewardChestServices::Get().SetChest_Normal(none, "<COLLECT>", "Normal_Chest");
    // The chest is already gone when the set-up call returns, yet the closing is announced once,
    // so an opener waiting for the event is not left hanging.
    EXPECT_FALSE(Showing());
    EXPECT_TRUE(Logged("ChestPopup: Amount of Data is 0!"));
    EXPECT_EQ(ChestPopUp::ChestSound, "");
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_FALSE(closed[0].RewardWatched);
    // Gives a delayed sound three seconds to show up before the list is checked.
    Frames(60 * 3);
    EXPECT_TRUE(Played().empty());

    // A chest with rewards plays its first reward's sound once, as it opens.
    std::vector<RewardData> rewards{RewardData::GetOvni(1, 1), RewardData::GetCoinsRewards(5, 5)};
    RewardChestServices::Get().SetChest_Normal(rewards, "<COLLECT>", "Normal_Chest");
    RunUntilClosed();
    // Comparing the whole list makes the test fail on a wrong sound as well as on a second one.
    EXPECT_EQ(Played(), std::vector<std::string>{"goldBoosterReward"});
}

TEST_F(ChestTest, AVideoChestReportsTheWatchedVideoAndSkipsTheInterstitialCheck) {
    struct Case {
        const char* name;
        bool watch;
        int money;
    };
    // Starting from 100, the video adds the larger amount, 150, and the claim adds the normal one,
    // 50. Both cases run in one fixture, so the balance, the events and the check count are reset
    // for each.
    for (const Case& c : {Case{"watched", true, 250}, Case{"claimed", false, 150}}) {
        SCOPED_TRACE(c.name);
        profile->Currency->Set("Money", 100);
        closed.clear();
        interstitialChecks = 0;
        const RewardData reward = RewardData::GetCoinsRewards(50, 150);
        // Crediting and the interstitial check are both asked for, so the two cases differ just in
        // the player's choice.
        ChestPopUp::SetChest_Rewarded(reward, "<THANKYOU>", "Normal_Chest", false, true, true, true, "Chest", false);
        ASSERT_TRUE(Showing());
        EXPECT_EQ(State()["video"], true);
        EXPECT_EQ(Tiles(), std::vector<std::string>{"Money"});
        RewardPanel* panel = Chest()->myRewardPanel.Get();
        ASSERT_TRUE(panel && panel->gameObject()->ActiveSelf());
        // Lets the entry animation pass, so the tap that follows is not ignored merely for coming
        // too early.
        Frames(60);
        // The chest itself does not open on a tap: the panel decides.
        Chest()->OpenChest();
        EXPECT_EQ(State()["Open"], false);
        // Nothing is credited at set-up here, unlike with a reward list, because the amount
        // depends on the choice.
        EXPECT_EQ(Balance("Money"), 100);
        if (c.watch) {
            // The outcome of the ad has to be scripted before the click, since the click is what
            // starts the video.
            houseads::AdNetwork::Get().ScriptShow(houseads::ShowOutcome::WatchToEnd);
            panel->RewardButtonClicked();
        } else {
            // Goes through the button's own event, so the test also covers the link from the
            // button to the panel and on to the chest.
            panel->NormalButton->OnClick.Invoke();
        }
        RunUntilClosed();
        EXPECT_FALSE(Showing());
        EXPECT_EQ(Balance("Money"), c.money);
        ASSERT_EQ(closed.size(), 1u);
        EXPECT_EQ(closed[0].RewardWatched, c.watch);
        ASSERT_TRUE(closed[0].RewardedData.has_value());
        // The event carries the reward as it was offered, with both amounts, whichever one the
        // player took. RewardWatched is what tells the two apart.
        EXPECT_TRUE(closed[0].RewardedData->SameFields(reward));
        // A watched video takes the place of the interstitial check, even though the giver asked
        // for one.
        EXPECT_EQ(interstitialChecks, c.watch ? 0 : 1);
        Frames(40);  // the reload after a video
    }
}

TEST_F(ChestTest, ASecondTapDuringTheOpeningChangesNothing) {
    auto run = [&](int taps) {
        // Both runs use the same rewards, so the lengths of their openings can be compared.
        std::vector<RewardData> rewards{RewardData::GetCoinsRewards(10, 10), RewardData::GetOvni(1, 1)};
        RewardChestServices::Get().SetChest_Normal(rewards, "<COLLECT>", "Normal_Chest", false, /*instant*/ false);
        Frames(60);
        EXPECT_EQ(State()["state"], "Idle") << "a closed chest waits for its tap";
        EXPECT_TRUE(Chest()->Clickable());
        EXPECT_TRUE(Chest()->HintObject->ActiveSelf());
        // Taps go through the button and not straight to OpenChest, so its wiring is tested too.
        // The first tap clears Clickable at once, before the animator has moved on.
        Chest()->_reclaimButton->OnClick.Invoke();
        EXPECT_FALSE(Chest()->Clickable());
        Frames(20);
        EXPECT_EQ(State()["state"], "Opening");
        // Starts at 1 because the first tap is already done. Three taps add two rounds of 10
        // frames, so the state check after the loop comes 40 frames after the first tap.
        for (int t = 1; t < taps; ++t) {
            Chest()->_reclaimButton->OnClick.Invoke();
            Frames(10);
        }
        EXPECT_EQ(State()["state"], "Opening");
        // Adds back the frames spent on the extra taps, so both runs count from 20 frames after
        // the first tap: one tap adds 0, three add 20. An opening restarted by a later tap would
        // make the second number larger.
        return RunUntilClosed() + 10 * (taps - 1);
    };
    const int once = run(1);
    const int thrice = run(3);
    EXPECT_EQ(once, thrice) << "the opening runs as long after the first tap";
    EXPECT_EQ(closed.size(), 2u);
}

TEST_F(ChestTest, AShineAskedForWhileItRunsDoesNotRestartAndItsCallbackRunsAtOnce) {
    std::vector<RewardData> rewards{RewardData::GetOvni(1, 1)};
    // Not instant, so the chest stays closed and its opening starts no further shines during the
    // test.
    RewardChestServices::Get().SetChest_Normal(rewards, "<COLLECT>", "Normal_Chest", false, false);
    ChestPopUp* chest = Chest();
    Frames(120);  // the title's sweep of the entry is over
    ASSERT_EQ(chest->ShinesPlaying(), 0);
    const int before = chest->ShineSweepsDone();
    // A reference and not a copy: the chest keeps the running shines as pointers, so a copy would
    // count as a different shine.
    ShineAnimation& top = chest->TopShineAnim;
    int first = 0, second = 0;
    chest->PlayShineAnim(top, [&] { ++first; });
    EXPECT_EQ(chest->ShinesPlaying(), 1);
    // The title's sweep lasts 0.8 seconds, so ten frames are about a fifth of it. That leaves the
    // shine clearly between its two ends.
    Frames(10);
    const float midway = top.ShineImage->material->GetFloat("_ShineLocation");
    EXPECT_GT(midway, top.MinShine);
    EXPECT_LT(midway, top.MaxShine);
    chest->PlayShineAnim(top, [&] { ++second; });
    EXPECT_EQ(second, 1) << "at once";
    EXPECT_EQ(first, 0);
    EXPECT_EQ(chest->ShinesPlaying(), 1);
    // A restart would send the shine back to its starting place, so a single frame is enough to
    // show it.
    Frames(1);
    EXPECT_GE(top.ShineImage->material->GetFloat("_ShineLocation"), midway) << "not restarted";
    // Stops as soon as the first callback has run; the limit of 120 frames is well over the length
    // of the sweep and keeps a lost callback from hanging the test.
    for (int f = 0; f < 120 && first == 0; ++f) eng->RunFrame();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(chest->ShinesPlaying(), 0);
    // The second request counts as no sweep of its own, although its callback ran.
    EXPECT_EQ(chest->ShineSweepsDone(), before + 1);
    // The shine is left at the far end and does not return to the start.
    EXPECT_FLOAT_EQ(top.ShineImage->material->GetFloat("_ShineLocation"), top.MaxShine);
}

TEST_F(ChestTest, WithoutTheChestTheRewardsAreCreditedAndTheClosingIsAnnounced) {
    // Calling the hook while nothing is installed is allowed: the services then do the giver's
    // essential work themselves, without a show.
    RewardChestServices::Get().SetChest_Normal = nullptr;
    int actions = 0;
    RewardChestServices::Get().DoOnClose = [&] { ++actions; };
    std::vector<RewardData> rewards{RewardData::GetCoinsRewards(40, 40)};
    RewardChestServices::Get().SetChest_Normal(rewards, "<THANKYOU>", "Normal_Chest");
    EXPECT_FALSE(Showing());
    // The 100 coins of the set-up plus the reward of 40.
    EXPECT_EQ(Balance("Money"), 140);
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(closed.size(), 1u);
    // The action is cleared after its run here too, so the next chest does not inherit it.
    EXPECT_FALSE(RewardChestServices::Get().DoOnClose);
}

}  // namespace

namespace {

TEST(RewardChestHook, AThreeArgumentStandInGetsTheRewardsAndTheKeys) {
    std::vector<std::string> seen;
    RewardChestServices::Get().SetChest_Normal = [&](std::vector<RewardData>& r, const std::string& t,
                                                     const std::string& i) {
        seen = {std::to_string(r.size()), t, i};
    };
    std::vector<RewardData> rewards{RewardData::GetCoinsRewards(1, 1), RewardData::GetOvni(1, 1)};
    RewardChestServices::Get().SetChest_Normal(rewards, "<COLLECT>", "Normal_Chest", false, true, false, true,
                                               false, false);
    RewardChestServices::Get().SetChest_Normal = nullptr;
    EXPECT_EQ(seen, (std::vector<std::string>{"2", "<COLLECT>", "Normal_Chest"}));
}

}  // namespace
