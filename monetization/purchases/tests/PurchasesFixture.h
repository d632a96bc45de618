#pragma once

// The purchase manager over the scripted test store, with a live, saveable profile and its
// currency manager in a temp data folder, and a headless engine for the manager's routines.

#include <gtest/gtest.h>

#include <memory>

#include "engine/Engine.h"
#include "engine/Object.h"
#include "engine/Time.h"
#include "monetization/purchases/IAPManager.h"
#include "monetization/purchases/IAPSale.h"
#include "monetization/purchases/tests/TestStore.h"
#include "player/profile/tests/TestSupport.h"

namespace purchases_test {

inline UnProductedIAP Entry(std::string id, std::string rewards, MarketTypeEnum market = MarketTypeEnum::Coins,
                            std::string original = "", int type = 0) {
    UnProductedIAP e;
    e.id = std::move(id);
    e.type = type;
    e.market_type = market;
    e.rewards_string = std::move(rewards);
    e.original_iap = std::move(original);
    e.sprite = "coins";
    e.fakePrice = "4.99";
    return e;
}

// coins_a (1000 coins), coins_b (2500), coins_a_dsc (coins_a at a discount), the special
// offer's product, and the no-ads product; coins_b never carries the no-ads marker.
inline MarketData Market() {
    MarketData m;
    m.IAPs = {Entry("coins_a", "1000"), Entry("coins_b", "2500"), Entry("coins_a_dsc", "1000", MarketTypeEnum::Coins, "coins_a"),
              Entry("special_offer", "", MarketTypeEnum::Bundle), Entry("noads", "400", MarketTypeEnum::NoMarket, "", 1)};
    m.discount_identifier = "_dsc";
    m.specialOffer_IAP = "special_offer";
    m.noads_IAP = "noads";
    m.excluded_noads = {"coins_b", "coins_b"};
    return m;
}

inline SettingsAsset Settings(bool use = true, int retries = -1, float wait = 30) {
    return std::make_shared<const nlohmann::ordered_json>(
        nlohmann::ordered_json{{"UseIAP", use}, {"Retries", retries}, {"RetryWaitTime", wait}});
}

class PurchasesTest : public profile_test::LiveProfile {
  protected:
    void SetUp() override {
        LiveProfile::SetUp();
        eng = std::make_unique<engine::Engine>();
        IAPManager_Template::ResetStaticState();
        IAPIds::UseMarketData(Market());
        store = std::make_shared<TestStore>(StoreFile());
        platform::store::PurchaseStore::Install(store);
    }
    void TearDown() override {
        for (auto* m : engine::FindObjectsOfType<IAPManager>(true)) engine::DestroyImmediate(m->gameObject());
        platform::store::PurchaseStore::Install(nullptr);
        IAPManager_Template::ResetStaticState();
        IAPIds::UseMarketData(std::nullopt);
        IAPSale::Reset();
        IAPServices::Reset();
        engine::Time::SetTimeScale(1);
        eng.reset();
        LiveProfile::TearDown();
    }
    virtual std::filesystem::path StoreFile() const { return {}; }

    IAPManager* Start(SettingsAsset settings = Settings()) {
        auto* host = engine::GameObject::Create("IAPHost");
        manager = host->AddComponent<IAPManager>();
        manager->Initialize(settings);
        return manager;
    }
    // A manager whose store has answered, selling coins_a, coins_a_dsc and coins_b in USD.
    IAPManager* Ready() {
        store->Sell("coins_a", 1.99, "USD");
        store->Sell("coins_b", 4.99, "USD");
        store->Sell("coins_a_dsc", 0.99, "USD");
        store->Sell("special_offer", 2.99, "USD");
        Start();
        store->AnswerInitialized();
        return manager;
    }
    void Seconds(double s) { eng->RunFrames(static_cast<int>(s * 60 + 0.5)); }
    int Money() const { return profile.Currency->TryGetValue("Money", probe) ? probe : -1; }
    // The balance in the saved profile file.
    int SavedMoney() const {
        Profile saved(4);
        saved.Saveable = false;
        Profile read = saved.Load();
        int v = -1;
        return read.Currency && read.Currency->TryGetValue("Money", v) ? v : -1;
    }
    bool LoggedPart(const std::string& part) const {
        for (const auto& l : Logs())
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

    std::unique_ptr<engine::Engine> eng;
    std::shared_ptr<TestStore> store;
    IAPManager* manager = nullptr;
    mutable int probe = 0;
};

}  // namespace purchases_test
