#pragma once

// The in-app purchasing service the game talks to: our own stand-in store in place of a
// phone platform's. The game hands it product definitions, the store answers with its
// products (exact id, decimal price, ISO 4217 currency code), runs purchases on its own
// purchase sheet and hands every approved purchase back with a signed receipt until the game
// confirms it. Unconfirmed purchases are handed back again at the next start.
//
//   auto store = platform::store::PurchaseStore::Get();
//   store->Initialize(listener, {{"coins_a", ProductType::Consumable}});
//   ...                                  // listener.OnInitialized(controller) a frame later or more
//   controller.InitiatePurchase("coins_a");
//   ...                                  // listener.ProcessPurchase(product) with product.receipt
//   if (VerifiedByTheGame(product.receipt, store->PublicKeyPem())) controller.ConfirmPendingPurchase(product);
//
// The store works on a thread of its own; every listener call comes on the main thread
// (through engine::MainThreadQueue), never inside the call that caused it.
//
// Receipts. `Product::receipt` is the JSON text
//   {"Store":"HouseStore","TransactionID":"<id>","Payload":"<base64>","Signature":"<base64>"}
// where Payload is the base64 of the JSON text
//   {"transactionId":"<id>","productId":"<store product id>","purchaseTime":<ms since epoch>}
// and Signature the base64 (standard alphabet, padded) of the Ed25519 signature of the
// Payload's decoded bytes, made with the store's private key. The private key never leaves the
// store's own folder; the store publishes the public key as PEM text (SubjectPublicKeyInfo).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::store {

enum class ProductType { Consumable = 0, NonConsumable = 1, Subscription = 2 };

struct ProductDefinition {
    std::string id;
    ProductType type = ProductType::Consumable;
};

struct Product {
    ProductDefinition definition;
    bool availableToPurchase = false;
    double localizedPrice = 0;        // e.g. 1.99
    std::string isoCurrencyCode;      // e.g. "EUR"
    std::string localizedPriceString; // the store's own text, e.g. "1.99 EUR"
    std::string localizedTitle;
    // Set on a product handed to ProcessPurchase: the signed receipt and its transaction.
    std::string receipt;
    std::string transactionID;
};

enum class InitializationFailureReason { PurchasingUnavailable = 0, NoProductsAvailable = 1, AppNotKnown = 2 };

// The store's eight failure reasons, in the store's order. A store may report an integer
// outside this list; listeners get the raw value.
enum class PurchaseFailureReason {
    PurchasingUnavailable = 0,
    ExistingPurchasePending = 1,
    ProductUnavailable = 2,
    SignatureInvalid = 3,
    UserCancelled = 4,
    PaymentDeclined = 5,
    DuplicateTransaction = 6,
    Unknown = 7
};

// What the listener answers for a handed-back purchase: Complete confirms it at once;
// Pending keeps it until ConfirmPendingPurchase (and hands it back at the next start).
enum class PurchaseProcessingResult { Complete = 0, Pending = 1 };

class IStoreController {
  public:
    virtual ~IStoreController() = default;
    // The store's products, one per definition it sells (in definition order).
    virtual std::vector<Product> products() const = 0;
    // Starts a purchase (opens the purchase sheet); the answer comes through the listener.
    virtual void InitiatePurchase(const std::string& productId) = 0;
    // The game has credited the purchase: it is never handed back again.
    virtual void ConfirmPendingPurchase(const Product& product) = 0;
};

class IStoreListener {
  public:
    virtual ~IStoreListener() = default;
    virtual void OnInitializeFailed(InitializationFailureReason reason) = 0;
    virtual PurchaseProcessingResult ProcessPurchase(const Product& product) = 0;
    // `reason`: a PurchaseFailureReason value, or another integer the store sent.
    virtual void OnPurchaseFailed(const Product& product, int reason) = 0;
    // The controller lives as long as the store.
    virtual void OnInitialized(IStoreController* controller) = 0;
};

// What the purchase sheet shows, and the player's answer.
struct PurchaseSheetRequest {
    std::string productId;
    std::string title;
    std::string priceText;
};
// Decline: the player chose Buy but the payment was refused (the store fails the purchase
// with PaymentDeclined).
enum class PurchaseSheetAnswer { Buy, Cancel, Decline };

// The store's purchase sheet: the window's own view, or a scripted one in tests. Ask answers
// once, on the main thread; an answer that never comes leaves the purchase open.
class IPurchaseSheet {
  public:
    virtual ~IPurchaseSheet() = default;
    virtual void Ask(const PurchaseSheetRequest& request, std::function<void(PurchaseSheetAnswer)> answer) = 0;
};

// The store in use: the app installs the house store (platform/store/HouseStore.h) at start-up;
// tests install their own. Without one the game counts purchasing as unavailable.
class PurchaseStore {
  public:
    static std::shared_ptr<PurchaseStore> Get() { return Slot(); }
    static void Install(std::shared_ptr<PurchaseStore> store) { Slot() = std::move(store); }
    virtual ~PurchaseStore() = default;
    // Asks the store to start with these definitions; the listener must outlive the store's use.
    virtual void Initialize(IStoreListener* listener, std::vector<ProductDefinition> definitions) = 0;
    // The public half of the store's signing key (PEM); empty before the store has started.
    virtual std::string PublicKeyPem() const = 0;
    virtual void SetSheet(std::shared_ptr<IPurchaseSheet> sheet) = 0;

  private:
    static std::shared_ptr<PurchaseStore>& Slot() {
        static std::shared_ptr<PurchaseStore> store;
        return store;
    }
};

}  // namespace platform::store
