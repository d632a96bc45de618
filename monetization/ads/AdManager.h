#pragma once

// The ads manager (module "Ads"): owns every ad unit of the ads settings, settles the
// player's ads consent at start-up, re-raises the default units' events as static events,
// runs the launch rules of the interstitials and the rewarded video, and hands the network's
// callbacks to the main thread through a lock-guarded queue drained once per frame.
//
//   AdManager::LaunchInterstitial(AdManager::InterstitialPoints::AfterGame, [] { EndGame(); });
//   AdManager::LaunchRewarded([] { /* closed early */ }, [] { /* reward earned */ });
//   if (AdManager_Template::Rewarded_isLoaded()) ...;
//   AdManager::UpdateGDPR_PopUp([](bool consent) { ... });   // the privacy question
//
// The ads themselves are our house ads (monetization/ads/AdNetwork.h), shown on the house-ad
// card (HouseAdCard.h).

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Routine.h"
#include "framework/GEvent.h"
#include "framework/VelmorInitializer.h"
#include "player/profile/Profile.h"
#include "monetization/ads/AdBehaviours.h"
#include "monetization/ads/AdWrappers.h"
#include "monetization/ads/AdBanner.h"

// The ads settings (resource "AdSettings").
struct AdSettings {
    static constexpr const char* folder = "Assets/VelmorPlugins/Ads/Resources";
    static constexpr const char* fileName = "AdSettings.asset";
    static std::string AssetLocation() { return std::string(folder) + "/" + fileName; }
    std::string appId, appId_ios;
    float Preload_time = 3;
    std::vector<AdConfig> BannerConfigs, InterstitialConfigs, RewardedConfigs;
    // Unknown or mistyped fields keep their defaults (logged).
    static AdSettings FromJson(const nlohmann::ordered_json& j);
};

class AdManager;

class AdManager_Template : public engine::Component {
  public:
    static constexpr const char* prefsPathFromResources = "AdSettings";
    enum class Ads_Error_Code { NoInternet = 0 };

    std::optional<AdSettings> set;
    std::function<void()> finishInitCallback;

    static AdManager* i();
    static AdManager* instance() { return i(); }

    // The units the preload loop watches (interstitials, then rewarded units, whose rule
    // preloads on the periodic signal).
    std::vector<Ad_Video*> Ad_VideosToPreload_Coroutine;

    // Start-up; `settings` null: an error, and the module still reports ready (with no unit,
    // so the facade answers as without defaults).
    void Initialize(SettingsAsset settings, std::function<void()> callback);
    // Logs the modules not yet ready (diagnostics).
    engine::Routine DebugLeft();
    // The preload loop: every `time` seconds (at least 1), a listed unit not loaded makes it
    // fire GEvent_Ad_CoroutineLoader half a period later.
    engine::Routine PreloadLoop(float time);

    // Facade on the default units.
    static LoadAdResponse Banner_LoadAd(bool ShowAfterLoad);
    static bool Banner_isLoaded();
    static bool Banner_isLoading();
    static bool Banner_Exists();
    static bool Banner_Shown();
    static void Banner_Show();
    static void Banner_Hide();
    static LoadAdResponse Interstitial_LoadAd(bool PlayAfterLoad);
    static bool Interstitial_isLoaded();
    static bool Interstitial_isLoading();
    static void Interstitial_Show();
    static AdVideoBehaviourResponse Interstitial_Check(bool DontShow);
    static LoadAdResponse Rewarded_LoadAd(bool PlayAfterLoad);
    static bool Rewarded_isLoaded();
    static bool Rewarded_isLoading();
    static void Rewarded_Show();
    static AdVideoBehaviourResponse Rewarded_Check(bool DontShow);

    // Units by alias; null (and an error log) before start-up or for an unknown alias.
    static Ad_Video_Interstitial* GetInterstitial(const std::string& Alias);
    static Ad_Banner* GetBanner(const std::string& Alias);
    static Ad_Video_Rewarded* GetRewarded(const std::string& Alias);

    static bool NoAds();
    static bool GetNoAds() { return NoAds(); }
    static void SendInfoToUser(const std::string& info);
    static void SendErrortoUser(Ads_Error_Code error);

    // Main-thread hand-off (any thread).
    static void Enqueue(std::function<void()> action);
    // Runs the handed-over actions, those handed over meanwhile too, outside the queue's
    // lock; an action that throws is logged and the rest waits for the next drain. Returns
    // how many ran.
    static std::size_t Drain();
    static void EnqueueRoutine(std::function<engine::Routine()> routine);

    // Events of the default units.
    static inline AdEvent OnInterstitialClosed, OnInterstitialFailedToLoad,
        OnInterstitialLeavingApp, OnInterstitialLoaded, OnInterstitialOpening;
    static inline AdEvent OnBannerClosed, OnBannerFailedToLoad, OnBannerLeavingApp,
        OnBannerLoaded, OnBannerOpening;
    static inline AdEvent OnRewardedClosed, OnRewardedCompleted, OnRewardedFailedToLoad,
        OnRewardedLeavingApp, OnRewardedLoaded, OnRewardedOpening, OnRewardedStarted,
        OnRewarded_UpdateUI_AdIsLoading, OnRewarded_UpdateUI_AdIsNotLoading;

    static void WaitForInitialInterstitial(float timeout, Ad_Video_Interstitial* initInt,
                                           std::function<void()> After);

    // The started-up state (tests and the dump).
    static bool Built() { return dic_rewarded.has_value(); }
    // Whether the wrapper is one of the live units (holders check before they unsubscribe).
    static bool IsLive(const Ad_Video* unit);
    static const std::shared_ptr<const houseads::AdRequest>& Request() { return request_; }

    // Forgets the wrappers, events, queue and gates (a fresh run).
    static void ResetStaticState();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override;

  protected:
    // The game's side.
    virtual std::shared_ptr<const houseads::AdRequest> GetRequest(bool consent) = 0;
    virtual bool No_Ads_Profile() const = 0;
    virtual GDPRAnswerEnum GDPR_Profile() const = 0;
    virtual void GDPR_Profile(GDPRAnswerEnum answer) = 0;
    virtual void Initialize_InternalEvents() = 0;
    virtual void InfoToTheUser(const std::string& info) = 0;
    virtual void SendErrorToUser(Ads_Error_Code code) = 0;
    virtual void Load_Initial_Interstitial(std::function<void()> FinalizeInitialization) = 0;
    virtual engine::Routine _waitForInitialInterstitial(float timeout, Ad_Video_Interstitial* initInt,
                                                        std::function<void()> After) = 0;
    virtual void InitializeMediations(bool consent) = 0;
    virtual void SpecificConfig() = 0;

    void ContinueWithConsent(bool consent);
    engine::Routine WaitVelmorsForGDPR();

    static inline std::optional<std::map<std::string, std::shared_ptr<Ad_Video_Interstitial>>>
        dic_interstitial;
    static inline std::optional<std::map<std::string, std::shared_ptr<Ad_Banner>>> dic_banner;
    static inline std::optional<std::map<std::string, std::shared_ptr<Ad_Video_Rewarded>>>
        dic_rewarded;
    static inline Ad_Video_Interstitial* default_interstitial = nullptr;
    static inline Ad_Banner* default_banner = nullptr;
    static inline Ad_Video_Rewarded* default_rewarded = nullptr;
    static inline std::shared_ptr<const houseads::AdRequest> request_;

  private:
    void BuildWrappers(bool consent);
    static bool ValidUnit(AdConfig& config);
    void AfterNetworkStart();
    static AdManager* _instance;
    static std::mutex queueMutex_;
    static std::deque<std::function<void()>> queue_;
    bool started_ = false;
    std::string state_ = "created";
    GEventListenerToken waitForToken_, timeOutToken_;
};

class AdManager : public engine::ComponentT<AdManager, AdManager_Template> {
  public:
    enum class InterstitialPoints { BeforeGame = 0, AfterGame = 1, AfterShop = 2 };

    static inline std::function<void()> InterstitialCallback;
    // Seconds on AdClock; the earliest date until start-up.
    static inline double NextTimeForInterstitial = -1e300;

    static void LaunchInterstitial(InterstitialPoints point, std::function<void()> callback);
    static void LaunchRewarded(AdAction OnRewardedClosed, AdAction OnRewardedCompleted);
    static AdVideoBehaviourResponse Interstitial_Check(int levelID, bool DontShow);
    static bool CheckInterstitialTime();
    static void ResetInterstitialTime();
    static Ad_Video_Interstitial* GetInterstitial(int offset);

    // The privacy question (simple pop-up "GDPR"); the answer is stored in the profile.
    static void UpdateGDPR_PopUp(std::function<void(bool)> GDPRResponse);
    void Show_Initial_Interstitial(std::function<void()> After);

    // The game's side of the base.
    std::shared_ptr<const houseads::AdRequest> GetRequest(bool consent) override;
    bool No_Ads_Profile() const override;
    GDPRAnswerEnum GDPR_Profile() const override;
    void GDPR_Profile(GDPRAnswerEnum answer) override;
    void Initialize_InternalEvents() override;
    void InfoToTheUser(const std::string& info) override;
    void SendErrorToUser(Ads_Error_Code code) override;
    void Load_Initial_Interstitial(std::function<void()> FinalizeInitialization) override;
    engine::Routine _waitForInitialInterstitial(float timeout, Ad_Video_Interstitial* initInt,
                                                std::function<void()> After) override;
    void InitializeMediations(bool consent) override;
    void SpecificConfig() override;

  private:
    static bool InitialLevelTest();
    std::shared_ptr<const houseads::AdRequest> _request;
};

class AdInitializer : public VelmorInitializerT<AdInitializer> {
  public:
    static constexpr const char* Name = "Ads";
    static constexpr bool isRequiredVelmor = true;
    static constexpr const char* ScriptingSymbol = "VM_ADS";
    static std::vector<std::string> Dependencies() { return {"PopUps"}; }
    void Initialize(VelmorInitParameters parameters) override;
};

class AdInitialInterstitialInitializer : public VelmorInitializerT<AdInitialInterstitialInitializer> {
  public:
    static constexpr const char* Name = "Ads Initial Interstitial";
    static constexpr bool isRequiredVelmor = false;
    static constexpr const char* ScriptingSymbol = "VM_ADI";
    static std::vector<std::string> Dependencies() { return {"Requireds"}; }
    void Initialize(VelmorInitParameters parameters) override;
};

// Registers both modules (and forgets the state of an earlier run).
void RegisterAdsModules();
