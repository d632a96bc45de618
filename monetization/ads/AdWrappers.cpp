/*
 * Turns the ad network's load, show and close callbacks into per-unit events and decides when a
 * unit loads, shows or waits. A check asks the unit's behaviour, then goes through the shared load
 * gates to the network. The answer comes back through ChangeThread and runs the stored
 * continuations, then a waiting show, then the unit's event. Interstitial units each own a network
 * object that is replaced on a new load, while all rewarded units share one video and one loading
 * flag, with LastRewardedInstance naming the unit that hears its callbacks. A unit must be
 * initialized with a request before it can load.
 */
#include "monetization/ads/AdWrappers.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "engine/Application.h"
#include "engine/Object.h"
#include "engine/Routine.h"

#include "framework/Trace.h"
#include "framework/time/DateTime.h"
#include "monetization/ads/AdBehaviours.h"
#include "monetization/ads/AdManager.h"
#include "monetization/ads/AdsServices.h"

namespace {
// Holds the replacement clock; as a function-local static it is built on first use, so it does not
// depend on the start-up order of other globals.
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
    // The subtraction is done in whole ticks and only the result becomes a double, so fractions of
    // a second survive: 2.5 times TicksPerSecond gives 2.5.
    return static_cast<double>(sinceEpoch) / static_cast<double>(TimeSpan::TicksPerSecond);
}

// An empty function puts the game's clock back, because Now tests the stored function before
// calling it.
void AdClock::Set(std::function<double()> now) {
    ClockFn() = std::move(now);
}

// ------------------------------------------------------------------ base

LoadAdResponse Ad_Video::_LoadAd(bool PlayAfterLoad, bool preserveInstance) {
    // The gates run in this order, so a unit that is loading or loaded answers so even when no-ads
    // is on. None of these early returns touches playAfter_loaded, so a load under way keeps the
    // choice it was started with.
    if (loading()) return LoadAdResponse::Loading;
    if (GetLoaded()) return LoadAdResponse::Loaded;
    if (NoAdsDependant && GetNoAds_Action && GetNoAds_Action()) return LoadAdResponse::NoAds;
    if (!Initialized()) return LoadAdResponse::NotInialziedError;
    playOnLoad = playAfter_loaded = PlayAfterLoad;
    // Must come before loading(true): the interstitial's NewInstance treats a set loading flag as
    // a pending load and drops it. Callers that have just made their own object pass
    // preserveInstance.
    if (!preserveInstance) NewInstance();
    _internalAdIsLoading.Raise();
    // Raised set before the request goes out, so that the answer's loading(false) cannot be
    // overwritten by it. Handlers of _internalAdIsLoading have run by now and saw the flag still
    // clear.
    loading(true);
    LoadTheAd(
        PlayAfterLoad,
        [this] {
            // Cleared before Show, and the not-loading event comes after it, so listeners of that
            // event run once the show has been requested.
            loading(false);
            if (playAfter_loaded) Show();
            _internalAdIsNotLoading.Raise();
        },
        [this] {
            loading(false);
            _internalAdIsNotLoading.Raise();
        });
    // Started only means the request went out; success or failure arrives later through the two
    // continuations.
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

// Returns 0 when the kind has no such event. Real tokens start at 1, since Multicast increments
// its counter before use, so 0 is free to mean nothing to remove.
std::uint64_t Ad_Video::AddAnalyticsHook(Hook hook, std::function<void()> handler) {
    AdEvent* e = AnalyticsEvent(hook);
    return e ? static_cast<std::uint64_t>(e->Add(std::move(handler))) : 0;
}

void Ad_Video::RemoveAnalyticsHook(Hook hook, std::uint64_t token) {
    if (AdEvent* e = AnalyticsEvent(hook); e && token) e->Remove(static_cast<int>(token));
}

// Without a hand-off the action runs at once on the calling thread, and an empty action is
// skipped.
void Ad_Video::ChangeThread(AdAction act) {
    if (changeThreadAction)
        changeThreadAction(std::move(act));
    else if (act)
        act();
}

// The request doubles as the initialized mark: with a null one, loads answer NotInialziedError and
// checks answer None. The unit id is taken from Real_AdUnitID, not from the per-platform fields.
void Ad_Video::Bind(const AdConfig& config, std::shared_ptr<const houseads::AdRequest> req,
                    GetNoAds_Handler getNoAds, std::function<void(AdAction)> changeThread) {
    changeThreadAction = std::move(changeThread);
    GetNoAds_Action = std::move(getNoAds);
    NoAdsDependant = config.NoAdsDependant;
    request = std::move(req);
    ID = config.Real_AdUnitID;
}

// The answer tells what the behaviour decided, not what reached the screen: Show is returned even
// if showBranch could only start a load. Without a behaviour the load is requested with
// play-after-load and the answer is None.
AdVideoBehaviourResponse Ad_Video::CheckProtocol(Ad_Video_Behaviour* behaviour, bool DontShow,
                                                 const std::function<void()>& showBranch) {
    if (!Initialized()) return AdVideoBehaviourResponse::None;
    if (!behaviour) {
        LoadAd(true);
        return AdVideoBehaviourResponse::None;
    }
    bool controlled = false;
    const AdVideoBehaviourResponse r = behaviour->Check(DontShow, controlled);
    // A behaviour that sets controlled has taken the check over, so its answer goes back unchanged
    // and nothing is loaded or shown here.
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

Ad_Video_Interstitial::~Ad_Video_Interstitial() {
    if (myBehaviour) myBehaviour->Dispose();  // its listeners point at this unit
}

void Ad_Video_Interstitial::Initialize(const AdConfig& config,
                                       std::shared_ptr<const houseads::AdRequest> req,
                                       GetNoAds_Handler getNoAds,
                                       std::function<void(AdAction)> changeThread,
                                       std::shared_ptr<Ad_Video_Behaviour> behaviour) {
    Bind(config, std::move(req), std::move(getNoAds), std::move(changeThread));
    Alias = config.Alias;
    myBehaviour = std::move(behaviour);
    // The behaviour gets a callable rather than a value, so the no-ads rule is evaluated anew on
    // each call. It captures this unit, which is why the destructor disposes the behaviour.
    if (myBehaviour) myBehaviour->Initialize(this, [this] { return GetNoAds(); });
}

// Interstitials have no completed event, so asking for that hook yields null and AddAnalyticsHook
// answers 0.
AdEvent* Ad_Video_Interstitial::AnalyticsEvent(Hook hook) {
    switch (hook) {
        case Hook::Opening: return &OnInterstitialOpening;
        case Hook::LeavingApp: return &OnInterstitialLeavingApp;
        default: return nullptr;
    }
}

void Ad_Video_Interstitial::NewInstance() {
    if (loading()) {
        // The old object's answer will never come through: forget what waited for it.
        Loaded_Action = nullptr;
        NoLoaded_Action = nullptr;
        showOnLoad_ = false;
        loading(false);
        _internalAdIsNotLoading.Raise();
    }
    // A loading-screen wait belongs to the object being replaced; a caller that wants one for the
    // new object must arm it after this call.
    screenArmed_ = false;
    if (interstitial) interstitial->Destroy();
    interstitial = std::make_shared<houseads::InterstitialAd>(ID);
    Subscribe();
}

void Ad_Video_Interstitial::Subscribe() {
    auto* ad = interstitial.get();
    // The ad owns these handlers: they hold it weakly. A callback of an object that has been
    // replaced meanwhile is dropped on the main thread.
    std::weak_ptr<houseads::InterstitialAd> weak = interstitial;
    // Evaluated inside the handed-over action, so it compares against the object held when the
    // action runs, not when the network raised the callback.
    auto current = [this, weak] {
        auto live = weak.lock();
        return live && live == interstitial;
    };
    ad->OnAdLoaded.Add([this, current] {
        ChangeThread([this, current] {
            if (current()) LoadedOnMain();
        });
    });
    ad->OnAdFailedToLoad.Add([this, current](const std::string& message) {
        // The message is captured by value, because the network's reference may be gone by the
        // time the action runs.
        ChangeThread([this, current, message] {
            if (current()) FailedOnMain(message);
        });
    });
    ad->OnAdOpening.Add([this, current] {
        ChangeThread([this, current] {
            if (current()) OnInterstitialOpening.Raise();
        });
    });
    ad->OnAdClosed.Add([this, current] {
        ChangeThread([this, current] {
            if (!current()) return;
            // The reset comes before the event, so handlers of the close already find it done.
            Ad_Video_Behaviour_Interstitial_Time::ResetInterstitialTime();
            OnInterstitialClosed.Raise();
        });
    });
    ad->OnAdLeavingApplication.Add([this, current] {
        ChangeThread([this, current] {
            if (current()) OnInterstitialLeavingApp.Raise();
        });
    });
    ad->OnAdFailedToShow.Add([this, current](const std::string& message) {
        ChangeThread([this, current, message] {
            if (!current()) return;
            Trace::Log("Interstitial Failed To Show: " + message);
            OnInterstitialFailedToShow.Raise();
        });
    });
}

// The loaded callback on the main thread: the load's continuation, then a show waiting for
// the load, then the loading screen's wait, then the unit's event.
void Ad_Video_Interstitial::LoadedOnMain() {
    // The continuation is moved out and its partner cleared before the call, because it may lead
    // to a new load that stores fresh continuations; clearing afterwards would wipe those.
    if (auto a = std::exchange(Loaded_Action, nullptr)) {
        NoLoaded_Action = nullptr;
        a();
    }
    if (std::exchange(showOnLoad_, false)) {
        loading(false);
        // The continuation above may already have shown the ad, and a shown ad is no longer
        // loaded, so this check prevents a second show request.
        if (interstitial && interstitial->IsLoaded()) {
            Trace::Log("ADS: Visualizando Interstitial*");
            interstitial->Show();
        }
    }
    if (std::exchange(screenArmed_, false)) {
        // The ad is shown only if the services still await it; otherwise it stays loaded for a
        // later show. The wait is ended in both cases.
        if (AdsServices::Get().InterstitialAwaited()) Show();
        AdsServices::Get().AwaitInterstitial(false);
    }
    OnInterstitialLoaded.Raise();
}

void Ad_Video_Interstitial::FailedOnMain(const std::string& message) {
    if (auto a = std::exchange(NoLoaded_Action, nullptr)) {
        Loaded_Action = nullptr;
        a();
    }
    // Dropped on failure, so that a show asked for during this load does not pop up after some
    // later one.
    showOnLoad_ = false;
    if (std::exchange(screenArmed_, false)) AdsServices::Get().AwaitInterstitial(false);
    Trace::Log("Interstitial Failed To Load: " + message);
    OnInterstitialFailedToLoaded.Raise();
}

// The continuations are stored before the request so the answer finds them. The network object
// must already exist, and the play-after flag is unused here because _LoadAd keeps it in
// playAfter_loaded.
void Ad_Video_Interstitial::LoadTheAd(bool, AdAction Loaded, AdAction FailedToLoad) {
    Loaded_Action = std::move(Loaded);
    NoLoaded_Action = std::move(FailedToLoad);
    interstitial->LoadAd(request);
    Trace::Log("ADS: Cargando Interstitial...");
}

// Does nothing before the first load has created an object. An idle unit with no ad only starts a
// load that will not show by itself; during a load the show is remembered, unless the load was
// started to play anyway.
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
    showOnLoad_ = true;
}

AdVideoBehaviourResponse Ad_Video_Interstitial::Check(bool DontShow) {
    screenArmed_ = false;  // the loading-screen wait of an earlier check
    return CheckProtocol(myBehaviour.get(), DontShow, [this] {
        if (GetLoaded()) {
            Show();
        } else if (AdsServices::Get().LoadingScreenStarting()) {
            // Hold the loading screen until this fresh ad has loaded (or failed).
            NewInstance();
            // Armed after NewInstance, which clears it, and before the load, whose answer reads
            // it. The load then passes preserveInstance, or a second NewInstance would disarm the
            // wait again.
            screenArmed_ = true;
            AdsServices::Get().AwaitInterstitial(true);
            _LoadAd(false, true);
        } else {
            LoadAd(false);
        }
    });
}

// ------------------------------------------------------------------ rewarded

Ad_Video_Rewarded::~Ad_Video_Rewarded() {
    if (myBehaviour) myBehaviour->Dispose();  // its handlers live on this wrapper's events
    myBehaviour.reset();
    // The shared video is not owned by this wrapper, and its handlers capture this, so they have
    // to be removed here.
    for (auto& [event, token] : tokens_) event->Remove(token);
    auto& shared = houseads::RewardedVideoAd::Instance();
    if (rewardedToken_) shared.OnAdRewarded.Remove(rewardedToken_);
    if (failedToken_) shared.OnAdFailedToLoad.Remove(failedToken_);
    if (showFailedToken_) shared.OnAdFailedToShow.Remove(showFailedToken_);
    Ad_Video_Rewarded* self = this;
    // Clears the pointer only if it still names this unit; if another wrapper has loaded since,
    // its claim stays.
    LastRewardedInstance.compare_exchange_strong(self, nullptr);
}

AdEvent* Ad_Video_Rewarded::AnalyticsEvent(Hook hook) {
    switch (hook) {
        case Hook::Opening: return &OnRewardedOpening;
        case Hook::Completed: return &OnRewardedCompleted;
        case Hook::LeavingApp: return &OnRewardedLeavingApp;
    }
    return nullptr;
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
            // The shared callbacks do not say which wrapper they are for, so only the one that
            // last started a load passes them on. If A loads and B then shows that video, A raises
            // the events.
            if (LastRewardedInstance != this) return;
            ChangeThread([&event] { event.Raise(); });
        };
    };
    tokens_.emplace_back(&shared.OnAdClosed, shared.OnAdClosed.Add(forward(OnRewardedClosed)));
    failedToken_ = shared.OnAdFailedToLoad.Add([this](const std::string& message) {
        if (LastRewardedInstance != this) return;
        ChangeThread([this, message] { FailedOnMain(message); });
    });
    tokens_.emplace_back(&shared.OnAdLeavingApplication,
                         shared.OnAdLeavingApplication.Add(forward(OnRewardedLeavingApp)));
    tokens_.emplace_back(&shared.OnAdLoaded, shared.OnAdLoaded.Add([this] {
        if (LastRewardedInstance != this) return;
        ChangeThread([this] { LoadedOnMain(); });
    }));
    tokens_.emplace_back(&shared.OnAdOpening, shared.OnAdOpening.Add(forward(OnRewardedOpening)));
    // Kept outside tokens_, which holds only events without arguments. The reward's type and
    // amount are ignored; listeners learn only that the video was completed.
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

// The loaded callback on the main thread: the load's continuation, then a show waiting for
// the load, then the unit's event.
void Ad_Video_Rewarded::LoadedOnMain() {
    if (auto a = std::exchange(Loaded_Action, nullptr)) {
        NoLoaded_Action = nullptr;
        a();
    }
    if (std::exchange(showOnLoad_, false)) {
        loading(false);
        auto& shared = houseads::RewardedVideoAd::Instance();
        if (shared.IsLoaded()) {
            Trace::Log("ADS: Visualizando Rewarded*");
            shared.Show();
        }
    }
    OnRewardedLoaded.Raise();
}

void Ad_Video_Rewarded::FailedOnMain(const std::string& message) {
    if (auto a = std::exchange(NoLoaded_Action, nullptr)) {
        Loaded_Action = nullptr;
        a();
    }
    showOnLoad_ = false;
    Trace::Log("Rewarded Failed To Load: " + message);
    OnRewardedFailedToLoad.Raise();
}

void Ad_Video_Rewarded::LoadTheAd(bool, AdAction Loaded, AdAction FailedToLoad) {
    // Claims the shared callbacks before the request, so the answer is routed to this unit and not
    // to the previous loader.
    LastRewardedInstance = this;
    Loaded_Action = std::move(Loaded);
    NoLoaded_Action = std::move(FailedToLoad);
    houseads::RewardedVideoAd::Instance().LoadAd(request, ID);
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
        // Unlike the interstitial, an idle rewarded unit loads with play-after-load, so the
        // request to watch is met as soon as the video arrives.
        LoadAd(true);
        return;
    }
    if (playAfter_loaded) return;
    Trace::Log("ADS: el Rewarded no está cargado. Mostrará tras la carga");
    showOnLoad_ = true;
}

// A Show answer with nothing loaded starts a load that plays on arrival, so the caller gets Show
// before any video is on screen.
AdVideoBehaviourResponse Ad_Video_Rewarded::Check(bool DontShow) {
    return CheckProtocol(myBehaviour.get(), DontShow, [this] {
        if (GetLoaded())
            Show();
        else
            LoadAd(true);
    });
}

