// The purchase manager over the scripted store: start-up and its time-out and retries, the
// products map, one purchase at a time, the receipt check before any credit, the save before
// the confirmation, the failure reasons and the fake no-ads button.
#include <gtest/gtest.h>

#include "framework/VelmorController.h"
#include "monetization/purchases/tests/PurchasesFixture.h"

namespace {

using namespace purchases_test;
using platform::store::PurchaseProcessingResult;

class Manager : public PurchasesTest {};

TEST_F(Manager, WithoutSettingsTheModuleIsReadyAndOff) {
    // Two ways to have no settings: a loader that finds nothing and hands over null, and no loader
    // at all. In both the callback must still come, exactly once, because whoever started the
    // module waits for it.
    for (bool withLoader : {true, false}) {
        SCOPED_TRACE(withLoader ? "no asset" : "no loader");
        // The manager is reached through static state, so the one from the previous round has to
        // go before the module can be initialized afresh.
        IAPManager_Template::ResetStaticState();
        for (auto* m : engine::FindObjectsOfType<IAPManager>(true)) engine::DestroyImmediate(m->gameObject());
        int ready = 0;
        auto* host = engine::GameObject::Create("Host");
        VelmorInitParameters p;
        p.gameObject = host;
        p.Callback = [&ready] { ++ready; };
        if (withLoader) p.ScriptableObjectLoaderHelper = [](const std::string&, SettingsCallback cb) { cb(nullptr); };
        const int calls = store->initializeCalls;
        IAPInitialize().Initialize(p);
        EXPECT_EQ(ready, 1);
        IAPManager* m = IAPManager::i();
        ASSERT_NE(m, nullptr);
        EXPECT_FALSE(m->UseIAP());
        EXPECT_FALSE(m->Purchase("coins_a"));
        // With purchases off the store is not even asked to start.
        EXPECT_EQ(store->initializeCalls, calls);
        EXPECT_TRUE(LoggedPart(withLoader ? "no IAPSettings found" : "no settings loader"));
    }
}

TEST_F(Manager, TheShippedSettingsSwitchPurchasesOnWithEndlessRetries) {
    Start(SettingsResources::Load("IAPSettings"));
    EXPECT_TRUE(manager->UseIAP());
    // -1 stands for retries without end; a positive number counts the attempts.
    EXPECT_EQ(manager->Retries(), -1);
    EXPECT_FLOAT_EQ(manager->RetryWaitTime(), 30);
    EXPECT_EQ(store->initializeCalls, 1);
    // One definition per product, in catalogue order (base products, then variants).
    std::vector<std::string> ids;
    for (const auto& d : store->definitions) ids.push_back(d.id);
    // The market data has coins_a_dsc third; it comes last here because variants follow the base
    // products.
    EXPECT_EQ(ids, (std::vector<std::string>{"coins_a", "coins_b", "special_offer", "noads", "coins_a_dsc"}));
    EXPECT_EQ(store->definitions[3].type, platform::store::ProductType::NonConsumable);
}

// The time-out counts game time: at half speed it falls after ten seconds of frames.
TEST_F(Manager, ALateStoreFirstLeavesDebugPricesThenReplacesThem) {
    store->Sell("coins_a", 0.99, "USD");
    store->Sell("coins_a_dsc", 0.49, "USD");
    // At half speed 9.9 seconds of frames are 4.95 of game time, short of the five-second limit.
    // Another 0.2 brings it to 5.05 and the time-out falls.
    engine::Time::SetTimeScale(0.5f);
    Start();
    Seconds(9.9);
    EXPECT_FALSE(manager->TimedOut());
    EXPECT_FALSE(IAPIds::Find("coins_a")->hasProduct);
    Seconds(0.2);
    ASSERT_TRUE(manager->TimedOut());
    EXPECT_EQ(IAPIds::Find("coins_a")->Price_string(), "1.99€");
    EXPECT_EQ(IAPIds::Find("coins_b")->Price_string(), "2.99€");
    // With debug prices in force a product counts as available even if the store will turn out not
    // to sell it. The real answer takes that back below.
    EXPECT_TRUE(IAPIds::Find("coins_b")->hasProduct);
    EXPECT_FLOAT_EQ(IAPIds::Find("coins_a_dsc")->Sale.Discount(), 0.5f);
    // The store answers at 6 s of game time: its prices, then sales on its prices.
    Seconds(2);
    store->AnswerInitialized();
    EXPECT_TRUE(manager->isInitialized());
    EXPECT_EQ(IAPIds::Find("coins_a")->Price_string(), "0.99$");
    EXPECT_TRUE(IAPIds::Find("coins_a")->hasProduct);
    EXPECT_FALSE(IAPIds::Find("coins_b")->hasProduct);  // the store does not sell it
    // The sale has to be worked out again from the store's prices, or it would compare 0.49 with
    // the old 1.99. Now it is 0.49 / 0.99, about 49 percent, which rounds to 0.5.
    EXPECT_EQ(IAPIds::Find("coins_a_dsc")->Sale.originalPrice_string(), "0.99$");
    EXPECT_FLOAT_EQ(IAPIds::Find("coins_a_dsc")->Sale.Discount(), 0.5f);
    // A time-out is not final: once the late answer is in, purchases work as usual.
    EXPECT_TRUE(manager->Purchase("coins_a"));
}

TEST_F(Manager, AnAnswerWithinTheTimeOutKeepsTheStorePrices) {
    Ready();
    // Past the five-second limit. The answer has to stop the time-out, or the debug prices would
    // now overwrite the store's.
    Seconds(6);
    EXPECT_FALSE(manager->TimedOut());
    EXPECT_EQ(IAPIds::Find("coins_b")->Price_string(), "4.99$");
    EXPECT_EQ(IAPIds::Find("coins_a_dsc")->Sale.Discount(), 0.5f);
    EXPECT_FALSE(IAPIds::Find("noads")->hasProduct);
}

// Retries wait real time: with the game paused they still come.
TEST_F(Manager, ThreeAttemptsInAllWithTwoNumberedRetryTexts) {
    engine::Time::SetTimeScale(0);
    // The 3 counts the first attempt as well, so there are two retries, each 30 seconds after a
    // failure.
    Start(Settings(true, 3, 30));
    for (int attempt = 1; attempt <= 3; ++attempt) {
        ASSERT_EQ(store->initializeCalls, attempt);
        store->FailInitialize();
        // 29.9 seconds is still too early, and the 0.2 after it crosses the 30. The last round has
        // no retry left, which the longer wait after the loop confirms.
        Seconds(29.9);
        EXPECT_EQ(store->initializeCalls, attempt);
        Seconds(0.2);
    }
    Seconds(60);
    EXPECT_EQ(store->initializeCalls, 3);
    EXPECT_TRUE(Logged("IAPs: Retrying Attempt 1 in 30 seconds"));
    EXPECT_TRUE(Logged("IAPs: Retrying Attempt 2 in 30 seconds"));
    EXPECT_FALSE(LoggedPart("Retrying Attempt 3"));
    EXPECT_TRUE(Logged("IAPs: OnInitializeFailed"));
}

TEST_F(Manager, EndlessRetriesNameNoAttemptAndStopOnceTheStoreAnswers) {
    // Without a limit there is no attempt number to show, so the log text leaves it out.
    Start(Settings(true, -1, 0.5f));
    for (int attempt = 1; attempt <= 4; ++attempt) {
        ASSERT_EQ(store->initializeCalls, attempt);
        store->FailInitialize();
        Seconds(0.4);
        EXPECT_EQ(store->initializeCalls, attempt);
        Seconds(0.2);
    }
    EXPECT_TRUE(Logged("IAPs: Retrying Attempt in 0.5 seconds"));
    store->AnswerInitialized();
    Seconds(2);
    // The first call and four retries. The two seconds after the answer would have room for
    // further half-second retries, so a timer left running would show here.
    EXPECT_EQ(store->initializeCalls, 5);
}

TEST_F(Manager, ProductsKeysAndTheNoAdsMarker) {
    // Before the store's answer the calls fail softly: false or null and a line in the log, no
    // crash.
    EXPECT_FALSE(Start()->KeyExists("coins_a"));
    EXPECT_EQ(manager->Products(), nullptr);
    EXPECT_TRUE(Logged("IAPs: Products called when NOT initialized!"));
    EXPECT_FALSE(manager->Purchase("coins_a"));
    EXPECT_TRUE(Logged("IAPs: Purchase called when NOT initialized!"));
    store->Sell("coins_a", 1.99, "USD");
    store->AnswerInitialized();
    EXPECT_TRUE(manager->KeyExists("coins_a"));
    // coins_b is in the catalogue, but this store does not sell it. A key exists only when the
    // store offers the product.
    EXPECT_FALSE(manager->KeyExists("coins_b"));
    EXPECT_FALSE(manager->KeyExists(""));
    EXPECT_TRUE(manager->areInternalProductsHealthy());
    EXPECT_FALSE(manager->Purchase("coins_b"));
    EXPECT_TRUE(Logged("IAPs: Purchase called: Product: coins_b not found"));

    EXPECT_TRUE(manager->ContainsNoAds("coins_a"));
    EXPECT_FALSE(manager->ContainsNoAds("coins_b"));   // excluded
    EXPECT_FALSE(manager->ContainsNoAds("missing"));
    profile.NoAds = true;
    // Once the player has no ads, the marker is pointless and goes away for products that carried
    // it.
    EXPECT_FALSE(manager->ContainsNoAds("coins_a"));

    // The amount comes from the product's rewards, not from the store, so it is known for coins_b
    // even though it is not on sale here. An unknown id and a product without rewards both give 0.
    EXPECT_EQ(manager->AmountOfCurrencyGained("coins_b"), 2500);
    EXPECT_EQ(manager->AmountOfCurrencyGained("missing"), 0);
    EXPECT_EQ(manager->AmountOfCurrencyGained("special_offer"), 0);
    EXPECT_EQ(manager->GetCurrencyKey("coins_a"), "Money");
    EXPECT_EQ(manager->GetCurrencyKey("missing"), std::nullopt);
}

TEST_F(Manager, AnApprovedPurchaseIsCreditedAndSavedBeforeItIsAnnouncedAndConfirmedAfter) {
    Ready();
    ASSERT_TRUE(manager->Purchase("coins_a"));
    const auto logs = Logs().size();
    EXPECT_FALSE(manager->Purchase("coins_b"));  // one at a time, silently
    EXPECT_EQ(Logs().size(), logs);
    EXPECT_EQ(store->asked, (std::vector<std::string>{"coins_a"}));
    int completed = 0;
    // The checks run inside the event, because the order is the point: by then the credit is in
    // memory and on disk, and the store has not been told. Announcing earlier could show the
    // player a balance that a crash would take back.
    IAPManager::OnPurchaseCompleted.Add([&](const std::string& key, const platform::store::Product&) {
        ++completed;
        EXPECT_EQ(key, "coins_a");
        EXPECT_EQ(Money(), 1100);
        EXPECT_EQ(SavedMoney(), 1100);  // on disk already
        EXPECT_TRUE(store->confirmed.empty());
    });
    // Pending makes the store keep the purchase until it is confirmed. With Complete the test
    // store would confirm it on the spot, before the manager has decided that the save went well.
    EXPECT_EQ(store->Approve(), PurchaseProcessingResult::Pending);
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(manager->Purchasing());
    EXPECT_TRUE(store->confirmed.empty());
    // One frame is enough for the confirmation.
    Seconds(1.0 / 60);
    EXPECT_EQ(store->confirmed, (std::vector<std::string>{"tx1"}));
    EXPECT_EQ(profile.ProcessedTransactionIDs, (std::vector<std::string>{"tx1"}));
    // The next purchase can start.
    EXPECT_TRUE(manager->Purchase("coins_b"));
}

TEST_F(Manager, ASpoiltReceiptCreditsAndConfirmsNothing) {
    struct Case {
        const char* name;
        Spoil spoil;
        PurchaseFailureReasonIAP reason;
    };
    Ready();
    ASSERT_TRUE(manager->Purchase("coins_a"));
    // A good purchase first, so that tx1 is on the list of processed transactions and can be
    // replayed below.
    store->Approve();  // tx1, credited
    Seconds(0.1);
    const int balance = Money();
    // The first two fail because the signature does not fit the payload or the key. In the third
    // the signature is good, but the payload names coins_b while coins_a was bought, and that is
    // reported as SignatureInvalid too. The last has a good signature and the right product; only
    // its id has been used.
    for (const Case& c : {Case{"changed byte", Spoil::FlippedByte(), PurchaseFailureReasonIAP::SignatureInvalid},
                          Case{"another key", Spoil::OtherKey(), PurchaseFailureReasonIAP::SignatureInvalid},
                          Case{"another product", Spoil::OtherProduct("coins_b"), PurchaseFailureReasonIAP::SignatureInvalid},
                          Case{"replayed id", Spoil::Reused("tx1"), PurchaseFailureReasonIAP::DuplicateTransaction}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, PurchaseFailureReasonIAP>> failed;
        int completed = 0;
        auto f = IAPManager::OnPurchaseHasFailed.Add(
            [&](const std::string& key, PurchaseFailureReasonIAP r) { failed.emplace_back(key, r); });
        auto d = IAPManager::OnPurchaseCompleted.Add([&](const std::string&, const auto&) { ++completed; });
        const auto confirmedBefore = store->confirmed.size();
        ASSERT_TRUE(manager->Purchase("coins_a"));
        EXPECT_EQ(store->Approve(c.spoil), PurchaseProcessingResult::Pending);
        Seconds(0.1);
        EXPECT_EQ(Money(), balance);
        // The replayed id is not confirmed either, since it came as the answer to a running
        // purchase. The same id handed back with no purchase running is confirmed, as
        // PurchasesHandedBackAtStartAreCreditedOnlyWhenNew shows.
        EXPECT_EQ(store->confirmed.size(), confirmedBefore);
        EXPECT_EQ(completed, 0);
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_EQ(failed[0].first, "coins_a");
        EXPECT_EQ(failed[0].second, c.reason);
        EXPECT_FALSE(manager->Purchasing());
        // Both listeners refer to variables of this round, so they must be gone before the next
        // round begins.
        IAPManager::OnPurchaseHasFailed.Remove(f);
        IAPManager::OnPurchaseCompleted.Remove(d);
    }
    EXPECT_EQ(profile.ProcessedTransactionIDs, (std::vector<std::string>{"tx1"}));
}

TEST_F(Manager, StoreFailuresNameTheKeyAndUnknownReasonsAreUnknown) {
    Ready();
    std::vector<PurchaseFailureReasonIAP> reasons;
    std::vector<std::string> keys;
    IAPManager::OnPurchaseHasFailed.Add([&](const std::string& key, PurchaseFailureReasonIAP r) {
        keys.push_back(key);
        reasons.push_back(r);
    });
    // Only 4 and 5 of these map to a named reason; the others, negative ones included, become
    // Unknown. Every failure also has to end the running purchase, or the next round could not
    // start one.
    for (int raw : {4, 5, 9, -1, 7}) {
        ASSERT_TRUE(manager->Purchase("coins_a_dsc"));
        store->Decline(raw);
        EXPECT_FALSE(manager->Purchasing());
    }
    using R = PurchaseFailureReasonIAP;
    EXPECT_EQ(reasons, (std::vector<R>{R::UserCancelled, R::PaymentDeclined, R::Unknown, R::Unknown, R::Unknown}));
    EXPECT_EQ(keys.front(), "coins_a_dsc");
    EXPECT_EQ(Money(), 100);
}

// An earlier run credited and saved the purchase but died before confirming it: handed back,
// it is confirmed without a second credit. A new one handed back at start is credited once.
TEST_F(Manager, PurchasesHandedBackAtStartAreCreditedOnlyWhenNew) {
    Ready();
    ASSERT_TRUE(manager->Purchase("coins_b"));
    store->Approve();
    Seconds(0.1);
    ASSERT_EQ(Money(), 2600);
    // The list in the profile is what tells a credited purchase from a new one, so adding the id
    // is enough to play the earlier run.
    profile.ProcessedTransactionIDs.push_back("tx2");  // as if an earlier run credited tx2
    ASSERT_TRUE(manager->Purchase("coins_a"));
    int completed = 0;
    IAPManager::OnPurchaseCompleted.Add([&](const std::string&, const auto&) { ++completed; });
    // The store hands tx2 back (not as the answer of a running purchase).
    manager->OnPurchaseFailed(platform::store::Product{}, 4);  // the running one ends first
    platform::store::Product again;
    again.definition.id = "coins_a";
    again.transactionID = "tx2";
    // The receipt is checked before the list of ids is consulted. Signed by a key the store does
    // not publish, it is refused and not confirmed, although tx2 is listed as credited.
    again.receipt = MakeReceipt(*std::make_unique<SigningKey>(), "tx2", "coins_a", 1);
    EXPECT_EQ(manager->ProcessPurchase(again), PurchaseProcessingResult::Pending);  // foreign key: refused
    Seconds(0.1);
    EXPECT_EQ(store->confirmed.size(), 1u);
    // The same through the store, signed by it.
    store->asked.push_back("coins_a");
    // Approve works on the last id in asked, so the id is pushed by hand and the manager has no
    // purchase running. With a good signature and a known id the purchase is confirmed, the
    // balance stays at 2600 and no completion is announced.
    store->Approve(Spoil::Reused("tx2"));
    Seconds(0.1);
    EXPECT_EQ(Money(), 2600);
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(store->confirmed, (std::vector<std::string>{"tx1", "tx2"}));
    // A new transaction handed back (no purchase running) is credited.
    store->asked.push_back("coins_a");
    // The store's counter moves on to tx3, which is not on the list, so coins_a adds its 1000:
    // 2600 becomes 3600.
    store->Approve();
    Seconds(0.1);
    EXPECT_EQ(Money(), 3600);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(store->confirmed.size(), 3u);
}

TEST_F(Manager, ASpecialOfferIsCreditedFromTheRunningOfferElseFromItsOwnRewards) {
    Ready();
    std::vector<std::string> failed;
    IAPManager::OnPurchaseHasFailed.Add([&](const std::string& key, auto) { failed.push_back(key); });
    // No running offer and no rewards of its own: stays with the store, logged.
    ASSERT_TRUE(manager->Purchase("special_offer"));
    store->Approve();
    Seconds(0.1);
    EXPECT_TRUE(store->confirmed.empty());
    EXPECT_EQ(failed, (std::vector<std::string>{"special_offer"}));
    EXPECT_TRUE(LoggedPart("nothing to credit for special_offer"));
    // The player has paid, so the purchase is kept for a later start instead of being confirmed
    // with nothing given. The end of this test picks it up again.
    EXPECT_EQ(store->Unconfirmed().size(), 1u);
    // A running offer: its rewards.
    SpecialOfferData offer;
    offer.ID = "starter";
    nlohmann::ordered_json ovni, coins;
    to_json(ovni, RewardData::GetOvni(2, 2));
    to_json(coins, RewardData::GetCoinsRewards(300, 300));
    offer.rewards = {ovni, coins};
    profile.CurrentSpecialOffer(offer);
    ASSERT_TRUE(manager->Purchase("special_offer"));
    store->Approve();
    Seconds(0.1);
    // 100 plus the 300 of the offer. The first purchase is still waiting in the store and adds
    // nothing yet.
    EXPECT_EQ(Money(), 400);
    int ovnis = 0;
    EXPECT_TRUE(profile.Currency->TryGetValue("Ovni", ovnis));
    EXPECT_EQ(ovnis, 2);
    EXPECT_EQ(store->confirmed.size(), 1u);
    // No running offer, the product has rewards of its own: those.
    MarketData m = Market();
    // Index 3 is special_offer in the order of the market data, not in the sorted order of the
    // keys.
    m.IAPs[3].rewards_string = "50";
    IAPIds::UseMarketData(m);
    profile.CurrentSpecialOffer(std::nullopt);
    // A new manager over the same store stands for a restart: the store still holds the first
    // purchase and hands it back when it answers.
    IAPManager_Template::ResetStaticState();
    for (auto* old : engine::FindObjectsOfType<IAPManager>(true)) engine::DestroyImmediate(old->gameObject());
    Ready();  // the first one, handed back at this start, is credited now from the product's rewards
    Seconds(0.1);
    // 400 plus the product's own 50. The second purchase below adds another 50 and ends at 500.
    EXPECT_EQ(Money(), 450);
    EXPECT_TRUE(LoggedPart("special offer bought with no running offer"));
    EXPECT_TRUE(store->Unconfirmed().empty());
    ASSERT_TRUE(manager->Purchase("special_offer"));
    store->Approve();
    Seconds(0.1);
    EXPECT_EQ(Money(), 500);
}

TEST_F(Manager, AnUnsavedCreditIsNotConfirmed) {
    Ready();
    // The profile now refuses to save. The credit exists in memory only, so confirming would lose
    // the purchase at the next start; left unconfirmed, the store can hand it back.
    profile.Saveable = false;
    ASSERT_TRUE(manager->Purchase("coins_a"));
    store->Approve();
    Seconds(0.1);
    EXPECT_EQ(Money(), 1100);
    EXPECT_TRUE(store->confirmed.empty());
    EXPECT_TRUE(LoggedPart("stays unconfirmed"));
}

TEST_F(Manager, TheFakeNoAdsButtonSharesEachTimeAndPaysTheFirstShareOnce) {
    Ready();
    std::vector<std::string> pressed;
    IAPManager::OnFakeButtonPressed.Add([&](const std::string& id, const platform::store::Product* p) {
        pressed.push_back(id);
        EXPECT_EQ(p, nullptr);
    });
    ProfileServices::Get().AmountOfCurrencyGained = [this](const std::string& id) {
        return manager->AmountOfCurrencyGained(id);
    };
    // The press is announced even though sharing is missing, hence three "noads" in the list at
    // the end for two shares. It must not use up the first-share reward.
    manager->FakeButtonClicked("noads");  // nothing can share yet
    EXPECT_EQ(Money(), 100);
    EXPECT_TRUE(LoggedPart("sharing is not available"));
    int shares = 0;
    IAPServices::Get().DoShareTEXT = [&shares] { ++shares; };
    manager->FakeButtonClicked("noads");
    manager->FakeButtonClicked("noads");
    manager->FakeButtonClicked("coins_a");
    EXPECT_EQ(shares, 2);
    // Two shares but one payment of 400. The coins_a press is announced and neither shares nor
    // pays.
    EXPECT_EQ(Money(), 500);
    EXPECT_TRUE(profile.FirstTimeShare());
    EXPECT_EQ(pressed, (std::vector<std::string>{"noads", "noads", "noads", "coins_a"}));
}

// An older profile file has no transaction list; it loads, and the list is written last.
TEST_F(Manager, TheTransactionListIsSavedLastAndOldProfilesLoad) {
    // The ordered variant keeps the keys as they were written. Plain nlohmann::json sorts them by
    // name, and the last key would say nothing about the order of writing.
    nlohmann::ordered_json j;
    profile.ProcessedTransactionIDs = {"a", "b"};
    profile.ToJson(j);
    ASSERT_FALSE(j.empty());
    std::string last;
    for (auto it = j.begin(); it != j.end(); ++it) last = it.key();
    EXPECT_EQ(last, "ProcessedTransactionIDs");
    // Taking the key out gives the file of an older profile. Loading it has to leave an empty list
    // and still read the other fields.
    j.erase("ProcessedTransactionIDs");
    Profile old(4);
    old.FromJson(j);
    EXPECT_TRUE(old.ProcessedTransactionIDs.empty());
    EXPECT_EQ(old._firstTimeShare, profile._firstTimeShare);
}

}  // namespace
