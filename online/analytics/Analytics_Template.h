#pragma once

// The analytics module: turns game happenings into events of the analytics service. No event
// name is fixed in code: each event's configuration (AnalyticsSettings) builds it from its
// text, an extra text, an amount or a group and, where configured, the language code.
//
//   Analytics_Template* a = Analytics_Template::i();
//   a->LaunchEvent(a->AnalyticsSettings_.JustExtra, std::nullopt, "RunOutOfTime_007");
//   a->LaunchEvent(a->AnalyticsSettings_.Level_X, 10, false);            // counted
//   a->LaunchEvent(a->AnalyticsSettings_.Coins, 7, 250, true);           // grouped, swapped
//
// Every event is handed to the online-services gate (Firebase_Template::DoFirebaseAction) and
// then to the analytics client (platform/analytics); the current screen goes to the client
// directly. The module also hears the framework's events on the bus and the ad wrappers that
// the ads manager registers through IAdAnalyticsEvents.
//
// Name building, legacy form: the amount becomes zero-padded digits in the name (at least
// AmountOfDigits; the configuration's digits grow, for the rest of the run, to the ceiling of
// the amount's decimal logarithm), a counted event adds "x", a leading "_" and every blank are
// removed, and no parameter is sent. New form: the amount is the parameter ParameterName.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Object.h"
#include "framework/GEvent.h"
#include "framework/SerializableDictionary.h"
#include "framework/Signal.h"
#include "framework/Singleton.h"
#include "framework/VelmorInitializer.h"
#include "online/analytics/AnalyticsConfig.h"

// An ad wrapper's events as analytics hears them. The ads capability adapts its wrappers to
// this; each registration keeps the tokens of the hooks it added and removes exactly those.
class IAdAnalyticsEvents {
  public:
    enum class Hook { Opening, Completed, LeavingApp };
    virtual ~IAdAnalyticsEvents() = default;
    virtual std::uint64_t AddAnalyticsHook(Hook hook, std::function<void()> handler) = 0;
    virtual void RemoveAnalyticsHook(Hook hook, std::uint64_t token) = 0;
};

// What analytics needs of the game flow (a floor above): filled by the app at start-up.
struct AnalyticsServices {
    // Whether the scene is a game scene (GameFlow_Template::IsGameScene); none: never.
    std::function<bool(const std::string& sceneName)> IsGameScene;
    // The level id of the game flow's current session; none: 0.
    std::function<int()> CurrentLevelId;
    // Raised by the app for every finished level session: whether the player won, the level's
    // id and the coins held then (the game flow's GEvent_GF_PlayerFinishSession).
    static inline Signal<bool, int, int> OnPlayerFinishSession;

    static AnalyticsServices& Get();
    static void Reset();
};

class Analytics_Template
    : public engine::ComponentT<Analytics_Template, SingletonPersistant<Analytics_Template>> {
  public:
    static constexpr const char* prefsPathFromResources = "AnalyticsSettings";

    // The asset as loaded (null when missing) and typed.
    SettingsAsset Anal_Settings_Object;
    std::optional<AnalyticsSettings> AnalyticsSettings_;

    struct AdRegistration {
        std::weak_ptr<IAdAnalyticsEvents> wrapper;
        std::vector<std::pair<IAdAnalyticsEvents::Hook, std::uint64_t>> hooks;
    };
    static inline std::vector<AdRegistration> inters_instances;
    static inline std::vector<AdRegistration> rewards_instances;
    static inline std::vector<AdRegistration> banners_instances;

    Analytics_Template() = default;
    Analytics_Template(const Analytics_Template& other);
    ~Analytics_Template() override;

    // The counters of the counted events; none: counted events are not sent.
    virtual SerializedAmountOfAnalyticDictionary* CountDictionary() { return nullptr; }

    void Awake() override;
    // Keeps the settings and hears the bus; a missing asset registers nothing.
    virtual void Initialize(SettingsAsset settings);
    void OnDisable() override;

    virtual void SetScene(const std::string& sceneName, const std::string& className);
    virtual void SetScene_ID(const std::string& SceneName, int level_id,
                             const std::string& ClassName);

    // Plain event.
    void LaunchEvent(SingleAnalyticConfig& config, std::optional<int> amount,
                     const std::string& extra = "");
    // Counted event.
    void LaunchEvent(SingleAnalyticConfig_x& config, std::optional<int> amount, bool UseCounter,
                     const std::string& extra = "");
    // Grouped event.
    void LaunchEvent(SingleAnaltticConfig_SpecialGrouping& config, std::optional<int> amount,
                     std::optional<int> amountToGroupBy, bool swapSpecialGrouping);
    void LaunchEvent_(SingleAnalyticConfig& config, bool withLanguage, std::optional<int> amount,
                      bool grouped, const std::string& group, bool swapped,
                      const std::string& extra);
    void LaunchEvent_Legacy(SingleAnalyticConfig& config, bool withLanguage,
                            std::optional<int> amount, bool grouped, const std::string& group,
                            bool swapped, const std::string& extra);
    void LaunchEvent_New(SingleAnalyticConfig& config, bool withLanguage, std::optional<int> amount,
                         bool grouped, const std::string& group, const std::string& extra);

    // The first short code of the selected language ("EN").
    static std::string lang();
    // n written with at least `digits` digits (zero-padded, never cut).
    static std::string Padded(long long n, int digits);

    // Listeners of the bus (and the game flow's finished sessions).
    virtual void RewardedTotal_listener(const std::string& origin, int levelID,
                                        std::optional<int> RouletteID);
    virtual void RewardedViewed_listener(const std::string& origin, int levelID,
                                         std::optional<int> RouletteID);
    virtual void New_User_Listener();
    virtual void Share_Listener(bool hasScreenshot);
    virtual void Notifications_Listener();
    virtual void DailyGift_Listener(int index);
    virtual void PlayerGoesIntoSession_Listener(int level_id);
    virtual void SceneChanged_Listener(const std::string& sceneName);
    virtual void PlayerFinishesSession_Listener(bool playerWon, int levelId, int currentCoins);
    // How many listeners are registered now (0 or 9).
    std::size_t ListenerCount() const { return tokens_.size() + (finishToken_ ? 1 : 0); }

    // Ad hooks: static, independent of the component (a wrapper registered before the
    // component exists is counted once it exists).
    static void RegisterMediationAd_Interstitial(
        const std::shared_ptr<IAdAnalyticsEvents>& wrapper);
    static void RegisterMediationAd_Rewarded(const std::shared_ptr<IAdAnalyticsEvents>& wrapper);
    static void RegisterMediationAd_Banner(const std::shared_ptr<IAdAnalyticsEvents>& wrapper);
    static void UnRegisterFromAds();

    void DumpState(nlohmann::json& out) const override;
    // Forgets the ad registrations (a fresh run in tests).
    static void ResetStaticState();

  protected:
    void RegisterListeners();
    void RemoveListeners();
    void Rewarded(SingleAnaltticConfig_SpecialGrouping& config, const std::string& origin,
                  int levelID, std::optional<int> RouletteID);

  private:
    static void InterstitialOpening_Listener();
    static void InterstitialLeavingApp_Listener();
    static void RewardedCompleted_Listener();
    static void RewardedLeavingApp_Listener();
    static void BannerLeavingApp_Listener();

    std::vector<std::function<void()>> tokens_;  // each removes one bus registration
    GEventListenerToken finishToken_{};
    std::uint64_t sent_ = 0;  // events handed to the gate (state dump)
};
