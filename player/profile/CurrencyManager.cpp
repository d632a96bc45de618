/*
 * Keeps integer balances by name in the dictionary that currentCurrency() returns, and passes
 * changes on to an optional on-screen presentation. The UpdateUI operations change the dictionary
 * through _AddCurrency or _RemoveCurrency first, then read the result back with GetCurrency and
 * show that. A key without a stored balance takes its starting value from the settings on first
 * use, so Initialize has to run before such keys resolve. The settings belong to one manager,
 * while the presentation is shared by the whole process.
 */
#include "player/profile/CurrencyManager.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "framework/Trace.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"

namespace {
// Owned here and empty until SetPresentation runs, so users of Presentation() test for null.
std::shared_ptr<CurrencyPresentation> g_presentation;
// Has static lifetime, so GetInitalCurrency_Dictionary can return a reference to it when there are
// no settings.
const SerializedCurrencyDictionary kNoCurrencies;

// Adds in 64 bits and clamps, because int overflow is undefined: 2147483000 + 1000 gives
// 2147484000, which is stored as INT_MAX (2147483647).
int SaturatingAdd(int a, int b) {
    const long long sum = static_cast<long long>(a) + b;
    if (sum > INT_MAX) return INT_MAX;
    if (sum < INT_MIN) return INT_MIN;
    return static_cast<int>(sum);
}
}  // namespace

// Either section may be missing and then stays empty. A section that fails to convert throws, and
// the catch turns that into nullopt for the whole object, so half-read settings never get out.
std::optional<CurrencySettings> CurrencySettings::FromJson(const nlohmann::ordered_json& j) {
    try {
        if (!j.is_object()) throw std::invalid_argument("not a JSON object");
        CurrencySettings s;
        if (auto it = j.find("InitialCurrencies"); it != j.end())
            s.InitialCurrencies = it->get<SerializedCurrencyDictionary>();
        if (auto it = j.find("Costs"); it != j.end())
            s.Costs = it->get<SerializedCurrencyDictionary>();
        return s;
    } catch (const std::exception& e) {
        Trace::LogError(std::string("CurrencyManager: unreadable settings: ") + e.what());
        return std::nullopt;
    }
}

std::optional<CurrencySettings> CurrencySettings::LoadFromFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) {
        Trace::LogError("CurrencyManager: settings not found: " + file.string());
        return std::nullopt;
    }
    // With exceptions switched off, malformed text comes back as a discarded value, which the next
    // test catches.
    auto j = nlohmann::ordered_json::parse(in, nullptr, false);
    if (j.is_discarded()) {
        Trace::LogError("CurrencyManager: settings are not JSON: " + file.string());
        return std::nullopt;
    }
    return FromJson(j);
}

std::filesystem::path CurrencySettings::DefaultFile() {
    return std::filesystem::path(GAME_RESOURCES_DIR) / "Currency" / "CurrencySettings.json";
}

CurrencyManager_Template::~CurrencyManager_Template() = default;

// The first non-null settings win and later calls change nothing. A null argument leaves the slot
// open for a later call.
void CurrencyManager_Template::Initialize(std::shared_ptr<const CurrencySettings> settings) {
    if (!_settings) _settings = std::move(settings);
}

// Passing null turns the visual updates off; balances keep working. Pointers handed out by
// Presentation() own nothing, so they shouldn't be kept across a replacement.
void CurrencyManager_Template::SetPresentation(std::shared_ptr<CurrencyPresentation> presentation) {
    g_presentation = std::move(presentation);
}

CurrencyPresentation* CurrencyManager_Template::Presentation() {
    return g_presentation.get();
}

// A key without a balance starts from its initial value: initial 100 plus 50 stores 150. A key
// that is also absent from the settings is not created, and the amount is dropped.
void CurrencyManager_Template::_AddCurrency(const std::string& key, int amount) {
    SerializedCurrencyDictionary* balances = currentCurrency();
    if (!balances) return;
    int value = 0;
    if (balances->TryGetValue(key, value)) {
        balances->Set(key, SaturatingAdd(value, amount));
        return;
    }
    if (_settings && _settings->InitialCurrencies.TryGetValue(key, value))
        balances->Set(key, SaturatingAdd(value, amount));
}

// All or nothing: with a balance of 100, removing 150 returns false and keeps 100, while removing
// 100 stores 0 and returns true.
bool CurrencyManager_Template::_RemoveCurrency(const std::string& key, int amount) {
    // Subtracting a negative amount would raise the balance, so it is refused before anything is
    // looked up.
    if (amount < 0) {
        Trace::LogWarning("CurrencyManager: refused to remove a negative amount of " + key);
        return false;
    }
    SerializedCurrencyDictionary* balances = currentCurrency();
    if (!balances) return false;
    int value = 0;
    if (!balances->TryGetValue(key, value)) {
        if (!_settings || !_settings->InitialCurrencies.TryGetValue(key, value)) return false;
        // The starting value is stored before the affordability test, so even a refused removal
        // leaves the key in the dictionary.
        balances->Set(key, value);
    }
    if (value < amount) return false;
    // Cannot overflow: amount is at least 0 and at most value here.
    balances->Set(key, value - amount);
    return true;
}

void CurrencyManager_Template::AddCurrency_UpdateUIInstant(const std::string& key, int amount) {
    _AddCurrency(key, amount);
    if (auto* p = Presentation()) p->InstantUpdate(key, GetCurrency(key));
}

bool CurrencyManager_Template::RemoveCurrency_UpdateUIInstant(const std::string& key, int amount) {
    const bool removed = _RemoveCurrency(key, amount);
    if (removed)
        if (auto* p = Presentation()) p->InstantUpdate(key, GetCurrency(key));
    return removed;
}

bool CurrencyManager_Template::RemoveCurrency_UpdateUIInstant(const std::string& key,
                                                              const std::string& costAlias) {
    const int amount = GetCost(costAlias);
    // GetCost answers 0 for an unknown alias or absent settings, so 0 means there is nothing to
    // charge and the purchase is reported as not made.
    if (amount == 0) return false;
    return RemoveCurrency_UpdateUIInstant(key, amount);
}

// The balance changes at once; the animations only replay it. Coins fly first and the counters
// follow on arrival, or the counters run alone when coins can't be shown. firstCoinCallback and
// finalCallback are used only when coins fly.
void CurrencyManager_Template::AddCurrency_UpdateUIAnimate(
    const std::string& key, int amount, bool animateParticles,
    std::optional<CurrencyVector3> particlesStart, std::optional<CurrencyVector3> particlesEnd,
    const std::string& particlesSound, bool animateCounters, float counterAnimationTime,
    std::function<void()> counterCallback, std::function<void()> firstCoinCallback,
    std::function<void()> finalCallback) {
    CurrencyPresentation* p = Presentation();
    const int coins = animateParticles && p ? p->AmountOfCoins(amount) : 0;
    _AddCurrency(key, amount);
    // Serves twice: as the end point for coins when particlesEnd is not given, and as the sign
    // that a counter exists to be animated.
    std::optional<CurrencyVector3> target;
    if (animateCounters && p) target = p->CounterAnimationTarget(key);

    bool particles = animateParticles;
    if (particles && (!particlesStart || (!particlesEnd && !target))) {
        Trace::LogWarning(
            "CurrencyManager: Se está intentanto animar particula de monedas, pero no tengo punto "
            "inicial y/o final");
        particles = false;
    }
    if (!p) return;
    // Read once, so the delayed counter animation ends on the balance as it stood after this
    // addition.
    const int balance = GetCurrency(key);
    if (particles && !p->ParticlesAvailable()) particles = false;

    if (particles) {
        const CurrencyVector3 end = particlesEnd ? *particlesEnd : *target;
        p->AnimateCoins(coins, *particlesStart, end, particlesSound, std::move(finalCallback));
        const bool countAfter = target.has_value();
        const float forceWait = p->CoinsForceWait();
        // Captures by value because the timer fires after this call has returned. With the default
        // timings the wait is 0.3 + 0.2 + 0.2 = 0.7 seconds, then the counters run for forceWait
        // (0.2) instead of counterAnimationTime.
        p->StartTimer(p->CoinsArrivalSeconds(), [key, balance, countAfter, forceWait,
                                                 firstCoinCallback, counterCallback]() mutable {
            if (firstCoinCallback) firstCoinCallback();
            if (!countAfter) return;
            // Fetched again because the presentation may have been replaced or removed during the
            // wait.
            if (auto* now = Presentation())
                now->AnimateCounters(key, balance, forceWait, std::move(counterCallback));
        });
        return;
    }
    if (target) p->AnimateCounters(key, balance, counterAnimationTime, std::move(counterCallback));
}

bool CurrencyManager_Template::RemoveCurrency_UpdateUIAnimate(const std::string& key,
                                                              const std::string& costAlias,
                                                              bool animateCounters,
                                                              float animationTime,
                                                              std::function<void()> callback) {
    const int amount = GetCost(costAlias);
    if (amount == 0) return false;
    return RemoveCurrency_UpdateUIAnimate(key, amount, animateCounters, animationTime,
                                          std::move(callback));
}

bool CurrencyManager_Template::RemoveCurrency_UpdateUIAnimate(const std::string& key, int amount,
                                                              bool animateCounters,
                                                              float animationTime,
                                                              std::function<void()> callback) {
    if (!_RemoveCurrency(key, amount)) return false;
    if (animateCounters)
        if (auto* p = Presentation())
            p->AnimateCounters(key, GetCurrency(key), animationTime, std::move(callback));
    return true;
}

// Not a pure read: the first query of a key copies its initial value into the balances, and later
// changes build on that copy.
int CurrencyManager_Template::GetCurrency(const std::string& key) {
    SerializedCurrencyDictionary* balances = currentCurrency();
    if (!balances) return UNKNOWN;
    int value = 0;
    if (balances->TryGetValue(key, value)) return value;
    if (_settings && _settings->InitialCurrencies.TryGetValue(key, value)) {
        balances->Set(key, value);
        return value;
    }
    return UNKNOWN;
}

// Overwrites or creates the key without consulting the settings; without a profile the call has no
// effect.
void CurrencyManager_Template::SetCurrency(const std::string& key, int amount) {
    if (SerializedCurrencyDictionary* balances = currentCurrency()) balances->Set(key, amount);
}

int CurrencyManager_Template::GetCurrency_initial(const std::string& key) const {
    int value = 0;
    if (_settings && _settings->InitialCurrencies.TryGetValue(key, value)) return value;
    return UNKNOWN;
}

const SerializedCurrencyDictionary& CurrencyManager_Template::GetInitalCurrency_Dictionary() const {
    return _settings ? _settings->InitialCurrencies : kNoCurrencies;
}

int CurrencyManager_Template::GetCost(const std::string& costAlias) const {
    int value = 0;
    if (_settings && _settings->Costs.TryGetValue(costAlias, value)) return value;
    return 0;
}

CurrencyManager* CurrencyManager::_instance = nullptr;

CurrencyManager::CurrencyManager() {
    if (!_instance) _instance = this;
}

// Only the stored manager clears the slot, so destroying a second one leaves the first in place.
CurrencyManager::~CurrencyManager() {
    if (_instance == this) _instance = nullptr;
}

void CurrencyManager::Awake() {
    if (!_instance) _instance = this;
}

// A search that finds a manager is remembered; one that finds none is repeated on the next call.
CurrencyManager* CurrencyManager::i() {
    if (!_instance) _instance = engine::FindObjectOfType<CurrencyManager>();
    return _instance;
}

// Looked up on each call, so a change of profile is followed. The pointer reaches into the profile
// and is meant for immediate use.
SerializedCurrencyDictionary* CurrencyManager::currentCurrency() {
    Profile* profile = ProfileServices::Get().Profile_();
    return profile && profile->Currency ? &*profile->Currency : nullptr;
}
