#pragma once

// The ad wrappers: one per configured ad unit, owning the network's object of that unit,
// starting loads with a fixed set of answers, showing the ad and raising the network's
// callbacks as their own events on the main thread (through the manager's hand-off).
//
//   Ad_Video_Rewarded* v = AdManager_Template::GetRewarded("default");
//   v->OnRewardedCompleted.Add([] { /* pay */ });
//   v->LoadAd(false);          // preload; Check(false) asks to watch

#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "monetization/ads/AdNetwork.h"

using AdAction = std::function<void()>;
using GetNoAds_Handler = std::function<bool()>;
using AdEvent = houseads::Multicast<>;

enum class Ad_Type { Banner = 0, Interstitial = 1, Rewarded = 2, Undefined = 3 };
enum class LoadAdResponse {
    NotInialziedError = 0,
    NoAds = 1,
    Loading = 2,
    Loaded = 3,
    Error = 4,
    Started = 5,
    Banner_AlreadyExists = 6
};
enum class AdVideoBehaviourResponse { None = 0, Preload = 1, Show = 2 };

// One ad unit of the settings.
struct AdConfig {
    std::string Alias = "New Alias";
    std::string AdUnitID_Android = "Add your UnirtID here";
    std::string AdUnitID_IOS;
    std::string Real_AdUnitID;
    Ad_Type AdType = Ad_Type::Undefined;
    bool NoAdsDependant = true;
    // The unit's rule: "" (none) or "Rewarded", with its time-out.
    std::string Behaviour;
    float Rewarded_Timeout = 8.0f;
    // Banner units.
    int BannerSize = 0;
    int BannerPosition = 1;
    int CustomSizeX = -1, CustomSizeY = 50;
};

class Ad_Video;

// A unit's rule object: decides, when the game checks the unit, whether to do nothing,
// preload or show.
class Ad_Video_Behaviour {
  public:
    virtual ~Ad_Video_Behaviour() = default;
    bool CoroutineLoader = false;
    virtual void Initialize(Ad_Video* instance, GetNoAds_Handler getNoAds) {
        this->instance = instance;
        this->getNoAds = std::move(getNoAds);
    }
    // `controlledByBehaviour`: the rule served the request itself.
    virtual AdVideoBehaviourResponse Check(bool DontShow, bool& controlledByBehaviour) = 0;
    // The rule's loading events (a rewarded wrapper relays them to its UI events).
    AdEvent Behaviour_UpdateUI_Loading, Behaviour_UpdateUI_NotLoading;

  protected:
    Ad_Video* instance = nullptr;
    GetNoAds_Handler getNoAds;
};

class Ad_Video_Rewarded;

// The rewarded video on demand: a loaded video shows at once; otherwise it is fetched for
// the player (greying the reward buttons) and shown when it arrives, unless the fetch fails
// or takes longer than Rewarded_Timeout seconds. Without network it tells the player.
class Ad_Video_Behaviour_Rewarded : public Ad_Video_Behaviour {
  public:
    float Rewarded_Timeout = 8.0f;
    bool RewardedLoading = false;
    bool RewardedShowing = false;
    Ad_Video_Rewarded* rewarded = nullptr;

    ~Ad_Video_Behaviour_Rewarded() override;
    void Initialize(Ad_Video* instance, GetNoAds_Handler getNoAds) override;
    AdVideoBehaviourResponse Check(bool DontShow, bool& controlledByBehaviour) override;

    // Waits run on the ads manager (seconds of game time, or the next frame); a cancelled
    // key ends without effect.
    std::uint64_t WaitFor(double seconds, std::function<void()> act);
    void WaitForNextFrame(std::function<void()> act);
    void StopWaitFor(std::uint64_t key);

  private:
    AdVideoBehaviourResponse DoRewarded();
    void LoadRewarded();
    void LoadedStep();
    void FailedStep();
    void TimeOutStep();
    void Lanzarewarded();
    void UnSubscribeAll();
    std::optional<std::uint64_t> TimeOut_key;
    std::vector<std::uint64_t> waitKeys_;
    int closedTok_ = 0, failedTok_ = 0, completedTok_ = 0, loadedTok_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The clock of the ads' time gates: seconds since the epoch on the game's clock (DateTime:
// the device clock, or a headless run's frame clock); tests set it.
struct AdClock {
    static double Now();
    static void Set(std::function<double()> now);
};

// The interstitial time gate shared by every time-gated rule: no such interstitial before
// InterstitialTime (the earliest date until the first reset).
struct Ad_Video_Behaviour_Interstitial_Time {
    static constexpr double TIME_WITHOUT_AD = 90;
    static inline double InterstitialTime = -1e300;  // seconds on the manager's clock
    static void ResetInterstitialTime();
    static double GetInterstitialTime() { return InterstitialTime; }
};

class Ad_Video {
  public:
    virtual ~Ad_Video() = default;

    std::string ID;
    std::shared_ptr<const houseads::AdRequest> request;
    bool playOnLoad = false;
    GetNoAds_Handler GetNoAds_Action;
    bool NoAdsDependant = true;
    std::function<void(AdAction)> changeThreadAction;
    bool playAfter_loaded = false;
    AdEvent _internalAdIsLoading, _internalAdIsNotLoading;

    virtual bool loading() const = 0;
    virtual void loading(bool value) = 0;
    virtual Ad_Type GetAdType() const = 0;
    virtual bool Initialized() const { return request != nullptr; }
    virtual bool GetLoaded() const = 0;
    virtual AdVideoBehaviourResponse Check(bool DontShow) = 0;
    virtual LoadAdResponse LoadAd(bool PlayAfterLoad) { return _LoadAd(PlayAfterLoad, false); }
    virtual void LoadTheAd(bool playAfter, AdAction Loaded, AdAction FailedToLoad) = 0;
    virtual void NewInstance() = 0;
    virtual void Show() {}

    LoadAdResponse _LoadAd(bool PlayAfterLoad, bool preserveInstance);
    bool Is_Loaded() const { return GetLoaded(); }
    bool is_Loading() const { return loading(); }
    bool GetNoAds() const { return NoAdsDependant && GetNoAds_Action && GetNoAds_Action(); }
    std::string GetAdTypeString() const;
    void ChangeThread(AdAction act);

  protected:
    // Takes the settings every wrapper keeps: the unit, the request, the no-ads rule, the thread.
    void Bind(const AdConfig& config, std::shared_ptr<const houseads::AdRequest> req, GetNoAds_Handler getNoAds,
              std::function<void(AdAction)> changeThread);
    // The check protocol of the video wrappers; `showBranch` serves an answer of Show.
    AdVideoBehaviourResponse CheckProtocol(Ad_Video_Behaviour* behaviour, bool DontShow,
                                           const std::function<void()>& showBranch);
};

class Ad_Video_Interstitial : public Ad_Video {
  public:
    std::shared_ptr<houseads::InterstitialAd> interstitial;
    std::shared_ptr<Ad_Video_Behaviour> myBehaviour;
    std::string Alias;
    AdAction Loaded_Action, NoLoaded_Action;
    AdEvent OnInterstitialLoaded, OnInterstitialFailedToLoaded, OnInterstitialOpening,
        OnInterstitialClosed, OnInterstitialLeavingApp;
    // The network could not begin a show of this unit.
    AdEvent OnInterstitialFailedToShow;

    void Initialize(const AdConfig& config, std::shared_ptr<const houseads::AdRequest> request,
                    GetNoAds_Handler getNoAds, std::function<void(AdAction)> changeThread,
                    std::shared_ptr<Ad_Video_Behaviour> behaviour = nullptr);
    bool loading() const override { return _loading; }
    void loading(bool value) override { _loading = value; }
    Ad_Type GetAdType() const override { return Ad_Type::Interstitial; }
    bool GetLoaded() const override { return interstitial && interstitial->IsLoaded(); }
    AdVideoBehaviourResponse Check(bool DontShow) override;
    void LoadTheAd(bool playAfter, AdAction Loaded, AdAction FailedToLoad) override;
    void NewInstance() override;
    void Show() override;

  private:
    void Subscribe();
    void RemoveLoadingScreenListeners();
    bool _loading = false;
    int loadedOnce_ = 0, failedOnce_ = 0, showOnLoad_ = 0;
    int screenLoaded_ = 0, screenFailed_ = 0;
};

class Ad_Video_Rewarded : public Ad_Video {
  public:
    static inline bool _loading = false;
    static inline Ad_Video_Rewarded* LastRewardedInstance = nullptr;
    AdAction Loaded_Action, NoLoaded_Action;
    std::shared_ptr<Ad_Video_Behaviour> myBehaviour;
    AdEvent OnRewardedLoaded, OnRewardedFailedToLoad, OnRewardedOpening, OnRewardedStarted,
        OnRewardedClosed, OnRewardedCompleted, OnRewardedLeavingApp;
    AdEvent OnReward_UpdateUI_AdIsLoading, OnReward_UpdateUI_AdIsNotLoading;
    // The network could not begin a show of the video.
    AdEvent OnRewardedFailedToShow;

    ~Ad_Video_Rewarded() override;
    void Initialize(const AdConfig& config, std::shared_ptr<const houseads::AdRequest> request,
                    GetNoAds_Handler getNoAds, std::function<void(AdAction)> changeThread,
                    std::shared_ptr<Ad_Video_Behaviour> behaviour = nullptr);
    bool loading() const override { return _loading; }
    void loading(bool value) override { _loading = value; }
    Ad_Type GetAdType() const override { return Ad_Type::Rewarded; }
    bool GetLoaded() const override { return houseads::RewardedVideoAd::Instance().IsLoaded(); }
    AdVideoBehaviourResponse Check(bool DontShow) override;
    void LoadTheAd(bool playAfter, AdAction Loaded, AdAction FailedToLoad) override;
    void NewInstance() override {}
    void Show() override;

  private:
    std::vector<std::pair<houseads::Multicast<>*, int>> tokens_;
    int relayLoading_ = 0, relayNotLoading_ = 0;
    int rewardedToken_ = 0, failedToken_ = 0, showFailedToken_ = 0;
    int loadedOnce_ = 0, failedOnce_ = 0, showOnLoad_ = 0;
};

// A banner unit: its network view exists once loaded; shown or hidden on the card's strip.
class Ad_Banner : public Ad_Video {
  public:
    std::string Alias;
    bool shown = false;
    AdEvent OnBannerLoaded, OnBannerFailedToLoaded, OnBannerOpening, OnBannerClosed,
        OnBannerLeavingApp;

    void Initialize(const AdConfig& config, std::shared_ptr<const houseads::AdRequest> request,
                    GetNoAds_Handler getNoAds, std::function<void(AdAction)> changeThread);
    bool loading() const override { return _loading; }
    void loading(bool value) override { _loading = value; }
    Ad_Type GetAdType() const override { return Ad_Type::Banner; }
    bool GetLoaded() const override { return view != nullptr && view->IsLoaded(); }
    bool Exists() const { return view != nullptr; }
    AdVideoBehaviourResponse Check(bool) override { return AdVideoBehaviourResponse::None; }
    void LoadTheAd(bool playAfter, AdAction Loaded, AdAction FailedToLoad) override;
    void NewInstance() override;
    void Show() override;
    void Hide();

  private:
    // A banner loads like an interstitial of the network; it is drawn as a strip.
    std::shared_ptr<houseads::InterstitialAd> view;
    bool _loading = false;
};
