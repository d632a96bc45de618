// The product catalogue: debug prices in two passes, sale parameters and their discount, the
// price texts, the currency table, the booster ids and the store-wide sale's tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

#include "framework/time/TimeSystem.h"
#include "monetization/purchases/tests/PurchasesFixture.h"

namespace {

using namespace purchases_test;

class Catalogue : public PurchasesTest {};

// The rule behind the numbers: the n-th base product costs n + 0.99, and a variant costs half its
// base. Base products are priced first and variants after them, so a variant may stand before its
// base in the market data. A new, removed or moved base product shifts the debug prices of those
// after it.
TEST_F(Catalogue, DebugPricesComeInTwoPassesAndAVariantHalvesItsBase) {
    MarketData m;
    m.discount_identifier = "_dsc";
    // The variant comes first, before the base it needs, and two ids are repeated: coins_a with
    // another reward text, coins_a_dsc without its base name. The first of each pair has to win,
    // or the reward and the sale link checked below would change.
    m.IAPs = {Entry("coins_a_dsc", "1", MarketTypeEnum::Coins, "coins_a"), Entry("coins_a", "1"), Entry("coins_b", "1"),
              Entry("coins_a", "5"), Entry("lonely_dsc", "1"), Entry("coins_a_dsc", "1")};
    IAPIds::UseMarketData(m);
    // Six entries leave four keys: base products in the order of the data, then the variants in
    // theirs.
    EXPECT_EQ(IAPIds::Keys(), (std::vector<std::string>{"coins_a", "coins_b", "coins_a_dsc", "lonely_dsc"}));
    EXPECT_DOUBLE_EQ(IAPIds::Find("coins_a")->Debug_Price, 1.99);
    EXPECT_DOUBLE_EQ(IAPIds::Find("coins_b")->Debug_Price, 2.99);
    // Half of coins_a: 1.99 / 2 = 0.995, not rounded to cents.
    EXPECT_DOUBLE_EQ(IAPIds::Find("coins_a_dsc")->Debug_Price, 0.995);
    // With no base to halve, the variant gets half of 0.99.
    EXPECT_DOUBLE_EQ(IAPIds::Find("lonely_dsc")->Debug_Price, 0.495);
    EXPECT_EQ(IAPIds::Find("coins_a")->rewards_string, "1");  // the first of a repeated id stays
    EXPECT_TRUE(Logged("IAPIds: la compra: coins_a está repetido"));
    EXPECT_TRUE(Logged("IAPIds: la compra: coins_a_dsc está repetido"));
    EXPECT_EQ(IAPIds::Find("coins_a")->Debug_Price_String(), "1.99€");
    // The original price is written with up to three decimals and no trailing zeros, so 10 gives
    // "10$". Price_string differs: it pads to two decimals, as in "10.00£".
    for (auto [value, text] : std::vector<std::pair<double, std::string>>{{10, "10$"}, {0.1, "0.1$"}, {0.995, "0.995$"}}) {
        SaleParameters s;
        s.OriginalPrice = value;
        s.IsoCurrency = "$";
        EXPECT_EQ(s.originalPrice_string(), text);
    }

    // Debug prices in force (the store is late): the variant is on sale at half.
    Start();
    // Just past the five-second time-out. The store has not answered, so the debug prices become
    // the prices in use and the sales are worked out from them.
    Seconds(5.1);
    IAPProduct* variant = IAPIds::Find("coins_a_dsc");
    EXPECT_EQ(variant->Sale.OriginalSaleReference, "coins_a");
    // The variant's price over its base's price: 0.995 / 1.99 = 0.5.
    EXPECT_FLOAT_EQ(variant->Sale.Discount(), 0.5f);
    EXPECT_TRUE(variant->Sale.isOnSale());
    EXPECT_EQ(variant->Sale.originalPrice_string(), "1.99€");
    EXPECT_FALSE(IAPIds::Find("coins_a")->Sale.isOnSale());
    EXPECT_FALSE(IAPIds::Find("lonely_dsc")->Sale.isOnSale());  // its base is missing
}

// An empty text is found in every id, so a bare substring search for the mark would turn the whole
// catalogue into variants. The empty mark has to be handled as a case of its own: no variants, and
// a line in the log.
TEST_F(Catalogue, AnEmptyDiscountMarkMakesNoVariants) {
    MarketData m = Market();
    m.discount_identifier = "";
    IAPIds::UseMarketData(m);
    ASSERT_EQ(IAPIds::Keys().size(), 5u);
    // The product keeps its place in the market data, third, where the usual mark would move it
    // behind the base products. As the third base product it then costs 3 + 0.99 = 3.99.
    EXPECT_EQ(IAPIds::Keys()[2], "coins_a_dsc");
    EXPECT_DOUBLE_EQ(IAPIds::Find("coins_a_dsc")->Debug_Price, 3.99);  // a base product of its own
    EXPECT_TRUE(LoggedPart("discount_identifier is empty"));
    Start();
    Seconds(5.1);
    // Its original_iap still names coins_a: the sale comparison is the record's own.
    EXPECT_EQ(IAPIds::Find("coins_a_dsc")->Sale.OriginalSaleReference, "coins_a");
    EXPECT_FALSE(IAPIds::Find("coins_b")->Sale.isOnSale());
}

TEST(SaleDiscount, MovesToTheNearestFivePercent) {
    struct Case {
        double original, real;
        float discount;
    };
    // The edges: 0.735 ends at 75 whether 73.5 goes to 73 or 74. A price of 0.01 is 1 percent,
    // which rounds down to 0. An original price of 0 gives 0 instead of a division by zero.
    for (const Case& c : {Case{1.0, 0.70, 0.70f}, Case{1.0, 0.72, 0.70f}, Case{1.0, 0.73, 0.75f},
                          Case{2.0, 1.0, 0.5f}, Case{1.0, 0.725, 0.70f},  // 72.5 rounds to 72 (even), then 70
                          Case{1.0, 0.735, 0.75f}, Case{1.0, 0.01, 0.0f}, Case{0.0, 1.0, 0.0f}}) {
        SaleParameters s;
        s.OriginalPrice = c.original;
        s.RealPrice = c.real;
        SCOPED_TRACE(std::to_string(c.real) + "/" + std::to_string(c.original));
        EXPECT_FLOAT_EQ(s.Discount(), c.discount);
        // The sale flag follows the rounded value, so a price at 1 percent of the original counts
        // as no sale.
        EXPECT_EQ(s.isOnSale(), c.discount > 0);
    }
}

TEST_F(Catalogue, StorePricesShowWithTheirCurrencyAndNoSpace) {
    struct Case {
        double price;
        const char* code;
        const char* text;
    };
    // Two decimals are shown even for whole prices. MXN is written as its code, although the
    // currency table gives "$" for it, so peso prices can't be mistaken for dollars.
    for (const Case& c : {Case{0.99, "USD", "0.99$"}, Case{0.99, "MXN", "0.99MXN"}, Case{1.5, "EUR", "1.50€"},
                          Case{10, "GBP", "10.00£"}}) {
        IAPProduct p(Entry("x", "1"));
        p.Initialize_Price(c.price, c.code);
        EXPECT_EQ(p.Price_string(), c.text);
    }
    // A store price without a currency code still has to show something: the symbol falls back to
    // "$" and the log records the error.
    IAPProduct missing(Entry("x", "1"));
    missing.Initialize_Price(1, "");
    EXPECT_EQ(missing.Iso_Currency(), "$");
    EXPECT_TRUE(Logged("REAL_ISO_ERROR"));
    IAPProduct fake("fake", IAPProductType::Consumable, "s", MarketTypeEnum::NoMarket, "1", true, "", 2.5, "€");
    fake.Initialize_Price(9, "USD");
    EXPECT_EQ(fake.Price_string(), "2.50€");  // a fake product keeps its own price
    EXPECT_EQ(IAPIds::Find("coins_a")->FakePrice_String(), "4.99€");
}

// The device's number format: a German LC_NUMERIC writes a decimal comma. The locale is built
// from the system's sources in a temp folder; a child process reads it at its first price.
TEST_F(Catalogue, PricesUseTheDevicesDecimalPoint) {
    const auto locales = dir / "locales";
    std::filesystem::create_directories(locales);
    const std::string build = "localedef -i de_DE -f UTF-8 " + (locales / "de_DE.UTF-8").string() + " >/dev/null 2>&1";
    // Building the locale needs localedef and its source files. A machine without them skips the
    // test, since the failure would say nothing about the price texts.
    if (std::system(build.c_str()) != 0) GTEST_SKIP() << "no locale sources to build de_DE";
    // The locale is process-wide, so the change is made in a child and the other tests keep their
    // decimal point. The child reports through its exit code, because a failed expectation there
    // would not reach the parent, and leaves by _exit so that it neither runs the parent's exit
    // handlers nor goes on with the test run.
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("LOCPATH", locales.c_str(), 1);
        ::setenv("LC_ALL", "de_DE.UTF-8", 1);
        IAPProduct p(Entry("x", "1"));
        p.Initialize_Price(1.99, "EUR");
        SaleParameters s;
        s.OriginalPrice = 0.995;
        s.IsoCurrency = "€";
        // Three number texts are checked because they are formed differently: the store price with
        // two decimals, the before-price, and the original price with up to three.
        const bool ok = p.Price_string() == "1,99€" && p.FakePrice_String() == "4,99€" &&
                        s.originalPrice_string() == "0,995€";
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that crashed counts as a failure too, as WIFEXITED is false when a signal ended it.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(CurrencyTable, SymbolsOfTheCodes) {
    struct Case {
        const char* code;
        const char* symbol;
    };
    // A code without an entry comes back unchanged, as XYZ does. Several codes may share a symbol,
    // as USD and MXN do, so a symbol can't be turned back into its code.
    for (const Case& c : {Case{"USD", "$"}, Case{"MXN", "$"}, Case{"EUR", "€"}, Case{"GBP", "£"}, Case{"JPY", "¥"},
                          Case{"SEK", "kr"}, Case{"RUB", "₽"}, Case{"RSD", "Дин."}, Case{"INR", "INR"},
                          Case{"TRY", ""}, Case{"XYZ", "XYZ"}, Case{"ZWD", "Z$"}, Case{"ALL", "Lek"}}) {
        EXPECT_EQ(IAPManager_Template::GetIsoCurrency(c.code), c.symbol) << c.code;
    }
}

TEST(BoosterIds, NamesOfThePremiumBoosters) {
    // The ids can't be derived from the names: Frisbee gives "booster_fresbee" and Roulette has no
    // prefix. The match is exact, so "ovni" in lower case finds nothing, and neither does a
    // booster that is not sold, such as Aspirador.
    for (auto [name, id] : std::vector<std::pair<std::string, std::string>>{{"Ovni", "booster_ovni"},
                                                                            {"Frisbee", "booster_fresbee"},
                                                                            {"Agujero Negro", "booster_black_hole"},
                                                                            {"King Dog", "booster_king_dog"},
                                                                            {"Roulette", "roulette"},
                                                                            {"Aspirador", ""},
                                                                            {"ovni", ""}})
        EXPECT_EQ(IAPIds::GetIDBoosterIAP(name), id) << name;
}

// The shipped data: the premium boosters and the roulette are sold, every coin pack has a
// discounted variant, and the before-prices are plain numbers.
TEST_F(Catalogue, TheShippedCatalogueHasEveryProductTheScreensAsk) {
    std::ifstream in(std::string(GAME_RESOURCES_DIR) + "/RemoteConfig/RemoteConfigSettings.json");
    const auto shipped = nlohmann::ordered_json::parse(in);
    const auto& keys = shipped["DefaultsDictionary"]["_keys"];
    // The dictionary is stored as two parallel lists, so the position of "IAPS" among the keys is
    // also the position of its value.
    const auto at = std::find(keys.begin(), keys.end(), "IAPS") - keys.begin();
    IAPS_RCSettings iaps;
    ASSERT_TRUE(ReadRemoteModel(shipped["DefaultsDictionary"]["_values"][at]["StringValue"].dump(), iaps));
    IAPIds::UseMarketData(iaps.MARKET_DATA);
    for (const char* name : {"Ovni", "Frisbee", "Agujero Negro", "King Dog", "Roulette"}) {
        const IAPProduct* p = IAPIds::Find(IAPIds::GetIDBoosterIAP(name));
        ASSERT_NE(p, nullptr) << name;
        ASSERT_FALSE(p->Rewards().empty()) << name;
        // The first reward has to carry the same name the product was looked up by, or buying a
        // booster would credit something else.
        EXPECT_EQ(p->Rewards().front().Currency_Key, std::string(name) == "Roulette" ? "Roulette" : name);
    }
    // The store on this machine sells every product of the catalogue, variants included.
    std::ifstream storeFile(std::string(GAME_RESOURCES_DIR) + "/Store/StoreCatalogue.json");
    const auto store = nlohmann::json::parse(storeFile);
    std::set<std::string> sold;
    for (const auto& product : store.at("products"))
        sold.insert(product.at("id").get<std::string>());
    int variants = 0;
    for (const auto& key : IAPIds::Keys()) {
        // The catalogue and the store's file are edited separately. A product missing from the
        // second would load without complaint but could not be bought.
        EXPECT_TRUE(sold.count(key)) << key << " is not sold by resources/Store/StoreCatalogue.json";
        const IAPProduct* p = IAPIds::Find(key);
        char* end = nullptr;
        std::strtod(p->fakePrice.c_str(), &end);
        // strtod stops at the first character that is not part of a number, so the text is a plain
        // number only if it stopped at the end: "4.99" passes, "4.99€" does not. An empty text
        // means no before-price.
        EXPECT_TRUE(p->fakePrice.empty() || *end == '\0') << key << ": " << p->fakePrice;
        if (!p->SaleFromIAP().empty()) {
            ++variants;
            EXPECT_NE(key.find(IAPIds::DISCOUNT_IDENTIFIER()), std::string::npos);
            EXPECT_NE(IAPIds::Find(p->SaleFromIAP()), nullptr) << key;
        }
    }
    // A lower bound, so that the variant checks in the loop can't pass by never running.
    EXPECT_GE(variants, 3);
    EXPECT_NE(IAPIds::Find(IAPIds::SPECIAL_IAP()), nullptr);
}

TEST_F(Catalogue, ASavedSaleEndsAtTheFirstTickAfterItsExpiry) {
    std::int64_t ticks = DateTime(2030, 5, 1, 12, 0, 0, 0, DateTimeKind::Utc).Ticks();
    // The clock reads the local variable by reference: adding to ticks moves the time for the sale
    // code, with no waiting.
    DateTime::SetUtcClock([&ticks] { return ticks; });
    std::vector<GEvent_IAPS_SaleIsOver> over;
    std::vector<std::string> started;
    auto t1 = GEvent_IAPS_SaleIsOver::RegisterListener([&](GEvent_IAPS_SaleIsOver& e) { over.push_back(e); });
    auto t2 = GEvent_IAPS_SaleStarted::RegisterListener([&](GEvent_IAPS_SaleStarted& e) { started.push_back(e.Description); });
    IAPSale::SetSale(profile.Sale(), IAP_SaleType::Sale50percent, TimeSpan::FromMinutes(1));
    ASSERT_EQ(started.size(), 1u);
    // rfind from position 0 is a prefix test. The expiry date that follows is left out of the
    // comparison.
    EXPECT_EQ(started[0].rfind("IAPS: Sale 'Sale50percent' Started. Expiry At: ", 0), 0u) << started[0];
    EXPECT_TRUE(profile.Sale().isOnSale());
    EXPECT_TRUE(IAPSale::Subscribed());
    TimeSystem::OnTimerUpdate.Invoke(DateTime::Now());
    EXPECT_TRUE(over.empty());
    // One second past the sale's one minute. The tick before it, at the moment of the start, must
    // not end the sale.
    ticks += TimeSpan::FromSeconds(61).Ticks;
    TimeSystem::OnTimerUpdate.Invoke(DateTime::Now());
    ASSERT_EQ(over.size(), 1u);
    EXPECT_TRUE(over[0].Expired);
    EXPECT_EQ(over[0].OldSaleType, IAP_SaleType::Sale50percent);
    EXPECT_EQ(over[0].Description, "IAPS: Sale 'Sale50percent' expired");
    // The sale drops its timer subscription when it ends, which is why the further tick below does
    // not announce the end a second time.
    EXPECT_FALSE(IAPSale::Subscribed());
    TimeSystem::OnTimerUpdate.Invoke(DateTime::Now());
    EXPECT_EQ(over.size(), 1u);
    // A start of the manager subscribes a saved sale that is on.
    profile.Sale()._typeOfSale = IAP_SaleType::Sale50percent;
    // The fields are written directly, as a loaded profile would have them. SetSale is not called,
    // so the subscription seen after Start can only come from the start itself.
    profile.Sale()._expiryDate = (DateTime::Now() + TimeSpan::FromMinutes(5)).ToBinary();
    Start();
    EXPECT_TRUE(IAPSale::Subscribed());
    IAPSale::CancelSale(profile.Sale(), false);
    EXPECT_EQ(over.back().Description, "IAPS: Sale 'Sale50percent' canceled");
    // The listeners hold references to locals of this test. Left registered, they would write into
    // dead objects at the next sale event.
    GEvent_IAPS_SaleIsOver::UnregisterListener(t1);
    GEvent_IAPS_SaleStarted::UnregisterListener(t2);
}

}  // namespace
