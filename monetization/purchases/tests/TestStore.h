#pragma once

// A scripted store for the purchase manager's tests: it signs receipts with an Ed25519 key
// made by the test, answers only when the test says so, and (with a state file) keeps its
// unconfirmed purchases across a process that dies, handing them back at the next start.
//
//   auto store = std::make_shared<TestStore>(dir / "store.json");
//   platform::store::PurchaseStore::Install(store);
//   store->Sell("coins_a", 1.99, "USD");
//   ... manager starts ...
//   store->AnswerInitialized();                 // OnInitialized, then the unconfirmed ones
//   store->Approve();                           // the running purchase, with a good receipt
//   store->Approve({.flipPayloadByte = true});  // or a spoilt one

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "monetization/purchases/ReceiptCheck.h"
#include "platform/store/PurchaseStore.h"

namespace purchases_test {

using namespace platform::store;

// An Ed25519 key pair made for the test.
class SigningKey {
  public:
    SigningKey() {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        if (!ctx || EVP_PKEY_keygen_init(ctx) != 1 || EVP_PKEY_keygen(ctx, &key_) != 1)
            throw std::runtime_error("no Ed25519 key");
        EVP_PKEY_CTX_free(ctx);
    }
    // The same key from its raw private bytes (a restarted process keeps its store's key).
    explicit SigningKey(const std::vector<unsigned char>& raw) {
        key_ = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, raw.data(), raw.size());
        if (!key_) throw std::runtime_error("bad Ed25519 key");
    }
    ~SigningKey() { EVP_PKEY_free(key_); }
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    std::vector<unsigned char> Raw() const {
        std::size_t n = 32;
        std::vector<unsigned char> raw(n);
        EVP_PKEY_get_raw_private_key(key_, raw.data(), &n);
        return raw;
    }
    std::string PublicPem() const {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PUBKEY(bio, key_);
        char* data = nullptr;
        long len = BIO_get_mem_data(bio, &data);
        std::string pem(data, static_cast<std::size_t>(len));
        BIO_free(bio);
        return pem;
    }
    std::vector<unsigned char> Sign(const std::string& message) const {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        std::size_t len = 64;
        std::vector<unsigned char> sig(len);
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_);
        EVP_DigestSign(ctx, sig.data(), &len, reinterpret_cast<const unsigned char*>(message.data()), message.size());
        EVP_MD_CTX_free(ctx);
        sig.resize(len);
        return sig;
    }

  private:
    EVP_PKEY* key_ = nullptr;
};

// What to spoil in a receipt.
struct Spoil {
    bool flipPayloadByte = false;   // one byte of the signed payload changed after signing
    bool otherKey = false;          // signed with a key the store does not publish
    std::string otherProduct;       // the payload names this product instead
    std::string reuseTransaction;   // the transaction id of an earlier receipt

    static Spoil FlippedByte() { Spoil s; s.flipPayloadByte = true; return s; }
    static Spoil OtherKey() { Spoil s; s.otherKey = true; return s; }
    static Spoil OtherProduct(std::string id) { Spoil s; s.otherProduct = std::move(id); return s; }
    static Spoil Reused(std::string id) { Spoil s; s.reuseTransaction = std::move(id); return s; }
};

inline std::string MakeReceipt(const SigningKey& key, const std::string& transaction, const std::string& product,
                               std::int64_t time, const Spoil& spoil = {}) {
    nlohmann::json payload = {{"transactionId", transaction},
                              {"productId", spoil.otherProduct.empty() ? product : spoil.otherProduct},
                              {"purchaseTime", time}};
    std::string text = payload.dump();
    std::vector<unsigned char> signature;
    if (spoil.otherKey) {
        SigningKey other;
        signature = other.Sign(text);
    } else {
        signature = key.Sign(text);
    }
    std::vector<unsigned char> bytes(text.begin(), text.end());
    if (spoil.flipPayloadByte) bytes[bytes.size() / 2] ^= 0x01;
    nlohmann::json receipt = {{"Store", "HouseStore"},
                              {"TransactionID", transaction},
                              {"Payload", EncodeBase64(bytes)},
                              {"Signature", EncodeBase64(signature)}};
    return receipt.dump();
}

class TestStore : public PurchaseStore, public IStoreController {
  public:
    // With a state file the key and the unconfirmed purchases are kept there (read back when
    // the file exists).
    explicit TestStore(std::filesystem::path stateFile = {}) : file_(std::move(stateFile)) {
        if (!file_.empty() && std::filesystem::exists(file_)) {
            std::ifstream in(file_);
            nlohmann::json j = nlohmann::json::parse(in);
            key_ = std::make_unique<SigningKey>(*DecodeBase64(j["key"].get<std::string>()));
            for (const auto& u : j["unconfirmed"]) unconfirmed_.push_back(FromJson(u));
            for (const auto& c : j["confirmed"]) confirmed.push_back(c.get<std::string>());
            next_ = j["next"].get<int>();
        } else {
            key_ = std::make_unique<SigningKey>();
            Persist();
        }
    }

    // PurchaseStore
    void Initialize(IStoreListener* l, std::vector<ProductDefinition> defs) override {
        listener = l;
        definitions = std::move(defs);
        ++initializeCalls;
    }
    std::string PublicKeyPem() const override { return key_->PublicPem(); }
    void SetSheet(std::shared_ptr<IPurchaseSheet>) override {}

    // IStoreController
    std::vector<Product> products() const override {
        std::vector<Product> out;
        for (const auto& d : definitions) {
            auto it = sold_.find(d.id);
            if (it == sold_.end()) continue;
            Product p = it->second;
            p.definition = d;
            out.push_back(p);
        }
        return out;
    }
    void InitiatePurchase(const std::string& productId) override { asked.push_back(productId); }
    void ConfirmPendingPurchase(const Product& product) override {
        confirmed.push_back(product.transactionID);
        std::erase_if(unconfirmed_, [&](const Product& p) { return p.transactionID == product.transactionID; });
        Persist();
    }

    // Scripting
    void Sell(const std::string& id, double price, const std::string& code, bool available = true) {
        Product p;
        p.definition.id = id;
        p.availableToPurchase = available;
        p.localizedPrice = price;
        p.isoCurrencyCode = code;
        sold_[id] = p;
    }
    // OnInitialized, then every unconfirmed purchase handed back.
    void AnswerInitialized() {
        listener->OnInitialized(this);
        const auto again = unconfirmed_;
        for (const Product& p : again) Deliver(p);
    }
    void FailInitialize() { listener->OnInitializeFailed(InitializationFailureReason::PurchasingUnavailable); }
    // The last asked purchase is approved: recorded as unconfirmed (on file), then handed to
    // the game. `beforeHandOver` runs between the two (a test dies there).
    PurchaseProcessingResult Approve(const Spoil& spoil = {}, std::function<void()> beforeHandOver = {}) {
        const std::string id = asked.back();
        Product p = Record(id);
        p.transactionID = spoil.reuseTransaction.empty() ? p.transactionID : spoil.reuseTransaction;
        p.receipt = MakeReceipt(*key_, p.transactionID, id, 1700000000000 + next_, spoil);
        unconfirmed_.push_back(p);
        Persist();
        if (beforeHandOver) beforeHandOver();
        return Deliver(p);
    }
    void Decline(int reason) {
        Product p = Record(asked.back());
        listener->OnPurchaseFailed(p, reason);
    }
    const std::vector<Product>& Unconfirmed() const { return unconfirmed_; }

    IStoreListener* listener = nullptr;
    std::vector<ProductDefinition> definitions;
    std::vector<std::string> asked;
    std::vector<std::string> confirmed;
    std::vector<PurchaseProcessingResult> answers;
    int initializeCalls = 0;

  private:
    Product Record(const std::string& id) {
        Product p;
        auto it = sold_.find(id);
        if (it != sold_.end()) p = it->second;
        p.definition.id = id;
        p.transactionID = "tx" + std::to_string(++next_);
        return p;
    }
    PurchaseProcessingResult Deliver(const Product& p) {
        const PurchaseProcessingResult r = listener->ProcessPurchase(p);
        answers.push_back(r);
        if (r == PurchaseProcessingResult::Complete) ConfirmPendingPurchase(p);
        return r;
    }
    static nlohmann::json ToJson(const Product& p) {
        return {{"id", p.definition.id}, {"tx", p.transactionID}, {"receipt", p.receipt},
                {"price", p.localizedPrice}, {"code", p.isoCurrencyCode}};
    }
    static Product FromJson(const nlohmann::json& j) {
        Product p;
        p.definition.id = j["id"];
        p.transactionID = j["tx"];
        p.receipt = j["receipt"];
        p.localizedPrice = j["price"];
        p.isoCurrencyCode = j["code"];
        p.availableToPurchase = true;
        return p;
    }
    void Persist() {
        if (file_.empty()) return;
        nlohmann::json j = {{"key", EncodeBase64(key_->Raw())}, {"next", next_}};
        j["unconfirmed"] = nlohmann::json::array();
        for (const auto& p : unconfirmed_) j["unconfirmed"].push_back(ToJson(p));
        j["confirmed"] = confirmed;
        const auto tmp = file_.string() + ".tmp";
        {
            std::ofstream out(tmp, std::ios::trunc);
            out << j.dump();
            out.flush();
        }
        std::filesystem::rename(tmp, file_);
    }

    std::filesystem::path file_;
    std::unique_ptr<SigningKey> key_;
    std::map<std::string, Product> sold_;
    std::vector<Product> unconfirmed_;
    int next_ = 0;
};

}  // namespace purchases_test
