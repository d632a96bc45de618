/*
 * Counts the player's statistics events in the record of the current profile and copies that
 * record to the online database. An event passes through AddAnalytic, then RefreshSnapshot, then,
 * if it asks for it, WriteInFirebaseDB, so what is written already holds that event's own count
 * and a fresh snapshot. Initialize has to run first: it registers the listener and gives the maps
 * their keys, and an ID without a key is not counted. Each step looks the profile up again and
 * does nothing when there is none.
 */
#include "online/analytics/DatabaseAnalytics.h"

#include <algorithm>

#include "engine/Object.h"
#include "framework/Trace.h"
#include "framework/remote/RemoteConfigManager.h"
#include "online/database/FirebaseDBManager.h"
#include "player/boosters/BoosterBase.h"
#include "player/profile/CurrencyManager.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"

namespace {

std::string WithoutBlanks(std::string id) {
    std::erase(id, ' ');
    return id;
}

// Names that differ only in blanks give the same key, so a repeated key is skipped and the map
// gets one entry at 0.
SerializedCurrencyDictionary Template(const std::vector<std::string>& keys) {
    SerializedCurrencyDictionary d;
    for (const std::string& k : keys)
        if (!d.ContainsKey(k)) d.Add(k, 0);
    return d;
}

// A map that already has entries is left as it is, so counts loaded with the profile survive
// another Initialize.
void FillWhenEmpty(SerializedCurrencyDictionary& d, const SerializedCurrencyDictionary& from) {
    if (d.Count() == 0) d = SerializedCurrencyDictionary(from);
}

// The entry under key + 1, only when the map already has the key.
void Count(SerializedCurrencyDictionary& d, const std::string& key) {
    if (d.ContainsKey(key)) d.At(key) += 1;
}

}  // namespace

DatabaseAnalyticsManager::~DatabaseAnalyticsManager() {
    // The registered lambda captures this, so it must not outlive the manager.
    if (token_) GEvent_OnLaunchAnalytic::UnregisterListener(token_);
}

// The pointer is borrowed from the profile and null without one; callers fetch it for each use and
// do not keep it.
UserDBAnalytics* DatabaseAnalyticsManager::Record() const {
    Profile* p = ProfileServices::Get().Profile_();
    return p ? &p->UserDBAnalytics : nullptr;
}

// The blanks go because events carry their IDs that way: "King Dog" is counted under "KingDog".
std::vector<std::string> DatabaseAnalyticsManager::PremiumBoosterKeys() {
    std::vector<std::string> keys;
    for (BoosterBase* b : Boosters::All())
        if (b && b->Type() == Boosters::Types::Premium) keys.push_back(WithoutBlanks(b->Name()));
    return keys;
}

void DatabaseAnalyticsManager::Initialize() {
    // A second Initialize replaces the first registration; with both alive, each event would be
    // counted twice.
    if (token_) GEvent_OnLaunchAnalytic::UnregisterListener(token_);
    token_ = GEvent_OnLaunchAnalytic::RegisterListener(
        [this](GEvent_OnLaunchAnalytic& e) { OnLaunchAnalyticListener(e); }, this);
    InitializeDictionaries();
}

void DatabaseAnalyticsManager::InitializeDictionaries() {
    UserDBAnalytics* r = Record();
    if (!r) return;
    const SerializedCurrencyDictionary boosters = Template(PremiumBoosterKeys());
    FillWhenEmpty(r->TotalBoostersShow, boosters);
    FillWhenEmpty(r->TotalBoostersBuyByCoins, boosters);
    FillWhenEmpty(r->TotalBoostersBuyByIAP, boosters);
    std::vector<std::string> offerKeys;
    // The offers come from the remote configuration, which is why the module names "Remote Config"
    // among its dependencies.
    for (const SpecialOfferData& offer :
         RemoteConfigManager::InternalAdsSettings().SPECIAL_OFFERS_DATA)
        offerKeys.push_back(WithoutBlanks(offer.ID));
    const SerializedCurrencyDictionary offers = Template(offerKeys);
    FillWhenEmpty(r->TotalSpecialOffersShow, offers);
    FillWhenEmpty(r->TotalSpecialOffersBuy, offers);
}

void DatabaseAnalyticsManager::OnLaunchAnalyticListener(const GEvent_OnLaunchAnalytic& e) {
    AddAnalytic(e.type, e.eventID);
    RefreshSnapshot();
    if (e.sendToDB) WriteInFirebaseDB();
}

void DatabaseAnalyticsManager::AddAnalytic(DBAnalyticsTypes type, const std::string& eventID) {
    UserDBAnalytics* r = Record();
    if (!r) return;
    // Only the five types that count in a map read eventID. NONE changes no counter, yet the
    // listener still refreshes the snapshot and may write the record.
    switch (type) {
        case DBAnalyticsTypes::WIN_GAME:
            ++r->WinGames;
            break;
        case DBAnalyticsTypes::LOSE_GAME:
            ++r->LoseGames;
            break;
        case DBAnalyticsTypes::RUN_OUT_OF_BOOSTERS:
            ++r->TotalRunOutOfBoosters;
            break;
        case DBAnalyticsTypes::BOOSTER_USED:
            ++r->TotalBoostersUsed;
            break;
        case DBAnalyticsTypes::SHOW_BOOSTER:
            Count(r->TotalBoostersShow, eventID);
            break;
        case DBAnalyticsTypes::BUY_BOOSTER_BY_IAP:
            Count(r->TotalBoostersBuyByIAP, eventID);
            break;
        case DBAnalyticsTypes::BUY_BOOSTER_BY_COINS:
            Count(r->TotalBoostersBuyByCoins, eventID);
            break;
        case DBAnalyticsTypes::SHOW_SPECIAL_OFFER:
            Count(r->TotalSpecialOffersShow, eventID);
            break;
        case DBAnalyticsTypes::BUY_SPECIAL_OFFER:
            Count(r->TotalSpecialOffersBuy, eventID);
            break;
        case DBAnalyticsTypes::NONE:
            break;
    }
}

void DatabaseAnalyticsManager::RefreshSnapshot() {
    Profile* p = ProfileServices::Get().Profile_();
    if (!p) return;
    UserDBAnalytics& r = p->UserDBAnalytics;
    CurrencyManager* m = CurrencyManager::i();
    // The currency service's "unknown" mark never reaches the record: an unknown balance
    // keeps the last value (a premium booster's stock reads as none).
    auto known = [m](const std::string& key, int* out) {
        const int v = m ? m->GetCurrency(key) : CurrencyManager::UNKNOWN;
        if (v == CurrencyManager::UNKNOWN) return false;
        *out = v;
        return true;
    };
    known(CurrencyManager::MONEY, &r.Coins);
    known(CurrencyManager::GAMES, &r.TotalGames);
    // Without a user the avatar and trophy totals keep their last values, and the boosters below
    // read as locked.
    if (p->User) {
        r.TotalAvatars = static_cast<int>(p->User->UnlockedAvatars().size());
        r.TotalTrophies = static_cast<int>(p->User->UnlockedChallengeTrophies().size());
    }
    // Built anew on each refresh, so the map holds just the premium boosters registered now.
    SerializedCurrencyDictionary gold;
    for (BoosterBase* b : Boosters::All()) {
        if (!b || b->Type() != Boosters::Types::Premium) continue;
        bool unlocked = false;
        if (p->User) {
            // The unlocked list and the currency service use the full name; only the record's key
            // drops the blanks.
            const auto& list = p->User->UnlockedBoosters();
            unlocked = std::find(list.begin(), list.end(), b->Name()) != list.end();
        }
        const std::string key = WithoutBlanks(b->Name());
        int stock = 0;
        known(b->Name(), &stock);
        // -1 marks a locked booster, whatever its stock: 3 in stock gives 3 when unlocked and -1
        // when locked. An unlocked booster with no known stock gives 0.
        if (!gold.ContainsKey(key)) gold.Add(key, unlocked ? stock : -1);
    }
    r.GoldBoosters = std::move(gold);
}

void DatabaseAnalyticsManager::WriteInFirebaseDB() {
    Profile* p = ProfileServices::Get().Profile_();
    // A player whose online account does not exist yet: the counters wait in the profile.
    if (!p || !p->User || p->User->UserId().empty()) return;
    FirebaseDBManager_Template* db = FirebaseDBManager_Template::i();
    if (!db) {
        Trace::LogWarning(
            "DatabaseAnalytics: no online database; the statistics wait in the profile");
        return;
    }
    // The record goes through JSON text to become the database's own value type; if that parse
    // fails, nothing is written or counted.
    auto value = platform::DbValue::Parse(p->UserDBAnalytics.GetSerialized().dump());
    if (!value) return;
    // Counts the writes handed over, before their outcome is known.
    ++writes_;
    db->SetValueAsync(std::string(ANALYTICS_PATH) + p->User->UserId(), std::move(*value), nullptr);
}

void DatabaseAnalyticsManager::DumpState(nlohmann::json& out) const {
    out["listening"] = static_cast<bool>(token_);
    out["writes"] = writes_;
}

void DatabaseAnalyticsInitializer::Initialize(VelmorInitParameters parameters) {
    if (parameters.gameObject)
        if (auto* m = parameters.gameObject->AddComponent<DatabaseAnalyticsManager>())
            m->Initialize();
    // Runs even when there is no game object or no manager was added, so start-up can go on
    // without this module.
    if (parameters.Callback) parameters.Callback();
}
