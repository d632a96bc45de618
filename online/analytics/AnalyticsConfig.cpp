/*
 * Reads the analytics settings from JSON and defines how grouped configurations are copied.
 * AnalyticsSettings::FromJson looks up one key per event and passes its object to the from_json
 * overload for that configuration's type. The counted and grouped readers first run the plain
 * reader on their base part, then add their own fields. Each field goes through Field, so a bad
 * value costs only that field and the rest are still read.
 */
#include "online/analytics/AnalyticsConfig.h"

#include "framework/JsonField.h"

using Json = nlohmann::ordered_json;

SingleAnaltticConfig_SpecialGrouping::SingleAnaltticConfig_SpecialGrouping(
    const SingleAnaltticConfig_SpecialGrouping& other)
    : SingleAnalyticConfig(other) {
    for (const auto& [name, threshold] : other.SpecialGroupingDic)
        SpecialGroupingDic.Add(name, threshold);
}

SingleAnaltticConfig_SpecialGrouping& SingleAnaltticConfig_SpecialGrouping::operator=(
    const SingleAnaltticConfig_SpecialGrouping& other) {
    // The table is emptied below before it is refilled, so assigning an object to itself would
    // lose its entries without this check.
    if (this == &other) return *this;
    SingleAnalyticConfig::operator=(other);
    // Start from an empty table, so entries of the old value do not mix with the copied ones.
    SpecialGroupingDic = SpecialGroupingAnalyticDictionary_int();
    for (const auto& [name, threshold] : other.SpecialGroupingDic)
        SpecialGroupingDic.Add(name, threshold);
    return *this;
}

namespace {

// Catches per field rather than per object, so the fields after a mistyped one are still read.
template <typename V>
void Field(const Json& j, const char* key, V& out) {
    try {
        JsonField(j, key, out);
    } catch (const std::exception&) {
        // A mistyped field keeps its default.
    }
}

}  // namespace

void from_json(const Json& j, SingleAnalyticConfig& c) {
    if (!j.is_object()) return;
    Field(j, "Use", c.Use);
    Field(j, "LegacyAnalytic", c.LegacyAnalytic);
    Field(j, "Text", c.Text);
    Field(j, "ParameterName", c.ParameterName);
    // Starts from the current value, so a field that cannot be read leaves the enum as it was. The
    // range is not checked here: a 7 is kept, and Languages then yields no builds for it.
    int localize = static_cast<int>(c.Localize);
    Field(j, "Localize", localize);
    c.Localize = static_cast<AnalyticsLocalizeType>(localize);
    Field(j, "AmountOfDigits", c.AmountOfDigits);
    int order = static_cast<int>(c.FormatOrder);
    Field(j, "FormatOrder", order);
    // An order outside the four is read as the first.
    c.FormatOrder =
        order >= 0 && order <= 3 ? static_cast<AnalyticsOrder>(order) : AnalyticsOrder::N_X_L;
}

void from_json(const Json& j, SingleAnalyticConfig_x& c) {
    // The cast picks the plain overload; without it this function would call itself endlessly.
    from_json(j, static_cast<SingleAnalyticConfig&>(c));
    if (!j.is_object()) return;
    Field(j, "UniqueID", c.UniqueID);
    // Taken as read, zero and negative values included; the counted LaunchEvent treats anything
    // below 2 as "send every count".
    Field(j, "GroupSize", c.GroupSize);
}

void from_json(const Json& j, SingleAnaltticConfig_SpecialGrouping& c) {
    from_json(j, static_cast<SingleAnalyticConfig&>(c));
    if (!j.is_object()) return;
    Field(j, "SpecialGroupingDic", c.SpecialGroupingDic);
}

// Adds to *missing without clearing it. If j is not an object, every key is reported and all
// configurations keep their defaults.
AnalyticsSettings AnalyticsSettings::FromJson(const Json& j, std::vector<std::string>* missing) {
    AnalyticsSettings s;
    // The generic parameter keeps the member's own type, which selects the matching from_json. A
    // key whose value is not an object counts as missing too.
    auto read = [&](const char* key, auto& config) {
        auto it = j.is_object() ? j.find(key) : j.end();
        if (j.is_object() && it != j.end() && it->is_object()) {
            from_json(*it, config);
        } else if (missing) {
            missing->push_back(key);
        }
    };
    // Keys are matched exactly, so "Level" and "Level_X" are separate entries. A configuration
    // added to the class needs a line here as well; otherwise it keeps its defaults and is not
    // reported as missing.
    read("NewUser", s.NewUser);
    read("Level", s.Level);
    read("Level_X", s.Level_X);
    read("Share", s.Share);
    read("ShareScreenshot", s.ShareScreenshot);
    read("Interstitial_X", s.Interstitial_X);
    read("Rewarded_X", s.Rewarded_X);
    read("AdClickedRewarded", s.AdClickedRewarded);
    read("AdClickedInterstitial", s.AdClickedInterstitial);
    read("AdClickedBanner", s.AdClickedBanner);
    read("Game", s.Game);
    read("Hint", s.Hint);
    read("Coins", s.Coins);
    read("ViewedSpecialRewarded", s.ViewedSpecialRewarded);
    read("TotalSpecialRewarded", s.TotalSpecialRewarded);
    read("NotificationClicked", s.NotificationClicked);
    read("DailyGiftTaken", s.DailyGiftTaken);
    read("MatchBotPoints", s.MatchBotPoints);
    read("JustExtra", s.JustExtra);
    read("GamesPlayed", s.GamesPlayed);
    read("SinglePlayer", s.SinglePlayer);
    read("Booster", s.Booster);
    read("BuyBoosterByCoins", s.BuyBoosterByCoins);
    read("BuyBoosterByIAP", s.BuyBoosterByIAP);
    read("ShowBoosterByIAP", s.ShowBoosterByIAP);
    read("ClickBoosterByIAP", s.ClickBoosterByIAP);
    read("BuySpecialOffer", s.BuySpecialOffer);
    read("ShowSpecialOffer", s.ShowSpecialOffer);
    read("ClickSpecialOffer", s.ClickSpecialOffer);
    read("BuySpin", s.BuySpin);
    read("ChallengeRewardClaimed", s.ChallengeRewardClaimed);
    read("Screen", s.Screen);
    read("ConnectedWithFacebook", s.ConnectedWithFacebook);
    read("RunOutOfBoosters", s.RunOutOfBoosters);
    return s;
}
