/*
 * Turns market data into a catalogue of products and answers lookups and price texts from it. The
 * catalogue is built at the first access, from injected data if there is some and otherwise from
 * the remote settings, and is then kept in a static slot. UseMarketData and Reset empty that slot,
 * so the next access builds it anew and earlier pointers and references into it no longer hold. A
 * product answers with its debug price and currency until Initialize_Price supplies the real ones.
 * Price texts are formed with a point first, which is then swapped for the device's decimal
 * separator.
 */
#include "monetization/purchases/IAPIds.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <langinfo.h>
#include <locale.h>

#include "framework/Trace.h"
#include "framework/remote/RemoteConfigManager.h"

namespace {

// `products` is sorted by id, so `keys` keeps the order in which entries were accepted: plain
// products first, then discounted variants.
struct Catalogue {
    MarketData data;
    std::map<std::string, IAPProduct> products;
    std::vector<std::string> keys;
};

std::optional<MarketData>& InjectedData() {
    static std::optional<MarketData> data;
    return data;
}

// An empty slot means "build at the next access". As a static inside the function it exists from
// the first call on, whatever the order in which other statics are set up.
std::optional<Catalogue>& Slot() {
    static std::optional<Catalogue> catalogue;
    return catalogue;
}

// An empty part counts as not contained, although find would report it at position 0. With no
// discount mark, each entry is therefore treated as a plain product.
bool Contains(const std::string& text, const std::string& part) {
    return !part.empty() && text.find(part) != std::string::npos;
}

std::string RemoveAll(std::string text, const std::string& part) {
    // Needed for more than speed: an empty part is found at once, erases nothing and would keep
    // the loop going for ever.
    if (part.empty()) return text;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
    return text;
}

// Works in two passes over the same list, so a discounted variant finds its plain product even
// when it is listed before it.
Catalogue Build(MarketData data) {
    Catalogue c;
    // Refers into `data`, which is why `data` is moved into the catalogue only after both passes.
    const std::string& mark = data.discount_identifier;
    if (mark.empty()) Trace::LogError("IAPIds: discount_identifier is empty: no product is a discounted variant");
    auto add = [&c](IAPProduct p) {
        c.keys.push_back(p.id);
        c.products.emplace(p.id, std::move(p));
    };
    int accepted = 0;
    for (const UnProductedIAP& entry : data.IAPs) {
        if (Contains(entry.id, mark)) continue;
        // The first entry with an id wins; a repeated one is logged and dropped.
        if (c.products.count(entry.id)) {
            Trace::LogError("IAPIds: la compra: " + entry.id + " está repetido");
            continue;
        }
        ++accepted;
        IAPProduct p(entry);
        // Counts accepted entries only, so the debug prices run 1.99, 2.99, 3.99 without a gap for
        // a skipped duplicate.
        p.Debug_Price = accepted + 0.99;
        p.Debug_Iso_Currency = "€";
        add(std::move(p));
    }
    if (!mark.empty()) {
        for (const UnProductedIAP& entry : data.IAPs) {
            if (!Contains(entry.id, mark)) continue;
            if (c.products.count(entry.id)) {
                Trace::LogError("IAPIds: la compra: " + entry.id + " está repetido");
                continue;
            }
            IAPProduct p(entry);
            // The plain product's id is the variant's id with the mark taken out. The variant
            // costs half: 1.99 becomes 0.995, and without a plain product 0.99 becomes 0.495.
            auto base = c.products.find(RemoveAll(entry.id, mark));
            p.Debug_Price = (base != c.products.end() ? base->second.Debug_Price : 0.99) / 2;
            p.Debug_Iso_Currency = "€";
            add(std::move(p));
        }
    }
    c.data = std::move(data);
    return c;
}

Catalogue& Get() {
    auto& slot = Slot();
    if (!slot) {
        // Injected data is copied, not moved, so it is still there when the catalogue has to be
        // built again after Reset.
        MarketData data = InjectedData() ? *InjectedData() : RemoteConfigManager::IAPSSettings().MARKET_DATA;
        slot = Build(std::move(data));
    }
    return *slot;
}

// The decimal separator of the device's number format (LC_ALL, LC_NUMERIC, then LANG), read
// at each use so that a changed setting is followed.
std::string DecimalPoint() {
    std::string result = ".";
    // Opens a separate locale object from the environment and leaves the process locale alone. If
    // the environment names an unknown locale, the point stays.
    locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) return result;
    const char* radix = nl_langinfo_l(RADIXCHAR, loc);
    // The text belongs to the locale object, so it is copied before that is freed.
    if (radix && *radix) result = radix;
    freelocale(loc);
    return result;
}

std::string WithDevicePoint(std::string text) {
    const std::string point = DecimalPoint();
    if (point == ".") return text;
    // Replaces the first point only: "1.99" becomes "1,99" where the separator is a comma.
    auto at = text.find('.');
    if (at != std::string::npos) text.replace(at, 1, point);
    return text;
}

// The fewest decimals that read back as the same value, never in exponent form (0.995, 1.99, 10).
std::string ShortestDecimal(double value) {
    // Wide enough for the largest double: 309 digits, a sign, the point, 17 decimals and the
    // closing zero take 329 characters.
    char buf[400];
    for (int decimals = 0; decimals <= 17; ++decimals) {
        std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
        // Stops at the first text that reads back unchanged. For 1.99 the tries "2" and "2.0" fail
        // and "1.99" fits.
        if (std::strtod(buf, nullptr) == value) break;
    }
    return WithDevicePoint(buf);
}

}  // namespace

// ------------------------------------------------------------------ SaleParameters

float SaleParameters::Discount() const {
    // Gives the real price as a share of the original one, rounded to the nearest 5 percent. For
    // 1.99 of 2.99 that is 66.6, rounded to 67; the remainder 2 is below 2.5, so it drops to 65
    // and the result is 0.65. A share of 68 leaves 3 and goes up to 70. An original price of zero
    // gives 0 instead of a division by zero.
    if (OriginalPrice == 0) return 0;
    double p = std::nearbyint(RealPrice / OriginalPrice * 100);  // halves to even (default rounding mode)
    double m = std::fmod(p, 5);
    // fmod keeps the sign of its first argument, so a negative remainder is lifted into 0 to 5:
    // for -3 it becomes 2, and the result is -5.
    if (m < 0) m += 5;
    p = m < 2.5 ? p - m : p + (5 - m);
    return static_cast<float>(p / 100);
}

std::string SaleParameters::originalPrice_string() const { return ShortestDecimal(OriginalPrice) + IsoCurrency; }

// ------------------------------------------------------------------ IAPProduct

IAPProduct::IAPProduct(std::string id_, IAPProductType type_, std::string sprite_, MarketTypeEnum market,
                       std::string rewards, bool fake, std::string saleFrom, double debugPrice,
                       std::string debugCurrency) {
    id = std::move(id_);
    type = static_cast<int>(type_);
    sprite = std::move(sprite_);
    market_type = market;
    rewards_string = std::move(rewards);
    FakeIAP = fake;
    original_iap = std::move(saleFrom);
    Debug_Price = debugPrice;
    Debug_Iso_Currency = std::move(debugCurrency);
}

const std::vector<RewardData>& IAPProduct::Rewards() const {
    // Parsed at the first request and kept; a change to rewards_string after that is not picked
    // up.
    if (!rewards_) rewards_ = RewardData::Deserialize_Rewards(rewards_string, id);
    return *rewards_;
}

// The real price counts only once it has been supplied and the product is not a fake one;
// Iso_Currency makes the same choice, so price and currency match.
double IAPProduct::Price() const { return (!FakeIAP && initialized) ? real_Price : Debug_Price; }

std::string IAPProduct::Iso_Currency() const {
    if (Debug_Iso_Currency.empty()) Trace::LogError("DEBUG ISO ERROR");
    if (FakeIAP || !initialized) return Debug_Iso_Currency;
    if (!real_iso_Currency.empty()) {
        std::string code = real_iso_Currency;
        auto replace = [&code](const std::string& from, const std::string& to) {
            // The search goes on behind the inserted sign, so replaced text is not scanned again.
            // A code other than these three, such as CHF, stays as it is.
            for (auto at = code.find(from); at != std::string::npos; at = code.find(from, at + to.size()))
                code.replace(at, from.size(), to);
        };
        replace("EUR", "€");
        replace("USD", "$");
        replace("GBP", "£");
        return code;
    }
    Trace::LogError("REAL_ISO_ERROR");
    return "$";
}

std::string IAPProduct::Price_string() const {
    char buf[64];
    // Two decimals in all cases, so 10 reads "10.00" before the separator is adapted.
    std::snprintf(buf, sizeof buf, "%.2f", Price());
    return WithDevicePoint(buf) + Iso_Currency();
}

std::string IAPProduct::FakePrice_String() const {
    // A plain number is written with the device's decimal point, as the price beside it.
    char* end = nullptr;
    std::strtod(fakePrice.c_str(), &end);
    // Plain means that strtod used up the whole text: "3.99" gets the device's separator, while
    // "3.99 x" is passed on untouched. An empty text is not plain and leaves just the currency.
    const bool plainNumber = !fakePrice.empty() && end && *end == '\0';
    return (plainNumber ? WithDevicePoint(fakePrice) : fakePrice) + Iso_Currency();
}

std::string IAPProduct::Debug_Price_String() const { return ShortestDecimal(Debug_Price) + Debug_Iso_Currency; }

void IAPProduct::Initialize_Price(double price, const std::string& isoCode) {
    real_Price = price;
    real_iso_Currency = isoCode;
    initialized = true;
}

// Copies both prices as they are at this moment, so prices supplied later need another call.
// Without a reference, or with one that is not in the catalogue, Sale is left as it was.
void IAPProduct::Initialize_Sale() {
    const IAPProduct* base = SaleFromIAP().empty() ? nullptr : IAPIds::Find(SaleFromIAP());
    if (!base) return;
    SaleParameters s;
    s.OriginalSaleReference = SaleFromIAP();
    s.OriginalPrice = base->Price();
    s.RealPrice = Price();
    s.IsoCurrency = base->Iso_Currency();
    Sale = std::move(s);
}

// ------------------------------------------------------------------ IAPIds

std::map<std::string, IAPProduct>& IAPIds::IAPs() { return Get().products; }
const std::vector<std::string>& IAPIds::Keys() { return Get().keys; }

// Null for an unknown id. The pointer leads into the catalogue and lasts until UseMarketData or
// Reset empties the slot.
IAPProduct* IAPIds::Find(const std::string& id) {
    auto& products = Get().products;
    auto it = products.find(id);
    return it == products.end() ? nullptr : &it->second;
}

const std::string& IAPIds::DISCOUNT_IDENTIFIER() { return Get().data.discount_identifier; }
const std::string& IAPIds::PREMIUM_IAP() { return Get().data.premium_IAP; }
const std::string& IAPIds::NOADS_IAP() { return Get().data.noads_IAP; }
const std::string& IAPIds::SPECIAL_IAP() { return Get().data.specialOffer_IAP; }
const std::vector<std::string>& IAPIds::EXCLUDED_NOADS() { return Get().data.excluded_noads; }

// Matches the whole name, including upper and lower case, and gives an empty string for any other
// name, so callers have to check for that.
std::string IAPIds::GetIDBoosterIAP(const std::string& boosterName) {
    if (boosterName == "Ovni") return BoosterOvni;
    if (boosterName == "Frisbee") return BoosterFresbee;
    if (boosterName == "Agujero Negro") return BoosterBlackHole;
    if (boosterName == "King Dog") return BoosterKingDog;
    if (boosterName == "Roulette") return BuyRoulette;
    return "";
}

// Passing nullopt returns to the remote settings. Either way the old catalogue is dropped at once
// and the new one is built at the next access.
void IAPIds::UseMarketData(std::optional<MarketData> data) {
    InjectedData() = std::move(data);
    Slot().reset();
}

// Leaves injected data in force; only the catalogue built from it is dropped.
void IAPIds::Reset() { Slot().reset(); }
