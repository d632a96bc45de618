// The challenge screens on a headless engine with the pop-up manager, a hand-set clock, a profile
// and a stand-in reward chest: the track's step states and fill, a claim (stored before the chest,
// the chest's set-up, the routing once it closed), and the home button's bar, badge, the end of a
// challenge on screen and its answers to the start-up's payloads.
#include <gtest/gtest.h>

#include <tuple>

#include <cstdlib>

#include "engine/Application.h"
#include "engine/gfx/Layout.h"
#include "engine/gfx/tests/ui_fixture.h"
#include "framework/DebugEvent.h"
#include "framework/GEvents.h"
#include "framework/remote/RemoteConfigManager.h"
#include "framework/remote/RemoteConfig_Profile.h"
#include "framework/time/TimeSystem.h"
#include "gameflow/rewards/RewardPanel.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "progression/challenges/ChallengesManager.h"
#include "progression/challengescreens/ChallengesPopUp.h"
#include "progression/challengescreens/ChallengesUIController.h"
#include "ui/localization/tests/InstallTable.h"
#include "ui/popups/PopUps.h"
#include "ui/widgets/TButton.h"

namespace {

using Json = nlohmann::ordered_json;
using State = ChallengeRewardState;

// Both amounts stay fixed at 100, so tests tell steps apart by their points and their currency key
// alone.
Json Step(int points, const std::string& currency = "Money") {
    return {{"Currency_Key", currency}, {"Amount", 100}, {"VideoRewarded_Amount", 100}, {"UnlockPoints", points}};
}

// The dates read day/month/year: "10/03/2021 00:00:05" is five seconds into 10 March, which the
// test of the end on screen relies on when it expects "00h 00m 05s" at midnight.
ChallengeData Challenge(const std::string& id, const std::string& start, const std::string& end,
                        std::vector<Json> steps) {
    ChallengeData c;
    c.id = id;
    c.initDate = start;
    c.endDate = end;
    c.rewards = std::move(steps);
    return c;
}

std::vector<Json> Track(std::vector<int> points, std::vector<std::string> kinds = {}) {
    std::vector<Json> steps;
    // A kinds list shorter than the points is allowed, and the steps beyond it are Money. Points
    // {10, 50} with kinds {"Roulette"} give a Roulette step at 10 and a Money step at 50.
    for (size_t i = 0; i < points.size(); ++i) steps.push_back(Step(points[i], i < kinds.size() ? kinds[i] : "Money"));
    return steps;
}

// The reward chest as far as the track sees it: opened by alias, a close slot run once and
// cleared when it closes.
class FakeChest : public engine::ComponentT<FakeChest, AdvancedPopUp> {
  public:
    // Static, because the service hook that fills it has no instance at hand. It outlives every
    // chest object, so SetUp and TearDown both clear it to keep one test's action out of the next.
    static inline std::function<void()> DoOnClose;
    static inline int opened = 0;
    void InitializePopUp() override { ++opened; }
    void ClosePopUp() override {
        // The action is taken out and the slot emptied before it runs, so it runs once and may
        // fill the slot again without being wiped. The explicit null matters because a moved-from
        // std::function has an unspecified state. The chest is hidden first, so the action already
        // finds it inactive.
        auto action = std::move(DoOnClose);
        DoOnClose = nullptr;
        gameObject()->SetActive(false);
        if (action) action();
    }
};

// Any other pop-up the track opens.
class FakePopUp : public engine::ComponentT<FakePopUp, AdvancedPopUp> {
  public:
    void InitializePopUp() override {}
    // Closes at once, with no animation to wait for, so a case can put it away without running
    // frames.
    void ClosePopUp() override { gameObject()->SetActive(false); }
};

// The settings, the profile and the clock live in the fixture, and the global services reach them
// through lambdas that capture it. A test can therefore change rank, points or time directly, but
// those lambdas have to be dropped in TearDown before the fixture is destroyed.
class ChallengeScreens : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        // Pins the process to UTC so that local time gives the same result on every machine. The C
        // library picks up the changed variable through tzset.
        setenv("TZ", "UTC", 1);
        tzset();
        clock = DateTime(2021, 3, 10).Ticks();
        // The lambda reads the member at every call, so a test moves time by assigning clock, in
        // ticks, with nothing to install again.
        DateTime::SetUtcClock([this] { return clock; });
        TimeSystem::ResetStaticState();
        engine::Application::SetReachabilityOverride(0);  // offline: the device clock stands for GMT
        InstallTable("KEY,EN\n<EARN_BONES>,Earn #1# bones\n<CLAIM>,Claim\n<LUCKY_SPIN>,Lucky spin\n", Language::English,
                     false);
        rc = std::make_shared<RemoteConfig_Profile>();
        rc->RC_ChallengesSettings = std::make_shared<Challenges_RCSettings>();
        rc->RC_ChallengesSettings->UNLOCK_LEVEL = 3;
        // The same object stays shared with the fixture, which lets Start put the challenge list
        // in later through rc.
        RemoteConfigManager_Template::Profile_RCSettings = rc;
        ProfileServices::Reset();
        ProfileServices::Get().CurrentProfile = [this] { return &profile; };
        // Rank 5 lies above the unlock level of 3, so the home button is allowed to show by
        // default. Tests of the hidden button lower the rank to 2 or 1.
        profile.CurrentRank(5);
        ChallengesManager::ResetStaticState();
        ChallengeScreensServices::Reset();
        host = engine::GameObject::Create("VelmorHost");

        PopUp_Template::ResetStaticState();
        RegisterPopUpTemplates();
        RegisterChallengesPopUp();
        bool ready = false;
        PopUp_Template::Initialize([&] { ready = true; });
        // Waits for both signals: the callback and the manager's own flag. The assertion after it
        // stops a test early if the track was not registered.
        RunUntil([&] { return ready && PopUp_Template::initializated; });
        ASSERT_TRUE(PopUp_Template::HasAdvancedPopUp(ChallengesPopUp::ALIAS));
        chest = Add<FakeChest>(PopUp::CHEST_ADV_POPUP);
        FakeChest::DoOnClose = nullptr;
        FakeChest::opened = 0;
        // Without replace, Add leaves a registered alias alone and returns null. The boosters
        // pop-up asks for replace, so any entry under its alias is dropped and the fake is the one
        // found.
        Add<FakePopUp>(PopUp::ROULETTE_ADV_POPUP);
        Add<FakePopUp>(PopUp::BOOSTERS_POPUP, true);
        ChallengeScreensServices::Get().SetChestDoOnClose = [](std::function<void()> a) { FakeChest::DoOnClose = a; };
        // Stands in for the chest's set-up and records what it was given, together with the number
        // of claims in the profile at that moment. That number is what proves the order of claim
        // and chest. It opens nothing; the fake chest counts its opening separately.
        RewardChestServices::Get().SetChest_Normal = [this](std::vector<RewardData>& rewards, const std::string& title,
                                                            const std::string& image) {
            chestCalls.push_back({rewards, title, image, profile.RewardsClaimed().size()});
        };
    }
    void TearDown() override {
        RewardChestServices::Get() = RewardChestServices{};
        ChallengeScreensServices::Reset();
        FakeChest::DoOnClose = nullptr;
        // The button and the host go while the managers, the profile service and the clock are
        // still installed, so whatever runs on their destruction still finds them. The base
        // fixture, set up first, is torn down last.
        if (button) engine::DestroyImmediate(button->gameObject());
        if (host) engine::DestroyImmediate(host);
        PopUp_Template::ResetStaticState();
        ChallengesManager::ResetStaticState();
        RemoteConfigManager_Template::Profile_RCSettings.reset();
        engine::Application::SetReachabilityOverride(-1);
        ProfileServices::Reset();
        TimeSystem::ResetStaticState();
        DateTime::SetUtcClock(nullptr);
        Localization::ResetStaticState();
        UiTest::TearDown();
    }
    template <class T>
    T* Add(const char* alias, bool replace = false) {
        PopUp* m = PopUp::i();
        if (replace) std::erase_if(m->AdvancedPopUps, [&](auto& e) { return e.first == alias; });
        if (PopUp_Template::HasAdvancedPopUp(alias)) return nullptr;
        auto* go = engine::GameObject::Create(alias, PopUp_Template::PoolGameObject.Get());
        // Made inactive before the component is added, so the pop-up starts out hidden in the
        // pool, as one that has not been asked for yet.
        go->SetActive(false);
        T* p = go->AddComponent<T>();
        m->AdvancedPopUps.emplace_back(alias, p);
        return p;
    }
    // The list goes into the settings before the manager is initialized and asked for its active
    // challenge. Every call adds another manager to the same host, so a test that starts twice has
    // to destroy the old one first.
    ChallengesManager* Start(std::vector<ChallengeData> list) {
        rc->RC_ChallengesSettings->CHALLENGES = std::move(list);
        auto* m = host->AddComponent<ChallengesManager>();
        m->Initialize(nullptr);
        m->GetActiveChallenge();
        return m;
    }
    // The challenge runs from 1 March to 1 April 2021, and the fixture's clock stands at 10 March,
    // so it is active from the start.
    ChallengesManager* StartTrack(std::vector<int> points, std::vector<std::string> kinds = {}) {
        return Start({Challenge("CHEESE_RUN", "01/03/2021 00:00:00", "01/04/2021 00:00:00", Track(points, kinds))});
    }
    ChallengesPopUp* Popup() {
        for (engine::GameObject* c : PopUp_Template::PoolGameObject->Children())
            if (auto* p = c->GetComponent<ChallengesPopUp>()) return p;
        return nullptr;
    }
    // Returns once the opening has finished and the track takes taps. It uses EXPECT because
    // gtest's ASSERT macros need a function returning void, so the result can be null and a caller
    // has to check it before relying on it.
    ChallengesPopUp* Open() {
        EXPECT_TRUE(PopUp_Template::ShowAdvancedPopUp(ChallengesPopUp::ALIAS));
        ChallengesPopUp* p = Popup();
        RunUntil([p] { return p && p->Interactable(); });
        EXPECT_TRUE(p && p->Interactable());
        return p;
    }
    // The pool holds more widgets than a short track uses, so the ones not in use are skipped, as
    // are references that no longer resolve. Index 0 is then the challenge's first step.
    static std::vector<ChallengeRewardUI*> Steps(ChallengesPopUp* p) {
        std::vector<ChallengeRewardUI*> out;
        for (auto& w : p->rewardsUI)
            if (ChallengeRewardUI* s = w.Get(); s && s->InUse) out.push_back(s);
        return out;
    }
    static std::vector<State> States(ChallengesPopUp* p) {
        std::vector<State> out;
        for (ChallengeRewardUI* s : Steps(p)) out.push_back(s->State());
        return out;
    }
    // Call it after the points and the rank are set, since the tests read the button's first text
    // and visibility straight away. Keeping the pointer in the fixture lets TearDown destroy it.
    ChallengesUIController* MakeButton() {
        engine::GameObject* arena = Make("Arena", root, {900, 900});
        button = challenge_button::Attach(root);
        (void)arena;
        return button;
    }
    // Runs a fixed number of frames, mostly to give something unwanted the chance to happen.
    // RunUntil suits the opposite case, where a change is expected.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) eng->RunFrame();
    }
    bool Active(const char* alias) { return PopUp_Template::IsAdvancedPopUpActive(alias); }

    struct ChestCall {
        std::vector<RewardData> rewards;
        std::string title, image;
        size_t claimedAtSetUp;
    };
    std::vector<ChestCall> chestCalls;
    std::shared_ptr<RemoteConfig_Profile> rc;
    Profile profile;
    engine::GameObject* host = nullptr;
    FakeChest* chest = nullptr;
    ChallengesUIController* button = nullptr;
    int64_t clock = 0;
};

// ------------------------------------------------------------------ the track

TEST(ChallengeTrackFill, FillsEachSegmentInTurnAndTheLastStepFully) {
    // The first step sits p from the start and each later one s further on. At 75 points, halfway
    // from 50 to 100, the width is s + 0.5s + p = 260 + 130 + 150 = 540.
    const float s = 260, p = 150;
    const std::vector<int> u{10, 50, 100};
    struct Case {
        int points;
        float fill;
    } cases[] = {
        {0, 0},                          // nothing yet
        {5, 0.5f * p},                   // halfway to the first step
        {10, p},                         // on the first step
        {40, 30.f / 40 * s + p},         // between the first and second
        {50, s + p},                     // on the second
        {75, s + 0.5f * s + p},          // between the second and the last
        {100, 2 * s + p},                // on the last
        {180, 2 * s + p},                // past it
        {-20, 0},                        // points below zero draw nothing
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(ChallengesPopUp::FillWidth(c.points, u, s, p), c.fill) << c.points;
    // No steps give an empty bar. With a single step the first-segment rule applies alone: 3 of 6
    // points fill half of p, which is 75.
    EXPECT_FLOAT_EQ(ChallengesPopUp::FillWidth(3, {}, s, p), 0);
    EXPECT_FLOAT_EQ(ChallengesPopUp::FillWidth(3, {6}, s, p), 0.5f * p);
}

TEST_F(ChallengeScreens, FortyPointsOnTenFiftyHundredWaitOnTheFirstStepAndFillThirtyFortiethsOfTheSecond) {
    StartTrack({10, 50, 100});
    profile.ChallengePoints(40);
    ChallengesPopUp* p = Open();
    ASSERT_TRUE(p);
    EXPECT_EQ(States(p), (std::vector<State>{State::TO_RECLAIM, State::LOCKED, State::LOCKED}));
    auto* layout = p->rewardsParent->GetComponent<engine::HorizontalLayoutGroup>();
    // Spacing and padding are read from the built layout, so the expected widths follow a change
    // to it. Forty points are 30 past the step at 10, out of the 40 up to the step at 50, hence
    // three quarters of a spacing plus the padding.
    const float s = layout->spacing, pad = layout->padding.left;
    const float fill = 30.f / 40 * s + pad;
    EXPECT_FLOAT_EQ(engine::RectTransform::Of(p->fillBarImage->gameObject())->GetWidth(), fill);
    EXPECT_FLOAT_EQ(engine::RectTransform::Of(p->content.Get())->GetWidth(), ChallengesPopUp::TROPHY_OFFSET + 3 * s + pad);
    EXPECT_EQ(p->rewardsUI.size(), 25u) << "the pool serves a short track";
    EXPECT_EQ(p->pointsText->text(), "40");
    // Only the waiting step takes a tap; the locked ones show their points.
    const auto steps = Steps(p);
    EXPECT_TRUE(steps[0]->button->Interactable());
    EXPECT_FALSE(steps[1]->button->Interactable());
    // The parent of the points text is what gets switched on and off, so the check looks there;
    // the text's own flag would not show it.
    EXPECT_FALSE(steps[0]->pointsText->gameObject()->Parent()->ActiveSelf());
    EXPECT_TRUE(steps[1]->pointsText->gameObject()->Parent()->ActiveSelf());
    EXPECT_EQ(steps[1]->pointsText->text(), "50");
    // The sparkles around the trophy are born in the challenge's colour, opaque.
    ASSERT_TRUE(p->particleSystem && p->lightbackImage);
    const engine::Color tint = p->lightbackImage->color, born = p->particleSystem->birthColor;
    // Alpha is compared with 1 and not with the tint's own alpha, so a translucent tint must still
    // give opaque particles.
    EXPECT_EQ(std::make_tuple(born.r, born.g, born.b, born.a), std::make_tuple(tint.r, tint.g, tint.b, 1.0f));
    EXPECT_GT(p->particleSystem->particlesCount, 0);
}

// Claims are matched by unlock points alone, whatever the reward is: an Avatar claim at 50 marks
// the Money step at 50 as claimed. Two steps with equal points could therefore not be claimed
// separately.
TEST_F(ChallengeScreens, AStepCountsAsClaimedWhenAnyClaimedStepHasItsPoints) {
    StartTrack({10, 50, 100});
    profile.ChallengePoints(60);
    RewardData other;
    other.Currency_Key = "Avatar";
    other.UnlockPoints = 50;  // another reward, the same points
    profile.AddRewardClaimed(other);
    ChallengesPopUp* p = Open();
    EXPECT_EQ(States(p), (std::vector<State>{State::TO_RECLAIM, State::CLAIMED, State::LOCKED}));
}

// Thirty steps exceed the 25 pooled widgets, and the pool ends at exactly 30, so it grows by what
// is lacking and not by another batch.
TEST_F(ChallengeScreens, ALongTrackGrowsThePool) {
    std::vector<int> points;
    for (int i = 1; i <= 30; ++i) points.push_back(i * 10);
    StartTrack(points);
    ChallengesPopUp* p = Open();
    EXPECT_EQ(Steps(p).size(), 30u);
    EXPECT_EQ(p->rewardsUI.size(), 30u);
}

// ------------------------------------------------------------------ claims

TEST_F(ChallengeScreens, AClaimIsStoredBeforeTheChestOpensAndTheStepShowsClaimed) {
    StartTrack({10, 50, 100});
    profile.ChallengePoints(40);
    ChallengesPopUp* p = Open();
    ChallengeRewardUI* first = Steps(p)[0];
    first->button->OnClick.Invoke();
    // No frame runs between the tap and these checks, so the claim, the chest's set-up and its
    // opening all have to happen inside the click itself.
    ASSERT_EQ(chestCalls.size(), 1u);
    EXPECT_EQ(chestCalls[0].claimedAtSetUp, 1u) << "the claim is in the profile when the chest is set up";
    EXPECT_EQ(chestCalls[0].title, "<COLLECT>");
    EXPECT_EQ(chestCalls[0].image, "Normal_Chest");
    ASSERT_EQ(chestCalls[0].rewards.size(), 1u);
    EXPECT_EQ(chestCalls[0].rewards[0].UnlockPoints, 10);
    EXPECT_EQ(FakeChest::opened, 1);
    EXPECT_TRUE(Active(PopUp::CHEST_ADV_POPUP));
    EXPECT_EQ(first->State(), State::CLAIMED);
    EXPECT_FALSE(first->button->Interactable());
    ASSERT_EQ(profile.RewardsClaimed().size(), 1u);
    // A second tap does nothing: the claim's listener is gone.
    first->button->OnClick.Invoke();
    EXPECT_EQ(chestCalls.size(), 1u);
    EXPECT_EQ(profile.RewardsClaimed().size(), 1u);
}

TEST_F(ChallengeScreens, OnceTheChestClosesTheStepsRewardRoutesOnOrLeavesTheTrackOpen) {
    struct Case {
        const char* kind;
        const char* next;  // none: the track stays
    } cases[] = {{"Roulette", PopUp::ROULETTE_ADV_POPUP}, {"GoldBooster", PopUp::BOOSTERS_POPUP},
                 {"NormalBooster", PopUp::BOOSTERS_POPUP}, {"RandomBooster", PopUp::BOOSTERS_POPUP},
                 {"Money", nullptr},  {"Trophy", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The previous case's manager is destroyed before the static state is reset, because
        // StartTrack adds a new one to the same host.
        if (ChallengesManager* old = ChallengesManager::i()) engine::DestroyImmediate(old);
        ChallengesManager::ResetStaticState();
        StartTrack({10, 50}, {c.kind, "Money"});
        profile.ChallengePoints(20);
        // Every case has its first step at 10 points. A claim left from the case before would
        // match it and show it as claimed, with nothing to tap.
        profile.ResetRewardsClaimed();
        // A roulette or boosters pop-up left open by the previous case would already count as
        // active and spoil the check made before the chest closes.
        for (auto& [alias, popup] : PopUp::i()->AdvancedPopUps)
            if (popup && alias != ChallengesPopUp::ALIAS && popup->gameObject()->ActiveSelf()) popup->ClosePopUp();
        int closed = 0;
        // The static slot holds a reference to a local of this iteration, so it is cleared at the
        // end of the loop body, before that local goes away.
        ChallengesPopUp::DoOnClose = [&] { ++closed; };
        ChallengesPopUp* p = Open();
        Steps(p)[0]->button->OnClick.Invoke();
        EXPECT_TRUE(Active(ChallengesPopUp::ALIAS)) << "the track waits for the chest";
        EXPECT_FALSE(c.next && Active(c.next));
        chest->ClosePopUp();
        // For a reward that leads nowhere the condition is true at once. The three frames run in
        // the other branch then give a mistaken routing time to appear.
        RunUntil([&] { return !c.next || !Active(ChallengesPopUp::ALIAS); });
        if (c.next) {
            EXPECT_TRUE(Active(c.next));
            EXPECT_FALSE(Active(ChallengesPopUp::ALIAS));
            EXPECT_EQ(closed, 1);
        } else {
            Frames(3);
            EXPECT_TRUE(Active(ChallengesPopUp::ALIAS));
            EXPECT_EQ(closed, 0);
        }
        EXPECT_FALSE(FakeChest::DoOnClose) << "the chest's slot was used once";
        if (Active(ChallengesPopUp::ALIAS)) p->ClosePopUp();
        RunUntil([&] { return !Active(ChallengesPopUp::ALIAS); });
        ChallengesPopUp::DoOnClose = nullptr;
    }
}

TEST_F(ChallengeScreens, WithoutAChestTheRewardIsCreditedAndTheRoutingStillComes) {
    // No close slot either: the track watches the chest until it is gone.
    ChallengeScreensServices::Get().SetChestDoOnClose = nullptr;
    StartTrack({10, 50}, {"Roulette"});
    profile.ChallengePoints(20);
    ChallengesPopUp* p = Open();
    Steps(p)[0]->button->OnClick.Invoke();
    ASSERT_TRUE(Active(PopUp::CHEST_ADV_POPUP));
    Frames(3);
    EXPECT_TRUE(Active(ChallengesPopUp::ALIAS)) << "nothing routes while the chest shows";
    // The chest is hidden directly and not through ClosePopUp, so no close action can start the
    // routing. The roulette can open only if the track notices by itself that the chest has gone.
    chest->gameObject()->SetActive(false);
    RunUntil([&] { return Active(PopUp::ROULETTE_ADV_POPUP); });
    EXPECT_TRUE(Active(PopUp::ROULETTE_ADV_POPUP));
}

// ------------------------------------------------------------------ the home button

TEST_F(ChallengeScreens, ACrossedStepFillsTheOldSegmentThenAnimatesTheNewOneFromNothing) {
    ChallengesManager* m = StartTrack({10, 50, 100});
    profile.ChallengePoints(8);
    // The button is made after the points were added and still starts at 8/10, so the total from
    // before the match has to be kept until the animation is asked for.
    m->AddChallengePoints(12, true);  // the last match: 8 -> 20, past the first step
    ChallengesUIController* b = MakeButton();
    ASSERT_TRUE(b && b->Shown());
    EXPECT_EQ(b->pointsText->text(), "8/10") << "the button starts at the points before the match";
    bool done = false;
    GEvent_AnimateChallengeUI e;
    e.callback = [&] { done = true; };
    e.FireEvent();
    // The text jumps to the full old segment and the badge counts the new step within the firing
    // itself, before any frame has moved the bar.
    EXPECT_EQ(b->pointsText->text(), "10/10");
    EXPECT_EQ(b->alertText->text(), "1");
    std::vector<float> widths;
    RunUntil([&] {
        // Records the bar's width each time the condition is polled, which gives the course of the
        // animation and not just its end.
        widths.push_back(b->BarWidthNow());
        return done;
    });
    ASSERT_TRUE(done);
    // The new segment counts from the step just crossed: 20 - 10 = 10 points out of 50 - 10 = 40,
    // a quarter of the bar.
    EXPECT_EQ(b->pointsText->text(), "10/40");
    EXPECT_NEAR(b->BarWidthNow(), 10.f / 40 * ChallengesUIController::WIDTH, 0.01f);
    // Up to the full bar, then down to nothing and up again to a quarter.
    const auto top = std::max_element(widths.begin(), widths.end());
    EXPECT_FLOAT_EQ(*top, ChallengesUIController::WIDTH);
    // The minimum is looked for from the peak onward, so the climb of the old segment cannot pass
    // for the drop. The bound of 10 leaves room for a sample that misses the exact moment of zero.
    const float low = *std::min_element(top, widths.end());
    EXPECT_LT(low, 10.f);
    EXPECT_GT(widths.front(), 0.7f * ChallengesUIController::WIDTH) << "the old segment starts at 8/10";
}

TEST_F(ChallengeScreens, AtTheLastStepTheBarIsFullAndItsNumbersHidden) {
    ChallengesManager* m = StartTrack({10, 50, 100});
    profile.ChallengePoints(90);
    m->AddChallengePoints(30, true);  // capped at the last step
    // 90 + 30 would be 120, but the total stops at the last step's 100.
    ASSERT_EQ(profile.ChallengePoints(), 100);
    ChallengesUIController* b = MakeButton();
    bool done = false;
    GEvent_AnimateChallengeUI e;
    e.callback = [&] { done = true; };
    e.FireEvent();
    RunUntil([&] { return done; });
    ASSERT_TRUE(done);
    EXPECT_FLOAT_EQ(b->BarWidthNow(), ChallengesUIController::WIDTH);
    // A segment of zero length means no step is left to reach. It counts as full and must not end
    // in a division by zero.
    EXPECT_EQ(ChallengesUIController::BarWidth(0, 0), ChallengesUIController::WIDTH);
    EXPECT_FALSE(b->pointsText->gameObject()->ActiveSelf());
}

TEST_F(ChallengeScreens, TheBadgeCountsTheStepsReachedButNotClaimed) {
    StartTrack({10, 50, 100});
    profile.ChallengePoints(60);
    ChallengesUIController* b = MakeButton();
    engine::GameObject* badge = b->alertText->gameObject()->Parent();
    // The argument is the number of steps reached, and the badge subtracts the claims in the
    // profile: 2 - 0 shows 2, 2 - 1 shows 1, and at 2 - 2 the badge is hidden.
    b->SetAlert(2);
    EXPECT_TRUE(badge->ActiveSelf());
    EXPECT_EQ(b->alertText->text(), "2");
    RewardData claimed;
    claimed.UnlockPoints = 10;
    profile.AddRewardClaimed(claimed);
    b->SetAlert(2);
    EXPECT_EQ(b->alertText->text(), "1");
    // The same reward is added a second time and still lowers the badge, so it goes by the number
    // of stored claims and not by which steps they belong to.
    profile.AddRewardClaimed(claimed);
    b->SetAlert(2);
    EXPECT_FALSE(badge->ActiveSelf());
}

TEST_F(ChallengeScreens, TheButtonOpensTheTrackAndItsCloseRefreshesTheBadgeAndRunsTheCallback) {
    StartTrack({10, 50, 100});
    profile.ChallengePoints(60);
    ChallengesUIController* b = MakeButton();
    bool done = false;
    GEvent_ShowChallengePopUp e;
    e.callback = [&] { done = true; };
    e.FireEvent();
    ChallengesPopUp* p = Popup();
    RunUntil([&] { return p->Interactable(); });
    Steps(p)[0]->button->OnClick.Invoke();
    chest->ClosePopUp();
    Frames(2);
    // Closing the chest is not enough: a Money step leaves the track open, and the caller is
    // answered once the track itself closes.
    EXPECT_FALSE(done);
    p->ClosePopUp();
    RunUntil([&] { return done; });
    EXPECT_TRUE(done);
    // Sixty points reach the steps at 10 and 50, and one was claimed, so the refreshed badge shows
    // 1.
    EXPECT_EQ(b->alertText->text(), "1");
}

TEST_F(ChallengeScreens, TheEndOnScreenHidesTheButtonClearsThePointsAndShowsTheNextHalfASecondLater) {
    // The second challenge starts in the very second the first one ends, so one is available as
    // soon as the button has hidden itself.
    Start({Challenge("CHEESE_RUN", "01/03/2021 00:00:00", "10/03/2021 00:00:05", Track({10, 50})),
           Challenge("BONE_RUSH", "10/03/2021 00:00:05", "01/04/2021 00:00:00", Track({20, 40}))});
    profile.ChallengePoints(30);
    RewardData claimed;
    claimed.UnlockPoints = 10;
    profile.AddRewardClaimed(claimed);
    ChallengesUIController* b = MakeButton();
    ASSERT_TRUE(b->Shown());
    const DateTime now(2021, 3, 10);
    b->OnTimerUpdateListener(DateTime_Online(now, now, now));
    EXPECT_EQ(b->timeLeftText->text(), "00h 00m 05s");
    // The clock passes the end.
    clock = (now + TimeSpan(0, 0, 6)).Ticks();
    const DateTime later(clock);
    // The timer's listener is called by hand with the new time, so the end is handled inside this
    // call. The points and claims are already cleared while the button is only starting to hide.
    b->OnTimerUpdateListener(DateTime_Online(later, later, later));
    EXPECT_EQ(b->AnimState(), "Hide");
    EXPECT_EQ(profile.ChallengePoints(), 0);
    EXPECT_TRUE(profile.RewardsClaimed().empty());
    RunUntil([&] { return !b->Shown(); });
    EXPECT_FALSE(b->Shown());
    RunUntil([&] { return b->Shown(); });
    ASSERT_TRUE(b->Shown()) << "the next challenge shows";
    EXPECT_EQ(ChallengesManager::i()->CurrentChallenge()->ID(), "BONE_RUSH");
    // Zero shows that the 30 points of the ended challenge did not carry over; they would have
    // passed the new first step at 20.
    EXPECT_EQ(b->pointsText->text(), "0/20");
}

TEST_F(ChallengeScreens, BetweenChallengesNothingListensSoTheStartUpGoesOn) {
    Start({});
    ChallengesUIController* b = MakeButton();
    EXPECT_FALSE(b->Shown());
    // With no listeners at all, code that fires these events can see that no answer will come and
    // need not wait for the callback.
    EXPECT_EQ(GEvent_AnimateChallengeUI::ListenerCount(), 0u);
    EXPECT_EQ(GEvent_ShowChallengePopUp::ListenerCount(), 0u);
}

TEST_F(ChallengeScreens, BelowTheUnlockRankTheHiddenButtonAnswersAtOnceAndStillOpensTheTrack) {
    StartTrack({10, 50, 100});
    profile.CurrentRank(2);
    profile.ChallengePoints(20);
    ChallengesUIController* b = MakeButton();
    EXPECT_FALSE(b->Shown());
    bool animated = false;
    GEvent_AnimateChallengeUI a;
    a.callback = [&] { animated = true; };
    a.FireEvent();
    // Unlike the state between challenges, the button listens here although it is hidden, so it
    // has to run the callback itself or the one asking would wait forever.
    EXPECT_TRUE(animated) << "answered in the firing";
    EXPECT_FALSE(b->Shown());
    bool shown = false;
    GEvent_ShowChallengePopUp s;
    s.callback = [&] { shown = true; };
    s.FireEvent();
    ChallengesPopUp* p = Popup();
    RunUntil([&] { return p->Interactable(); });
    EXPECT_TRUE(Active(ChallengesPopUp::ALIAS));
    p->ClosePopUp();
    RunUntil([&] { return shown; });
    EXPECT_TRUE(shown);
}

TEST_F(ChallengeScreens, WithoutTheTrackThePopUpRequestIsAnsweredAtOnce) {
    StartTrack({10, 50, 100});
    ChallengesUIController* b = MakeButton();
    ASSERT_TRUE(b->Shown());
    // Removing the entry leaves no track under that alias to show, so no closing will ever come to
    // run the callback. It has to run within the firing.
    std::erase_if(PopUp::i()->AdvancedPopUps, [](auto& e) { return e.first == ChallengesPopUp::ALIAS; });
    bool done = false;
    GEvent_ShowChallengePopUp s;
    s.callback = [&] { done = true; };
    s.FireEvent();
    EXPECT_TRUE(done);
}

TEST_F(ChallengeScreens, AskedTwiceWhileTheTrackShowsBothAskersAreAnsweredWhenItCloses) {
    StartTrack({10, 50, 100});
    profile.ChallengePoints(20);
    MakeButton();
    int answered = 0;
    // Each event is gone by the end of its iteration, long before the track closes, so its
    // callback has to be kept elsewhere. The second request must join the first and not replace
    // it.
    for (int i = 0; i < 2; ++i) {
        GEvent_ShowChallengePopUp s;
        s.callback = [&] { ++answered; };
        s.FireEvent();
    }
    ChallengesPopUp* p = Popup();
    RunUntil([&] { return p->Interactable(); });
    p->ClosePopUp();
    RunUntil([&] { return answered == 2; });
    EXPECT_EQ(answered, 2);
}

TEST_F(ChallengeScreens, TheButtonSetsItselfUpAgainWhenTheDeveloperPanelAnnouncesAChange) {
    StartTrack({10, 50, 100});
    profile.CurrentRank(1);  // below the unlock rank
    ChallengesUIController* b = MakeButton();
    Frames(2);
    ASSERT_FALSE(b->Shown());
    // The panel moved the player past the unlock rank: its announcement shows the button.
    profile.CurrentRank(5);
    // Changing the rank on the profile does not by itself tell the button anything; this event is
    // what makes it check again.
    DebugEvent e;
    e.newLevel = true;
    e.FireEvent();
    Frames(20);
    EXPECT_TRUE(b->Shown());
    nlohmann::json state;
    b->DumpState(state);
    EXPECT_FALSE(state["hiddenByRank"]);
    // Put away, the button hears nothing more.
    const size_t listening = DebugEvent::ListenerCount();
    b->gameObject()->SetActive(false);
    // Compared with the count taken just before, since other objects may listen too: deactivating
    // the button takes away exactly one listener.
    EXPECT_EQ(DebugEvent::ListenerCount(), listening - 1);
}

}  // namespace
