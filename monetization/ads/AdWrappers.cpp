#include "monetization/ads/AdWrappers.h"

#include <algorithm>
#include <cstdint>

#include "engine/Application.h"
#include "engine/Object.h"
#include "engine/Routine.h"

#include "framework/Trace.h"
#include "framework/time/DateTime.h"
#include "monetization/ads/AdManager.h"
#include "monetization/ads/AdsServices.h"

namespace {
std::function<double()>& ClockFn() {
    static std::function<double()> fn;
    return fn;
}
}  // namespace

double AdClock::Now() {
    if (ClockFn()) return ClockFn()();
    // The game's clock: the device's, or a headless run's frame clock, so that the
    // time gates open at frames fixed by the run and not by the machine's speed.
    const std::int64_t sinceEpoch = DateTime::UtcNow().Ticks() - DateTime::UnixEpochTicks;
    return static_cast<double>(sinceEpoch) / static_cast<double>(TimeSpan::TicksPerSecond);
}

void AdClock::Set(std::function<double()> now) {
    ClockFn() = std::move(now);
}

void Ad_Video_Behaviour_Interstitial_Time::ResetInterstitialTime() {
    InterstitialTime = AdClock::Now() + TIME_WITHOUT_AD;
}

// ------------------------------------------------------------------ base

LoadAdResponse Ad_Video::_LoadAd(bool PlayAfterLoad, bool preserveInstance) {
    if (loading()) return LoadAdResponse::Loading;
    if (GetLoaded()) return LoadAdResponse::Loaded;
    if (NoAdsDependant && GetNoAds_Action && GetNoAds_Action()) return LoadAdResponse::NoAds;
    if (!Initialized()) return LoadAdResponse::NotInialziedError;
    playOnLoad = playAfter_loaded = PlayAfterLoad;
    if (!preserveInstance) NewInstance();
    _internalAdIsLoading.Raise();
    loading(true);
    LoadTheAd(
        PlayAfterLoad,
        [this] {
            loading(false);
            if (playAfter_loaded) Show();
            _internalAdIsNotLoading.Raise();
        },
        [this] {
            loading(false);
            _internalAdIsNotLoading.Raise();
        });
    return LoadAdResponse::Started;
}

std::string Ad_Video::GetAdTypeString() const {
    switch (GetAdType()) {
        case Ad_Type::Banner: return "Banner";
        case Ad_Type::Interstitial: return "Interstitial";
        case Ad_Type::Rewarded: return "Rewarded";
        default: return "Ad";
    }
}

void Ad_Video::ChangeThread(AdAction act) {
    if (changeThreadAction)
        changeThreadAction(std::move(act));
    else if (act)
        act();
}

void Ad_Video::Bind(const AdConfig& config, std::shared_ptr<const houseads::AdRequest> req,
                    GetNoAds_Handler getNoAds, std::function<void(AdAction)> changeThread) {
    changeThreadAction = std::move(changeThread);
    GetNoAds_Action = std::move(getNoAds);
    NoAdsDependant = config.NoAdsDependant;
    request = std::move(req);
    ID = config.Real_AdUnitID;
}

AdVideoBehaviourResponse Ad_Video::CheckProtocol(Ad_Video_Behaviour* behaviour, bool DontShow,
                                                 const std::function<void()>& showBranch) {
    if (!Initialized()) return AdVideoBehaviourResponse::None;
    if (!behaviour) {
        LoadAd(true);
        return AdVideoBehaviourResponse::None;
    }
    bool controlled = false;
    const AdVideoBehaviourResponse r = behaviour->Check(DontShow, controlled);
    if (controlled) return r;
    if (r == AdVideoBehaviourResponse::Preload) {
        LoadAd(false);
        return AdVideoBehaviourResponse::Preload;
    }
    if (r != AdVideoBehaviourResponse::Show) return AdVideoBehaviourResponse::None;
    showBranch();
    return AdVideoBehaviourResponse::Show;
}

// ------------------------------------------------------------------ interstitial

void Ad_Video_Interstitial::Initialize(const AdConfig& config,
                                       std::shared_ptr<const houseads::AdRequest> req,
                                       GetNoAds_Handler getNoAds,
                                       std::function<void(AdAction)> changeThread,
                                       std::shared_ptr<Ad_Video_Behaviour> behaviour) {
    Bind(config, std::move(req), std::move(getNoAds), std::move(changeThread));
    Alias = config.Alias;
    myBehaviour = std::move(behaviour);
    if (myBehaviour) myBehaviour->Initialize(this, [this] { return GetNoAds(); });
}

void Ad_Video_Interstitial::NewInstance() {
    if (interstitial) interstitial->Destroy();
    interstitial = std::make_shared<houseads::InterstitialAd>(ID);
    Subscribe();
}

void Ad_Video_Interstitial::Subscribe() {
    auto* ad = interstitial.get();
    ad->OnAdLoaded.Add([this] { ChangeThread([this] { OnInterstitialLoaded.Raise(); }); });
    ad->OnAdFailedToLoad.Add([this](const std::string& message) {
        ChangeThread([this, message] {
            Trace::Log("Interstitial Failed To Load: " + message);
            OnInterstitialFailedToLoaded.Raise();
        });
    });
    ad->OnAdOpening.Add([this] { ChangeThread([this] { OnInterstitialOpening.Raise(); }); });
    ad->OnAdClosed.Add([this] {
        ChangeThread([this] {
            Ad_Video_Behaviour_Interstitial_Time::ResetInterstitialTime();
            OnInterstitialClosed.Raise();
        });
    });
    ad->OnAdLeavingApplication.Add(
        [this] { ChangeThread([this] { OnInterstitialLeavingApp.Raise(); }); });
    ad->OnAdFailedToShow.Add([this](const std::string& message) {
        ChangeThread([this, message] {
            Trace::Log("Interstitial Failed To Show: " + message);
            OnInterstitialFailedToShow.Raise();
        });
    });
}

void Ad_Video_Interstitial::LoadTheAd(bool, AdAction Loaded, AdAction FailedToLoad) {
    Loaded_Action = std::move(Loaded);
    NoLoaded_Action = std::move(FailedToLoad);
    auto ad = interstitial;
    houseads::InterstitialAd* raw = ad.get();  // the ad owns these handlers: no owning capture
    // One-time pair: whichever fires first removes both and runs its continuation once.
    auto removeBoth = [this, raw] {
        raw->OnAdLoaded.Remove(loadedOnce_);
        raw->OnAdFailedToLoad.Remove(failedOnce_);
    };
    loadedOnce_ = ad->OnAdLoaded.Add([this, removeBoth] {
        removeBoth();
        if (auto a = std::move(Loaded_Action)) {
            Loaded_Action = nullptr;
            a();
        }
    });
    failedOnce_ = ad->OnAdFailedToLoad.Add([this, removeBoth](const std::string&) {
        removeBoth();
        if (auto a = std::move(NoLoaded_Action)) {
            NoLoaded_Action = nullptr;
            a();
        }
    });
    ad->LoadAd(request);
    Trace::Log("ADS: Cargando Interstitial...");
}

void Ad_Video_Interstitial::Show() {
    if (!interstitial) return;
    if (GetLoaded()) {
        loading(false);
        Trace::Log("ADS: Visualizando Interstitial...");
        interstitial->Show();
        return;
    }
    if (!loading()) {
        LoadAd(false);
        return;
    }
    if (playAfter_loaded) return;
    Trace::Log("ADS: el Interstitial no está cargado. Mostrará tras la carga");
    houseads::InterstitialAd* ad = interstitial.get();
    if (showOnLoad_) ad->OnAdLoaded.Remove(showOnLoad_);
    showOnLoad_ = ad->OnAdLoaded.Add([this, ad] {
        loading(false);
        ad->OnAdLoaded.Remove(showOnLoad_);
        showOnLoad_ = 0;
        if (interstitial.get() == ad) {
            Trace::Log("ADS: Visualizando Interstitial*");
            ad->Show();
        }
    });
}

void Ad_Video_Interstitial::RemoveLoadingScreenListeners() {
    if (!interstitial) return;
    if (screenLoaded_) interstitial->OnAdLoaded.Remove(screenLoaded_);
    if (screenFailed_) interstitial->OnAdFailedToLoad.Remove(screenFailed_);
    screenLoaded_ = screenFailed_ = 0;
}

AdVideoBehaviourResponse Ad_Video_Interstitial::Check(bool DontShow) {
    RemoveLoadingScreenListeners();
    return CheckProtocol(myBehaviour.get(), DontShow, [this] {
        if (GetLoaded()) {
            Show();
        } else if (AdsServices::Get().LoadingScreenStarting()) {
            // Hold the loading screen until this fresh ad has loaded (or failed).
            NewInstance();
            houseads::InterstitialAd* ad = interstitial.get();
            auto removeBoth = [this, ad] {
                ad->OnAdLoaded.Remove(screenLoaded_);
                ad->OnAdFailedToLoad.Remove(screenFailed_);
                screenLoaded_ = screenFailed_ = 0;
            };
            screenLoaded_ = ad->OnAdLoaded.Add([this, removeBoth] {
                removeBoth();
                if (AdsServices::Get().InterstitialAwaited()) Show();
                AdsServices::Get().AwaitInterstitial(false);
            });
            screenFailed_ = ad->OnAdFailedToLoad.Add([removeBoth](const std::string&) {
                removeBoth();
                AdsServices::Get().AwaitInterstitial(false);
            });
            AdsServices::Get().AwaitInterstitial(true);
            _LoadAd(false, true);
        } else {
            LoadAd(false);
        }
    });
}

// ------------------------------------------------------------------ rewarded

Ad_Video_Rewarded::~Ad_Video_Rewarded() {
    myBehaviour.reset();  // its handlers live on this wrapper's events
    for (auto& [event, token] : tokens_) event->Remove(token);
    auto& shared = houseads::RewardedVideoAd::Instance();
    if (rewardedToken_) shared.OnAdRewarded.Remove(rewardedToken_);
    if (failedToken_) shared.OnAdFailedToLoad.Remove(failedToken_);
    if (showFailedToken_) shared.OnAdFailedToShow.Remove(showFailedToken_);
    if (loadedOnce_) shared.OnAdLoaded.Remove(loadedOnce_);
    if (failedOnce_) shared.OnAdFailedToLoad.Remove(failedOnce_);
    if (showOnLoad_) shared.OnAdLoaded.Remove(showOnLoad_);
    if (LastRewardedInstance == this) LastRewardedInstance = nullptr;
}

void Ad_Video_Rewarded::Initialize(const AdConfig& config,
                                   std::shared_ptr<const houseads::AdRequest> req,
                                   GetNoAds_Handler getNoAds,
                                   std::function<void(AdAction)> changeThread,
                                   std::shared_ptr<Ad_Video_Behaviour> behaviour) {
    Bind(config, std::move(req), std::move(getNoAds), std::move(changeThread));
    myBehaviour = std::move(behaviour);
    if (myBehaviour) {
        myBehaviour->Initialize(this, [this] { return GetNoAds(); });
        relayLoading_ = myBehaviour->Behaviour_UpdateUI_Loading.Add(
            [this] { ChangeThread([this] { OnReward_UpdateUI_AdIsLoading.Raise(); }); });
        relayNotLoading_ = myBehaviour->Behaviour_UpdateUI_NotLoading.Add(
            [this] { ChangeThread([this] { OnReward_UpdateUI_AdIsNotLoading.Raise(); }); });
    }
    if (GetNoAds()) return;  // silent for the whole run
    auto& shared = houseads::RewardedVideoAd::Instance();
    auto forward = [this](AdEvent& event) {
        return [this, &event] {
            if (LastRewardedInstance != this) return;
            ChangeThread([&event] { event.Raise(); });
        };
    };
    tokens_.emplace_back(&shared.OnAdClosed, shared.OnAdClosed.Add(forward(OnRewardedClosed)));
    failedToken_ = shared.OnAdFailedToLoad.Add([this](const std::string& message) {
        if (LastRewardedInstance != this) return;
        ChangeThread([this, message] {
            Trace::Log("Rewarded Failed To Load: " + message);
            OnRewardedFailedToLoad.Raise();
        });
    });
    tokens_.emplace_back(&shared.OnAdLeavingApplication,
                         shared.OnAdLeavingApplication.Add(forward(OnRewardedLeavingApp)));
    tokens_.emplace_back(&shared.OnAdLoaded, shared.OnAdLoaded.Add(forward(OnRewardedLoaded)));
    tokens_.emplace_back(&shared.OnAdOpening, shared.OnAdOpening.Add(forward(OnRewardedOpening)));
    rewardedToken_ = shared.OnAdRewarded.Add([this](const std::string&, double) {
        if (LastRewardedInstance != this) return;
        ChangeThread([this] {
            Ad_Video_Behaviour_Interstitial_Time::ResetInterstitialTime();
            OnRewardedCompleted.Raise();
        });
    });
    tokens_.emplace_back(&shared.OnAdStarted, shared.OnAdStarted.Add(forward(OnRewardedStarted)));
    showFailedToken_ = shared.OnAdFailedToShow.Add([this](const std::string& message) {
        if (LastRewardedInstance != this) return;
        ChangeThread([this, message] {
            Trace::Log("Rewarded Failed To Show: " + message);
            OnRewardedFailedToShow.Raise();
        });
    });
}

void Ad_Video_Rewarded::LoadTheAd(bool, AdAction Loaded, AdAction FailedToLoad) {
    LastRewardedInstance = this;
    Loaded_Action = std::move(Loaded);
    NoLoaded_Action = std::move(FailedToLoad);
    auto& shared = houseads::RewardedVideoAd::Instance();
    auto removeBoth = [this, &shared] {
        shared.OnAdLoaded.Remove(loadedOnce_);
        shared.OnAdFailedToLoad.Remove(failedOnce_);
        loadedOnce_ = failedOnce_ = 0;
    };
    loadedOnce_ = shared.OnAdLoaded.Add([this, removeBoth] {
        removeBoth();
        if (auto a = std::move(Loaded_Action)) {
            Loaded_Action = nullptr;
            a();
        }
    });
    failedOnce_ = shared.OnAdFailedToLoad.Add([this, removeBoth](const std::string&) {
        removeBoth();
        if (auto a = std::move(NoLoaded_Action)) {
            NoLoaded_Action = nullptr;
            a();
        }
    });
    shared.LoadAd(request, ID);
    Trace::Log("ADS: Cargando Rewarded...");
}

void Ad_Video_Rewarded::Show() {
    auto& shared = houseads::RewardedVideoAd::Instance();
    if (GetLoaded()) {
        loading(false);
        Trace::Log("ADS: Visualizando Rewarded...");
        shared.Show();
        return;
    }
    if (!loading()) {
        LoadAd(true);
        return;
    }
    if (playAfter_loaded) return;
    Trace::Log("ADS: el Rewarded no está cargado. Mostrará tras la carga");
    if (showOnLoad_) shared.OnAdLoaded.Remove(showOnLoad_);
    showOnLoad_ = shared.OnAdLoaded.Add([this, &shared] {
        loading(false);
        shared.OnAdLoaded.Remove(showOnLoad_);
        showOnLoad_ = 0;
        Trace::Log("ADS: Visualizando Rewarded*");
        shared.Show();
    });
}

AdVideoBehaviourResponse Ad_Video_Rewarded::Check(bool DontShow) {
    return CheckProtocol(myBehaviour.get(), DontShow, [this] {
        if (GetLoaded())
            Show();
        else
            LoadAd(true);
    });
}

// ------------------------------------------------------------------ banner

void Ad_Banner::Initialize(const AdConfig& config, std::shared_ptr<const houseads::AdRequest> req,
                           GetNoAds_Handler getNoAds,
                           std::function<void(AdAction)> changeThread) {
    Bind(config, std::move(req), std::move(getNoAds), std::move(changeThread));
    Alias = config.Alias;
}

void Ad_Banner::NewInstance() {
    if (view) view->Destroy();
    if (shown) houseads::AdNetwork::Get().bannerShown = false;
    shown = false;
    view = std::make_shared<houseads::InterstitialAd>(ID);
    view->OnAdLoaded.Add([this] { ChangeThread([this] { OnBannerLoaded.Raise(); }); });
    view->OnAdFailedToLoad.Add([this](const std::string& message) {
        ChangeThread([this, message] {
            Trace::Log("Banner Failed To Load: " + message);
            OnBannerFailedToLoaded.Raise();
        });
    });
}

void Ad_Banner::LoadTheAd(bool playAfter, AdAction Loaded, AdAction FailedToLoad) {
    houseads::InterstitialAd* ad = view.get();
    auto tokens = std::make_shared<std::pair<int, int>>();
    tokens->first = ad->OnAdLoaded.Add([ad, tokens, Loaded] {
        ad->OnAdLoaded.Remove(tokens->first);
        ad->OnAdFailedToLoad.Remove(tokens->second);
        if (Loaded) Loaded();
    });
    tokens->second = ad->OnAdFailedToLoad.Add([ad, tokens, FailedToLoad](const std::string&) {
        ad->OnAdLoaded.Remove(tokens->first);
        ad->OnAdFailedToLoad.Remove(tokens->second);
        if (FailedToLoad) FailedToLoad();
    });
    (void)playAfter;
    ad->LoadAd(request);
}

void Ad_Banner::Show() {
    if (!GetLoaded()) return;
    shown = true;
    houseads::AdNetwork::Get().bannerShown = true;
}

void Ad_Banner::Hide() {
    if (!view) return;
    shown = false;
    houseads::AdNetwork::Get().bannerShown = false;
}

// ------------------------------------------------------------------ rewarded rule

Ad_Video_Behaviour_Rewarded::~Ad_Video_Behaviour_Rewarded() {
    *alive_ = false;
    UnSubscribeAll();
}

void Ad_Video_Behaviour_Rewarded::Initialize(Ad_Video* inst, GetNoAds_Handler noAds) {
    Ad_Video_Behaviour::Initialize(inst, std::move(noAds));
    rewarded = dynamic_cast<Ad_Video_Rewarded*>(inst);
}

AdVideoBehaviourResponse Ad_Video_Behaviour_Rewarded::Check(bool, bool& controlled) {
    controlled = true;
    if (getNoAds && getNoAds()) return AdVideoBehaviourResponse::None;
    return DoRewarded();
}

AdVideoBehaviourResponse Ad_Video_Behaviour_Rewarded::DoRewarded() {
    Trace::Log("intentando resolver el anuncio");
    if (engine::Application::InternetReachability() == engine::NetworkReachability::NotReachable) {
        Trace::LogError("No Internet Reachability");
        AdManager_Template::SendErrortoUser(AdManager_Template::Ads_Error_Code::NoInternet);
        return AdVideoBehaviourResponse::None;
    }
    if (!rewarded) return AdVideoBehaviourResponse::Show;
    if (rewarded->Is_Loaded()) {
        Trace::Log("Ad ya estaba cargado, lanzando");
        UnSubscribeAll();
        Lanzarewarded();
    } else {
        LoadRewarded();
    }
    return AdVideoBehaviourResponse::Show;
}

void Ad_Video_Behaviour_Rewarded::LoadRewarded() {
    Trace::Log("Cargamos Rewarded");
    if (RewardedShowing) return;
    if (RewardedLoading) {
        Trace::Log("Estabamos cargando Ad");
        return;
    }
    if (TimeOut_key) {
        StopWaitFor(*TimeOut_key);
        TimeOut_key.reset();
    }
    TimeOut_key = WaitFor(Rewarded_Timeout, [this] { TimeOutStep(); });
    UnSubscribeAll();
    loadedTok_ = rewarded->OnRewardedLoaded.Add([this] { LoadedStep(); });
    failedTok_ = rewarded->OnRewardedFailedToLoad.Add([this] { FailedStep(); });
    RewardedLoading = true;
    rewarded->LoadAd(false);
    Behaviour_UpdateUI_Loading.Raise();
}

void Ad_Video_Behaviour_Rewarded::LoadedStep() {
    Trace::Log("Video Cargado");
    RewardedLoading = RewardedShowing = false;
    if (TimeOut_key) StopWaitFor(*TimeOut_key);
    TimeOut_key.reset();
    rewarded->OnRewardedLoaded.Remove(loadedTok_);
    rewarded->OnRewardedFailedToLoad.Remove(failedTok_);
    loadedTok_ = failedTok_ = 0;
    Lanzarewarded();
}

void Ad_Video_Behaviour_Rewarded::FailedStep() {
    Trace::Log("Video Falló al cargar");
    RewardedLoading = RewardedShowing = false;
    if (TimeOut_key) StopWaitFor(*TimeOut_key);
    TimeOut_key.reset();
    UnSubscribeAll();
    Behaviour_UpdateUI_NotLoading.Raise();
}

void Ad_Video_Behaviour_Rewarded::TimeOutStep() {
    Trace::Log("Time Out");
    TimeOut_key.reset();
    if (!RewardedLoading || rewarded->Is_Loaded()) return;
    Trace::Log("Time Out, y seguia cargando, apago cosas");
    Behaviour_UpdateUI_NotLoading.Raise();
    rewarded->OnRewardedLoaded.Remove(loadedTok_);
    rewarded->OnRewardedFailedToLoad.Remove(failedTok_);
    loadedTok_ = failedTok_ = 0;
    RewardedLoading = RewardedShowing = false;
}

void Ad_Video_Behaviour_Rewarded::Lanzarewarded() {
    rewarded->OnRewardedCompleted.Remove(completedTok_);
    completedTok_ = rewarded->OnRewardedCompleted.Add([this] {
        Trace::Log("Reward Completed");
        rewarded->OnRewardedCompleted.Remove(completedTok_);
        completedTok_ = 0;
    });
    rewarded->OnRewardedClosed.Remove(closedTok_);
    closedTok_ = rewarded->OnRewardedClosed.Add([this] {
        Trace::Log("Reward Closed");
        rewarded->OnRewardedClosed.Remove(closedTok_);
        rewarded->OnRewardedLoaded.Remove(loadedTok_);
        rewarded->OnRewardedFailedToLoad.Remove(failedTok_);
        closedTok_ = loadedTok_ = failedTok_ = 0;
        RewardedShowing = false;
        WaitForNextFrame([this] { Behaviour_UpdateUI_NotLoading.Raise(); });
    });
    rewarded->Show();
    RewardedShowing = true;
}

void Ad_Video_Behaviour_Rewarded::UnSubscribeAll() {
    if (!rewarded) return;
    rewarded->OnRewardedClosed.Remove(closedTok_);
    rewarded->OnRewardedFailedToLoad.Remove(failedTok_);
    rewarded->OnRewardedCompleted.Remove(completedTok_);
    rewarded->OnRewardedLoaded.Remove(loadedTok_);
    closedTok_ = failedTok_ = completedTok_ = loadedTok_ = 0;
}

namespace {
std::uint64_t g_nextWaitKey = 0;
}

std::uint64_t Ad_Video_Behaviour_Rewarded::WaitFor(double seconds, std::function<void()> act) {
    const std::uint64_t key = ++g_nextWaitKey;
    waitKeys_.push_back(key);
    auto alive = alive_;
    auto fire = [this, alive, key, act = std::move(act)] {
        if (!*alive) return;
        auto it = std::find(waitKeys_.begin(), waitKeys_.end(), key);
        if (it == waitKeys_.end()) return;
        waitKeys_.erase(it);
        if (act) act();
    };
    if (AdManager* m = AdManager_Template::i())
        m->StartCoroutine([seconds, fire]() -> engine::Routine {
            if (seconds > 0)
                co_await engine::WaitForSeconds(seconds);
            else
                co_await engine::NextFrame();
            fire();
        });
    return key;
}

void Ad_Video_Behaviour_Rewarded::WaitForNextFrame(std::function<void()> act) {
    WaitFor(0, std::move(act));
}

void Ad_Video_Behaviour_Rewarded::StopWaitFor(std::uint64_t key) {
    auto it = std::find(waitKeys_.begin(), waitKeys_.end(), key);
    if (it != waitKeys_.end()) waitKeys_.erase(it);
}
