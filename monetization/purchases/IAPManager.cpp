#include "monetization/purchases/IAPManager.h"

// First cut: the public face only; the bodies follow.

IAPSettings IAPSettings::FromJson(const nlohmann::ordered_json&) { return {}; }
const char* ToString(PurchaseFailureReasonIAP) { return ""; }
IAPServices& IAPServices::Get() {
    static IAPServices s;
    return s;
}
void IAPServices::Reset() { Get() = IAPServices{}; }
IAPManager* IAPManager_Template::i() { return instance_; }
bool IAPManager_Template::UseIAP() const { return false; }
int IAPManager_Template::Retries() const { return -1; }
float IAPManager_Template::RetryWaitTime() const { return 30; }
void IAPManager_Template::Initialize(SettingsAsset) {}
void IAPManager_Template::InitializePurchasing() {}
bool IAPManager_Template::Purchase(const std::string&) { return false; }
void IAPManager_Template::Purchase(const platform::store::Product&) {}
const std::map<std::string, platform::store::Product>* IAPManager_Template::Products() { return nullptr; }
bool IAPManager_Template::KeyExists(const std::string&) { return false; }
bool IAPManager_Template::areInternalProductsHealthy() const { return false; }
void IAPManager_Template::FakeButtonClicked(const std::string&) {}
std::string IAPManager_Template::GetIsoCurrency(const std::string& code) { return code; }
void IAPManager_Template::OnInitializeFailed(platform::store::InitializationFailureReason) {}
platform::store::PurchaseProcessingResult IAPManager_Template::ProcessPurchase(const platform::store::Product&) {
    return platform::store::PurchaseProcessingResult::Pending;
}
void IAPManager_Template::OnPurchaseFailed(const platform::store::Product&, int) {}
void IAPManager_Template::OnInitialized(platform::store::IStoreController*) {}
void IAPManager_Template::ResetStaticState() {}
void IAPManager_Template::Awake() {}
void IAPManager_Template::OnDestroy() {}
void IAPManager_Template::DumpState(nlohmann::json&) const {}
engine::Routine IAPManager_Template::TimeoutRoutine() { co_return; }
engine::Routine IAPManager_Template::RetryRoutine() { co_return; }
void IAPManager_Template::FillPrices(bool) {}
void IAPManager_Template::FillSales() {}
void IAPManager_Template::ConfirmLater(const platform::store::Product&) {}
std::optional<std::string> IAPManager_Template::KeyOfStoreId(const std::string&) const { return std::nullopt; }

void IAPManager::InitializePurchasing() { IAPManager_Template::InitializePurchasing(); }
bool IAPManager::Purchase(const std::string& id) { return IAPManager_Template::Purchase(id); }
void IAPManager::Purchase(const platform::store::Product& product) { IAPManager_Template::Purchase(product); }
bool IAPManager::ContainsNoAds(const std::string&) { return false; }
int IAPManager::AmountOfCurrencyGained(const std::string&) { return 0; }
std::optional<std::string> IAPManager::GetCurrencyKey(const std::string&) { return std::nullopt; }
void IAPManager::FakeIAPClicked(const std::string&) {}
bool IAPManager::PurchaseComplete(const std::string&, const platform::store::Product&) { return false; }

void IAPInitialize::Initialize(VelmorInitParameters parameters) {
    if (parameters.Callback) parameters.Callback();
}
void RegisterIAPModules() {}
