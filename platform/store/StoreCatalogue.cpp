/*
 * Checks a JSON catalogue field by field and turns it into a StoreCatalogue, stopping at the first
 * fault with a message that says where it is. Keys outside the known set are refused at the top
 * level, inside "initialize" and inside each product, so a misspelt optional key cannot silently
 * leave a default in force. Parse fills its output as it goes, so after a false return the output
 * may be half filled and should not be used. The name tables double as number mappings: a name's
 * position is its enum value.
 */
#include "platform/store/StoreCatalogue.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <iterator>
#include <set>
#include <string_view>

namespace platform::store {

namespace {

// The active codes of ISO 4217 (currencies, not funds or metals).
constexpr std::string_view kIsoCodes[] = {
    "AED", "AFN", "ALL", "AMD", "ANG", "AOA", "ARS", "AUD", "AWG", "AZN", "BAM", "BBD", "BDT", "BGN", "BHD", "BIF",
    "BMD", "BND", "BOB", "BRL", "BSD", "BTN", "BWP", "BYN", "BZD", "CAD", "CDF", "CHF", "CLP", "CNY", "COP", "CRC",
    "CUP", "CVE", "CZK", "DJF", "DKK", "DOP", "DZD", "EGP", "ERN", "ETB", "EUR", "FJD", "FKP", "GBP", "GEL", "GHS",
    "GIP", "GMD", "GNF", "GTQ", "GYD", "HKD", "HNL", "HTG", "HUF", "IDR", "ILS", "INR", "IQD", "IRR", "ISK", "JMD",
    "JOD", "JPY", "KES", "KGS", "KHR", "KMF", "KPW", "KRW", "KWD", "KYD", "KZT", "LAK", "LBP", "LKR", "LRD", "LSL",
    "LYD", "MAD", "MDL", "MGA", "MKD", "MMK", "MNT", "MOP", "MRU", "MUR", "MVR", "MWK", "MXN", "MYR", "MZN", "NAD",
    "NGN", "NIO", "NOK", "NPR", "NZD", "OMR", "PAB", "PEN", "PGK", "PHP", "PKR", "PLN", "PYG", "QAR", "RON", "RSD",
    "RUB", "RWF", "SAR", "SBD", "SCR", "SDG", "SEK", "SGD", "SHP", "SLE", "SOS", "SRD", "SSP", "STN", "SVC", "SYP",
    "SZL", "THB", "TJS", "TMT", "TND", "TOP", "TRY", "TTD", "TWD", "TZS", "UAH", "UGX", "USD", "UYU", "UZS", "VES",
    "VND", "VUV", "WST", "XAF", "XCD", "XOF", "XPF", "YER", "ZAR", "ZMW", "ZWL", "HRK"};

// The order must match PurchaseFailureReason, because PurchaseFailureReasonNamed casts the
// position to the enum: "PaymentDeclined" is at position 5 and so becomes 5.
constexpr std::array<std::string_view, 8> kReasonNames = {
    "PurchasingUnavailable", "ExistingPurchasePending", "ProductUnavailable", "SignatureInvalid",
    "UserCancelled",         "PaymentDeclined",         "DuplicateTransaction", "Unknown"};

// Same rule for InitializationFailureReason. Parse repeats these names by hand in its error
// message, so a new name has to be added there too.
constexpr std::array<std::string_view, 3> kInitReasonNames = {"PurchasingUnavailable", "NoProductsAvailable",
                                                              "AppNotKnown"};

// Digits, optionally a point and one to three digits.
bool DecimalText(const std::string& s) {
    // Without a point, find gives npos and substr(0, npos) takes the whole text. "1.99" splits
    // into "1" and "99"; "5." and ".5" fail on an empty half, and "1.2.3" fails because its second
    // half, "2.3", is not all digits.
    const auto point = s.find('.');
    const std::string whole = s.substr(0, point);
    const std::string frac = point == std::string::npos ? "" : s.substr(point + 1);
    auto digits = [](const std::string& t) {
        return !t.empty() && std::all_of(t.begin(), t.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
    };
    // With at most nine digits and no sign, space or exponent, the std::stod call in Parse always
    // finds a number that fits a double.
    if (!digits(whole) || whole.size() > 9) return false;
    if (point != std::string::npos && (!digits(frac) || frac.size() > 3)) return false;
    return true;
}

// A missing key counts as success and leaves `out` untouched, so the caller's default stands. Both
// ends of the range are accepted.
bool Seconds(const nlohmann::json& obj, const char* key, double& out, std::string& error, const std::string& where) {
    if (!obj.contains(key)) return true;
    const auto& v = obj.at(key);
    if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0 || v.get<double>() > 3600) {
        error = where + "\"" + key + "\" must be a number of seconds from 0 to 3600";
        return false;
    }
    out = v.get<double>();
    return true;
}

}  // namespace

bool IsIsoCurrency(const std::string& code) {
    // A plain scan, since the table is not fully sorted ("HRK" comes last) and a binary search
    // could miss entries. The match is exact: "eur" is refused.
    return std::find(std::begin(kIsoCodes), std::end(kIsoCodes), code) != std::end(kIsoCodes);
}

// The match is case-sensitive. An unlisted name gives nullopt, not Unknown, so that Parse can
// refuse a misspelling.
std::optional<PurchaseFailureReason> PurchaseFailureReasonNamed(const std::string& name) {
    for (std::size_t i = 0; i < kReasonNames.size(); ++i)
        if (kReasonNames[i] == name) return static_cast<PurchaseFailureReason>(i);
    return std::nullopt;
}

// The result points into `products`: it is good only while this catalogue lives and its list is
// unchanged. Null means the id is not sold.
const CatalogueProduct* StoreCatalogue::Find(const std::string& id) const {
    for (const auto& p : products)
        if (p.id == id) return &p;
    return nullptr;
}

// `error` is written only on failure, so callers should go by the return value and not by whether
// the text is empty.
bool StoreCatalogue::Parse(const nlohmann::json& json, StoreCatalogue& out, std::string& error) {
    // Clears what an earlier Parse left, so that absent optional fields get their defaults and
    // products do not pile up.
    out = StoreCatalogue{};
    if (!json.is_object()) {
        error = "the catalogue must be a JSON object";
        return false;
    }
    for (const auto& [key, value] : json.items()) {
        if (key != "initialize" && key != "purchaseDelaySeconds" && key != "products") {
            error = "unknown field \"" + key + "\"";
            return false;
        }
        (void)value;
    }
    if (json.contains("initialize")) {
        const auto& init = json.at("initialize");
        const std::string where = "\"initialize\": ";
        if (!init.is_object()) {
            error = where + "must be an object";
            return false;
        }
        for (const auto& [key, value] : init.items()) {
            (void)value;
            if (key != "delaySeconds" && key != "failures" && key != "failureReason" && key != "answers") {
                error = where + "unknown field \"" + key + "\"";
                return false;
            }
        }
        if (!Seconds(init, "delaySeconds", out.initializeDelay, error, where)) return false;
        if (init.contains("failures")) {
            const auto& f = init.at("failures");
            // is_number_integer is false for 2.0, so only numbers written without a fraction pass.
            // The upper bound keeps the narrowing to int below within range.
            if (!f.is_number_integer() || f.get<long long>() < 0 || f.get<long long>() > 1000000) {
                error = where + "\"failures\" must be a whole number from 0";
                return false;
            }
            out.initializeFailures = f.get<int>();
        }
        if (init.contains("failureReason")) {
            const auto& r = init.at("failureReason");
            // A value that is not text is mapped to end() as well, so the single check below
            // covers both a wrong type and an unknown name.
            const auto it = r.is_string() ? std::find(kInitReasonNames.begin(), kInitReasonNames.end(), r.get<std::string>())
                                          : kInitReasonNames.end();
            if (it == kInitReasonNames.end()) {
                error = where + "\"failureReason\" must be one of PurchasingUnavailable, NoProductsAvailable, AppNotKnown";
                return false;
            }
            // The distance from the start is the enum value: "AppNotKnown" is two places in and
            // becomes 2.
            out.initializeFailureReason = static_cast<InitializationFailureReason>(it - kInitReasonNames.begin());
        }
        if (init.contains("answers")) {
            if (!init.at("answers").is_boolean()) {
                error = where + "\"answers\" must be true or false";
                return false;
            }
            out.answersInitialize = init.at("answers").get<bool>();
        }
    }
    if (!Seconds(json, "purchaseDelaySeconds", out.purchaseDelay, error, "")) return false;

    // The one required top-level field. An empty list passes and gives a catalogue with no
    // products.
    if (!json.contains("products") || !json.at("products").is_array()) {
        error = "\"products\" must be a list";
        return false;
    }
    std::set<std::string> seen;
    const auto& list = json.at("products");
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& e = list[i];
        // Until the id is known, messages can name only the zero-based position, as in "product 0:
        // ". Once the id has been read, the prefix is rebuilt to include it, which is why the id
        // is checked before the other fields.
        std::string where = "product " + std::to_string(i) + ": ";
        if (!e.is_object()) {
            error = where + "must be an object";
            return false;
        }
        CatalogueProduct p;
        if (!e.contains("id") || !e.at("id").is_string() || e.at("id").get<std::string>().empty()) {
            error = where + "\"id\" must be a non-empty text";
            return false;
        }
        p.id = e.at("id").get<std::string>();
        where = "product " + std::to_string(i) + " (\"" + p.id + "\"): ";
        for (const auto& [key, value] : e.items()) {
            (void)value;
            if (key != "id" && key != "title" && key != "price" && key != "currency" && key != "available" &&
                key != "failure") {
                error = where + "unknown field \"" + key + "\"";
                return false;
            }
        }
        // insert reports false in `second` when the id is already there. Find returns the first
        // match, so a second entry with the same id could never be reached.
        if (!seen.insert(p.id).second) {
            error = where + "the id is listed twice";
            return false;
        }
        if (!e.contains("title") || !e.at("title").is_string() || e.at("title").get<std::string>().empty()) {
            error = where + "\"title\" must be a non-empty text";
            return false;
        }
        p.title = e.at("title").get<std::string>();
        if (!e.contains("price") || !e.at("price").is_string() || !DecimalText(e.at("price").get<std::string>())) {
            error = where + "\"price\" must be a decimal text such as \"1.99\"";
            return false;
        }
        // The text is kept beside the number because the double loses its form: "1.50" stays
        // "1.50" here, while the price becomes 1.5.
        p.priceText = e.at("price").get<std::string>();
        p.price = std::stod(p.priceText);
        if (!e.contains("currency") || !e.at("currency").is_string() ||
            !IsIsoCurrency(e.at("currency").get<std::string>())) {
            error = where + "\"currency\" must be an ISO 4217 code such as \"EUR\"";
            return false;
        }
        p.currency = e.at("currency").get<std::string>();
        if (e.contains("available")) {
            if (!e.at("available").is_boolean()) {
                error = where + "\"available\" must be true or false";
                return false;
            }
            p.available = e.at("available").get<bool>();
        }
        if (e.contains("failure")) {
            const auto& f = e.at("failure");
            // Numbers are stored as given, even outside the named reasons, because listeners may
            // receive raw values: 42 stays 42, while "UserCancelled" is stored as 4. Without the
            // field, p.failure keeps its default.
            if (f.is_number_integer() && f.get<long long>() >= INT_MIN && f.get<long long>() <= INT_MAX) {
                p.failure = f.get<int>();
            } else if (const auto named = f.is_string() ? PurchaseFailureReasonNamed(f.get<std::string>()) : std::nullopt) {
                p.failure = static_cast<int>(*named);
            } else {
                error = where + "\"failure\" must be a failure reason's name or a whole number";
                return false;
            }
        }
        // Reached only when every field of the entry has passed, so the list never holds a
        // half-read product, and it keeps the order of the JSON.
        out.products.push_back(std::move(p));
    }
    return true;
}

}  // namespace platform::store
