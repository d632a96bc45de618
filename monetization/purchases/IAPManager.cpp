/*
 * Drives a purchase from store registration to credited reward. Initialize takes the settings and
 * calls InitializePurchasing, which hands the real catalogue products to the store; the answer
 * returns through a listener proxy as OnInitialized or OnInitializeFailed, and prices are filled
 * before sales because a sale compares prices. Purchase records the pending store id, and
 * ProcessPurchase later matches the store's answer against it, checks the receipt, credits,
 * records the transaction, saves, and only then schedules the confirmation. ProcessPurchase always
 * answers Pending, so anything refused, uncredited or unsaved stays with the store. The catalogue
 * in IAPIds is shared mutable state: the fill methods write prices and availability straight into
 * it.
 */
#include "monetization/purchases/IAPManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "framework/Trace.h"
#include "monetization/purchases/IAPSale.h"
#include "monetization/purchases/ReceiptCheck.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"

using platform::store::IStoreController;
using platform::store::InitializationFailureReason;
using platform::store::Product;
using platform::store::PurchaseProcessingResult;

namespace {

// The store keeps the listener it was handed for as long as it lives; the manager may go
// first. Each manager hands the store one of these, which outlives it and forgets it.
class ListenerProxy : public platform::store::IStoreListener {
  public:
    explicit ListenerProxy(IAPManager_Template* target) : target(target) {}
    // Not owned. ForgetProxy sets it to null when the manager goes, so each callback tests it
    // first.
    IAPManager_Template* target;
    void OnInitializeFailed(InitializationFailureReason reason) override {
        if (target) target->OnInitializeFailed(reason);
    }
    PurchaseProcessingResult ProcessPurchase(const Product& product) override {
        // Without a manager nothing is credited: the purchase stays with the store.
        return target ? target->ProcessPurchase(product) : PurchaseProcessingResult::Pending;
    }
    void OnPurchaseFailed(const Product& product, int reason) override {
        if (target) target->OnPurchaseFailed(product, reason);
    }
    void OnInitialized(IStoreController* controller) override {
        if (target) target->OnInitialized(controller);
    }
};

std::vector<std::unique_ptr<ListenerProxy>>& Proxies() {
    static std::vector<std::unique_ptr<ListenerProxy>> proxies;  // never freed: stores may call late
    return proxies;
}

// Gives one proxy per manager. A retry finds the existing one, so the list grows with the number
// of managers and not with the number of attempts.
ListenerProxy* ProxyFor(IAPManager_Template* manager) {
    for (auto& p : Proxies())
        if (p->target == manager) return p.get();
    Proxies().push_back(std::make_unique<ListenerProxy>(manager));
    return Proxies().back().get();
}

// Clears the target but keeps the proxy, because the store may still hold a pointer to it.
void ForgetProxy(IAPManager_Template* manager) {
    for (auto& p : Proxies())
        if (p->target == manager) p->target = nullptr;
}

// The fewest decimals that read back as the same float, never in exponent form (30, 0.5).
std::string FloatText(float value) {
    // The longest float has 39 digits before the point; with a sign, the point, nine decimals and
    // the terminator that is 51 characters, so 64 is enough.
    char buf[64];
    for (int decimals = 0; decimals <= 9; ++decimals) {
        std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(value));
        // Reading the text back decides when to stop: 0.5 prints as "0" with no decimals, which
        // reads back as 0, then as "0.5", which matches. If nothing matches, the text with nine
        // decimals is kept.
        if (std::strtof(buf, nullptr) == value) break;
    }
    return buf;
}

// One table row. Both pointers refer to string literals, which lets the table be constexpr.
struct Symbol {
    const char* code;
    const char* symbol;
};

// ISO 4217 codes and their display symbols, in table order.
constexpr Symbol kSymbols[] = {
    {"ALL", "Lek"}, {"AFN", "؋"},   {"ARS", "$"},   {"AWG", "ƒ"},   {"AUD", "$"},    {"AZN", "₼"},
    {"BSD", "$"},   {"BBD", "$"},   {"BYN", "Br"},  {"BZD", "BZ$"}, {"BMD", "$"},    {"BOB", "$b"},
    {"BAM", "KM"},  {"BWP", "P"},   {"BGN", "лв"},  {"BRL", "R$"},  {"BND", "$"},    {"KHR", "៛"},
    {"CAD", "$"},   {"KYD", "$"},   {"CLP", "$"},   {"CNY", "¥"},   {"COP", "$"},    {"CRC", "₡"},
    {"HRK", "kn"},  {"CUP", "₱"},   {"CZK", "Kč"},  {"DKK", "kr"},  {"DOP", "RD$"},  {"XCD", "$"},
    {"EGP", "£"},   {"SVC", "$"},   {"EUR", "€"},   {"FKP", "£"},   {"FJD", "$"},    {"GHS", "¢"},
    {"GIP", "£"},   {"GTQ", "Q"},   {"GGP", "£"},   {"GYD", "$"},   {"HNL", "L"},    {"HKD", "$"},
    {"HUF", "Ft"},  {"ISK", "kr"},  {"INR", "INR"}, {"IDR", "Rp"},  {"IRR", "﷼"},    {"IMP", "£"},
    {"ILS", "₪"},   {"JMD", "J$"},  {"JPY", "¥"},   {"JEP", "£"},   {"KZT", "лв"},   {"KPW", "₩"},
    {"KRW", "₩"},   {"KGS", "лв"},  {"LAK", "₭"},   {"LBP", "£"},   {"LRD", "$"},    {"MKD", "ден"},
    {"MYR", "RM"},  {"MUR", "₨"},   {"MXN", "$"},   {"MNT", "₮"},   {"MZN", "MT"},   {"NAD", "$"},
    {"NPR", "₨"},   {"ANG", "ƒ"},   {"NZD", "$"},   {"NIO", "C$"},  {"NGN", "₦"},    {"NOK", "kr"},
    {"OMR", "﷼"},   {"PKR", "₨"},   {"PAB", "B/."}, {"PYG", "Gs"},  {"PEN", "S/."},  {"PHP", "₱"},
    {"PLN", "zł"},  {"QAR", "﷼"},   {"RON", "lei"}, {"RUB", "₽"},   {"SHP", "£"},    {"SAR", "﷼"},
    {"RSD", "Дин."}, {"SCR", "₨"},  {"SGD", "$"},   {"SBD", "$"},   {"SOS", "S"},    {"ZAR", "R"},
    {"LKR", "₨"},   {"SEK", "kr"},  {"CHF", "CHF"}, {"SRD", "$"},   {"SYP", "£"},    {"TWD", "NT$"},
    {"THB", "฿"},   {"TTD", "TT$"}, {"TRY", ""},    {"TVD", "$"},   {"UAH", "₴"},    {"GBP", "£"},
    {"USD", "$"},   {"UYU", "$U"},  {"UZS", "лв"},  {"VEF", "Bs"},  {"VND", "₫"},    {"YER", "﷼"},
    {"ZWD", "Z$"},
};
// Adding or dropping a row stops the build until this count is changed too.
static_assert(std::size(kSymbols) == 109);

// The range test comes before the cast, so a store code outside 0 to 7, such as -1 or 9, becomes
// Unknown and ToString always gets a named value.
PurchaseFailureReasonIAP ReasonOf(int raw) {
    if (raw < 0 || raw > static_cast<int>(PurchaseFailureReasonIAP::Unknown)) return PurchaseFailureReasonIAP::Unknown;
    return static_cast<PurchaseFailureReasonIAP>(raw);
}

}  // namespace

// ------------------------------------------------------------------ settings and services

IAPSettings IAPSettings::FromJson(const nlohmann::ordered_json& j) {
    IAPSettings s;
    if (!j.is_object()) {
        Trace::LogError("IAPs: the settings are not a JSON object; the defaults are used");
        return s;
    }
    // Copies one field if it is present and passes its type test. A missing key keeps the default
    // silently; a present key of the wrong type, null included, keeps it and logs. The target
    // field's own type selects the JSON conversion.
    auto read = [&j](const char* key, auto& field, auto ok) {
        auto it = j.find(key);
        if (it == j.end()) return;
        if (!ok(*it)) {
            Trace::LogError(std::string("IAPs: settings field ") + key + " has the wrong type; its default is kept");
            return;
        }
        field = it->template get<std::decay_t<decltype(field)>>();
    };
    read("UseIAP", s.UseIAP, [](const auto& v) { return v.is_boolean(); });
    // Only a JSON integer passes: 3 is taken, while 3.0 or "3" leaves the default of -1.
    read("Retries", s.Retries, [](const auto& v) { return v.is_number_integer(); });
    // Integers and fractions both pass, so 30 and 2.5 are equally valid waits.
    read("RetryWaitTime", s.RetryWaitTime, [](const auto& v) { return v.is_number(); });
    return s;
}

const char* ToString(PurchaseFailureReasonIAP reason) {
    switch (reason) {
        case PurchaseFailureReasonIAP::PurchasingUnavailable: return "PurchasingUnavailable";
        case PurchaseFailureReasonIAP::ExistingPurchasePending: return "ExistingPurchasePending";
        case PurchaseFailureReasonIAP::ProductUnavailable: return "ProductUnavailable";
        case PurchaseFailureReasonIAP::SignatureInvalid: return "SignatureInvalid";
        case PurchaseFailureReasonIAP::UserCancelled: return "UserCancelled";
        case PurchaseFailureReasonIAP::PaymentDeclined: return "PaymentDeclined";
        case PurchaseFailureReasonIAP::DuplicateTransaction: return "DuplicateTransaction";
        case PurchaseFailureReasonIAP::Unknown: return "Unknown";
    }
    // Reached only by a value cast from outside the enumerators; ReasonOf keeps such values out of
    // the events raised here.
    return "Unknown";
}

IAPServices& IAPServices::Get() {
    static IAPServices services;
    return services;
}
// Assigns over the one static object instead of replacing it, so references obtained from Get stay
// valid and see the emptied services.
void IAPServices::Reset() { Get() = IAPServices{}; }

// ------------------------------------------------------------------ the manager

IAPManager* IAPManager_Template::i() {
    // The search runs again on every call until a manager is found, so callers must expect null
    // before the module has added one.
    if (!instance_) instance_ = engine::FindObjectOfType<IAPManager>();
    return instance_;
}

// Until Initialize has stored settings, purchases count as off. The two getters below then return
// the same values as the struct's defaults, -1 and 30.
bool IAPManager_Template::UseIAP() const { return settings_ && settings_->UseIAP; }
int IAPManager_Template::Retries() const { return settings_ ? settings_->Retries : -1; }
float IAPManager_Template::RetryWaitTime() const { return settings_ ? settings_->RetryWaitTime : 30; }

void IAPManager_Template::Awake() {
    engine::DontDestroyOnLoad(gameObject());
    // The first manager to wake keeps the singleton; a later one destroys its own game object and
    // leaves instance_ alone.
    if (instance_ && instance_ != this) {
        engine::Destroy(gameObject());
        return;
    }
    // The downcast relies on every concrete manager being an IAPManager. A second class derived
    // from the template would break it.
    instance_ = static_cast<IAPManager*>(this);
}

void IAPManager_Template::OnDestroy() {
    // Must happen before the object is gone: from here on a late store callback finds no target,
    // and a purchase handed over is answered with Pending.
    ForgetProxy(this);
    // A duplicate that is destroyed must not clear the singleton that belongs to the surviving
    // manager.
    if (instance_ == this) instance_ = nullptr;
}

void IAPManager_Template::Initialize(SettingsAsset settings) {
    if (!settings) {
        Trace::LogError("IAPs: no IAPSettings found: purchases are switched off");
        // Storing explicit settings with UseIAP off makes later calls to InitializePurchasing and
        // Purchase return at once.
        IAPSettings off;
        off.UseIAP = false;
        settings_ = off;
        state_ = "disabled";
        return;
    }
    settings_ = IAPSettings::FromJson(*settings);
    // With UseIAP off, the call below returns immediately and the state stays "off".
    state_ = UseIAP() ? "requested" : "off";
    InitializePurchasing();
}

void IAPManager_Template::InitializePurchasing() {
    // Once the store has answered, another call does nothing, so products are not registered
    // again.
    if (!UseIAP() || isInitialized()) return;
    // A start requested while a retry is waiting replaces that retry, otherwise a second attempt
    // would follow when the wait ends. The flag covers a routine that would still resume.
    if (retry_) {
        _abortRetry = true;
        StopCoroutine(retry_);
        retry_ = {};
    }
    timeout_ = false;
    std::vector<platform::store::ProductDefinition> definitions;
    for (const std::string& key : IAPIds::Keys()) {
        const IAPProduct* p = IAPIds::Find(key);
        // Fake products have no store record behind them, so the store is not told about them.
        if (!p || p->FakeIAP) continue;
        definitions.push_back({p->Store_id(), static_cast<platform::store::ProductType>(p->type)});
    }
    Trace::Log("IAPs: Initializing IAP");
    ++attempts_;
    state_ = "requested";
    store_ = platform::store::PurchaseStore::Get();
    // Each attempt gets its own full time-out, and the previous attempt's timer must not fire
    // during this one.
    if (timeoutRoutine_) StopCoroutine(timeoutRoutine_);
    timeoutRoutine_ = StartCoroutine(TimeoutRoutine());
    if (ProfileServices::Get().Profile_()) IAPSale::UpdateSale();
    // Rebuilt on each attempt, so retries do not pile up entries. Duplicate ids are dropped and
    // the first occurrence keeps its place. It is done before the store test, so the list is
    // filled even when no store is installed.
    ExcludedFromNoAds.clear();
    for (const std::string& id : IAPIds::EXCLUDED_NOADS())
        if (std::find(ExcludedFromNoAds.begin(), ExcludedFromNoAds.end(), id) == ExcludedFromNoAds.end())
            ExcludedFromNoAds.push_back(id);
    if (!store_) {
        Trace::LogError("IAPs: no purchasing service is installed");
        // Taking the ordinary failure path means a missing store is retried under the same
        // settings as a failed one.
        OnInitializeFailed(InitializationFailureReason::PurchasingUnavailable);
        return;
    }
    store_->Initialize(ProxyFor(this), std::move(definitions));
}

engine::Routine IAPManager_Template::TimeoutRoutine() {
    co_await engine::WaitForSeconds(TIMEOUT_SECONDS);
    // The handle is dropped first, so a later InitializePurchasing does not try to stop a routine
    // that has already run through.
    timeoutRoutine_ = {};
    // OnInitialized does not stop this timer, so a store that answered in time is recognised here
    // and its prices are left alone.
    if (isInitialized()) {
        timeout_ = false;
        co_return;
    }
    timeout_ = true;
    state_ = "timed out";
    // Debug prices let the screens show something. Purchase still refuses, because it needs the
    // controller.
    FillPrices(true);
    FillSales();
}

void IAPManager_Template::OnInitialized(IStoreController* controller) {
    controller_ = controller;
    // Both caches belong to the previous controller. They must be emptied before FillPrices, whose
    // call to Products rebuilds them from the new one.
    _internalproducts.reset();
    _Products.clear();
    state_ = "initialized";
    // A store that answers after the time-out still sets the prices the player is charged.
    FillPrices(false);
    FillSales();
}

void IAPManager_Template::FillPrices(bool debug) {
    // Debug mode must not call Products, which would log an error because the store has not
    // answered.
    const auto* products = debug ? nullptr : Products();
    for (const std::string& key : IAPIds::Keys()) {
        IAPProduct* p = IAPIds::Find(key);
        if (!p || p->FakeIAP) continue;
        if (debug) {
            p->hasProduct = true;
            p->Initialize_Price(p->Debug_Price, p->Debug_Iso_Currency);
            continue;
        }
        // Availability is withdrawn first, so a product the store does not list ends up
        // unavailable even if the time-out had marked it available. Its last price stays.
        p->hasProduct = false;
        if (!products) continue;
        auto it = products->find(key);
        if (it == products->end()) continue;
        p->Initialize_Price(it->second.localizedPrice, it->second.isoCurrencyCode);
        p->hasProduct = it->second.availableToPurchase;
    }
}

void IAPManager_Template::FillSales() {
    for (const std::string& key : IAPIds::Keys())
        if (IAPProduct* p = IAPIds::Find(key); p && !p->FakeIAP) p->Initialize_Sale();
}

void IAPManager_Template::OnInitializeFailed(InitializationFailureReason reason) {
    Trace::LogError("IAPs: OnInitializeFailed");
    Trace::Log("IAPs: reason " + std::to_string(static_cast<int>(reason)));
    state_ = "failed";
    // Counts this failure, up to the limit. With Retries 3, the first two failures raise the count
    // to 1 and 2 and schedule a retry; the third raises it to 3, and 3 > 3 ends the series, making
    // three attempts in all. With -1 the count stays 0 and retries go on without limit.
    if (Retries() > _retries) ++_retries;
    if (Retries() > _retries || Retries() == -1) {
        if (retry_) StopCoroutine(retry_);
        retry_ = StartCoroutine(RetryRoutine());
    }
}

engine::Routine IAPManager_Template::RetryRoutine() {
    _abortRetry = false;
    const float wait = RetryWaitTime();
    // Without a limit the count never moves, so the message leaves the number out.
    if (Retries() <= 0)
        Trace::LogError("IAPs: Retrying Attempt in " + FloatText(wait) + " seconds");
    else
        Trace::LogError("IAPs: Retrying Attempt " + std::to_string(_retries) + " in " + FloatText(wait) + " seconds");
    co_await engine::WaitForSecondsRealtime(wait);
    // Cleared before InitializePurchasing is called; otherwise that method would find the handle
    // and stop the very routine it is running in.
    retry_ = {};
    if (!isInitialized() && !_abortRetry) InitializePurchasing();
}

// Builds the map from catalogue key to store product on demand. The result is null only before the
// store has answered; if its list could not be read the map is empty. A call may rebuild the map,
// so references and iterators into it should not be kept across calls.
const std::map<std::string, Product>* IAPManager_Template::Products() {
    if (!isInitialized()) {
        Trace::LogError("IAPs: Products called when NOT initialized!");
        return nullptr;
    }
    // -1 means not counted yet. The count is static and is taken again only after
    // ResetStaticState.
    if (_realPurchases < 0) {
        _realPurchases = 0;
        for (const auto& [id, p] : IAPIds::IAPs())
            if (!p.FakeIAP) ++_realPurchases;
    }
    // The map is reused only when it is complete. If 12 real products are expected and the store
    // lists 11, each call rebuilds the map, though from the list already fetched.
    if (static_cast<int>(_Products.size()) == _realPurchases) return &_Products;
    if (!_internalproducts) {
        try {
            _internalproducts = controller_->products();
        } catch (...) {
            // An exception counts as no list, and the next call asks the controller again.
            _internalproducts.reset();
        }
    }
    _Products.clear();
    if (!_internalproducts) return &_Products;
    for (const std::string& key : IAPIds::Keys()) {
        const IAPProduct* entry = IAPIds::Find(key);
        if (!entry) continue;
        for (const Product& sp : *_internalproducts)
            if (sp.definition.id == entry->Store_id()) {
                _Products.emplace(key, sp);
                break;
            }
    }
    return &_Products;
}

bool IAPManager_Template::areInternalProductsHealthy() const {
    return controller_ != nullptr && _internalproducts.has_value();
}

bool IAPManager_Template::KeyExists(const std::string& id) {
    if (!UseIAP() || !isInitialized() || id.empty()) return false;
    // Products must run before _internalproducts is tested, because it is the call that fetches
    // that list.
    const auto* products = Products();
    return products && _internalproducts && products->count(id) > 0;
}

// False means the store was not asked and no event will follow. After true, the outcome arrives
// through the store's callbacks.
bool IAPManager_Template::Purchase(const std::string& id) {
    if (!UseIAP() || purchasing_) return false;
    if (!isInitialized()) {
        Trace::LogError("IAPs: Purchase called when NOT initialized!");
        return false;
    }
    const auto* products = Products();
    // The empty iterator is only a placeholder for the null case; the next test checks the pointer
    // first, so it is never compared or dereferenced.
    auto it = products ? products->find(id) : decltype(products->end()){};
    if (!products || it == products->end()) {
        Trace::LogError("IAPs: Purchase called: Product: " + id + " not found");
        return false;
    }
    // The flag and the id are set before the store is asked, because an answer that comes during
    // the call must already be recognised as belonging to this purchase.
    purchasing_ = true;
    pendingStoreId_ = it->second.definition.id;
    controller_->InitiatePurchase(pendingStoreId_);
    return true;
}

void IAPManager_Template::Purchase(const Product& product) {
    if (!UseIAP() || purchasing_ || !isInitialized()) return;
    // A product unknown to the catalogue is dropped here, before the busy flag is set, since
    // ProcessPurchase would have no key to credit it under.
    if (!KeyOfStoreId(product.definition.id)) return;
    purchasing_ = true;
    pendingStoreId_ = product.definition.id;
    controller_->InitiatePurchase(pendingStoreId_);
}

// Looks in the store map first, then in the catalogue, so a purchase handed back before the map is
// built still finds its key. Fake products are skipped in the second search.
std::optional<std::string> IAPManager_Template::KeyOfStoreId(const std::string& storeId) const {
    for (const auto& [key, sp] : _Products)
        if (sp.definition.id == storeId) return key;
    for (const std::string& key : IAPIds::Keys())
        if (const IAPProduct* p = IAPIds::Find(key); p && !p->FakeIAP && p->Store_id() == storeId) return key;
    return std::nullopt;
}

PurchaseProcessingResult IAPManager_Template::ProcessPurchase(const Product& product) {
    const std::string& storeId = product.definition.id;
    // The answer to the running purchase, or an earlier unconfirmed one handed back again.
    const bool answersPending = purchasing_ && storeId == pendingStoreId_;
    // Shared ending for every rejected purchase. One that nobody is waiting for is only logged, so
    // screens see no failure they did not ask for. For the running purchase, the busy state is
    // cleared before the handlers run, which lets a handler start another purchase.
    auto refuse = [&](const std::string& name, PurchaseFailureReasonIAP reason, const std::string& why) {
        Trace::LogError("IAPs: purchase of " + storeId + " refused: " + why);
        if (!answersPending) return PurchaseProcessingResult::Pending;
        purchasing_ = false;
        pendingStoreId_.clear();
        PurchaseFailed(name, reason);
        OnPurchaseHasFailed.Invoke(name, reason);
        return PurchaseProcessingResult::Pending;
    };
    // Used only for reporting, hence the fallback to the store id. Crediting needs a real
    // catalogue key, which is looked up separately below.
    const std::string name = KeyOfStoreId(storeId).value_or(storeId);

    std::string why;
    const std::string key = store_ ? store_->PublicKeyPem() : std::string();
    const auto facts = VerifyReceipt(product.receipt, key, &why);
    if (!facts) return refuse(name, PurchaseFailureReasonIAP::SignatureInvalid, why);
    // A valid receipt is not enough: it must be for this product, or a receipt for "coins_a" could
    // credit "coins_b".
    if (facts->productId != storeId)
        return refuse(name, PurchaseFailureReasonIAP::SignatureInvalid,
                      "the receipt names the product " + facts->productId);
    // An empty transaction id in the store record is accepted, because the id taken from the
    // receipt is the one recorded.
    if (!product.transactionID.empty() && product.transactionID != facts->transactionId)
        return refuse(name, PurchaseFailureReasonIAP::SignatureInvalid, "the receipt is of another transaction");

    const auto catalogueKey = KeyOfStoreId(storeId);
    if (!catalogueKey) return refuse(name, PurchaseFailureReasonIAP::ProductUnavailable, "the product is not sold");

    Profile* profile = ProfileServices::Get().Profile_();
    // Refusing here leaves the purchase unconfirmed, so it is not lost while there is no profile
    // to receive it.
    if (!profile) return refuse(name, PurchaseFailureReasonIAP::Unknown, "no profile to credit");
    auto& done = profile->ProcessedTransactionIDs;
    const bool seen = std::find(done.begin(), done.end(), facts->transactionId) != done.end();
    // A known transaction is never credited twice. As the answer to a running purchase it is
    // reported as a duplicate; otherwise only the confirmation is still owed.
    if (seen) {
        if (answersPending)
            return refuse(name, PurchaseFailureReasonIAP::DuplicateTransaction, "the transaction was credited before");
        // Handed back again after an earlier run credited it: confirm it, once it is on disk.
        if (profile->Save())
            ConfirmLater(product);
        else
            Trace::LogError("IAPs: the profile was not saved; " + facts->transactionId + " stays unconfirmed");
        return PurchaseProcessingResult::Pending;
    }

    // Released before the completion event, so a handler may start the next purchase at once.
    if (answersPending) {
        purchasing_ = false;
        pendingStoreId_.clear();
    }
    if (!PurchaseComplete(*catalogueKey, product)) {
        Trace::LogError("IAPs: nothing to credit for " + *catalogueKey + "; the purchase stays unconfirmed");
        // The transaction id has not been recorded at this point, so the purchase can still be
        // credited if the store hands it back.
        if (answersPending) {
            PurchaseFailed(*catalogueKey, PurchaseFailureReasonIAP::Unknown);
            OnPurchaseHasFailed.Invoke(*catalogueKey, PurchaseFailureReasonIAP::Unknown);
        }
        return PurchaseProcessingResult::Pending;
    }
    // Recorded after the credit and before the save, so the id reaches the disk with that save. If
    // the save fails, the id remains in memory, and a hand-back in the same run takes the branch
    // for known transactions and tries to save again.
    done.push_back(facts->transactionId);
    const bool saved = profile->Save();
    // Raised even when the save failed, because the player already holds the rewards; only the
    // confirmation depends on the save.
    OnPurchaseCompleted.Invoke(*catalogueKey, product);
    if (saved)
        ConfirmLater(product);
    else
        Trace::LogError("IAPs: the profile was not saved; " + facts->transactionId + " stays unconfirmed");
    return PurchaseProcessingResult::Pending;
}

void IAPManager_Template::ConfirmLater(const Product& product) {
    // The store hears Pending first, then the confirmation.
    IStoreController* controller = controller_;
    StartCoroutine([this, controller, product]() -> engine::Routine {
        co_await engine::NextFrame();
        // If the controller was replaced during the frame, nothing is confirmed. The purchase
        // stays pending, and its recorded transaction id prevents a second credit.
        if (controller && controller == controller_) {
            controller->ConfirmPendingPurchase(product);
            ++confirmed_;
        }
    });
}

void IAPManager_Template::OnPurchaseFailed(const Product& product, int reason) {
    purchasing_ = false;
    pendingStoreId_.clear();
    std::string name = product.definition.id;
    // Listeners are given the catalogue key, the same name Purchase was called with; the store id
    // is passed on only when no key matches.
    if (auto key = KeyOfStoreId(name)) name = *key;
    const PurchaseFailureReasonIAP r = ReasonOf(reason);
    PurchaseFailed(name, r);
    OnPurchaseHasFailed.Invoke(name, r);
}

void IAPManager_Template::FakeButtonClicked(const std::string& id) {
    FakeIAPClicked(id);
    // Raised after the game's own handling and for every id, including those FakeIAPClicked
    // ignores.
    OnFakeButtonPressed.Invoke(id, nullptr);
}

// A linear search with exact, case-sensitive comparison: "EUR" gives "€", while "eur" comes back
// unchanged.
std::string IAPManager_Template::GetIsoCurrency(const std::string& code) {
    for (const Symbol& s : kSymbols)
        if (code == s.code) return s.symbol;
    return code;
}

void IAPManager_Template::ResetStaticState() {
    // Managers of the earlier run may still exist. Cutting their proxies keeps late store
    // callbacks from reaching them.
    for (auto* m : engine::FindObjectsOfType<IAPManager>(true)) ForgetProxy(m);
    instance_ = nullptr;
    // Forces a new count, since the catalogue may be rebuilt with a different number of products.
    _realPurchases = -1;
    OnPurchaseCompleted.Clear();
    OnPurchaseHasFailed.Clear();
    OnFakeButtonPressed.Clear();
}

void IAPManager_Template::DumpState(nlohmann::json& out) const {
    // The state text names the latest step, while the flags are independent of it: a failure after
    // the time-out shows "failed" with timedOut still true.
    out["state"] = state_;
    out["useIAP"] = UseIAP();
    out["initialized"] = isInitialized();
    out["timedOut"] = timeout_;
    out["purchasing"] = purchasing_;
    out["attempts"] = attempts_;
    out["confirmed"] = confirmed_;
}

// ------------------------------------------------------------------ the game's side

void IAPManager::InitializePurchasing() { IAPManager_Template::InitializePurchasing(); }
// The template is named explicitly because a plain call would dispatch back to this override and
// recurse without end.
bool IAPManager::Purchase(const std::string& id) { return IAPManager_Template::Purchase(id); }
void IAPManager::Purchase(const Product& product) { IAPManager_Template::Purchase(product); }

// True for a real, non-excluded product while the profile does not have NoAds yet. The exclusion
// list is filled by InitializePurchasing, so the answer takes it into account only after that has
// run.
bool IAPManager::ContainsNoAds(const std::string& id) {
    if (Profile* profile = ProfileServices::Get().Profile_(); profile && profile->NoAds) return false;
    if (std::find(ExcludedFromNoAds.begin(), ExcludedFromNoAds.end(), id) != ExcludedFromNoAds.end()) return false;
    const IAPProduct* p = IAPIds::Find(id);
    return p && !p->FakeIAP;
}

int IAPManager::AmountOfCurrencyGained(const std::string& id) {
    const IAPProduct* p = IAPIds::Find(id);
    if (!p || p->Rewards().empty()) return 0;
    // Only the first reward counts: a product giving 500 coins and then 3 boosters answers 500.
    // GetCurrencyKey reads the same entry, so the two results belong together.
    return p->Rewards().front().Amount;
}

std::optional<std::string> IAPManager::GetCurrencyKey(const std::string& id) {
    const IAPProduct* p = IAPIds::Find(id);
    if (!p || p->Rewards().empty()) return std::nullopt;
    return p->Rewards().front().Currency_Key;
}

void IAPManager::FakeIAPClicked(const std::string& id) {
    if (id != IAPIds::noads) return;
    const auto& share = IAPServices::Get().DoShareTEXT;
    // Tested before anything is paid, so no coins are given when nothing can be shared.
    if (!share) {
        Trace::LogError("IAPs: sharing is not available; nothing is shared");
        return;
    }
    share();
    // The first share pays its coins once, as the share sheet opens (not saved here).
    if (Profile* profile = ProfileServices::Get().Profile_()) profile->Shared(false, std::nullopt);
}

// Gathers the whole reward list before giving anything, so false means that nothing was credited.
// It does not save; ProcessPurchase does that after recording the transaction.
bool IAPManager::PurchaseComplete(const std::string& key, const Product&) {
    Profile* profile = ProfileServices::Get().Profile_();
    const IAPProduct* entry = IAPIds::Find(key);
    if (!profile || !entry) return false;
    std::vector<RewardData> rewards;
    // A running special offer carries its own rewards in the profile, and these replace the ones
    // listed in the catalogue.
    if (key == IAPIds::SPECIAL_IAP() && profile->CurrentSpecialOffer()) {
        for (const auto& record : profile->CurrentSpecialOffer()->rewards) rewards.push_back(record.get<RewardData>());
    } else {
        if (key == IAPIds::SPECIAL_IAP())
            Trace::LogError("IAPs: special offer bought with no running offer; the product's own rewards are credited");
        rewards = entry->Rewards();
    }
    if (rewards.empty()) return false;
    RewardData::GiveRewardsToPlayer(rewards);
    return true;
}

// ------------------------------------------------------------------ module

void IAPInitialize::Initialize(VelmorInitParameters parameters) {
    auto* m = parameters.gameObject->AddComponent<IAPManager>();
    if (!parameters.ScriptableObjectLoaderHelper) {
        Trace::LogError("IAPs: no settings loader: purchases are switched off");
        m->Initialize(nullptr);
        // The callback is still made, so start-up is not left waiting for a module that has no
        // settings.
        if (parameters.Callback) parameters.Callback();
        return;
    }
    // The settings may arrive after the manager is destroyed. The weak handle then yields null and
    // only the callback runs.
    engine::Weak<IAPManager> weak(m);
    // Copied so that the lambda holds it after this function and its parameters are gone.
    auto cb = parameters.Callback;
    parameters.ScriptableObjectLoaderHelper(IAPManager_Template::prefsPathFromResources,
                                            [weak, cb](SettingsAsset asset) {
                                                if (IAPManager* mgr = weak.Get()) mgr->Initialize(asset);
                                                if (cb) cb();
                                            });
}

void RegisterIAPModules() {
    // The state of the earlier run is cleared before the module is attached, so a new manager
    // starts with no old subscribers, singleton or catalogue.
    IAPManager_Template::ResetStaticState();
    IAPIds::Reset();
    IAPSale::Reset();
    IAPInitialize::AttachToInitialization();
}
