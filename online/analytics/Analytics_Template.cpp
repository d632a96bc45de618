/*
 * Builds analytics event names from configurations and sends them to the platform's analytics
 * client. Bus events, the end of a session and ad hooks reach listeners, which pick a
 * configuration and call a LaunchEvent overload: plain, counted or grouped. That overload decides
 * whether to send and how many builds to make, then LaunchEvent_ chooses the legacy or the new
 * name format. Initialize must have received the settings before the bus listeners exist. Counters
 * live in the dictionary from CountDictionary, and the ad handlers find the component through i().
 */
#include "online/analytics/Analytics_Template.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "framework/GEvents.h"
#include "framework/Trace.h"
#include "online/gate/Firebase_Template.h"
#include "platform/analytics/AnalyticsClient.h"
#include "ui/localization/Localization.h"

namespace {

// Looks at the object's real type, so a counted configuration is recognised through a base
// reference too.
bool IsCounted(const SingleAnalyticConfig& config) {
    return dynamic_cast<const SingleAnalyticConfig_x*>(&config) != nullptr;
}

void RemoveLast(std::string& s) {
    if (!s.empty()) s.pop_back();
}

// The part letters of an order, in order ("N_X_L" gives N, X, L).
std::vector<char> Parts(AnalyticsOrder order) {
    // Values outside the enum also end at the last return and read as N, X, L.
    switch (order) {
        case AnalyticsOrder::L_N_X:
            return {'L', 'N', 'X'};
        case AnalyticsOrder::X_L_N:
            return {'X', 'L', 'N'};
        case AnalyticsOrder::L_X_N:
            return {'L', 'X', 'N'};
        case AnalyticsOrder::N_X_L:
            break;
    }
    return {'N', 'X', 'L'};
}

// The localize rule shared by the three kinds: which builds to make, in order.
std::vector<bool> Languages(AnalyticsLocalizeType localize) {
    switch (localize) {
        case AnalyticsLocalizeType::Yes:
            return {true};
        case AnalyticsLocalizeType::No:
            return {false};
        case AnalyticsLocalizeType::Both:
            return {false, true};
    }
    return {};  // any other value: nothing is sent
}

}  // namespace

AnalyticsServices& AnalyticsServices::Get() {
    static AnalyticsServices s;
    return s;
}

// Clearing OnPlayerFinishSession also drops the subscriptions of components that are still alive;
// they hear of finished sessions again only after RegisterListeners.
void AnalyticsServices::Reset() {
    Get() = AnalyticsServices();
    OnPlayerFinishSession.Clear();
}

// The listener tokens are not copied: they belong to the source, and a copy holding them would
// unregister the source's listeners in its destructor. The copy listens to nothing until
// RegisterListeners runs on it.
Analytics_Template::Analytics_Template(const Analytics_Template& other)
    : ComponentT(other),
      Anal_Settings_Object(other.Anal_Settings_Object),
      AnalyticsSettings_(other.AnalyticsSettings_) {}

// The bus listeners capture this, so they must be gone before the object is.
Analytics_Template::~Analytics_Template() {
    RemoveListeners();
}

void Analytics_Template::Awake() {
    SingletonPersistant::Awake();
}

void Analytics_Template::Initialize(SettingsAsset settings) {
    Anal_Settings_Object = settings;
    // A null asset ends here before any listener is registered; settings read earlier stay in
    // place.
    if (!settings) {
        Trace::LogError(
            "ERROR: Analyitics Settings Scriptable Object is null o wrong Scriptable Object");
        return;
    }
    std::vector<std::string> missing;
    AnalyticsSettings_ = AnalyticsSettings::FromJson(*settings, &missing);
    // Missing events are only warned about; the settings are used with defaults in their place.
    for (const std::string& key : missing)
        Trace::LogWarning("Analytics: the settings configure no event \"" + key + "\"");
    RegisterListeners();
}

void Analytics_Template::RegisterListeners() {
    // Makes a repeated call replace the listeners; without it each bus event would be handled
    // twice.
    RemoveListeners();
    // Each event type has its own UnregisterListener. The tag is a null pointer that is never
    // dereferenced and serves only to name the type, so removers for all types fit in one list.
    auto keep = [this](auto token, auto* tag) {
        using Payload = std::remove_pointer_t<decltype(tag)>;
        tokens_.push_back([token] { Payload::UnregisterListener(token); });
    };
    keep(GEVent_Not_NotificationClicked::RegisterListener(
             [this](GEVent_Not_NotificationClicked&) { Notifications_Listener(); }, this),
         static_cast<GEVent_Not_NotificationClicked*>(nullptr));
    keep(GEvent_Day_DailyGiftRecieved::RegisterListener(
             [this](GEvent_Day_DailyGiftRecieved& e) { DailyGift_Listener(e.index); }, this),
         static_cast<GEvent_Day_DailyGiftRecieved*>(nullptr));
    keep(GEvent_Share::RegisterListener(
             [this](GEvent_Share& e) { Share_Listener(e.HasScreenshot); }, this),
         static_cast<GEvent_Share*>(nullptr));
    keep(GEvent_GF_PlayerGoesIntoNewSession::RegisterListener(
             [this](GEvent_GF_PlayerGoesIntoNewSession& e) {
                 PlayerGoesIntoSession_Listener(e.level_id);
             },
             this),
         static_cast<GEvent_GF_PlayerGoesIntoNewSession*>(nullptr));
    keep(GEvent_GF_SceneChange::RegisterListener(
             [this](GEvent_GF_SceneChange& e) { SceneChanged_Listener(e.sceneName); }, this),
         static_cast<GEvent_GF_SceneChange*>(nullptr));
    keep(GEvent_GF_NewUser::RegisterListener([this](GEvent_GF_NewUser&) { New_User_Listener(); },
                                             this),
         static_cast<GEvent_GF_NewUser*>(nullptr));
    keep(GEvent_PlayerWatchedRewarded::RegisterListener(
             [this](GEvent_PlayerWatchedRewarded& e) {
                 RewardedViewed_listener(e.origin, e.levelID, e.RouletteID);
             },
             this),
         static_cast<GEvent_PlayerWatchedRewarded*>(nullptr));
    keep(GEvent_RewardedOptionGaveToPlayer::RegisterListener(
             [this](GEvent_RewardedOptionGaveToPlayer& e) {
                 RewardedTotal_listener(e.origin, e.levelID, e.RouletteID);
             },
             this),
         static_cast<GEvent_RewardedOptionGaveToPlayer*>(nullptr));
    // This source is a delegate of AnalyticsServices and not a bus event, so its token is kept
    // apart from tokens_.
    finishToken_ = AnalyticsServices::OnPlayerFinishSession.Add(
        [this](bool won, int levelId, int coins) {
            PlayerFinishesSession_Listener(won, levelId, coins);
        },
        this);
}

// Can be called repeatedly: the list is emptied and the finish token reset, so a second call finds
// nothing to remove. OnDisable followed by the destructor does just that.
void Analytics_Template::RemoveListeners() {
    for (auto& remove : tokens_) remove();
    tokens_.clear();
    if (finishToken_) AnalyticsServices::OnPlayerFinishSession.Remove(finishToken_);
    finishToken_ = {};
}

void Analytics_Template::OnDisable() {
    UnRegisterFromAds();
    RemoveListeners();
}

// ---- screens ----

void Analytics_Template::SetScene(const std::string& sceneName, const std::string& className) {
    // Both hooks are optional. Without IsGameScene every scene is reported under its bare name;
    // without CurrentLevelId a game scene is reported with level 0.
    const auto& s = AnalyticsServices::Get();
    if (s.IsGameScene && s.IsGameScene(sceneName)) {
        SetScene_ID(sceneName, s.CurrentLevelId ? s.CurrentLevelId() : 0, className);
        return;
    }
    platform::AnalyticsClient::SetCurrentScreen(sceneName, className);
}

void Analytics_Template::SetScene_ID(const std::string& SceneName, int level_id,
                                     const std::string& ClassName) {
    // Language "EN", scene "Match" and level 7 give "EN_Match_0007".
    platform::AnalyticsClient::SetCurrentScreen(
        lang() + "_" + SceneName + "_" + Padded(level_id, 4), ClassName);
}

// ---- sending ----

std::string Analytics_Template::lang() {
    // Events may be sent before a Localization exists; the default language then supplies the
    // code.
    if (!Localization::HasInstance())
        return Localization::LanguageShortCodes(Localization::defaultLanguage).front();
    const std::vector<std::string> codes =
        Localization::LanguageShortCodes(Localization::SelectedLanguage());
    return codes.empty() ? std::string() : codes.front();
}

// The sign does not count as a digit and long numbers are not cut: (7, 3) gives "007", (-7, 3)
// gives "-007" and (1234, 3) gives "1234". With digits at 0 or below nothing is padded.
std::string Analytics_Template::Padded(long long n, int digits) {
    std::string body = std::to_string(n < 0 ? -n : n);
    if (digits > 0 && body.size() < static_cast<std::size_t>(digits))
        body.insert(0, static_cast<std::size_t>(digits) - body.size(), '0');
    return n < 0 ? "-" + body : body;
}

void Analytics_Template::LaunchEvent(SingleAnalyticConfig& config, std::optional<int> amount,
                                     const std::string& extra) {
    if (!config.Use) return;
    for (bool withLanguage : Languages(config.Localize))
        LaunchEvent_(config, withLanguage, amount, false, "", false, extra);
}

// The counter moves on each call that passes the first check, whether or not an event goes out.
// With UseCounter, or without an amount, it rises by one; otherwise it is set to the amount. At
// GroupSize 5, counts 5 and 10 are sent and 6 to 9 are not.
void Analytics_Template::LaunchEvent(SingleAnalyticConfig_x& config, std::optional<int> amount,
                                     bool UseCounter, const std::string& extra) {
    SerializedAmountOfAnalyticDictionary* counters = CountDictionary();
    if (!config.Use || !counters) return;
    // The entry has to exist before At is called; a new counter starts at 0, so its first count is
    // 1.
    if (!counters->ContainsKey(config.UniqueID)) counters->Add(config.UniqueID, 0);
    int& counter = counters->At(config.UniqueID);
    if (amount && !UseCounter)
        counter = *amount;
    else
        ++counter;
    // A group size below 1 is not a valid setting: every count then goes out.
    if (config.GroupSize > 1 && counter % config.GroupSize != 0) return;
    // The event then carries the count itself, for example 10 on the tenth call.
    if (UseCounter) amount = counter;
    for (bool withLanguage : Languages(config.Localize))
        LaunchEvent_(config, withLanguage, amount, false, "", false, extra);
}

// The amount is what gets sent, while amountToGroupBy only selects the group. With thresholds low
// 0, mid 100 and high 500, a value of 250 selects "mid". A value below the lowest threshold, or
// none, leaves the group empty.
void Analytics_Template::LaunchEvent(SingleAnaltticConfig_SpecialGrouping& config,
                                     std::optional<int> amount, std::optional<int> amountToGroupBy,
                                     bool swapSpecialGrouping) {
    std::vector<std::pair<std::string, int>> entries;
    for (const auto& [name, threshold] : config.SpecialGroupingDic)
        entries.emplace_back(name, threshold);
    // Sorts a copy, because the loop below lets the last match win and so needs ascending
    // thresholds. The stable sort keeps table order among equal thresholds, so the later entry
    // wins.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    std::string group;
    if (amountToGroupBy)
        for (const auto& [name, threshold] : entries)
            if (threshold <= *amountToGroupBy) group = name;
    // A grouped event goes out whatever its Use says.
    for (bool withLanguage : Languages(config.Localize))
        LaunchEvent_(config, withLanguage, amount, true, group, swapSpecialGrouping, "");
}

// The swapped flag matters only to the legacy format; the new one keeps the amount out of the name
// and has nothing to swap.
void Analytics_Template::LaunchEvent_(SingleAnalyticConfig& config, bool withLanguage,
                                      std::optional<int> amount, bool grouped,
                                      const std::string& group, bool swapped,
                                      const std::string& extra) {
    if (config.LegacyAnalytic)
        LaunchEvent_Legacy(config, withLanguage, amount, grouped, group, swapped, extra);
    else
        LaunchEvent_New(config, withLanguage, amount, grouped, group, extra);
}

// Puts the amount into the name itself. For text "Coins", group "mid", amount 12 and three digits,
// the order N_X_L without language gives "Coins_mid_012", or "Coins_012_mid" when swapped.
void Analytics_Template::LaunchEvent_Legacy(SingleAnalyticConfig& config, bool withLanguage,
                                            std::optional<int> amount, bool grouped,
                                            const std::string& group, bool swapped,
                                            const std::string& extra) {
    // Widens the stored digit count for large amounts: 250 has a log10 of about 2.4, so the width
    // becomes 3. The change is made in the configuration passed in and holds for its later events.
    // Amounts of 1 or less are left out because log10 of zero or a negative number is no usable
    // width.
    if (amount && *amount > 1) {
        const int width = static_cast<int>(std::ceil(std::log10(static_cast<double>(*amount))));
        if (width > config.AmountOfDigits) config.AmountOfDigits = width;
    }
    std::string name;
    bool first = true;
    for (char part : Parts(config.FormatOrder)) {
        // Skipped before the separator is added, so a build without language leaves no doubled
        // underscore.
        if (part == 'L' && !withLanguage) continue;
        if (!first) name += "_";
        first = false;
        if (part == 'N') {
            name += config.Text;
            if (!extra.empty()) name += "_" + extra;
        } else if (part == 'L') {
            name += lang();
        } else {
            if (amount && swapped && config.AmountOfDigits != 0)
                name += Padded(*amount, config.AmountOfDigits);
            // Counted events mark the number with an x: text "Level" and amount 20 at three digits
            // give "Level_x020".
            if (IsCounted(config)) name += "x";
            if (grouped) name += swapped ? "_" + group : group + "_";
            if (amount) {
                if (config.AmountOfDigits == 0)
                    RemoveLast(name);
                else if (!swapped)
                    name += Padded(*amount, config.AmountOfDigits);
            } else {
                // With no amount the separator just written has nothing after it: "NewUser_" goes
                // back to "NewUser", and a language part then makes it "NewUser_EN".
                RemoveLast(name);
            }
        }
    }
    // When X comes first and writes nothing, the next part still adds its separator, so
    // "_EN_Share" has to become "EN_Share".
    if (!name.empty() && name.front() == '_') name.erase(0, 1);
    std::erase(name, ' ');
    if (name.empty()) {
        Trace::LogWarning("Analytics: the configuration \"" + config.Text + "\" builds no name");
        return;
    }
    // Counts names handed to DoFirebaseAction, not confirmed deliveries.
    ++sent_;
    // The name is captured by value, so the action does not refer to this call's locals.
    Firebase_Template::DoFirebaseAction([name] { platform::AnalyticsClient::LogEvent(name); });
}

// Sends the amount as a parameter under ParameterName rather than in the name. For text "Booster",
// extra "Shop" and amount 4, the order N_X_L with language "EN" gives "Booster_Shop_EN" with the
// value 4 beside it.
void Analytics_Template::LaunchEvent_New(SingleAnalyticConfig& config, bool withLanguage,
                                         std::optional<int> amount, bool grouped,
                                         const std::string& group, const std::string& extra) {
    std::string name;
    std::vector<platform::AnalyticsParameter> parameters;
    bool first = true;
    for (char part : Parts(config.FormatOrder)) {
        if (part == 'L' && !withLanguage) continue;
        if (!first) name += "_";
        first = false;
        if (part == 'N') {
            name += config.Text;
            if (!extra.empty()) name += "_" + extra;
        } else if (part == 'L') {
            name += lang();
        } else {
            if (amount) parameters.emplace_back(config.ParameterName, std::int64_t{*amount});
            // The X part shows only the group in the name. If the event is not grouped, the
            // separator written for X is taken back: "Booster_" becomes "Booster".
            if (grouped)
                name += group;
            else
                RemoveLast(name);
        }
    }
    if (name.empty()) {
        Trace::LogWarning("Analytics: the configuration \"" + config.Text + "\" builds no name");
        return;
    }
    ++sent_;
    Firebase_Template::DoFirebaseAction(
        [name, parameters] { platform::AnalyticsClient::LogEvent(name, parameters); });
}

// ---- the bus ----

void Analytics_Template::Rewarded(SingleAnaltticConfig_SpecialGrouping& config,
                                  const std::string& origin, int levelID,
                                  std::optional<int> RouletteID) {
    // With a roulette id the origin moves into the text and the id becomes the extra: text
    // "Total", origin "Shop" and id 7 give "Total_Shop_id007". The text is changed on a copy,
    // since the stored configuration would otherwise grow by an origin with each event.
    if (RouletteID) {
        SingleAnaltticConfig_SpecialGrouping copy(config);
        copy.Text = config.Text + "_" + origin;
        LaunchEvent(static_cast<SingleAnalyticConfig&>(copy), levelID,
                    "id" + Padded(*RouletteID, 3));
    } else {
        // The cast selects the plain overload, so Use is checked and no group is looked up,
        // although the configuration is a grouped one.
        LaunchEvent(static_cast<SingleAnalyticConfig&>(config), levelID, origin);
    }
}

void Analytics_Template::RewardedTotal_listener(const std::string& origin, int levelID,
                                                std::optional<int> RouletteID) {
    if (AnalyticsSettings_)
        Rewarded(AnalyticsSettings_->TotalSpecialRewarded, origin, levelID, RouletteID);
}

void Analytics_Template::RewardedViewed_listener(const std::string& origin, int levelID,
                                                 std::optional<int> RouletteID) {
    if (AnalyticsSettings_)
        Rewarded(AnalyticsSettings_->ViewedSpecialRewarded, origin, levelID, RouletteID);
}

void Analytics_Template::New_User_Listener() {
    if (AnalyticsSettings_) LaunchEvent(AnalyticsSettings_->NewUser, std::nullopt);
}

void Analytics_Template::Share_Listener(bool hasScreenshot) {
    if (!AnalyticsSettings_) return;
    LaunchEvent(hasScreenshot ? AnalyticsSettings_->ShareScreenshot : AnalyticsSettings_->Share,
                std::nullopt);
}

void Analytics_Template::Notifications_Listener() {
    if (AnalyticsSettings_) LaunchEvent(AnalyticsSettings_->NotificationClicked, std::nullopt);
}

void Analytics_Template::DailyGift_Listener(int index) {
    if (AnalyticsSettings_) LaunchEvent(AnalyticsSettings_->DailyGiftTaken, index);
}

void Analytics_Template::PlayerGoesIntoSession_Listener(int level_id) {
    if (AnalyticsSettings_) LaunchEvent(AnalyticsSettings_->Game, level_id);
}

void Analytics_Template::SceneChanged_Listener(const std::string& sceneName) {
    // Needs no settings: the screen goes straight to the client.
    SetScene(sceneName, "GameFlow");
}

// Only won sessions are reported. Passing false sets the Level_X counter to the level, so with
// GroupSize 10 level 20 is sent and level 21 is not. The Coins event sends the level as its amount
// and is grouped by the coins held.
void Analytics_Template::PlayerFinishesSession_Listener(bool playerWon, int levelId,
                                                        int currentCoins) {
    if (!AnalyticsSettings_ || !playerWon) return;
    LaunchEvent(AnalyticsSettings_->Level_X, levelId, false);
    LaunchEvent(AnalyticsSettings_->Coins, levelId, currentCoins, true);
}

// ---- ads ----

namespace {

// Adds the handlers to the wrapper and keeps their tokens for Unhook. The entry holds the wrapper
// weakly, so the list does not keep an ad alive. There is no check for duplicates: a wrapper
// registered twice gets two entries.
void Hook(std::vector<Analytics_Template::AdRegistration>& list,
          const std::shared_ptr<IAdAnalyticsEvents>& wrapper,
          std::vector<std::pair<IAdAnalyticsEvents::Hook, void (*)()>> hooks) {
    if (!wrapper) return;
    Analytics_Template::AdRegistration r;
    r.wrapper = wrapper;
    for (auto [hook, handler] : hooks)
        r.hooks.emplace_back(hook, wrapper->AddAnalyticsHook(hook, handler));
    list.push_back(std::move(r));
}

// Each hook is removed with the token its own wrapper gave out, and the list is emptied so that a
// second call has nothing left to do.
void Unhook(std::vector<Analytics_Template::AdRegistration>& list) {
    for (auto& r : list) {
        auto wrapper = r.wrapper.lock();
        if (!wrapper) continue;  // the wrapper is gone, and its hooks with it
        for (auto [hook, token] : r.hooks) wrapper->RemoveAnalyticsHook(hook, token);
    }
    list.clear();
}

}  // namespace

void Analytics_Template::RegisterMediationAd_Interstitial(
    const std::shared_ptr<IAdAnalyticsEvents>& wrapper) {
    Hook(inters_instances, wrapper,
         {{IAdAnalyticsEvents::Hook::Opening, &InterstitialOpening_Listener},
          {IAdAnalyticsEvents::Hook::LeavingApp, &InterstitialLeavingApp_Listener}});
}

void Analytics_Template::RegisterMediationAd_Rewarded(
    const std::shared_ptr<IAdAnalyticsEvents>& wrapper) {
    Hook(rewards_instances, wrapper,
         {{IAdAnalyticsEvents::Hook::Completed, &RewardedCompleted_Listener},
          {IAdAnalyticsEvents::Hook::LeavingApp, &RewardedLeavingApp_Listener}});
}

void Analytics_Template::RegisterMediationAd_Banner(
    const std::shared_ptr<IAdAnalyticsEvents>& wrapper) {
    Hook(banners_instances, wrapper,
         {{IAdAnalyticsEvents::Hook::LeavingApp, &BannerLeavingApp_Listener}});
}

void Analytics_Template::UnRegisterFromAds() {
    Unhook(inters_instances);
    Unhook(rewards_instances);
    Unhook(banners_instances);
}

// The ad handlers are plain function pointers without context, so they look up the current
// instance on each call and do nothing without one or without settings. Here true makes each
// opening raise the profile's counter, and every GroupSize-th opening is sent with the count as
// its amount.
void Analytics_Template::InterstitialOpening_Listener() {
    Analytics_Template* a = i();
    if (a && a->AnalyticsSettings_)
        a->LaunchEvent(a->AnalyticsSettings_->Interstitial_X, std::nullopt, true);
}

void Analytics_Template::InterstitialLeavingApp_Listener() {
    Analytics_Template* a = i();
    if (a && a->AnalyticsSettings_)
        a->LaunchEvent(a->AnalyticsSettings_->AdClickedInterstitial, std::nullopt);
}

// Counted like the interstitial openings, but on completion of the ad and with the counter named
// by Rewarded_X.
void Analytics_Template::RewardedCompleted_Listener() {
    Analytics_Template* a = i();
    if (a && a->AnalyticsSettings_)
        a->LaunchEvent(a->AnalyticsSettings_->Rewarded_X, std::nullopt, true);
}

void Analytics_Template::RewardedLeavingApp_Listener() {
    Analytics_Template* a = i();
    if (a && a->AnalyticsSettings_)
        a->LaunchEvent(a->AnalyticsSettings_->AdClickedRewarded, std::nullopt);
}

void Analytics_Template::BannerLeavingApp_Listener() {
    Analytics_Template* a = i();
    if (a && a->AnalyticsSettings_)
        a->LaunchEvent(a->AnalyticsSettings_->AdClickedBanner, std::nullopt);
}

// The ad numbers are list sizes, so they still include wrappers that have since been destroyed,
// until the lists are cleared.
void Analytics_Template::DumpState(nlohmann::json& out) const {
    out["settings"] = AnalyticsSettings_.has_value();
    out["listeners"] = ListenerCount();
    out["eventsSent"] = sent_;
    out["ads"] = {{"interstitials", inters_instances.size()},
                  {"rewarded", rewards_instances.size()},
                  {"banners", banners_instances.size()}};
}

// Only forgets the registrations; unlike UnRegisterFromAds, it does not call RemoveAnalyticsHook
// on the wrappers.
void Analytics_Template::ResetStaticState() {
    inters_instances.clear();
    rewards_instances.clear();
    banners_instances.clear();
}
