#pragma once

// The purchase manager (module "IAPs"): registers the catalogue's products with the store
// (platform/store/PurchaseStore.h), shows debug prices when the store has not answered
// within 5 seconds of game time, retries a failed start as its settings say, fills each
// product's price, currency and availability, runs one purchase at a time and credits a
// purchase only on a valid signed receipt whose transaction is new, saving the profile before
// it confirms the purchase to the store.
//
//   auto done = IAPManager::OnPurchaseCompleted.Add([](const std::string& key, const auto&) { ... }, this);
//   auto failed = IAPManager::OnPurchaseHasFailed.Add([](const std::string& key, auto reason) { ... }, this);
//   if (!IAPManager::i()->Purchase("coins_a")) { /* not started: nothing will be raised */ }
//
// Screens subscribe before calling Purchase and unsubscribe in both handlers.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Routine.h"
#include "framework/Signal.h"
#include "framework/VelmorInitializer.h"
#include "monetization/purchases/IAPIds.h"
#include "platform/store/PurchaseStore.h"

// The manager's settings (resource "IAPSettings").
struct IAPSettings {
    static constexpr const char* folder = "Assets/VelmorPlugins/IAPs/Resources";
    static constexpr const char* fileName = "IAPSettings.asset";
    static std::string AssetLocation() { return std::string(folder) + "/" + fileName; }
    bool UseIAP = true;
    int Retries = -1;           // attempts in all; -1 without limit
    float RetryWaitTime = 30;   // seconds of real time before each retry
    // A mistyped field keeps its default (logged); unknown fields are ignored.
    static IAPSettings FromJson(const nlohmann::ordered_json& j);
};

// The store's failure reasons, in the store's order.
enum class PurchaseFailureReasonIAP {
    PurchasingUnavailable = 0,
    ExistingPurchasePending = 1,
    ProductUnavailable = 2,
    SignatureInvalid = 3,
    UserCancelled = 4,
    PaymentDeclined = 5,
    DuplicateTransaction = 6,
    Unknown = 7
};
const char* ToString(PurchaseFailureReasonIAP reason);

// What the manager needs of later capabilities; app/ fills it at start-up.
struct IAPServices {
    // Shares the game's text (the sharing capability); unset: nothing can be shared.
    std::function<void()> DoShareTEXT;

    static IAPServices& Get();
    static void Reset();
};

class IAPManager;

class IAPManager_Template : public engine::Component, public platform::store::IStoreListener {
  public:
    static constexpr const char* prefsPathFromResources = "IAPSettings";
    static constexpr float TIMEOUT_SECONDS = 5;

    // (catalogue key, the store's product record)
    static inline Signal<const std::string&, const platform::store::Product&> OnPurchaseCompleted;
    // (catalogue key, or the store's id when no key matches; the reason)
    static inline Signal<const std::string&, PurchaseFailureReasonIAP> OnPurchaseHasFailed;
    // (product id; no store record)
    static inline Signal<const std::string&, const platform::store::Product*> OnFakeButtonPressed;

    static IAPManager* i();
    static IAPManager* instance() { return i(); }

    bool UseIAP() const;
    int Retries() const;
    float RetryWaitTime() const;
    // The store has answered with its controller.
    bool isInitialized() const { return controller_ != nullptr; }
    bool Purchasing() const { return purchasing_; }
    bool TimedOut() const { return timeout_; }
    int Attempts() const { return attempts_; }
    int Confirmed() const { return confirmed_; }

    // Called once by the module: keeps the settings, then InitializePurchasing. A null asset
    // leaves purchases switched off (logged).
    void Initialize(SettingsAsset settings);
    virtual void InitializePurchasing();

    // Starts buying the catalogue product with that key; true when the store was asked.
    virtual bool Purchase(const std::string& id);
    virtual void Purchase(const platform::store::Product& product);

    // Catalogue key to store product; null (logged) before the store has answered.
    const std::map<std::string, platform::store::Product>* Products();
    bool KeyExists(const std::string& id);
    bool areInternalProductsHealthy() const;

    virtual void RestorePurchases() {}
    void FakeButtonClicked(const std::string& id);
    virtual bool ContainsNoAds(const std::string& id) = 0;
    virtual int AmountOfCurrencyGained(const std::string& id) = 0;

    // The display symbol of an ISO 4217 code; the code itself when unknown.
    static std::string GetIsoCurrency(const std::string& code);

    // The store's callbacks (main thread).
    void OnInitializeFailed(platform::store::InitializationFailureReason reason) override;
    platform::store::PurchaseProcessingResult ProcessPurchase(const platform::store::Product& product) override;
    void OnPurchaseFailed(const platform::store::Product& product, int reason) override;
    void OnInitialized(platform::store::IStoreController* controller) override;

    // Forgets the singleton, events and counters (a fresh run).
    static void ResetStaticState();

    void Awake() override;
    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override;

  protected:
    virtual void FakeIAPClicked(const std::string& id) = 0;
    virtual bool PurchaseFailed(const std::string& key, PurchaseFailureReasonIAP reason) = 0;
    // Credits the purchase; false when nothing could be credited (the purchase then stays
    // unconfirmed with the store).
    virtual bool PurchaseComplete(const std::string& key, const platform::store::Product& product) = 0;

    std::optional<IAPSettings> settings_;
    platform::store::IStoreController* controller_ = nullptr;
    std::shared_ptr<platform::store::PurchaseStore> store_;
    bool timeout_ = false;
    bool purchasing_ = false;
    std::string pendingStoreId_;
    std::vector<std::string> ExcludedFromNoAds;
    int _retries = 0;
    bool _abortRetry = false;
    std::optional<std::vector<platform::store::Product>> _internalproducts;
    std::map<std::string, platform::store::Product> _Products;
    static inline int _realPurchases = -1;
    static inline IAPManager* instance_ = nullptr;

  private:
    engine::Routine TimeoutRoutine();
    engine::Routine RetryRoutine();
    void FillPrices(bool debug);
    void FillSales();
    void ConfirmLater(const platform::store::Product& product);
    std::optional<std::string> KeyOfStoreId(const std::string& storeId) const;
    std::string state_ = "created";
    engine::Coroutine retry_, timeoutRoutine_;
    int attempts_ = 0;   // initialisation attempts asked of the store
    int confirmed_ = 0;  // purchases confirmed to the store
};

class IAPManager : public engine::ComponentT<IAPManager, IAPManager_Template> {
  public:
    void InitializePurchasing() override;
    bool Purchase(const std::string& id) override;
    void Purchase(const platform::store::Product& product) override;
    void RestorePurchases() override {}
    bool ContainsNoAds(const std::string& id) override;
    int AmountOfCurrencyGained(const std::string& id) override;
    // Currency key of the product's first reward; none without a product or reward.
    std::optional<std::string> GetCurrencyKey(const std::string& id);

  protected:
    void FakeIAPClicked(const std::string& id) override;
    bool PurchaseFailed(const std::string&, PurchaseFailureReasonIAP) override { return true; }
    bool PurchaseComplete(const std::string& key, const platform::store::Product& product) override;
};

class IAPInitialize : public VelmorInitializerT<IAPInitialize> {
  public:
    static constexpr const char* Name = "IAPs";
    static constexpr bool isRequiredVelmor = false;
    static constexpr const char* ScriptingSymbol = "VM_IAP";
    static std::vector<std::string> Dependencies() { return {"Localization", "PopUps", "CurrencySystem"}; }
    void Initialize(VelmorInitParameters parameters) override;
};

// Registers the module (and forgets the state of an earlier run).
void RegisterIAPModules();
