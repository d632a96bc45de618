#pragma once

// The product catalogue: every in-app product the game sells, read once from the remote
// key "IAPS" (`MARKET_DATA`) and kept for the run. Each product carries its JSON fields
// (`UnProductedIAP`) and its run-time price, currency and availability, filled by the
// purchase manager (IAPManager.h) from the store, or with debug prices when the store is
// late.
//
//   const IAPProduct* p = IAPIds::Find("coins_a");
//   label.text = p->Price_string();                  // "1.99€"
//   if (p->Sale.isOnSale()) struck.text = p->Sale.originalPrice_string();
//   for (const auto& key : IAPIds::Keys()) ...;      // catalogue order
//   std::string id = IAPIds::GetIDBoosterIAP("Ovni"); // "booster_ovni"
//
// Everything here runs on the main thread.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "framework/config/RemoteConfigModels.h"
#include "player/profile/RewardData.h"

// The comparison of a discounted variant with its base product.
struct SaleParameters {
    std::string OriginalSaleReference;  // id of the base product
    double OriginalPrice = 0;
    double RealPrice = 0;
    std::string IsoCurrency;

    // The share of the base price that is paid, moved to the nearest 5 % (0.5 for half);
    // 0 without a base price.
    float Discount() const;
    bool isOnSale() const { return Discount() > 0; }
    // The base price in its shortest decimal text, then the currency ("1.99€").
    std::string originalPrice_string() const;
};

enum class IAPProductType { Consumable = 0, NonConsumable = 1, Subscription = 2 };

// One catalogue product: the remote fields plus the run-time state.
class IAPProduct : public UnProductedIAP {
  public:
    IAPProduct() = default;
    explicit IAPProduct(UnProductedIAP data) : UnProductedIAP(std::move(data)) {}
    // A product built in code (a fake one has no store product behind it).
    IAPProduct(std::string id, IAPProductType type, std::string sprite, MarketTypeEnum market,
               std::string rewards, bool fake, std::string saleFrom = "", double debugPrice = 0,
               std::string debugCurrency = "€");

    double Debug_Price = 0;
    std::string Debug_Iso_Currency = "€";
    bool hasProduct = false;
    bool FakeIAP = false;
    SaleParameters Sale;
    bool initialized = false;
    double real_Price = 0;
    std::string real_iso_Currency;

    const std::string& Store_id() const { return id; }
    IAPProductType Type() const { return static_cast<IAPProductType>(type); }
    MarketTypeEnum MarketType() const { return market_type; }
    const std::string& Sprite_Key() const { return sprite; }
    const std::string& FakePrice() const { return fakePrice; }
    // Parsed from `rewards_string` on first use, then the same list.
    const std::vector<RewardData>& Rewards() const;
    const std::string& SaleFromIAP() const { return original_iap; }
    bool ManualIAP() const { return market_type == MarketTypeEnum::NoMarket; }

    // The store's price once known, else the debug price.
    double Price() const;
    std::string Iso_Currency() const;
    // The price with two decimals in the device's number format, then the currency, no
    // space: "1.99€".
    std::string Price_string() const;
    // The "before" price of the offers: `fakePrice` then the currency.
    std::string FakePrice_String() const;
    std::string Debug_Price_String() const;

    void Initialize_Price(double price, const std::string& isoCode);
    // Compares with the base product (call after the prices are set).
    void Initialize_Sale();

  private:
    mutable std::optional<std::vector<RewardData>> rewards_;
};

class IAPIds {
  public:
    static constexpr const char* BuyCoins1 = "buy_coins1";
    static constexpr const char* BuyCoins2 = "buy_coins2";
    static constexpr const char* BuyCoins3 = "buy_coins3";
    static constexpr const char* BuyCoins4 = "buy_coins4";
    static constexpr const char* BoosterOvni = "booster_ovni";
    static constexpr const char* BoosterFresbee = "booster_fresbee";
    static constexpr const char* BoosterBlackHole = "booster_black_hole";
    static constexpr const char* BoosterKingDog = "booster_king_dog";
    static constexpr const char* BuyRoulette = "roulette";
    static constexpr const char* noads = "noads";

    // The catalogue by id, built on first use.
    static std::map<std::string, IAPProduct>& IAPs();
    // The catalogue's ids in catalogue order (base products, then variants).
    static const std::vector<std::string>& Keys();
    // The product with that id; null when the catalogue lacks it.
    static IAPProduct* Find(const std::string& id);

    static const std::string& DISCOUNT_IDENTIFIER();
    static const std::string& PREMIUM_IAP();
    static const std::string& NOADS_IAP();
    static const std::string& SPECIAL_IAP();
    static const std::vector<std::string>& EXCLUDED_NOADS();

    // "Ovni" -> "booster_ovni", ..., "Roulette" -> "roulette"; any other name -> "".
    static std::string GetIDBoosterIAP(const std::string& boosterName);

    // The market data the catalogue is built from; by default the remote model's. Setting
    // it (tests, tools) forgets the catalogue built so far.
    static void UseMarketData(std::optional<MarketData> data);
    // Forgets the catalogue (a fresh run).
    static void Reset();
};
