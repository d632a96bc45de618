/*
 * Converts the profile's small records to and from JSON and decides whether a timed sale is
 * running. The to_json and from_json overloads are the ones nlohmann/json finds by argument type,
 * so a containing record can be written or read whole. Writers rebuild the object from scratch,
 * and readers fill an existing record field by field through ProfileField, so a refused field
 * leaves the others loaded. Key strings must match between a record's writer and reader, because a
 * key renamed on one side would no longer load. UserDBAnalytics has a second, write-only form for
 * the online database.
 */
#include "player/profile/ProfileRecords.h"

#include "framework/Extensions.h"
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
    // Read into an int first, so a number outside the enum never reaches ChosenLanguage.
    // Language::Unknown is 42, so a stored 42 is accepted, while 43 or -1 keeps the current
    // language.
    int language = static_cast<int>(c.ChosenLanguage);
    if (ProfileField(j, "ChosenLanguage", language) && language >= 0 &&
        language <= static_cast<int>(Language::Unknown))
        c.ChosenLanguage = static_cast<Language>(language);
    float v = c._masterSoundVolume;
    // Goes through the setter for its clamp to 0..1: a stored 1.7 becomes 1.0 and -0.2 becomes
    // 0.0.
    if (ProfileField(j, "_masterSoundVolume", v)) c.MasterSoundVolume(v);
    v = c._masterMusicVolume;
    if (ProfileField(j, "_masterMusicVolume", v)) c.MasterMusicVolume(v);
    ProfileField(j, "_useNotifications", c._useNotifications);
}

void to_json(Json& j, const SugarTimeState& s) {
    j = Json::object();
    j["active"] = s.active;
    j["gamesCounter"] = s.gamesCounter;
    j["gamesLeft"] = s.gamesLeft;
}

void from_json(const Json& j, SugarTimeState& s) {
    // Fields load independently: if gamesCounter holds text, it keeps its current value while
    // active and gamesLeft are still read.
    ProfileField(j, "active", s.active);
    ProfileField(j, "gamesCounter", s.gamesCounter);
    ProfileField(j, "gamesLeft", s.gamesLeft);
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

// Uses the same keys as to_json, but the five currency maps and GoldBoosters pass through
// ToFirebaseDBSerialized. A counter added to the record needs a line here, in to_json and in
// from_json.
Json UserDBAnalytics::GetSerialized() const {
    Json j = Json::object();
    j["Coins"] = Coins;
    j["GoldBoosters"] = Extensions::ToFirebaseDBSerialized(&GoldBoosters);
    j["WinGames"] = WinGames;
    j["LoseGames"] = LoseGames;
    j["TotalGames"] = TotalGames;
    j["TotalRunOutOfBoosters"] = TotalRunOutOfBoosters;
    j["TotalBoostersUsed"] = TotalBoostersUsed;
    j["TotalBoostersBuyByIAP"] = Extensions::ToFirebaseDBSerialized(&TotalBoostersBuyByIAP);
    j["TotalBoostersBuyByCoins"] = Extensions::ToFirebaseDBSerialized(&TotalBoostersBuyByCoins);
    j["TotalBoostersShow"] = Extensions::ToFirebaseDBSerialized(&TotalBoostersShow);
    j["TotalSpecialOffersBuy"] = Extensions::ToFirebaseDBSerialized(&TotalSpecialOffersBuy);
    j["TotalSpecialOffersShow"] = Extensions::ToFirebaseDBSerialized(&TotalSpecialOffersShow);
    j["TotalAvatars"] = TotalAvatars;
    j["TotalTrophies"] = TotalTrophies;
    return j;
}

void from_json(const Json& j, UserDBAnalytics& a) {
    ProfileField(j, "Coins", a.Coins);
    ProfileField(j, "GoldBoosters", a.GoldBoosters);
    ProfileField(j, "WinGames", a.WinGames);
    ProfileField(j, "LoseGames", a.LoseGames);
    ProfileField(j, "TotalGames", a.TotalGames);
    ProfileField(j, "TotalRunOutOfBoosters", a.TotalRunOutOfBoosters);
    ProfileField(j, "TotalBoostersUsed", a.TotalBoostersUsed);
    ProfileField(j, "TotalBoostersBuyByIAP", a.TotalBoostersBuyByIAP);
    ProfileField(j, "TotalBoostersBuyByCoins", a.TotalBoostersBuyByCoins);
    ProfileField(j, "TotalBoostersShow", a.TotalBoostersShow);
    ProfileField(j, "TotalSpecialOffersBuy", a.TotalSpecialOffersBuy);
    ProfileField(j, "TotalSpecialOffersShow", a.TotalSpecialOffersShow);
    ProfileField(j, "TotalAvatars", a.TotalAvatars);
    ProfileField(j, "TotalTrophies", a.TotalTrophies);
}

IAP_Sale IAP_Sale::New() {
    IAP_Sale s;
    // Stored in DateTime's binary form, which isOnSale decodes with FromBinary. With the type
    // still None, isOnSale answers false whatever the date.
    s._expiryDate = DateTime::Now().ToBinary();
    return s;
}

bool IAP_Sale::isOnSale() const {
    // The negated "less than" keeps the expiry instant itself on sale: an expiry of 12:00:00 still
    // counts at exactly 12:00:00 and ends just after it.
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
    if (ProfileField(j, "_typeOfSale", type)) s._typeOfSale = static_cast<IAP_SaleType>(type);
    ProfileField(j, "_expiryDate", s._expiryDate);
}

