/*
 * Converts the profile's records to and from JSON through the to_json and from_json functions that
 * nlohmann finds by argument type. Writers use ordered JSON, so keys are stored in the order they
 * are assigned. Readers fill an existing object field by field through JsonField, whose result
 * guards the values that need a range check or a setter. QuestProfile works differently: it keeps
 * the raw JSON object, so keys this code does not know survive a load and a save.
 */
#include "gameflow/profile/ProfileRecords.h"

#include "framework/time/DateTime.h"

using Json = nlohmann::ordered_json;

void to_json(Json& j, const PlayerConfig& c) {
    j = Json::object();
    j["ChosenLanguage"] = static_cast<int>(c.ChosenLanguage);
    j["_masterSoundVolume"] = c._masterSoundVolume;
    j["_masterMusicVolume"] = c._masterMusicVolume;
    j["_useNotifications"] = c._useNotifications;
}

void from_json(const Json& j, PlayerConfig& c) {
    int language = static_cast<int>(c.ChosenLanguage);
    // A number outside the enum leaves the current language alone. Language::Unknown itself is
    // accepted, being the upper bound.
    if (JsonField(j, "ChosenLanguage", language) && language >= 0 &&
        language <= static_cast<int>(Language::Unknown))
        c.ChosenLanguage = static_cast<Language>(language);
    // Volumes go through their setters instead of straight into the fields, and only when the key
    // was read.
    float v = c._masterSoundVolume;
    if (JsonField(j, "_masterSoundVolume", v)) c.MasterSoundVolume(v);
    v = c._masterMusicVolume;
    if (JsonField(j, "_masterMusicVolume", v)) c.MasterMusicVolume(v);
    JsonField(j, "_useNotifications", c._useNotifications);
}

void to_json(Json& j, const SugarTimeState& s) {
    j = Json::object();
    j["active"] = s.active;
    j["gamesCounter"] = s.gamesCounter;
    j["gamesLeft"] = s.gamesLeft;
}

void from_json(const Json& j, SugarTimeState& s) {
    JsonField(j, "active", s.active);
    JsonField(j, "gamesCounter", s.gamesCounter);
    JsonField(j, "gamesLeft", s.gamesLeft);
}

void to_json(Json& j, const UserDBAnalytics& a) {
    j = Json::object();
    j["Coins"] = a.Coins;
    j["GoldBoosters"] = a.GoldBoosters;
    j["WinGames"] = a.WinGames;
    j["LoseGames"] = a.LoseGames;
    j["TotalGames"] = a.TotalGames;
    j["TotalRunOutOfBoosters"] = a.TotalRunOutOfBoosters;
    j["TotalBoostersUsed"] = a.TotalBoostersUsed;
    j["TotalBoostersBuyByIAP"] = a.TotalBoostersBuyByIAP;
    j["TotalBoostersBuyByCoins"] = a.TotalBoostersBuyByCoins;
    j["TotalBoostersShow"] = a.TotalBoostersShow;
    j["TotalSpecialOffersBuy"] = a.TotalSpecialOffersBuy;
    j["TotalSpecialOffersShow"] = a.TotalSpecialOffersShow;
    j["TotalAvatars"] = a.TotalAvatars;
    j["TotalTrophies"] = a.TotalTrophies;
}

void from_json(const Json& j, UserDBAnalytics& a) {
    JsonField(j, "Coins", a.Coins);
    JsonField(j, "GoldBoosters", a.GoldBoosters);
    JsonField(j, "WinGames", a.WinGames);
    JsonField(j, "LoseGames", a.LoseGames);
    JsonField(j, "TotalGames", a.TotalGames);
    JsonField(j, "TotalRunOutOfBoosters", a.TotalRunOutOfBoosters);
    JsonField(j, "TotalBoostersUsed", a.TotalBoostersUsed);
    JsonField(j, "TotalBoostersBuyByIAP", a.TotalBoostersBuyByIAP);
    JsonField(j, "TotalBoostersBuyByCoins", a.TotalBoostersBuyByCoins);
    JsonField(j, "TotalBoostersShow", a.TotalBoostersShow);
    JsonField(j, "TotalSpecialOffersBuy", a.TotalSpecialOffersBuy);
    JsonField(j, "TotalSpecialOffersShow", a.TotalSpecialOffersShow);
    JsonField(j, "TotalAvatars", a.TotalAvatars);
    JsonField(j, "TotalTrophies", a.TotalTrophies);
}

IAP_Sale IAP_Sale::New() {
    IAP_Sale s;
    // The expiry starts at the present moment, so the sale lapses as soon as the clock moves on
    // unless a later date is set.
    s._expiryDate = DateTime::Now().ToBinary();
    return s;
}

bool IAP_Sale::isOnSale() const {
    // The end is inclusive: a sale that expires exactly now still counts. A sale of type None is
    // off whatever its date.
    return _typeOfSale != IAP_SaleType::None &&
           !(DateTime::FromBinary(_expiryDate) < DateTime::Now());
}

void to_json(Json& j, const IAP_Sale& s) {
    j = Json::object();
    j["_typeOfSale"] = static_cast<int>(s._typeOfSale);
    j["_expiryDate"] = s._expiryDate;
}

void from_json(const Json& j, IAP_Sale& s) {
    int type = static_cast<int>(s._typeOfSale);
    if (JsonField(j, "_typeOfSale", type)) s._typeOfSale = static_cast<IAP_SaleType>(type);
    JsonField(j, "_expiryDate", s._expiryDate);
}

// Gives every known key a value, null for quests and an empty array for lists, so readers can
// index them without checking.
Json QuestProfile::Empty() {
    Json j = Json::object();
    for (const char* key : kQuestKeys) j[key] = nullptr;
    for (const char* key : kListKeys) j[key] = Json::array();
    return j;
}

void to_json(Json& j, const QuestProfile& q) {
    // Known keys first, in their order, then whatever else was stored.
    j = Json::object();
    // The stored value must be a JSON object here, because value() throws on other types.
    for (const char* key : QuestProfile::kQuestKeys) j[key] = q.stored.value(key, Json(nullptr));
    for (const char* key : QuestProfile::kListKeys) {
        auto it = q.stored.find(key);
        // A list that is missing or holds another type is written as an empty array.
        j[key] = it != q.stored.end() && it->is_array() ? *it : Json::array();
    }
    for (auto it = q.stored.begin(); it != q.stored.end(); ++it)
        if (!j.contains(it.key())) j[it.key()] = it.value();
}

void from_json(const Json& j, QuestProfile& q) {
    // Input that is not an object, such as null, leaves the profile as it was.
    if (!j.is_object()) return;
    q.stored = QuestProfile::Empty();
    for (auto it = j.begin(); it != j.end(); ++it) q.stored[it.key()] = it.value();
    // This runs after the copy, since the input may have put null or a number where a list
    // belongs.
    for (const char* key : QuestProfile::kListKeys)
        if (!q.stored[key].is_array()) q.stored[key] = Json::array();
}
