// The store pop-up over the purchase manager and a store answering with its products: what it
// lists with and without a saved sale, the countdown and its end while the store is open, the
// spins badge, the slates' prices and markers, a purchase from a slate, a completed purchase's
// rebuild, and the refusal while the store has not answered.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/MainThread.h"
#include "engine/Resources.h"
#include "engine/gfx/EventSystem.h"
#include "framework/time/TimeSystem.h"
#include "monetization/ads/tests/AdsUiTest.h"
#include "monetization/purchases/IAPIds.h"
#include "monetization/purchases/IAPManager.h"
#include "monetization/purchases/IAPSale.h"
#include "monetization/purchases/MarketPopUp.h"
#include "player/profile/CurrencyManager.h"
#include "ui/localization/tests/InstallTable.h"
#include "ui/widgets/TButton.h"

namespace {

using platform::store::Product;

// A store that sells a fixed list: it answers the start on the main thread a frame later and
// records the purchases asked of it (their answers are the test's).
class ListedStore : public platform::store::PurchaseStore, public platform::store::IStoreController {
  public:
    std::vector<Product> sells;
    std::vector<std::string> asked;
    platform::store::IStoreListener* listener = nullptr;
    bool answer = true;

    void Initialize(platform::store::IStoreListener* l, std::vector<platform::store::ProductDefinition>) override {
        listener = l;
        if (answer) engine::MainThreadQueue::Get().Post([this] { listener->OnInitialized(this); });
    }
    std::string PublicKeyPem() const override { return {}; }
    void SetSheet(std::shared_ptr<platform::store::IPurchaseSheet>) override {}
    std::vector<Product> products() const override { return sells; }
    void InitiatePurchase(const std::string& id) override { asked.push_back(id); }
    void ConfirmPendingPurchase(const Product&) override {}
};

Product Sold(const std::string& id, double price, const std::string& currency = "EUR", bool available = true) {
    Product p;
    p.definition.id = id;
    p.availableToPurchase = available;
    p.localizedPrice = price;
    p.isoCurrencyCode = currency;
    return p;
}

UnProductedIAP Entry(const std::string& id, MarketTypeEnum section, const std::string& rewards,
                     const std::string& sprite, const std::string& base = "") {
    UnProductedIAP e;
    e.id = id;
    e.market_type = section;
    e.rewards_string = rewards;
    e.sprite = sprite;
    e.original_iap = base;
    return e;
}

const char* kTexts =
    "KEY,EN\n"
    "<MARKET_NOT_READY>,The store is not available right now\n"
    "<STORE>,Store\n"
    "<MARKET_BUNDLES>,Bundles\n"
    "<MARKET_COINS>,Coins\n"
    "<MARKET_SALE_ENDS>,Sale ends in\n"
    "<MARKET_NO_ADS>,No ads\n";

class MarketTest : public AdsUiTest {
  protected:
    void SetUp() override {
        AdsUiTest::SetUp();
        InstallTable(kTexts, Language::English, false);
        // A fixed clock: noon, 1 June 2026 (UTC).
        clockTicks = DateTime(2026, 6, 1, 12, 0, 0, 0, DateTimeKind::Utc).Ticks();
        DateTime::SetUtcClock([this] { return clockTicks; });
        MarketData data;
        data.discount_identifier = "_dsc";
        data.excluded_noads = {"coins_b"};
        data.IAPs = {Entry("coins_a", MarketTypeEnum::Coins, "1000", "coinsSmall"),
                     Entry("coins_b", MarketTypeEnum::Coins, "5500", "coinsMedium"),
                     Entry("coins_c", MarketTypeEnum::Coins, "12000", "noSuchPicture"),
                     Entry("bundle_a", MarketTypeEnum::Bundle, "3;3;0;2", "goldBoosters"),
                     Entry("noads_x", MarketTypeEnum::NoMarket, "", "noAds"),
                     Entry("bees_x", MarketTypeEnum::Bees, "3;3;3;3", "goldBoosters"),
                     Entry("gone_x", MarketTypeEnum::Coins, "800", "coinsSmall"),
                     Entry("coins_a_dsc", MarketTypeEnum::Coins, "1000", "coinsSmall", "coins_a")};
        IAPIds::UseMarketData(data);
        store = std::make_shared<ListedStore>();
        store->sells = {Sold("coins_a", 1.99), Sold("coins_b", 4.99), Sold("coins_c", 9.99), Sold("bundle_a", 2.99),
                        Sold("noads_x", 3.99), Sold("bees_x", 2.99), Sold("gone_x", 0.99, "EUR", false),
                        Sold("coins_a_dsc", 0.99)};
        platform::store::PurchaseStore::Install(store);
        IAPManager_Template::ResetStaticState();
        host = engine::GameObject::Create("Host");
        currencies = host->AddComponent<CurrencyManager>();
        host->AddComponent<TimeSystem>()->Initialize(TimeSystemSettings{});
        manager = host->AddComponent<IAPManager>();
        RegisterMarketPopUp();
    }
    void TearDown() override {
        if (popUp) engine::DestroyImmediate(popUp->gameObject());
        if (host) engine::DestroyImmediate(host);
        IAPManager_Template::ResetStaticState();
        IAPSale::Reset();
        platform::store::PurchaseStore::Install(nullptr);
        IAPIds::UseMarketData(std::nullopt);
        DateTime::SetUtcClock({});
        AdsUiTest::TearDown();
    }
    // The manager started with purchases on; frames until the store has answered.
    void StartStore() {
        manager->Initialize(std::make_shared<const nlohmann::ordered_json>(
            nlohmann::ordered_json{{"UseIAP", true}, {"Retries", 1}, {"RetryWaitTime", 30}}));
        RunUntil([this] { return manager->isInitialized(); });
        ASSERT_TRUE(manager->isInitialized());
    }
    // The store pop-up as the pop-up manager shows it: an instance of its template, activated,
    // then opened.
    void Open() {
        if (!popUp) {
            engine::GameObject* prefab = engine::Resources::LoadTemplate(NewMarket::TEMPLATE);
            ASSERT_NE(prefab, nullptr);
            prefab->SetActive(false);
            popUp = engine::Instantiate(prefab)->GetComponent<NewMarket>();
            ASSERT_NE(popUp, nullptr);
        }
        popUp->gameObject()->SetActive(true);
        popUp->InitializePopUp();
        Frames(2);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            eng->RunFrame();
            engine::MainThreadQueue::Get().Drain();
        }
    }
    NewMarketSlate* SlateOf(const std::string& id) const {
        for (NewMarketSlate* s : popUp->gameObject()->GetComponentsInChildren<NewMarketSlate>(false))
            if (s->myProduct == id) return s;
        return nullptr;
    }
    void StartSale(TimeSpan duration) {
        IAPSale::SetSale(profile->Sale(), IAP_SaleType::Sale50percent, duration);
    }

    std::int64_t clockTicks = 0;
    std::shared_ptr<ListedStore> store;
    engine::GameObject* host = nullptr;
    CurrencyManager* currencies = nullptr;
    IAPManager* manager = nullptr;
    NewMarket* popUp = nullptr;
};

TEST_F(MarketTest, BeforeTheStoreAnswersOnlyTheToastShows) {
    store->answer = false;
    manager->Initialize(std::make_shared<const nlohmann::ordered_json>(nlohmann::ordered_json{{"UseIAP", true}}));
    Open();
    EXPECT_EQ(popUp->LastToast(), "The store is not available right now");
    EXPECT_FALSE(popUp->gameObject()->ActiveSelf());
    EXPECT_FALSE(popUp->Open());
    EXPECT_TRUE(popUp->Listed().empty());
    EXPECT_EQ(popUp->Rebuilds(), 0);
}

TEST_F(MarketTest, PurchasesSwitchedOffRefuseTheStoreToo) {
    manager->Initialize(std::make_shared<const nlohmann::ordered_json>(nlohmann::ordered_json{{"UseIAP", false}}));
    Frames(3);
    Open();
    EXPECT_EQ(popUp->LastToast(), "The store is not available right now");
    EXPECT_FALSE(popUp->gameObject()->ActiveSelf());
}

TEST_F(MarketTest, WithoutASaleTheNormalProductsAreListedAndDuringOneOnlyTheVariants) {
    StartStore();
    Open();
    ASSERT_TRUE(popUp->gameObject()->ActiveSelf());
    EXPECT_TRUE(popUp->Open());
    // Bundles first, then the coin packs in catalogue order; never the manual product, the
    // "Bees" section, a product the store does not sell or the on-sale variant.
    EXPECT_EQ(popUp->Listed(), (std::vector<std::string>{"bundle_a", "coins_a", "coins_b", "coins_c"}));
    EXPECT_FALSE(popUp->DTO_GO->ActiveSelf());

    StartSale(TimeSpan::FromHours(2));
    popUp->RegeneratePopUp();
    EXPECT_EQ(popUp->Listed(), (std::vector<std::string>{"coins_a_dsc"}));
    EXPECT_TRUE(popUp->DTO_GO->ActiveSelf());
    EXPECT_EQ(popUp->DTO_Text->text(), "02:00:00");
    // The variant shows its base's price struck above its own.
    NewMarketSlate* variant = SlateOf("coins_a_dsc");
    ASSERT_NE(variant, nullptr);
    EXPECT_EQ(variant->PriceText->text(), "0.99€");
    ASSERT_TRUE(variant->PriceText_Discount);
    EXPECT_TRUE(variant->PriceText_Discount->gameObject()->ActiveSelf());
    EXPECT_EQ(variant->PriceText_Discount->text(), "1.99€");
    // Slates are pooled: the four of the first list are kept, one of them reused.
    EXPECT_EQ(popUp->Pool_Coins.size(), 3u);
    EXPECT_EQ(popUp->Pool_Bundles.size(), 1u);
}

TEST_F(MarketTest, ASaleThatExpiresWhileTheStoreIsOpenBringsBackTheNormalProducts) {
    StartStore();
    StartSale(TimeSpan::FromMinutes(1));
    Open();
    ASSERT_EQ(popUp->Listed(), (std::vector<std::string>{"coins_a_dsc"}));
    EXPECT_EQ(popUp->DTO_Text->text(), "00:01:00");
    // Thirty seconds on, the next tick counts down.
    clockTicks += TimeSpan::FromSeconds(30).Ticks;
    Frames(3);
    EXPECT_EQ(popUp->DTO_Text->text(), "00:00:30");
    const int before = popUp->Rebuilds();
    // Past the expiry: the sale ends and the list comes back without the countdown.
    clockTicks += TimeSpan::FromSeconds(31).Ticks;
    Frames(3);
    EXPECT_FALSE(profile->Sale().isOnSale());
    EXPECT_GT(popUp->Rebuilds(), before);
    EXPECT_EQ(popUp->Listed(), (std::vector<std::string>{"bundle_a", "coins_a", "coins_b", "coins_c"}));
    EXPECT_FALSE(popUp->DTO_GO->ActiveSelf());
    EXPECT_TRUE(popUp->Open());
    // The countdown no longer follows the clock.
    const int after = popUp->Rebuilds();
    clockTicks += TimeSpan::FromSeconds(5).Ticks;
    Frames(3);
    EXPECT_EQ(popUp->Rebuilds(), after);
}

TEST_F(MarketTest, TheSpinsBadgeShowsTheFreeSpinsAndHidesAtNone) {
    StartStore();
    struct Case {
        int spins;
        bool shown;
    };
    for (Case c : {Case{3, true}, Case{0, false}, Case{12, true}}) {
        if (!profile->Currency) profile->Currency = SerializedCurrencyDictionary();
        profile->Currency->Set(CurrencyManager::ROULETTE, c.spins);
        Open();
        engine::GameObject* badge = popUp->spinAlertsText->gameObject()->Parent();
        EXPECT_EQ(badge->ActiveSelf(), c.shown) << c.spins;
        if (c.shown) {
            EXPECT_EQ(popUp->spinAlertsText->text(), std::to_string(c.spins));
        }
        popUp->ClosePopUp();
        Frames(60);
    }
    // Without a roulette in the game the spins button stays hidden.
    EXPECT_FALSE(popUp->spinsBtn->gameObject()->ActiveSelf());
}

TEST_F(MarketTest, SlatesShowPricesAmountsRewardsAndTheNoAdsMarker) {
    StartStore();
    Open();
    NewMarketSlate* a = SlateOf("coins_a");
    NewMarketSlate* b = SlateOf("coins_b");
    NewMarketSlate* c = SlateOf("coins_c");
    auto* bundle = dynamic_cast<NewMarketSlate_Bundle*>(SlateOf("bundle_a"));
    ASSERT_TRUE(a && b && c && bundle);
    EXPECT_EQ(a->PriceText->text(), "1.99€");
    EXPECT_EQ(c->PriceText->text(), "9.99€");
    EXPECT_EQ(dynamic_cast<NewMarketSlate_SingleReward*>(b)->AmountText->text(), "5500");
    EXPECT_FALSE(a->PriceText_Discount->gameObject()->ActiveSelf());
    // The excluded id carries no marker, the others do.
    EXPECT_TRUE(a->NoAdsGO->ActiveSelf());
    EXPECT_FALSE(b->NoAdsGO->ActiveSelf());
    // Pictures from the store's dictionary; a key it lacks keeps the template's picture.
    EXPECT_EQ(a->MainImage->sprite->name, "Market_CoinsSmall");
    EXPECT_EQ(b->MainImage->sprite->name, "Market_CoinsMedium");
    EXPECT_EQ(c->MainImage->sprite->name, "Market_CoinsSmall");
    EXPECT_EQ(bundle->MainImage->sprite->name, "Market_GoldBoosters");
    // "3;3;0;2": three rewards (a zero amount is none), in the first three places.
    ASSERT_EQ(bundle->boosters.size(), 4u);
    EXPECT_TRUE(bundle->boosters[0]->gameObject()->ActiveSelf());
    EXPECT_TRUE(bundle->boosters[2]->gameObject()->ActiveSelf());
    EXPECT_FALSE(bundle->boosters[3]->gameObject()->ActiveSelf());
    EXPECT_EQ(bundle->boostersAmount[0]->text(), "3");
    EXPECT_EQ(bundle->boostersAmount[2]->text(), "2");
    EXPECT_EQ(bundle->boosters[0]->sprite->name, "Booster_Ovni");
    // With the player's no-ads flag no slate carries the marker.
    profile->NoAds = true;
    popUp->RegeneratePopUp();
    EXPECT_FALSE(SlateOf("coins_a")->NoAdsGO->ActiveSelf());
}

TEST_F(MarketTest, ASlateBuysItsProductAndACompletedPurchaseRebuildsTheOpenStore) {
    StartStore();
    Open();
    Frames(60);  // opened
    NewMarketSlate* b = SlateOf("coins_b");
    ASSERT_NE(b, nullptr);
    TButton* button = b->GetComponent<TButton>();
    ASSERT_NE(button, nullptr);
    button->OnClick.Invoke();
    EXPECT_EQ(store->asked, (std::vector<std::string>{"coins_b"}));
    EXPECT_TRUE(manager->Purchasing());
    // The manager's completion: the store plays "buy", rebuilds and stays open.
    const int before = popUp->Rebuilds();
    IAPManager::OnPurchaseCompleted.Invoke("coins_b", Sold("coins_b", 4.99));
    EXPECT_EQ(popUp->Rebuilds(), before + 1);
    EXPECT_TRUE(popUp->Open());
    EXPECT_EQ(popUp->Listed(), (std::vector<std::string>{"bundle_a", "coins_a", "coins_b", "coins_c"}));
    // Closed, it hears completions no more.
    popUp->ClosePopUp();
    Frames(60);
    ASSERT_FALSE(popUp->gameObject()->ActiveSelf());
    const int closed = popUp->Rebuilds();
    IAPManager::OnPurchaseCompleted.Invoke("coins_a", Sold("coins_a", 1.99));
    EXPECT_EQ(popUp->Rebuilds(), closed);
}

}  // namespace
