#pragma once

// The game's check of a store receipt: the store's Ed25519 signature over the payload,
// against the public key the store publishes (PEM). The game holds no secret.
//
//   std::string why;
//   auto facts = VerifyReceipt(product.receipt, store->PublicKeyPem(), &why);
//   if (!facts) Trace::LogError("IAPs: receipt refused: " + why);
//   else if (facts->productId != product.definition.id) ...;
//
// The receipt is the JSON text
//   {"Store":"HouseStore","TransactionID":"<id>","Payload":"<base64>","Signature":"<base64>"}
// and the payload the JSON text {"transactionId":...,"productId":...,"purchaseTime":...}.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ReceiptFacts {
    std::string transactionId;
    std::string productId;
    std::int64_t purchaseTime = 0;
};

// The receipt's facts when it is well formed, its signature is valid for that key and its
// outer transaction id is the payload's; otherwise nothing, with the reason in `why`.
std::optional<ReceiptFacts> VerifyReceipt(const std::string& receipt, const std::string& publicKeyPem,
                                          std::string* why = nullptr);

// Standard base64 (padded); nothing when the text is not base64.
std::optional<std::vector<unsigned char>> DecodeBase64(const std::string& text);
std::string EncodeBase64(const std::vector<unsigned char>& bytes);
