#pragma once

// The ad wrappers: one per configured ad unit, owning the network's object of that unit,
// starting loads with a fixed set of answers, showing the ad and raising the network's
// callbacks as their own events on the main thread (through the manager's hand-off).
//
//   Ad_Video_Rewarded* v = AdManager_Template::GetRewarded("default");
//   v->OnRewardedCompleted.Add([] { /* pay */ });
//   v->LoadAd(false);          // preload; Check(false) asks to watch

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "monetization/ads/AdNetwork.h"
#include "online/analytics/Analytics_Template.h"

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

class Ad_Video;
class Ad_Video_Behaviour;

// One ad unit of the settings.
struct AdConfig {
    std::string Alias = "New Alias";
    std::string AdUnitID_Android = "Add your UnirtID here";
    std::string AdUnitID_IOS;
    std::string Real_AdUnitID;
    Ad_Type AdType = Ad_Type::Undefined;
    bool NoAdsDependant = true;
    // The unit's rule object (AdBehaviours.h); none: a check loads and shows.
    std::shared_ptr<Ad_Video_Behaviour> Behaviour;
    // Banner units: the size (Banner 0, IABBanner 1, Leaderboard 2, MediumRectangle 3,
    // SmartBanner 4, CustomBanner 5), the place (Top 0, Bottom 1, TopLeft 2, TopRight 3,
    // BottomLeft 4, BottomRight 5, Center 6) and the CustomBanner's width and height.
    int BannerSize = 0;
    int BannerPosition = 1;
    int CustomSizeX = -1, CustomSizeY = 50;
};
// The entries of the banner list carry the banner fields of AdConfig.
using AdConfig_Banner = AdConfig;

class Ad_Video_Rewarded;

// The clock of the ads' time gates: seconds since the epoch on the game's clock (DateTime:
// the device clock, or a headless run's frame clock); tests set it.
struct AdClock {
    static double Now();
    static void Set(std::function<double()> now);
};

class Ad_Video : public IAdAnalyticsEvents {
  public:
    ~Ad_Video() override = default;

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

    // Analytics hears the unit's opening, completed and leaving-application events.
    std::uint64_t AddAnalyticsHook(Hook hook, std::function<void()> handler) override;
    void RemoveAnalyticsHook(Hook hook, std::uint64_t token) override;

  protected:
    // The unit's event for an analytics hook; none when the kind has no such event.
    virtual AdEvent* AnalyticsEvent(Hook) { return nullptr; }
    // Takes the settings every wrapper keeps: the unit, the request, the no-ads rule, the thread.
    void Bind(const AdConfig& config, std::shared_ptr<const houseads::AdRequest> req, GetNoAds_Handler getNoAds,
              std::function<void(AdAction)> changeThread);
    // The check protocol of the video wrappers; `showBranch` serves an answer of Show.
    AdVideoBehaviourResponse CheckProtocol(Ad_Video_Behaviour* behaviour, bool DontShow,
                                           const std::function<void()>& showBranch);
};

// The network calls back on its own threads: every callback, the load continuations and the
// show-on-load and loading-screen listeners included, reaches the wrapper through its hand-off
// and runs on the main thread, in the order the network delivered them.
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

    ~Ad_Video_Interstitial() override;
    void Initialize(const AdConfig& config, std::shared_ptr<const houseads::AdRequest> request,
                    GetNoAds_Handler getNoAds, std::function<void(AdAction)> changeThread,
                    std::shared_ptr<Ad_Video_Behaviour> behaviour = nullptr);
    bool loading() const override { return _loading; }
    void loading(bool value) override { _loading = value; }
    Ad_Type GetAdType() const override { return Ad_Type::Interstitial; }
    bool GetLoaded() const override { return interstitial && interstitial->IsLoaded(); }
    AdVideoBehaviourResponse Check(bool DontShow) override;
    void LoadTheAd(bool playAfter, AdAction Loaded, AdAction FailedToLoad) override;
    // A fresh network object; a load still pending on the old one is dropped (its
    // continuations never run and the unit counts as not loading).
    void NewInstance() override;
    void Show() override;

  protected:
    AdEvent* AnalyticsEvent(Hook hook) override;

  private:
    void Subscribe();
    void LoadedOnMain();
    void FailedOnMain(const std::string& message);
    std::atomic<bool> _loading{false};
    bool showOnLoad_ = false;
    bool screenArmed_ = false;
};

class Ad_Video_Rewarded : public Ad_Video {
  public:
    static inline std::atomic<bool> _loading{false};
    static inline std::atomic<Ad_Video_Rewarded*> LastRewardedInstance{nullptr};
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

  protected:
    AdEvent* AnalyticsEvent(Hook hook) override;

  private:
    void LoadedOnMain();
    void FailedOnMain(const std::string& message);
    std::vector<std::pair<houseads::Multicast<>*, int>> tokens_;
    int relayLoading_ = 0, relayNotLoading_ = 0;
    int rewardedToken_ = 0, failedToken_ = 0, showFailedToken_ = 0;
    bool showOnLoad_ = false;
};
