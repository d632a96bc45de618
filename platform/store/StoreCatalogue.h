#pragma once

// What the house store sells and how it behaves, read from "Store/StoreCatalogue.json":
//
//   {
//     "initialize": {"delaySeconds": 0.5, "failures": 0, "failureReason": "PurchasingUnavailable",
//                    "answers": true},
//     "purchaseDelaySeconds": 0.3,
//     "products": [
//       {"id": "coins_small", "title": "Pouch of coins", "price": "0.99", "currency": "EUR"},
//       {"id": "booster_ovni", "title": "...", "price": "0.99", "currency": "EUR", "available": false},
//       {"id": "coins_large", "title": "...", "price": "9.99", "currency": "EUR", "failure": "PaymentDeclined"}
//     ]
//   }
//
// "price" is a decimal text (digits, at most three after the point), "currency" an ISO 4217
// code. "initialize": the first `failures` attempts fail with `failureReason`; with "answers"
// false the store never answers at all. Delays are seconds on the store's clock before an
// answer. A product's "failure" (a reason's name, or any integer the store sends as it is)
// fails every approved purchase of it. Anything else is refused with an error naming the entry.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/store/PurchaseStore.h"

namespace platform::store {

struct CatalogueProduct {
    std::string id;
    std::string title;
    std::string priceText;  // as written, e.g. "1.99"
    double price = 0;
    std::string currency;   // ISO 4217
    bool available = true;
    std::optional<int> failure;
};

struct StoreCatalogue {
    std::vector<CatalogueProduct> products;
    double initializeDelay = 0;
    int initializeFailures = 0;
    InitializationFailureReason initializeFailureReason = InitializationFailureReason::PurchasingUnavailable;
    bool answersInitialize = true;
    double purchaseDelay = 0;

    const CatalogueProduct* Find(const std::string& id) const;

    // Reads and checks a catalogue; false with `error` naming the first bad entry.
    static bool Parse(const nlohmann::json& json, StoreCatalogue& out, std::string& error);
};

// True for an active ISO 4217 currency code.
bool IsIsoCurrency(const std::string& code);

// The reason's name ("UserCancelled", ...) as its value; nullopt when unknown.
std::optional<PurchaseFailureReason> PurchaseFailureReasonNamed(const std::string& name);

}  // namespace platform::store
