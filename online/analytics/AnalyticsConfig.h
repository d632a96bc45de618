#pragma once

// The configurations the analytics event names are built from, and the settings asset that
// holds one per event ("AnalyticsSettings", resources/Analytics/AnalyticsSettings.json).
//
//   {"Booster": {"Use": true, "LegacyAnalytic": false, "Text": "Booster",
//                "ParameterName": "level", "Localize": 1, "AmountOfDigits": 0,
//                "FormatOrder": 0, "SpecialGroupingDic": {"_keys": [], "_values": []}}, ...}
//
// Localize: Yes 0 (with the language code), No 1 (without), Both 2 (twice: first without).
// FormatOrder: N_X_L 0, L_N_X 1, X_L_N 2, L_X_N 3 (N: text and extra text; X: amount or group;
// L: language code). A counted configuration adds "UniqueID" and "GroupSize"; a grouped one
// "SpecialGroupingDic" (group name -> threshold).

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "framework/SerializableDictionary.h"

enum class AnalyticsLocalizeType : int { Yes = 0, No = 1, Both = 2 };
enum class AnalyticsOrder : int { N_X_L = 0, L_N_X = 1, X_L_N = 2, L_X_N = 3 };

using SpecialGroupingAnalyticDictionary_int = SerializableDictionary<std::string, int>;

// A plain event.
class SingleAnalyticConfig {
  public:
    bool Use = false;
    bool LegacyAnalytic = false;
    std::string Text;
    std::string ParameterName;
    // Kept as read (a value outside 0..2 sends nothing).
    AnalyticsLocalizeType Localize = AnalyticsLocalizeType::Yes;
    int AmountOfDigits = 0;
    AnalyticsOrder FormatOrder = AnalyticsOrder::N_X_L;

    SingleAnalyticConfig() = default;
    SingleAnalyticConfig(const SingleAnalyticConfig&) = default;
    SingleAnalyticConfig& operator=(const SingleAnalyticConfig&) = default;
    virtual ~SingleAnalyticConfig() = default;
};

// A counted event: goes out on every GroupSize-th count of its counter UniqueID.
class SingleAnalyticConfig_x : public SingleAnalyticConfig {
  public:
    std::string UniqueID;
    int GroupSize = 1;

    SingleAnalyticConfig_x() = default;
    SingleAnalyticConfig_x(const SingleAnalyticConfig_x&) = default;
    SingleAnalyticConfig_x& operator=(const SingleAnalyticConfig_x&) = default;
};

// A grouped event: the group is the name of the highest threshold reached.
class SingleAnaltticConfig_SpecialGrouping : public SingleAnalyticConfig {
  public:
    SpecialGroupingAnalyticDictionary_int SpecialGroupingDic;

    SingleAnaltticConfig_SpecialGrouping() = default;
    // The table is copied entry by entry, in order, into a table of its own.
    SingleAnaltticConfig_SpecialGrouping(const SingleAnaltticConfig_SpecialGrouping& other);
    SingleAnaltticConfig_SpecialGrouping& operator=(const SingleAnaltticConfig_SpecialGrouping&);
};

// Readers keep the defaults of missing or mistyped fields.
void from_json(const nlohmann::ordered_json& j, SingleAnalyticConfig& c);
void from_json(const nlohmann::ordered_json& j, SingleAnalyticConfig_x& c);
void from_json(const nlohmann::ordered_json& j, SingleAnaltticConfig_SpecialGrouping& c);

class AnalyticsSettings {
  public:
    static constexpr const char* folder = "Assets/VelmorPlugins/Analytics/Resources";
    static constexpr const char* fileName = "AnalyticsSettings.asset";
    static std::string AssetLocation() { return std::string(folder) + "/" + fileName; }

    // The framework's events.
    SingleAnalyticConfig NewUser;
    SingleAnalyticConfig Level;
    SingleAnalyticConfig_x Level_X;
    SingleAnalyticConfig Share;
    SingleAnalyticConfig ShareScreenshot;
    SingleAnalyticConfig_x Interstitial_X;
    SingleAnalyticConfig_x Rewarded_X;
    SingleAnalyticConfig AdClickedRewarded;
    SingleAnalyticConfig AdClickedInterstitial;
    SingleAnalyticConfig AdClickedBanner;
    SingleAnalyticConfig Game;
    SingleAnalyticConfig Hint;
    SingleAnaltticConfig_SpecialGrouping Coins;
    SingleAnaltticConfig_SpecialGrouping ViewedSpecialRewarded;
    SingleAnaltticConfig_SpecialGrouping TotalSpecialRewarded;
    SingleAnalyticConfig NotificationClicked;
    SingleAnalyticConfig DailyGiftTaken;
    // The game's events.
    SingleAnalyticConfig MatchBotPoints;
    SingleAnalyticConfig JustExtra;
    SingleAnalyticConfig GamesPlayed;
    SingleAnalyticConfig SinglePlayer;
    SingleAnaltticConfig_SpecialGrouping Booster;
    SingleAnaltticConfig_SpecialGrouping BuyBoosterByCoins;
    SingleAnaltticConfig_SpecialGrouping BuyBoosterByIAP;
    SingleAnaltticConfig_SpecialGrouping ShowBoosterByIAP;
    SingleAnaltticConfig_SpecialGrouping ClickBoosterByIAP;
    SingleAnaltticConfig_SpecialGrouping BuySpecialOffer;
    SingleAnaltticConfig_SpecialGrouping ShowSpecialOffer;
    SingleAnaltticConfig_SpecialGrouping ClickSpecialOffer;
    SingleAnalyticConfig BuySpin;
    SingleAnalyticConfig ChallengeRewardClaimed;
    SingleAnaltticConfig_SpecialGrouping Screen;
    SingleAnalyticConfig ConnectedWithFacebook;
    SingleAnalyticConfig RunOutOfBoosters;

    // Every configuration from the asset's JSON; one that is missing keeps its defaults and
    // is named in *missing (the asset is expected to configure every event).
    static AnalyticsSettings FromJson(const nlohmann::ordered_json& j,
                                      std::vector<std::string>* missing = nullptr);
};
