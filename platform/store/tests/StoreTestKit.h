#pragma once

// What the store's tests share: a listener that records every call (and checks it runs on the
// main thread), a pump of the main-thread queue, and the receipt check a game would make.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/MainThread.h"
#include "platform/database/tests/MainThreadPump.h"
#include "platform/store/PurchaseStore.h"

namespace storetest {

using namespace platform::store;

struct RecordingListener final : IStoreListener {
    std::thread::id mainThread = std::this_thread::get_id();
    int offMainThread = 0;
    std::vector<InitializationFailureReason> initFailures;
    IStoreController* controller = nullptr;
    int initialized = 0;
    std::vector<Product> processed;
    std::vector<std::pair<std::string, int>> failed;
    PurchaseProcessingResult answer = PurchaseProcessingResult::Pending;

    void Check() {
        if (std::this_thread::get_id() != mainThread) ++offMainThread;
    }
    void OnInitializeFailed(InitializationFailureReason r) override {
        Check();
        initFailures.push_back(r);
    }
    PurchaseProcessingResult ProcessPurchase(const Product& p) override {
        Check();
        processed.push_back(p);
        return answer;
    }
    void OnPurchaseFailed(const Product& p, int reason) override {
        Check();
        failed.emplace_back(p.definition.id, reason);
    }
    void OnInitialized(IStoreController* c) override {
        Check();
        controller = c;
        ++initialized;
    }
    std::size_t Calls() const { return initFailures.size() + initialized + processed.size() + failed.size(); }
};

// Standard padded base64, decoded by hand (apart from the store's own code).
inline bool Unbase64(const std::string& text, std::string& out) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    out.clear();
    if (text.size() % 4 != 0) return false;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        unsigned v = 0;
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            std::size_t at = alphabet.find(c);
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                ++pad;
                at = 0;
            } else if (at == std::string::npos || pad) {
                return false;
            }
            v = v << 6 | static_cast<unsigned>(at);
        }
        out += static_cast<char>(v >> 16 & 255);
        if (pad < 2) out += static_cast<char>(v >> 8 & 255);
        if (pad < 1) out += static_cast<char>(v & 255);
    }
    return true;
}

template <typename Pred>
bool Pump(Pred pred) {
    return dbtest::PumpUntil(pred, std::chrono::seconds(30));
}

// The receipt's parts after the checks a game makes; nullopt when it does not verify.
struct Receipt {
    std::string transactionId, productId;
    long long purchaseTime = 0;
    std::string payloadBytes, signatureBytes;
};

inline bool VerifySignature(const std::string& payload, const std::string& signature, const std::string& publicPem) {
    BIO* bio = BIO_new_mem_buf(publicPem.data(), static_cast<int>(publicPem.size()));
    EVP_PKEY* key = bio ? PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    if (!key) return false;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const bool ok = ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
                    EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                                     reinterpret_cast<const unsigned char*>(payload.data()), payload.size()) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return ok;
}

inline std::optional<Receipt> ReadReceipt(const std::string& text, const std::string& publicPem) {
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object() || j.value("Store", "") != "HouseStore") return std::nullopt;
    Receipt r;
    if (!Unbase64(j.value("Payload", ""), r.payloadBytes) || !Unbase64(j.value("Signature", ""), r.signatureBytes))
        return std::nullopt;
    if (!VerifySignature(r.payloadBytes, r.signatureBytes, publicPem)) return std::nullopt;
    const nlohmann::json p = nlohmann::json::parse(r.payloadBytes, nullptr, false);
    if (!p.is_object()) return std::nullopt;
    r.transactionId = p.value("transactionId", "");
    r.productId = p.value("productId", "");
    r.purchaseTime = p.value("purchaseTime", 0LL);
    if (r.transactionId.empty() || r.transactionId != j.value("TransactionID", "")) return std::nullopt;
    return r;
}

}  // namespace storetest
