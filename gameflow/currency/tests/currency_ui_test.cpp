// Currency counters: the registry, the shared cached value, the count animation and the
// overflow variant.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "engine/gfx/tests/ui_fixture.h"
#include "gameflow/currency/CurrencyUI.h"
#include "player/profile/CurrencyManager.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "ui/coins/CoinsPresentation.h"

namespace {

// Gives each test a profile with 100 Money and 2 Roulette, a live CurrencyManager and an empty
// counter registry. The registry and the services are static, so they are reset both before and
// after a test; otherwise one test's counters would still be there for the next.
class CountersTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        CurrencyUI::ResetStaticState();
        ProfileServices::Reset();
        profile.Currency = SerializedCurrencyDictionary();
        profile.Currency->Set("Money", 100);
        profile.Currency->Set("Roulette", 2);
        // The lambda captures this fixture, so TearDown must reset the services before the fixture
        // is gone. It is set before the manager is created, so a profile can be found from the
        // manager's first call on.
        ProfileServices::Get().CurrentProfile = [this] { return &profile; };
        manager = engine::GameObject::Create("Managers")->AddComponent<CurrencyManager>();
        eng->RunFrame();  // counts start with a whole frame's time
    }
    void TearDown() override {
        CurrencyUI::ResetStaticState();
        CurrencyManager_Template::SetPresentation(nullptr);
        ProfileServices::Reset();
        UiTest::TearDown();
    }
    // Builds the counter on an inactive object, because Type and CurrencyCoin have to be in place
    // when it is enabled and enters the registry under its type. T lets a test make the overflow
    // variant the same way.
    template <class T = CurrencyUI>
    T* Counter(const std::string& type, const char* name = "Counter") {
        auto* go = Make(name, root, {300, 100});
        go->SetActive(false);
        auto* label = go->AddComponent<engine::Label>();
        auto* c = go->AddComponent<T>();
        c->Type = type;
        c->CurrencyCoin = label;
        go->SetActive(true);
        return c;
    }
    static std::string Shown(CurrencyUI* c) { return c->CurrencyCoin->text(); }
    Profile profile{1};
    CurrencyManager* manager = nullptr;
};

// Money goes 100 + 5 = 105, drawn by the newest counter alone, then 105 + 20 = 125, counted by
// both. A count of 0.5 s takes 30 frames of 1/60 s, so 40 frames leave a margin.
TEST_F(CountersTest, InstantUpdateRedrawsTheNewestCounterAnimatedUpdateCountsEvery) {
    CurrencyUI* older = Counter("Money", "Older");
    CurrencyUI* newer = Counter("Money", "Newer");
    EXPECT_EQ(Shown(older), "100");
    EXPECT_EQ(CurrencyUI::GetInstance("Money"), newer);
    manager->AddCurrency_UpdateUIInstant("Money", 5);
    EXPECT_EQ(Shown(newer), "105");
    EXPECT_EQ(Shown(older), "100");
    manager->AddCurrency_UpdateUIAnimate("Money", 20, false, std::nullopt, std::nullopt, "", true, 0.5f);
    eng->RunFrames(40);
    EXPECT_EQ(Shown(newer), "125");
    EXPECT_EQ(Shown(older), "125");
    // A disabled counter leaves the registry; an empty list is removed.
    older->gameObject()->SetActive(false);
    newer->gameObject()->SetActive(false);
    EXPECT_EQ(CurrencyUI::GetPortraitList("Money"), nullptr);
}

TEST_F(CountersTest, WithoutAManagerTheFirstCounterShowsThePlaceholder) {
    // Destroyed at once rather than at the end of the frame, so no manager exists when the counter
    // is enabled.
    engine::DestroyImmediate(manager->gameObject());
    CurrencyUI* c = Counter("Roulette");
    EXPECT_EQ(Shown(c), "12345");
}

TEST_F(CountersTest, CountDrawsRoundedSteps_HalvesToEven_AndEndsOnTheTarget) {
    struct Case {
        const char* name;
        int from, to;
        float seconds;
        std::vector<std::string> drawn;  // one entry per frame until the count ends
    };
    // 1/60 s frames; 2/60 s for +5 gives 2.5 after one frame, drawn as 2.
    for (const Case& c : {Case{"half to even", 100, 105, 2.0f / 60, {"102", "105"}},
                          Case{"no change", 100, 100, 0.5f, {"100"}},
                          Case{"down", 100, 97, 3.0f / 60, {"99", "98", "97"}}}) {
        SCOPED_TRACE(c.name);
        // Drops the cached value of the round before, so the counter made below starts at c.from.
        // The second SetCurrency changes the balance without redrawing, which leaves a distance to
        // count.
        CurrencyUI::ResetStaticState();
        manager->SetCurrency("Money", c.from);
        CurrencyUI* counter = Counter("Money");
        manager->SetCurrency("Money", c.to);
        int done = 0;
        counter->UpdateAndAnimate(c.seconds, [&] { ++done; });
        // The first step is already drawn inside UpdateAndAnimate, so the list starts before
        // another frame runs: 100 to 97 in three steps gives 99 here, then 98 and 97 in the loop.
        std::vector<std::string> drawn{Shown(counter)};
        // The cap of 100 entries turns a count that never ends into a failed comparison instead of
        // a hang.
        while (counter->Counting() && drawn.size() < 100) {
            eng->RunFrame();
            drawn.push_back(Shown(counter));
        }
        EXPECT_EQ(drawn, c.drawn);
        EXPECT_EQ(done, 1);
        EXPECT_EQ(counter->Current_Currency(), c.to);
        counter->gameObject()->SetActive(false);
    }
}

TEST_F(CountersTest, ACountFrom100To160DrawsIntegersAndEndsExactly) {
    CurrencyUI* counter = Counter("Money");
    manager->SetCurrency("Money", 160);
    counter->UpdateAndAnimate(0.5f, nullptr);
    // A drawn value may repeat but must not fall below the one before it. On average the count
    // moves 60 / 30 = 2 per frame.
    int last = 100;
    for (int f = 0; f < 40; ++f) {
        eng->RunFrame();
        const int v = std::stoi(Shown(counter));
        EXPECT_GE(v, last);
        last = v;
    }
    EXPECT_EQ(Shown(counter), "160");
}

// Ten of the first count's 30 frames run before the restart, so its callback is still pending and
// has to be dropped, not postponed. The second count then gets 40 frames for its own 30.
TEST_F(CountersTest, RestartingACountDropsTheFirstCallback) {
    CurrencyUI* counter = Counter("Money");
    manager->SetCurrency("Money", 200);
    int first = 0, second = 0;
    counter->UpdateAndAnimate(0.5f, [&] { ++first; });
    eng->RunFrames(10);
    counter->UpdateAndAnimate(0.5f, [&] { ++second; });
    eng->RunFrames(40);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(Shown(counter), "200");
}

TEST_F(CountersTest, AllCountersAtOnceFinishEvenWhenOneCountIsReplacedOrStopped) {
    int done = 0;
    CurrencyUI::UpdateAndAnimate_AllInstances(0.5f, [&] { ++done; });
    EXPECT_EQ(done, 1);  // nothing registered: at once

    CurrencyUI* money = Counter("Money", "Money");
    CurrencyUI* spins = Counter("Roulette", "Spins");
    // An inactive counter is out of the registry, so it must not hold back the shared callback.
    CurrencyUI* hidden = Counter("Money", "Hidden");
    hidden->gameObject()->SetActive(false);
    auto* landscape = Counter("Money", "Landscape");
    // The orientation is changed while the counter is inactive, so that enabling it registers it
    // under Landscape.
    landscape->gameObject()->SetActive(false);
    landscape->thisInstanceOrientation = Orientation::Landscape;
    landscape->gameObject()->SetActive(true);
    manager->SetCurrency("Money", 300);
    manager->SetCurrency("Roulette", 5);

    struct Case {
        const char* name;
        std::function<void()> meanwhile;
    };
    // The deactivating case comes last because landscape is not enabled again. Money rises by 10
    // in each round, from 300 to 330, while Roulette stays at 5.
    for (const Case& c : {Case{"plain", [] {}},
                          Case{"one replaced", [&] { spins->UpdateAndAnimate(0.2f, nullptr); }},
                          Case{"one deactivated", [&] { landscape->gameObject()->SetActive(false); }}}) {
        SCOPED_TRACE(c.name);
        done = 0;
        manager->SetCurrency("Money", manager->GetCurrency("Money") + 10);
        CurrencyUI::UpdateAndAnimate_AllInstances(0.5f, [&] { ++done; });
        eng->RunFrames(5);
        c.meanwhile();
        eng->RunFrames(60);
        EXPECT_EQ(done, 1);
        EXPECT_EQ(Shown(money), std::to_string(manager->GetCurrency("Money")));
        EXPECT_EQ(Shown(spins), "5");
    }
}

TEST_F(CountersTest, OverflowVariantWidensLongNumbersAndCountsDigitsOfAnyValue) {
    auto* go = Make("Box", root, {200, 100});
    auto* fitter = go->AddComponent<engine::ContentSizeFitter>();
    auto* c = Counter<CurrencyUI_ManagedOverflow>("Money");
    c->myContentFitter = fitter;
    c->ChildRT = engine::RectTransform::Of(go);
    c->ChangeText(123456);
    // Six digits switch the fitter off and give the box a fixed width of 285 with its height of
    // 100 kept; five digits switch it on again.
    EXPECT_FALSE(fitter->Enabled());
    EXPECT_FLOAT_EQ(engine::RectTransform::Of(go)->sizeDelta.x, 285);
    EXPECT_FLOAT_EQ(engine::RectTransform::Of(go)->sizeDelta.y, 100);
    c->ChangeText(99999);
    EXPECT_TRUE(fitter->Enabled());
    EXPECT_EQ(Shown(c), "99999");
    struct Case {
        int value, digits;
    };
    // Zero and negative values count as no digits. INT_MIN is in the list because it has no
    // positive int counterpart, so negating it would overflow.
    for (Case d : {Case{0, 0}, Case{-7, 0}, Case{INT_MIN, 0}, Case{1, 1}, Case{99999, 5},
                   Case{100000, 6}, Case{INT_MAX, 10}})
        EXPECT_EQ(CurrencyUI_ManagedOverflow::Digits(d.value), d.digits) << d.value;
    EXPECT_EQ(CurrencyUI_ManagedOverflow::digitnumber(5), 99999);
    // Zero after five digits: a change of digit count, drawn with the fitter on.
    c->ChangeText(0);
    EXPECT_TRUE(fitter->Enabled());
    EXPECT_EQ(Shown(c), "0");
}

TEST_F(CountersTest, TheRegistryServesTheCoinFlightsTargetAndInstallsItselfOnce) {
    CurrencyUI* c = Counter("Money");
    // Enabling the counter has put the registry in place as a side effect. The assertions stop the
    // test before a null pointer could be dereferenced.
    CoinsPresentation* p = CoinsPresentation::Installed();
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->counters());
    auto target = p->CounterAnimationTarget("Money");
    ASSERT_TRUE(target);
    const engine::Vector3 w = engine::RectTransform::Of(c->gameObject())->position();
    EXPECT_FLOAT_EQ(target->x, w.x);
    // A type without a counter gives an empty target, not a default position.
    EXPECT_FALSE(p->CounterAnimationTarget("Gems"));
    CurrencyCounters* first = p->counters();
    Counter("Money", "Second");
    EXPECT_EQ(p->counters(), first);
}

TEST_F(CountersTest, UpdateAllCurrenciesRefreshesTheCacheWithoutRedrawing) {
    CurrencyUI* c = Counter("Money");
    profile.Currency->Set("Money", 777);  // changed behind the counters' back
    // Reads the balance again into the shared cached value, so Current_Currency gives 777 while
    // the label keeps 100 until something redraws it.
    CurrencyUI::UpdateAllCurrencies();
    EXPECT_EQ(Shown(c), "100");
    EXPECT_EQ(c->Current_Currency(), 777);
}

}  // namespace
