/*
 * Exercises the currency manager against the balances of one live profile: lookup, seeding,
 * saturation, refusals, costs and the hand-over to the screen. Balances live in the profile's
 * Currency dictionary, which the manager reaches through the CurrentProfile callback. A change is
 * written there first and the presentation is told afterwards, so a test can check the final
 * balance while an animation is still pending. FakePresentation records those requests as text and
 * holds back timers and counter callbacks until a test runs them.
 */
#include <climits>

#include "player/profile/tests/TestSupport.h"

using profile_test::FakePresentation;
using profile_test::LiveProfile;

namespace {
class Currency : public LiveProfile {};
}  // namespace

TEST_F(Currency, UnknownKeyReadsSentinelAndIsNotCreated) {
    // "Gems" has no initial amount, so -12345 means "no such currency" and must not be taken for a
    // balance.
    EXPECT_EQ(manager.GetCurrency("Gems"), -12345);
    EXPECT_FALSE(profile.Currency->ContainsKey("Gems"));
    // An add to an unknown key is dropped, so a mistyped name can't create a currency.
    manager._AddCurrency("Gems", 5);
    EXPECT_FALSE(profile.Currency->ContainsKey("Gems"));
    EXPECT_FALSE(manager._RemoveCurrency("Gems", 1));
    EXPECT_EQ(manager.GetCurrency_initial("Gems"), -12345);
}

TEST_F(Currency, KeyMissingFromAnOlderProfileIsSeeded) {
    // Removing the key imitates a profile stored before the currency existed. The read both
    // returns the initial amount and writes it back.
    profile.Currency->Remove("Roulette");
    EXPECT_EQ(manager.GetCurrency("Roulette"), 1);
    EXPECT_TRUE(profile.Currency->ContainsKey("Roulette"));

    profile.Currency->Remove("Ovni");
    // Seeding comes before the change: Ovni starts at 0 and 0 + 2 = 2, and below Aspirador starts
    // at 3 and 3 - 1 = 2.
    manager._AddCurrency("Ovni", 2);
    EXPECT_EQ(profile.Currency->At("Ovni"), 2);

    profile.Currency->Remove("Aspirador");
    EXPECT_TRUE(manager._RemoveCurrency("Aspirador", 1));
    EXPECT_EQ(profile.Currency->At("Aspirador"), 2);
}

TEST_F(Currency, RemovingExactlyTheBalanceLeavesZeroOneMoreFails) {
    EXPECT_TRUE(manager._RemoveCurrency("Money", 100));
    EXPECT_EQ(manager.GetCurrency("Money"), 0);
    EXPECT_FALSE(manager._RemoveCurrency("Money", 1));
    EXPECT_EQ(manager.GetCurrency("Money"), 0);
}

TEST_F(Currency, NegativeRemoveIsRefusedWithAWarning) {
    // Subtracting -50 would raise the balance to 150, so a negative amount is refused and logged.
    EXPECT_FALSE(manager._RemoveCurrency("Money", -50));
    EXPECT_EQ(manager.GetCurrency("Money"), 100);
    EXPECT_TRUE(Logged("CurrencyManager: refused to remove a negative amount of Money"));
}

TEST_F(Currency, AddsSaturateAndNegativeAddsStayAllowed) {
    // INT_MAX - 5 + 100 would overflow an int, so the sum stops at INT_MAX. Unlike removes, adds
    // accept negative amounts and can take a balance down to INT_MIN.
    manager.SetCurrency("Money", INT_MAX - 5);
    manager._AddCurrency("Money", 100);
    EXPECT_EQ(manager.GetCurrency("Money"), INT_MAX);
    manager._AddCurrency("Money", -7);
    EXPECT_EQ(manager.GetCurrency("Money"), INT_MAX - 7);
    manager.SetCurrency("Games", INT_MIN + 1);
    manager._AddCurrency("Games", -10);
    EXPECT_EQ(manager.GetCurrency("Games"), INT_MIN);
}

TEST_F(Currency, CostAliases) {
    EXPECT_EQ(manager.GetCost("Hint"), 50);
    EXPECT_EQ(manager.GetCost("Nope"), 0);
    EXPECT_TRUE(manager.RemoveCurrency_UpdateUIInstant("Money", std::string("Hint")));
    EXPECT_EQ(manager.GetCurrency("Money"), 50);
    // An unknown cost reads as 0 but the purchase still fails, so a mistyped cost name doesn't
    // give the item away.
    EXPECT_FALSE(manager.RemoveCurrency_UpdateUIInstant("Money", std::string("Nope")));
    EXPECT_EQ(manager.GetCurrency("Money"), 50);
}

TEST_F(Currency, NoProfileMeansNoBalances) {
    ProfileServices::Get().CurrentProfile = nullptr;
    EXPECT_EQ(manager.GetCurrency("Money"), -12345);
    EXPECT_FALSE(manager._RemoveCurrency("Money", 1));
    manager.SetCurrency("Money", 5);  // nothing to change
    // With the profile back, the balance is still 100, so the SetCurrency made without a profile
    // went nowhere.
    ProfileServices::Get().CurrentProfile = [this] { return &profile; };
    EXPECT_EQ(manager.GetCurrency("Money"), 100);
}

TEST_F(Currency, InstantUpdatesShowTheNewBalance) {
    auto fake = std::make_shared<FakePresentation>();
    CurrencyManager_Template::SetPresentation(fake);
    manager.AddCurrency_UpdateUIInstant("Roulette", 2);
    // The refused remove leaves no entry in the recorded calls: only 1 + 2 = 3 and 100 - 40 = 60
    // are shown.
    EXPECT_FALSE(manager.RemoveCurrency_UpdateUIInstant("Money", 500));
    EXPECT_TRUE(manager.RemoveCurrency_UpdateUIInstant("Money", 40));
    EXPECT_EQ(fake->calls, (std::vector<std::string>{"instant Roulette 3", "instant Money 60"}));
}

TEST_F(Currency, AnimatedRemoveWithoutCountersNeverRunsTheCallback) {
    auto fake = std::make_shared<FakePresentation>();
    CurrencyManager_Template::SetPresentation(fake);
    bool ran = false;
    EXPECT_TRUE(
        manager.RemoveCurrency_UpdateUIAnimate("Money", 30, true, 0.5f, [&] { ran = true; }));
    EXPECT_EQ(manager.GetCurrency("Money"), 70);
    // The fake has no counter for Money, so nothing exists that could finish and run the callback.
    // The balance has changed all the same.
    EXPECT_TRUE(fake->counterCallbacks.empty());
    EXPECT_FALSE(ran);
    EXPECT_FALSE(
        manager.RemoveCurrency_UpdateUIAnimate("Money", 71, true, 0.5f, [&] { ran = true; }));
}

TEST_F(Currency, AnimatedAddWithoutEndPointWarnsAndCreditsWithoutAnimation) {
    auto fake = std::make_shared<FakePresentation>();
    CurrencyManager_Template::SetPresentation(fake);
    // No end point is passed and no counter can supply one, so the coins can't fly, yet the 25 are
    // credited.
    manager.AddCurrency_UpdateUIAnimate("Money", 25, true, CurrencyVector3{1, 2, 0}, std::nullopt,
                                        "coin", false, 0.5f);
    EXPECT_EQ(manager.GetCurrency("Money"), 125);
    EXPECT_TRUE(fake->calls.empty());
    EXPECT_TRUE(
        Logged("CurrencyManager: Se está intentanto animar particula de monedas, pero no tengo "
               "punto inicial y/o final"));
}

TEST_F(Currency, AnimatedAddCountsEveryCounterAndCallsBackOnce) {
    auto fake = std::make_shared<FakePresentation>();
    fake->counters["Money"] = 2;
    CurrencyManager_Template::SetPresentation(fake);
    int callbacks = 0;
    manager.AddCurrency_UpdateUIAnimate("Money", 25, false, std::nullopt, std::nullopt, "", true,
                                        0.5f, [&] { ++callbacks; });
    // Two counters share one request, hence one callback. It carries the final balance, 100 + 25,
    // and 0.5 s as 500 ms.
    EXPECT_EQ(fake->calls, (std::vector<std::string>{"count Money 125 500ms x2"}));
    ASSERT_EQ(fake->counterCallbacks.size(), 1u);
    fake->counterCallbacks[0]();
    EXPECT_EQ(callbacks, 1);
}

TEST_F(Currency, AnimatedAddWithParticlesFliesToTheCounterThenCounts) {
    auto fake = std::make_shared<FakePresentation>();
    fake->counters["Money"] = 1;
    CurrencyManager_Template::SetPresentation(fake);
    bool firstCoin = false;
    manager.AddCurrency_UpdateUIAnimate("Money", 40, true, CurrencyVector3{1, 0, 0}, std::nullopt,
                                        "coin", true, 0.5f, nullptr, [&] { firstCoin = true; });
    EXPECT_EQ(manager.GetCurrency("Money"), 140);  // final before any animation
    EXPECT_EQ(fake->calls, (std::vector<std::string>{"coins 10 from 1 to 5 coin", "timer 700ms"}));
    ASSERT_EQ(fake->timers.size(), 1u);
    // Running the timer by hand plays the arrival of the coins: the first-coin callback fires and
    // the count to 140 starts.
    fake->timers[0]();
    EXPECT_TRUE(firstCoin);
    EXPECT_EQ(fake->calls.back(), "count Money 140 200ms x1");
}

TEST(CurrencySettingsFile, ShippedSettingsHoldEveryKey) {
    auto settings = CurrencySettings::LoadFromFile(CurrencySettings::DefaultFile());
    ASSERT_TRUE(settings);
    for (const char* key :
         {CurrencyManager::MONEY, CurrencyManager::GAMES, CurrencyManager::TUTORIAL,
          CurrencyManager::ROULETTE, CurrencyManager::BOOSTER_CAN, CurrencyManager::BOOSTER_VACUUM,
          CurrencyManager::BOOSTER_KING_DOG, CurrencyManager::BOOSTER_FRESBEE,
          CurrencyManager::BOOSTER_OVNI, CurrencyManager::BOOSTER_BLACK_HOLE})
        EXPECT_TRUE(settings->InitialCurrencies.ContainsKey(key)) << key;
    // The cost must be above 0, because GetCost also answers 0 for a name it doesn't know.
    EXPECT_GT(settings->Costs.At(CurrencyManager::COST_HINT), 0);
}

TEST(CurrencySettingsFile, MissingOrBrokenFileGivesNothing) {
    EXPECT_FALSE(CurrencySettings::LoadFromFile("/nonexistent/CurrencySettings.json"));
}
