// The per-player statistics: counted from the bus, refreshed from the profile and written whole
// to "analytics/" + uid through the database wrapper (the embedded database here).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "engine/MainThread.h"
#include "framework/GEvents.h"
#include "framework/remote/RemoteConfigManager.h"
#include "framework/remote/RemoteConfig_Profile.h"
#include "online/analytics/DatabaseAnalytics.h"
#include "online/analytics/tests/AnalyticsFixture.h"
#include "online/database/FirebaseDBManager.h"
#include "online/database/tests/EmbeddedLogins.h"
#include "platform/database/DbValue.h"
#include "player/profile/CurrencyManager.h"

namespace {

// Goes through the event bus, so the manager's subscription is tested along with its counting.
// With sendToDB false an event only changes the counters in memory; with true it also refreshes
// the record and writes it.
void Fire(DBAnalyticsTypes type, bool sendToDB, const std::string& id = "") {
    GEvent_OnLaunchAnalytic e;
    e.type = type;
    e.sendToDB = sendToDB;
    e.eventID = id;
    e.FireEvent();
}

}  // namespace

// Each test starts with user u1 signed in to the embedded database and a manager that is created
// but not yet initialized. Tests call Initialize() themselves, so they can change the profile
// first.
class DatabaseAnalyticsTest : public AnalyticsFixture {
  protected:
    void SetUp() override {
        AnalyticsFixture::SetUp();
        // The offer keys are taken from this configuration when the manager initializes, so it has
        // to be in place earlier. "Big Pack" has a blank on purpose: its key is expected as
        // "BigPack".
        auto rc = std::make_shared<RemoteConfig_Profile>();
        rc->RC_InternalAdsSettings = std::make_shared<InternalAds_RCSettings>();
        SpecialOfferData big;
        big.ID = "Big Pack";
        SpecialOfferData small;
        small.ID = "Small";
        rc->RC_InternalAdsSettings->SPECIAL_OFFERS_DATA = {big, small};
        RemoteConfigManager_Template::Profile_RCSettings = rc;

        profile.User = VelmorUser("u1", "Me");
        // One standard and one premium booster are unlocked. Frisbee is left out although it gets
        // stock below, which gives the case of stock without an unlock.
        profile.User->UnlockedBoosters() = {"Lata de Comida", "Agujero Negro"};
        profile.User->UnlockedAvatars() = {"a", "b", "c"};
        auto settings = std::make_shared<CurrencySettings>();
        // Money ends up as "Coins" and Games as "TotalGames" in the record. Ovni and KingDog get
        // no entry, so their balance is unknown rather than zero.
        for (const auto& [k, v] : std::vector<std::pair<std::string, int>>{
                 {"Money", 120}, {"Games", 9}, {"Agujero Negro", 2}, {"Frisbee", 5}})
            settings->InitialCurrencies.Set(k, v);
        profile.Currency = SerializedCurrencyDictionary();
        for (const auto& [k, v] : settings->InitialCurrencies) profile.Currency->Set(k, v);
        currencies = host_->AddComponent<CurrencyManager>();
        currencies->Initialize(settings);

        db = host_->AddComponent<FirebaseDBManager>();
        db->Initialize(std::make_shared<const nlohmann::ordered_json>(
            nlohmann::ordered_json{{"databaseURL", "embedded"},
                                   {"embeddedMatcher", false},
                                   {"embeddedFile", (dir_ / "db.json").string()}}));
        ASSERT_TRUE(db->isInitialized);
        // The database is reached as the player's own login, as the account service made it.
        ASSERT_TRUE(dbtest::KeepLogin(*db, "u1"));
        // Stays empty until the login answers, which keeps "no answer yet" apart from a refusal.
        std::optional<bool> acting;
        db->UseSavedLogin("u1", [&](bool ok) { acting = ok; });
        // The answer arrives through the frame loop or the main thread queue, so both are pumped
        // here. The loop gives up after 5000 rounds of at least 1 ms each, and the assertion below
        // then fails instead of the test hanging.
        for (int i = 0; i < 5000 && !acting; ++i) {
            engine_->RunFrame();
            engine::MainThreadQueue::Get().Drain();
            if (!acting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(acting.value_or(false));
        manager = host_->AddComponent<DatabaseAnalyticsManager>();
    }
    void TearDown() override {
        // The configuration pointer is static and would otherwise carry over into the next test.
        RemoteConfigManager_Template::Profile_RCSettings = nullptr;
        AnalyticsFixture::TearDown();
    }

    // What the database holds under production/analytics/u1 (null when nothing).
    nlohmann::json Stored() {
        // An empty optional means the read has not answered; a null JSON value means it answered
        // and nothing is stored there.
        std::optional<nlohmann::json> out;
        db->ReadDataAsync("analytics/u1", [&](platform::DbStatus st, platform::DataSnapshot snap) {
            // A failed ASSERT leaves only this lambda. The result then stays empty, the loop below
            // runs to its limit and the has_value() check fails as well.
            ASSERT_TRUE(st.ok()) << st.message;
            auto raw = snap.GetRawJsonValue();
            out = raw ? nlohmann::json::parse(*raw) : nlohmann::json();
        });
        for (int i = 0; i < 5000 && !out; ++i) {
            engine_->RunFrame();
            if (!out) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(out.has_value());
        return out.value_or(nlohmann::json());
    }
    CurrencyManager* currencies = nullptr;
    FirebaseDBManager* db = nullptr;
    DatabaseAnalyticsManager* manager = nullptr;
};

TEST_F(DatabaseAnalyticsTest, AFreshProfileGetsItsBoosterAndOfferKeysAtZero) {
    manager->Initialize();
    const auto& r = profile.UserDBAnalytics;
    const std::vector<std::string> boosters{"KingDog", "Frisbee", "Ovni", "AgujeroNegro"};
    // The three booster maps must start with the same four premium keys, so one loop checks them
    // all.
    for (const auto* map :
         {&r.TotalBoostersShow, &r.TotalBoostersBuyByCoins, &r.TotalBoostersBuyByIAP}) {
        std::vector<std::string> keys;
        for (const auto& [k, v] : *map) {
            keys.push_back(k);
            EXPECT_EQ(v, 0);
        }
        // The sorted comparison checks which keys exist; the unsorted one below checks that they
        // also follow the registry order.
        std::vector<std::string> sorted = keys, expected = boosters;
        std::sort(sorted.begin(), sorted.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted, expected);
        EXPECT_EQ(keys, DatabaseAnalyticsManager::PremiumBoosterKeys()) << "registry order";
    }
    for (const auto* map : {&r.TotalSpecialOffersShow, &r.TotalSpecialOffersBuy}) {
        ASSERT_EQ(map->Count(), 2u);
        EXPECT_TRUE(map->ContainsKey("BigPack"));
        EXPECT_TRUE(map->ContainsKey("Small"));
    }
    // A map with entries keeps them and gets no new keys.
    profile.UserDBAnalytics.TotalBoostersShow = SerializedCurrencyDictionary();
    // If the second call filled in the missing boosters, the count would be 4 instead of 1.
    profile.UserDBAnalytics.TotalBoostersShow.Add("Ovni", 4);
    manager->InitializeDictionaries();
    EXPECT_EQ(profile.UserDBAnalytics.TotalBoostersShow.Count(), 1u);
    EXPECT_EQ(profile.UserDBAnalytics.TotalBoostersShow.At("Ovni"), 4);
}

TEST_F(DatabaseAnalyticsTest, BoostersUsedAndALostMatchAreWrittenOnceAtTheClosingEvent) {
    manager->Initialize();
    Fire(DBAnalyticsTypes::BOOSTER_USED, false);
    Fire(DBAnalyticsTypes::BOOSTER_USED, false);
    EXPECT_EQ(Stored(), nlohmann::json()) << "nothing is written before the closing event";
    Fire(DBAnalyticsTypes::LOSE_GAME, false);
    EXPECT_EQ(manager->Writes(), 0);
    // NONE raises no counter and only closes the batch, so the three events before it end in a
    // single write.
    Fire(DBAnalyticsTypes::NONE, true);
    EXPECT_EQ(manager->Writes(), 1);
    EXPECT_EQ(profile.UserDBAnalytics.TotalBoostersUsed, 2);
    EXPECT_EQ(profile.UserDBAnalytics.LoseGames, 1);
    EXPECT_EQ(profile.UserDBAnalytics.WinGames, 0);
    // Read back from the database, so this covers the written values and not just the ones in
    // memory. Coins, games and avatars come from the balances and the avatar list of SetUp.
    const nlohmann::json stored = Stored();
    EXPECT_EQ(stored["TotalBoostersUsed"], 2);
    EXPECT_EQ(stored["LoseGames"], 1);
    EXPECT_EQ(stored["Coins"], 120);
    EXPECT_EQ(stored["TotalGames"], 9);
    EXPECT_EQ(stored["TotalAvatars"], 3);
}

TEST_F(DatabaseAnalyticsTest, LockedPremiumBoostersShowMinusOneAndUnlockedOnesTheirStock) {
    manager->Initialize();
    profile.User->UnlockedBoosters().push_back("Ovni");  // unlocked, none in stock
    Fire(DBAnalyticsTypes::NONE, true);
    const auto& gold = profile.UserDBAnalytics.GoldBoosters;
    // Unlocked with a stock of 2 gives 2. Frisbee has a stock of 5 but no unlock and gives -1, and
    // KingDog has neither and also gives -1.
    EXPECT_EQ(gold.At("AgujeroNegro"), 2);
    EXPECT_EQ(gold.At("Frisbee"), -1) << "stock without the unlock is still locked";
    EXPECT_EQ(gold.At("KingDog"), -1);
    EXPECT_EQ(gold.At("Ovni"), 0)
        << "an unknown balance is written as no stock, not as the unknown mark";
    EXPECT_FALSE(gold.ContainsKey("LatadeComida")) << "standard boosters are not listed";
    EXPECT_EQ(Stored()["GoldBoosters"]["KingDog"], -1);
}

TEST_F(DatabaseAnalyticsTest, BuyingAgujeroNegroWithCoinsCountsItAndAStandardBoosterCountsNothing) {
    manager->Initialize();
    Start();
    // One call reports the named event and also counts the purchase. The counter rises by one per
    // purchase, not by the 3 passed in, and the write needs no separate closing event.
    analytics->FireBuyBoosterByCoinsAnalitycs(3, "Agujero Negro");
    EXPECT_EQ(profile.UserDBAnalytics.TotalBoostersBuyByCoins.At("AgujeroNegro"), 1);
    EXPECT_EQ(Stored()["TotalBoostersBuyByCoins"]["AgujeroNegro"], 1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"BuyBoosterByCoins_AgujeroNegro"}));

    // The balance changes between the two purchases, so finding 40 in the database proves that the
    // second write refreshed the record first.
    currencies->SetCurrency("Money", 40);
    analytics->FireBuyBoosterByCoinsAnalitycs(3, "Lata de Comida");
    EXPECT_EQ(manager->Writes(), 2) << "refreshed and written all the same";
    // Still the four premium keys: a standard booster must not add a key of its own.
    EXPECT_EQ(profile.UserDBAnalytics.TotalBoostersBuyByCoins.Count(), 4u);
    const nlohmann::json stored = Stored();
    EXPECT_EQ(stored["Coins"], 40);
    EXPECT_FALSE(stored["TotalBoostersBuyByCoins"].contains("LatadeComida"));
}

TEST_F(DatabaseAnalyticsTest, OffersCountUnderTheirIdWithoutBlanksAndUnknownKeysAreDropped) {
    manager->Initialize();
    Start();
    analytics->FireShowSpecialOfferAnalitycs(2, "Big Pack", "MENU");
    analytics->FireBuySpecialOfferAnalitycs(2, "Big Pack", "MENU");
    // This offer is not in the configuration of SetUp, so its key was never created and the count
    // is dropped instead of adding an entry.
    analytics->FireShowSpecialOfferAnalitycs(2, "Added Later", "MENU");
    const auto& r = profile.UserDBAnalytics;
    EXPECT_EQ(r.TotalSpecialOffersShow.At("BigPack"), 1);
    EXPECT_EQ(r.TotalSpecialOffersBuy.At("BigPack"), 1);
    EXPECT_FALSE(r.TotalSpecialOffersShow.ContainsKey("AddedLater"));
    analytics->FireRunOutOfBoostersAnalitycs(2);
    EXPECT_EQ(r.TotalRunOutOfBoosters, 1);
}

TEST_F(DatabaseAnalyticsTest, WithoutAUserIdNothingIsWrittenAndTheNextWriteCarriesTheCounters) {
    manager->Initialize();
    // The uid is part of the database path, so an empty one leaves nowhere to write. The win below
    // is still counted in memory.
    profile.User = VelmorUser("", "Guest");
    Fire(DBAnalyticsTypes::WIN_GAME, false);
    Fire(DBAnalyticsTypes::NONE, true);
    EXPECT_EQ(manager->Writes(), 0);
    // No second win is fired after the user gets an id, so the stored 1 can only be the win
    // counted while there was none.
    profile.User = VelmorUser("u1", "Me");
    Fire(DBAnalyticsTypes::NONE, true);
    EXPECT_EQ(Stored()["WinGames"], 1);
}

TEST_F(DatabaseAnalyticsTest, TheRecordIsWrittenInItsKeyOrder) {
    // The manager is not initialized here, so the maps have not been filled. The order check
    // relies on a JSON type that keeps insertion order; a sorting one would put LoseGames before
    // WinGames.
    const auto j = profile.UserDBAnalytics.GetSerialized();
    std::vector<std::string> keys;
    for (const auto& [k, v] : j.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "Coins", "GoldBoosters", "WinGames", "LoseGames", "TotalGames",
                        "TotalRunOutOfBoosters", "TotalBoostersUsed", "TotalBoostersBuyByIAP",
                        "TotalBoostersBuyByCoins", "TotalBoostersShow", "TotalSpecialOffersBuy",
                        "TotalSpecialOffersShow", "TotalAvatars", "TotalTrophies"}));
    EXPECT_TRUE(j["GoldBoosters"].is_object() && j["GoldBoosters"].empty())
        << "a missing map is an empty one";
}
