#pragma once

// Small records kept whole in the player profile, with their JSON forms.
// UserDBAnalytics and IAP_Sale are the records only: their behaviour belongs
// to the statistics and store modules (the quest records are player/quests).

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "framework/SerializableDictionary.h"
#include "framework/JsonField.h"

// JsonField that also keeps the current value when a nested record's reader
// refuses the stored value (a damaged field never loses the whole profile).
template <class V>
bool ProfileField(const nlohmann::ordered_json& j, const char* key, V& out) {
    try {
        return JsonField(j, key, out);
    } catch (const std::exception&) {
        return false;
    }
}

enum class GDPRAnswerEnum : int { NoAnswer = 0, AnswerYes = 1, AnswerNo = 2 };

// Language codes of the settings (10 = English).
enum class Language : int {
    Afrikaans = 0,
    Arabic,
    Basque,
    Belarusian,
    Bulgarian,
    Catalan,
    Chinese,
    Czech,
    Danish,
    Dutch,
    English,
    Estonian,
    Faroese,
    Finnish,
    French,
    German,
    Greek,
    Hebrew,
    Hungarian,
    Icelandic,
    Indonesian,
    Italian,
    Japanese,
    Korean,
    Latvian,
    Lithuanian,
    Norwegian,
    Polish,
    Portuguese,
    Romanian,
    Russian,
    SerboCroatian,
    Slovak,
    Slovenian,
    Spanish,
    Swedish,
    Thai,
    Turkish,
    Ukrainian,
    Vietnamese,
    ChineseSimplified,
    ChineseTraditional,
    Unknown
};

class PlayerConfig_Template {
  public:
    Language ChosenLanguage = Language::English;
    float _masterSoundVolume = 1.0f;
    float _masterMusicVolume = 1.0f;
    bool _useNotifications = true;

    PlayerConfig_Template() = default;
    PlayerConfig_Template(Language lenguage, float masterSoundVolume, float masterMusicVolume)
        : ChosenLanguage(lenguage),
          _masterSoundVolume(std::clamp(masterSoundVolume, 0.0f, 1.0f)),
          _masterMusicVolume(std::clamp(masterMusicVolume, 0.0f, 1.0f)) {}

    float MasterSoundVolume() const { return _masterSoundVolume; }
    void MasterSoundVolume(float v) { _masterSoundVolume = std::clamp(v, 0.0f, 1.0f); }
    float MasterMusicVolume() const { return _masterMusicVolume; }
    void MasterMusicVolume(float v) { _masterMusicVolume = std::clamp(v, 0.0f, 1.0f); }
    bool UseNotifications() const { return _useNotifications; }
    void UseNotifications(bool v) { _useNotifications = v; }

    bool operator==(const PlayerConfig_Template&) const = default;
};

class PlayerConfig : public PlayerConfig_Template {
  public:
    using PlayerConfig_Template::PlayerConfig_Template;
};

void to_json(nlohmann::ordered_json& j, const PlayerConfig& c);
void from_json(const nlohmann::ordered_json& j, PlayerConfig& c);

// x2-mode state.
struct SugarTimeState {
    bool active = false;
    int gamesCounter = 0;
    int gamesLeft = 0;
    bool operator==(const SugarTimeState&) const = default;
};
void to_json(nlohmann::ordered_json& j, const SugarTimeState& s);
void from_json(const nlohmann::ordered_json& j, SugarTimeState& s);

// Per-player statistics mirrored to the online database.
struct UserDBAnalytics {
    int Coins = 0;
    SerializedCurrencyDictionary GoldBoosters;
    int WinGames = 0;
    int LoseGames = 0;
    int TotalGames = 0;
    int TotalRunOutOfBoosters = 0;
    int TotalBoostersUsed = 0;
    SerializedCurrencyDictionary TotalBoostersBuyByIAP;
    SerializedCurrencyDictionary TotalBoostersBuyByCoins;
    SerializedCurrencyDictionary TotalBoostersShow;
    SerializedCurrencyDictionary TotalSpecialOffersBuy;
    SerializedCurrencyDictionary TotalSpecialOffersShow;
    int TotalAvatars = 0;
    int TotalTrophies = 0;

    // The online record, keys in the record's order: numbers as they are, each map as a map
    // of key to amount (a missing one as an empty map).
    nlohmann::ordered_json GetSerialized() const;
};
void to_json(nlohmann::ordered_json& j, const UserDBAnalytics& a);
void from_json(const nlohmann::ordered_json& j, UserDBAnalytics& a);

enum class IAP_SaleType : int { None = 0, Sale50percent = 1 };

// The store's timed sale.
struct IAP_Sale {
    IAP_SaleType _typeOfSale = IAP_SaleType::None;
    std::int64_t _expiryDate = 0;
    // No sale, expiring now.
    static IAP_Sale New();
    // Type not None and the expiry not before the device's local now.
    bool isOnSale() const;
};
void to_json(nlohmann::ordered_json& j, const IAP_Sale& s);
void from_json(const nlohmann::ordered_json& j, IAP_Sale& s);

