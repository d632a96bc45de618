/*
 * Runs the game's ads, from reading the settings to launching a video and resuming the game
 * afterwards. Once the consent answer is known, each valid ad unit in the settings becomes a
 * wrapper in a dictionary for its kind, and the first of a kind serves the short facade calls.
 * AdManager_Template holds that shared static state and AdManager adds the game's rules on top.
 * Work from other threads goes through a locked queue that Update empties. Lookups by alias need
 * BuildWrappers to have run, and ResetStaticState clears the statics before a new start.
 */
#include "monetization/ads/AdManager.h"

#include "engine/Application.h"
#include "engine/Object.h"
#include "engine/Time.h"
#include "framework/GEvents.h"
#include "framework/Trace.h"
#include "framework/VelmorController.h"
#include "online/analytics/Analytics.h"
#include "player/profile/CurrencyManager.h"
#include "framework/links/EuUserCheck.h"
#include "framework/remote/RemoteConfigManager.h"
#include "monetization/ads/AdsServices.h"
#include "monetization/ads/HouseAdCard.h"
#include "player/profile/GameFlowHooks.h"
#include "player/profile/LevelSession.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "ui/localization/Localization.h"
#include "ui/popups/PopUps.h"
#include "ui/toasts/Toast.h"

AdManager* AdManager_Template::_instance = nullptr;
// Guards queue_ alone. The other statics, such as the dictionaries and default units, have no
// lock, so code on another thread should go through Enqueue rather than touch them.
std::mutex AdManager_Template::queueMutex_;
std::deque<std::function<void()>> AdManager_Template::queue_;

namespace {

// Copies a setting into out if the key is there. A missing key is silent and a wrong type logs a
// warning; in both cases out keeps its default, because the assignment happens after the
// conversion has succeeded. Number kinds do convert: 2.7 read into an int gives 2 with no warning.
template <class T>
void Read(const nlohmann::ordered_json& j, const char* key, T& out) {
    if (!j.contains(key)) return;
    try {
        out = j.at(key).get<T>();
    } catch (const std::exception&) {
        Trace::LogWarning(std::string("ADS: the setting ") + key + " has the wrong type");
    }
}

// A banner field that must name one of `count` values; anything else keeps the default.
void ReadChoice(const nlohmann::ordered_json& e, const char* key, int count, int& out) {
    // Starting from the current value means a wrongly typed field, which Read leaves alone, comes
    // back as the default. With count 6, values 0 to 5 are taken and 6 or -1 is refused.
    int v = out;
    Read(e, key, v);
    if (v >= 0 && v < count)
        out = v;
    else
        Trace::LogWarning(std::string("ADS: the setting ") + key + " is out of range");
}

// Builds one unit's settings on top of the defaults. An entry that is not an object gives a plain
// default AdConfig rather than an error.
AdConfig ReadConfig(const nlohmann::ordered_json& e) {
    AdConfig c;
    if (!e.is_object()) return c;
    Read(e, "Alias", c.Alias);
    Read(e, "AdUnitID_Android", c.AdUnitID_Android);
    Read(e, "AdUnitID_IOS", c.AdUnitID_IOS);
    Read(e, "NoAdsDependant", c.NoAdsDependant);
    // Comes after the Alias read, because the behaviour parser is given the alias.
    c.Behaviour = Ad_Video_Behaviour::FromJson(e, c.Alias);
    if (e.contains("BannerSize")) ReadChoice(e, "BannerSize", 6, c.BannerSize);
    if (e.contains("BannerPosition")) ReadChoice(e, "BannerPosition", 7, c.BannerPosition);
    // Two spellings are accepted: [320, 50] or {"X": 320, "Y": 50}. The array form needs exactly
    // two integers, so [320.5, 50] or a list of three falls through to the warning and the default
    // size stays.
    if (e.contains("CustomSize")) {
        const auto& size = e["CustomSize"];
        if (size.is_array() && size.size() == 2 && size[0].is_number_integer() &&
            size[1].is_number_integer()) {
            c.CustomSizeX = size[0].get<int>();
            c.CustomSizeY = size[1].get<int>();
        } else if (size.is_object()) {
            Read(size, "X", c.CustomSizeX);
            Read(size, "Y", c.CustomSizeY);
        } else {
            Trace::LogWarning("ADS: the setting CustomSize is not [x, y]");
        }
    }
    return c;
}

// A missing key or a value that is not an array gives an empty list. A malformed entry still takes
// its place as a default config, so positions match the settings; this matters because
// BuildWrappers picks the default unit by position 0.
std::vector<AdConfig> ReadList(const nlohmann::ordered_json& j, const char* key) {
    std::vector<AdConfig> out;
    if (!j.contains(key) || !j[key].is_array()) return out;
    for (const auto& e : j[key]) out.push_back(ReadConfig(e));
    return out;
}

// Fetched afresh on each call instead of being cached. The callers below test the result for null
// before using it.
Profile* LiveProfile() {
    return ProfileServices::Get().Profile_();
}

}  // namespace

// Settings that are not a JSON object give defaults with three empty unit lists, which later means
// no wrappers and no default units.
AdSettings AdSettings::FromJson(const nlohmann::ordered_json& j) {
    AdSettings s;
    if (!j.is_object()) return s;
    Read(j, "appId", s.appId);
    Read(j, "appId_ios", s.appId_ios);
    Read(j, "Preload_time", s.Preload_time);
    s.BannerConfigs = ReadList(j, "BannerConfigs");
    s.InterstitialConfigs = ReadList(j, "InterstitialConfigs");
    s.RewardedConfigs = ReadList(j, "RewardedConfigs");
    return s;
}

// ------------------------------------------------------------------ singleton and lifecycle

AdManager* AdManager_Template::i() {
    // Finds the manager in the scene on first use, so a caller may come before Awake has run. The
    // result can still be null, and callers test for that.
    if (!_instance) _instance = engine::FindObjectOfType<AdManager>();
    return _instance;
}

void AdManager_Template::Awake() {
    engine::DontDestroyOnLoad(gameObject());
    // A second manager destroys its own game object and leaves _instance alone, so the first one
    // keeps the shared units.
    if (_instance && _instance != this) {
        engine::Destroy(gameObject());
        return;
    }
    _instance = static_cast<AdManager*>(this);
}

void AdManager_Template::OnDestroy() {
    // A duplicate destroyed by Awake stops here. Without this test it would tear down the units
    // that the surviving manager still uses.
    if (_instance != this) return;
    _instance = nullptr;
    // The units go with their owner (at the end of the run), while the bus and the network
    // they unregister from still exist.
    Analytics_Template::UnRegisterFromAds();
    // The default pointers are raw and point into the dictionaries, so they are cleared before the
    // wrappers are released.
    default_interstitial = nullptr;
    default_banner = nullptr;
    default_rewarded = nullptr;
    dic_interstitial.reset();
    dic_banner.reset();
    dic_rewarded.reset();
}

void AdManager_Template::OnEnable() {
    // The waits the rules ask for, and time-outs on anyone's behalf, while enabled.
    waitForToken_ = GEvent_Ad_WaitFor::RegisterListener(
        [this](GEvent_Ad_WaitFor& e) {
            StartCoroutine([time = e.time, nextFrame = e.nextFrame, key = e.StartedAt, act = e.act,
                            owner = e.owner]() -> engine::Routine {
                if (nextFrame)
                    co_await engine::NextFrame();
                else
                    co_await engine::WaitForSeconds(static_cast<float>(time));
                // The wait may outlast whoever asked for it. The action runs if the owner still
                // exists after the wait and is dropped otherwise.
                if (!act || !owner.lock()) co_return;
                act(key);
            });
        },
        this);
    // Turns a time-out request into a GEvent_Ad_TimeOutEnd after the asked number of seconds. The
    // name of the asker is carried over, so that listeners can tell their own time-out from
    // someone else's.
    timeOutToken_ = GEvent_Ad_TimeOutStart::RegisterListener(
        [this](GEvent_Ad_TimeOutStart& e) {
            StartCoroutine([wait = e.TimeToWait, who = e.whoAskedForTimeout]() -> engine::Routine {
                co_await engine::WaitForSeconds(static_cast<float>(wait));
                GEvent_Ad_TimeOutEnd end;
                end.whoAskedForTimeout = who;
                if (!who.empty()) end.Description = "Ads: Timeout ocurred on behalf of " + who;
                end.FireEvent();
            });
        },
        this);
}

void AdManager_Template::OnDisable() {
    if (waitForToken_) GEvent_Ad_WaitFor::UnregisterListener(waitForToken_);
    if (timeOutToken_) GEvent_Ad_TimeOutStart::UnregisterListener(timeOutToken_);
    // Cleared tokens make a second OnDisable do nothing, and OnEnable can then register again.
    waitForToken_ = timeOutToken_ = GEventListenerToken{};
}

void AdManager_Template::Update() {
    Drain();
}

// Runs the queued actions in order and returns how many were started, counting one that threw. The
// outer loop looks at the queue again after each batch, so an action queued by another action runs
// in the same call.
std::size_t AdManager_Template::Drain() {
    {
        // A frame with nothing handed over costs one lock and nothing else.
        std::lock_guard lock(queueMutex_);
        if (queue_.empty()) return 0;
    }
    std::size_t ran = 0;
    std::deque<std::function<void()>> batch;
    while (true) {
        {
            std::lock_guard lock(queueMutex_);
            if (queue_.empty()) return ran;
            // The batch is empty at this point, so the swap takes the whole queue in one short
            // step and leaves an empty one behind for new arrivals.
            batch.swap(queue_);
        }
        // Outside the lock: a network thread handing over meanwhile never waits on an action.
        while (!batch.empty()) {
            auto action = std::move(batch.front());
            batch.pop_front();
            // An empty std::function would throw when called, so it is skipped and not counted.
            if (!action) continue;
            ++ran;
            // Cleared once the action has returned normally, so both kinds of exception reach the
            // same put-back step below.
            bool failed = true;
            try {
                action();
                failed = false;
            } catch (const std::exception& ex) {
                Trace::LogError(std::string("ADS: a handed-over action failed: ") + ex.what());
            } catch (...) {
                Trace::LogError("ADS: a handed-over action failed");
            }
            if (failed) {
                // The rest waits for the next drain, in order: what is left of this batch
                // goes before what was handed over meanwhile.
                std::lock_guard lock(queueMutex_);
                // Walking backwards while pushing to the front keeps the original order. Take A,
                // B, C where B throws while D arrives: C goes in front of D, the queue becomes C,
                // D, and the call returns 2. B itself is not retried.
                for (auto it = batch.rbegin(); it != batch.rend(); ++it) queue_.push_front(std::move(*it));
                return ran;
            }
        }
    }
}

// May be called from any thread. The action runs later, when Drain is next called, which Update
// does once a frame.
void AdManager_Template::Enqueue(std::function<void()> action) {
    std::lock_guard lock(queueMutex_);
    queue_.push_back(std::move(action));
}

void AdManager_Template::EnqueueRoutine(std::function<engine::Routine()> routine) {
    Enqueue([routine = std::move(routine)] {
        // The manager is looked up when the action runs, not when it is queued. If it has gone by
        // then, the routine is dropped.
        if (AdManager* m = i()) m->StartCoroutine(routine);
    });
}

// Returns the statics to their starting values, since they outlive a manager object.
// RegisterAdsModules calls it first; otherwise handlers and units from an earlier start would stay
// beside the new ones.
void AdManager_Template::ResetStaticState() {
    {
        std::lock_guard lock(queueMutex_);
        // Waiting actions are dropped before the units go, so an action left from the earlier
        // start is not run against the new one.
        queue_.clear();
    }
    Analytics_Template::UnRegisterFromAds();
    default_interstitial = nullptr;
    default_banner = nullptr;
    default_rewarded = nullptr;
    dic_interstitial.reset();
    dic_banner.reset();
    dic_rewarded.reset();
    request_.reset();
    // Handlers added with Add stay until removed. SpecificConfig adds its own on each start, so
    // without this clearing one close would run them several times after a restart.
    for (AdEvent* e : {&OnInterstitialClosed, &OnInterstitialFailedToLoad, &OnInterstitialLeavingApp,
                       &OnInterstitialLoaded, &OnInterstitialOpening, &OnBannerClosed,
                       &OnBannerFailedToLoad, &OnBannerLeavingApp, &OnBannerLoaded,
                       &OnBannerOpening, &OnRewardedClosed, &OnRewardedCompleted,
                       &OnRewardedFailedToLoad, &OnRewardedLeavingApp, &OnRewardedLoaded,
                       &OnRewardedOpening, &OnRewardedStarted, &OnRewarded_UpdateUI_AdIsLoading,
                       &OnRewarded_UpdateUI_AdIsNotLoading})
        e->Clear();
    Ad_Video_Rewarded::_loading = false;
    Ad_Video_Rewarded::LastRewardedInstance = nullptr;
    // A time far in the past stands for "no interstitial yet". For NextTimeForInterstitial below,
    // -1e300 minus the clock is negative, so CheckInterstitialTime returns true until the first
    // reset.
    Ad_Video_Behaviour_Interstitial_Time::InterstitialTime = -1e300;
    AdManager::InterstitialCallback = nullptr;
    AdManager::NextTimeForInterstitial = -1e300;
    houseads::AdNetwork::Get().Reset();
    houseads::RewardedVideoAd& r = houseads::RewardedVideoAd::Instance();
    for (auto* e : {&r.OnAdLoaded, &r.OnAdOpening, &r.OnAdStarted, &r.OnAdClosed,
                    &r.OnAdLeavingApplication})
        e->Clear();
    r.OnAdFailedToLoad.Clear();
    r.OnAdFailedToShow.Clear();
    r.OnAdRewarded.Clear();
}

void AdManager_Template::DumpState(nlohmann::json& out) const {
    out["state"] = state_;
    out["interstitials"] = dic_interstitial ? dic_interstitial->size() : 0;
    out["rewarded"] = dic_rewarded ? dic_rewarded->size() : 0;
    out["banners"] = dic_banner ? dic_banner->size() : 0;
    out["rewardedLoaded"] = Rewarded_isLoaded();
    // Shows the consent flag as it was put into the request, which GetRequest sets when the player
    // has declined.
    out["npa"] = request_ && request_->extras.count("npa") ? request_->extras.at("npa") : "";
}

// ------------------------------------------------------------------ start-up

void AdManager_Template::Initialize(SettingsAsset settings, std::function<void()> callback) {
    finishInitCallback = std::move(callback);
    // The first settings win. A later call keeps those already read and ignores its own asset.
    if (!set && settings) set = AdSettings::FromJson(*settings);
    if (!set) {
        Trace::LogError("AdManager Cannot Initialize, It has No Settings!");
        state_ = "no settings";
        // Without units the game goes on without ads: the module still reports ready.
        if (auto done = std::move(finishInitCallback)) {
            finishInitCallback = nullptr;
            done();
        }
        return;
    }
    started_ = true;
    HouseAdCard::Ensure();
    // An answer saved in the profile skips the question. No answer, which is also what a missing
    // profile gives, goes on to the region check: users found to be in the EU are asked, and for
    // the others a yes is saved and used.
    switch (GDPR_Profile()) {
        case GDPRAnswerEnum::AnswerYes: ContinueWithConsent(true); return;
        case GDPRAnswerEnum::AnswerNo: ContinueWithConsent(false); return;
        default: break;
    }
    if (EuUserCheck::isEuUser()) {
        state_ = "waiting for consent";
        StartCoroutine(WaitVelmorsForGDPR());
    } else {
        GDPR_Profile(GDPRAnswerEnum::AnswerYes);
        ContinueWithConsent(true);
    }
}

// Holds the consent question back until start-up is nearly done: with 9 names left it waits, with
// 8 it goes on after three more frame ends. The splash is switched off for the pop-up and on again
// once there is an answer.
engine::Routine AdManager_Template::WaitVelmorsForGDPR() {
    while (VelmorController::VelmorsLeft.size() > 8) co_await engine::NextFrame();
    for (int n = 0; n < 3; ++n) co_await engine::WaitForEndOfFrame();
    AdsServices::Get().SplashLoading(false);
    if (Analytics* a = Analytics::i()) {
        CurrencyManager* currencies = CurrencyManager::i();
        // Without a currency manager the screen is still reported, with a balance of 0.
        a->FireScreenAnalitycs(currencies ? currencies->GetCurrency(CurrencyManager::GAMES) : 0,
                               Analytics::ScreenTags::GDPR);
    }
    AdManager::UpdateGDPR_PopUp([this](bool consent) {
        AdsServices::Get().SplashLoading(true);
        ContinueWithConsent(consent);
    });
}

// The order matters. The adapters are told the consent before the network starts, the wrappers
// exist before SpecificConfig looks them up and hooks their events, and the network is started
// last.
void AdManager_Template::ContinueWithConsent(bool consent) {
    state_ = "building";
    InitializeMediations(consent);
    BuildWrappers(consent);
    SpecificConfig();
    houseads::AdNetwork::Get().Initialize([](const std::map<std::string, int>& adapters) {
        for (const auto& [name, st] : adapters) {
            // The map gives a status for each adapter name, and 0 is the one logged as not ready.
            // An adapter that is not ready does not stop the start-up.
            if (st == 0)
                Trace::LogWarning("Adapter: " + name + " not ready.");
            else
                Trace::Log("Adapter: " + name + " is initialized.");
        }
        // The network answers through a callback that may come late, so the manager is looked up
        // again instead of capturing this.
        if (AdManager* m = i()) m->AfterNetworkStart();
    });
}

// Collects the units whose behaviour asks for timed loading, starts the preload loop if there are
// any, then lets start-up finish. It dereferences the dictionaries and the settings directly, so
// BuildWrappers must have run.
void AdManager_Template::AfterNetworkStart() {
    state_ = "running";
    Ad_VideosToPreload_Coroutine.clear();
    for (const auto& [alias, w] : *dic_interstitial)
        if (w->myBehaviour && w->myBehaviour->CoroutineLoader) Ad_VideosToPreload_Coroutine.push_back(w.get());
    for (const auto& [alias, w] : *dic_rewarded)
        if (w->myBehaviour && w->myBehaviour->CoroutineLoader) Ad_VideosToPreload_Coroutine.push_back(w.get());
    if (!Ad_VideosToPreload_Coroutine.empty()) StartCoroutine(PreloadLoop(set->Preload_time));
    Initialize_InternalEvents();
    Load_Initial_Interstitial(finishInitCallback);
}

// Checks the collected units at a steady pace and signals when at least one has no ad ready. With
// a time of 10, the first check comes at 10 seconds, a needed signal at 15 and the next check at
// 25; if nothing is missing, checks are 10 seconds apart.
engine::Routine AdManager_Template::PreloadLoop(float time) {
    // A zero or negative setting would make the loop spin without a real pause, so one second is
    // the floor.
    if (time < 1) time = 1;
    co_await engine::WaitForSeconds(time);
    while (true) {
        bool missing = false;
        for (Ad_Video* unit : Ad_VideosToPreload_Coroutine)
            if (!unit->GetLoaded()) missing = true;
        if (missing) {
            co_await engine::WaitForSeconds(time * 0.5f);
            GEvent_Ad_CoroutineLoader signal;
            signal.Description = "Ads: Sending Preload Signal to all Preload configurad Ads";
            signal.FireEvent();
        }
        co_await engine::WaitForSeconds(time);
    }
}

engine::Routine AdManager_Template::DebugLeft() {
    const auto& left = VelmorController::VelmorsLeft;
    Trace::LogError("Left: " + std::to_string(left.size()));
    for (const std::string& name : left) Trace::LogWarning("Name: " + name);
    co_await engine::NextFrame();
}

// Copies the id into Real_AdUnitID and tells whether the unit may be built. The caller sets AdType
// beforehand, because the error text names it.
bool AdManager_Template::ValidUnit(AdConfig& config) {
    config.Real_AdUnitID = config.AdUnitID_Android;
    // Searching backwards from position 0 can match at the very start and nowhere else, which
    // makes this a cheap "starts with" test.
    if (config.Real_AdUnitID.rfind("ca-app-pub", 0) == 0) return true;
    const char* type = config.AdType == Ad_Type::Banner         ? "Banner"
                       : config.AdType == Ad_Type::Interstitial ? "Interstitial"
                       : config.AdType == Ad_Type::Rewarded     ? "Rewarded"
                                                                : "Undefined";
    Trace::LogError(std::string("AdUnitID for ") + type + " Alias: " + config.Alias +
                    " is NOT CORRECT! it has to start with 'ca-app-pub'.\n Aborting this Ad Mediation...");
    return false;
}

// Replaces the three dictionaries with fresh ones and fills them from the settings. Entries that
// fail ValidUnit are skipped, so one bad id costs one unit and the others still work.
void AdManager_Template::BuildWrappers(bool consent) {
    dic_interstitial.emplace();
    dic_banner.emplace();
    dic_rewarded.emplace();
    default_interstitial = nullptr;
    default_banner = nullptr;
    default_rewarded = nullptr;
    // Fetched before the loops, since the wrappers share this one request and the consent flag
    // inside it.
    request_ = GetRequest(consent);
    auto noAds = [] { return AdManager_Template::GetNoAds(); };
    // Lets the wrappers hand their callbacks to the queue, so these run from Update and not on
    // whichever thread the network used.
    auto handOff = [](AdAction act) { AdManager_Template::Enqueue(std::move(act)); };
    for (std::size_t n = 0; n < set->BannerConfigs.size(); ++n) {
        AdConfig& c = set->BannerConfigs[n];
        c.AdType = Ad_Type::Banner;
        if (!ValidUnit(c)) continue;
        auto w = std::make_shared<Ad_Banner>();
        w->Initialize(c, request_, noAds, handOff);
        Ad_Banner* raw = w.get();
        (*dic_banner)[c.Alias] = w;
        // The test is on the position in the settings, not on the first unit built. If entry 0 is
        // refused, this kind has no default and its facade calls give their fallback answers. The
        // same holds for the two loops below.
        if (n == 0) {
            default_banner = raw;
            // Passes the default unit's events on to the static ones, so game code can subscribe
            // without holding a unit that may be rebuilt. Other units raise just their own events.
            raw->OnBannerClosed.Add([] { OnBannerClosed.Raise(); });
            raw->OnBannerFailedToLoaded.Add([] { OnBannerFailedToLoad.Raise(); });
            raw->OnBannerLeavingApp.Add([] { OnBannerLeavingApp.Raise(); });
            raw->OnBannerLoaded.Add([] { OnBannerLoaded.Raise(); });
            raw->OnBannerOpening.Add([] { OnBannerOpening.Raise(); });
        }
        Analytics_Template::RegisterMediationAd_Banner(w);
    }
    for (std::size_t n = 0; n < set->InterstitialConfigs.size(); ++n) {
        AdConfig& c = set->InterstitialConfigs[n];
        c.AdType = Ad_Type::Interstitial;
        if (!ValidUnit(c)) continue;
        auto w = std::make_shared<Ad_Video_Interstitial>();
        w->Initialize(c, request_, noAds, handOff, c.Behaviour);
        Ad_Video_Interstitial* raw = w.get();
        (*dic_interstitial)[c.Alias] = w;
        if (n == 0) {
            default_interstitial = raw;
            raw->OnInterstitialClosed.Add([] { OnInterstitialClosed.Raise(); });
            raw->OnInterstitialFailedToLoaded.Add([] { OnInterstitialFailedToLoad.Raise(); });
            raw->OnInterstitialLeavingApp.Add([] { OnInterstitialLeavingApp.Raise(); });
            raw->OnInterstitialLoaded.Add([] { OnInterstitialLoaded.Raise(); });
            raw->OnInterstitialOpening.Add([] { OnInterstitialOpening.Raise(); });
        }
        Analytics_Template::RegisterMediationAd_Interstitial(w);
    }
    for (std::size_t n = 0; n < set->RewardedConfigs.size(); ++n) {
        AdConfig& c = set->RewardedConfigs[n];
        c.AdType = Ad_Type::Rewarded;
        if (!ValidUnit(c)) continue;
        auto w = std::make_shared<Ad_Video_Rewarded>();
        w->Initialize(c, request_, noAds, handOff, c.Behaviour);
        Ad_Video_Rewarded* raw = w.get();
        (*dic_rewarded)[c.Alias] = w;
        if (n == 0) {
            raw->OnRewardedClosed.Add([] { OnRewardedClosed.Raise(); });
            raw->OnRewardedCompleted.Add([] { OnRewardedCompleted.Raise(); });
            raw->OnRewardedFailedToLoad.Add([] { OnRewardedFailedToLoad.Raise(); });
            raw->OnRewardedLeavingApp.Add([] { OnRewardedLeavingApp.Raise(); });
            raw->OnRewardedLoaded.Add([] { OnRewardedLoaded.Raise(); });
            raw->OnRewardedOpening.Add([] { OnRewardedOpening.Raise(); });
            raw->OnRewardedStarted.Add([] { OnRewardedStarted.Raise(); });
            raw->OnReward_UpdateUI_AdIsLoading.Add([] { OnRewarded_UpdateUI_AdIsLoading.Raise(); });
            raw->OnReward_UpdateUI_AdIsNotLoading.Add(
                [] { OnRewarded_UpdateUI_AdIsNotLoading.Raise(); });
            default_rewarded = raw;
        }
        Analytics_Template::RegisterMediationAd_Rewarded(w);
    }
}

// ------------------------------------------------------------------ facade

LoadAdResponse AdManager_Template::Banner_LoadAd(bool ShowAfterLoad) {
    // With no default unit the facade answers with a fixed value: Error for loads, false for
    // questions, None for checks, and nothing at all for show and hide. Callers need no null test
    // of their own.
    return default_banner ? default_banner->LoadAd(ShowAfterLoad) : LoadAdResponse::Error;
}
bool AdManager_Template::Banner_isLoaded() { return default_banner && default_banner->Is_Loaded(); }
bool AdManager_Template::Banner_isLoading() { return default_banner && default_banner->is_Loading(); }
bool AdManager_Template::Banner_Exists() { return default_banner && default_banner->Exists(); }
bool AdManager_Template::Banner_Shown() { return default_banner && default_banner->Shown(); }
void AdManager_Template::Banner_Show() {
    if (default_banner) default_banner->Show();
}
void AdManager_Template::Banner_Hide() {
    if (default_banner) default_banner->Hide();
}
LoadAdResponse AdManager_Template::Interstitial_LoadAd(bool PlayAfterLoad) {
    return default_interstitial ? default_interstitial->LoadAd(PlayAfterLoad) : LoadAdResponse::Error;
}
bool AdManager_Template::Interstitial_isLoaded() {
    return default_interstitial && default_interstitial->Is_Loaded();
}
bool AdManager_Template::Interstitial_isLoading() {
    return default_interstitial && default_interstitial->is_Loading();
}
void AdManager_Template::Interstitial_Show() {
    if (default_interstitial) default_interstitial->Show();
}
AdVideoBehaviourResponse AdManager_Template::Interstitial_Check(bool DontShow) {
    return default_interstitial ? default_interstitial->Check(DontShow) : AdVideoBehaviourResponse::None;
}
LoadAdResponse AdManager_Template::Rewarded_LoadAd(bool PlayAfterLoad) {
    return default_rewarded ? default_rewarded->LoadAd(PlayAfterLoad) : LoadAdResponse::Error;
}
bool AdManager_Template::Rewarded_isLoaded() { return default_rewarded && default_rewarded->Is_Loaded(); }
bool AdManager_Template::Rewarded_isLoading() {
    return default_rewarded && default_rewarded->is_Loading();
}
void AdManager_Template::Rewarded_Show() {
    if (default_rewarded) default_rewarded->Show();
}
AdVideoBehaviourResponse AdManager_Template::Rewarded_Check(bool DontShow) {
    return default_rewarded ? default_rewarded->Check(DontShow) : AdVideoBehaviourResponse::None;
}

namespace {
// Shared lookup for the three kinds. It tells apart "not built yet" and "alias unknown" in the log
// and returns null for both. The pointer belongs to the dictionary, so it should not be kept
// across a rebuild.
template <class W>
W* Lookup(std::optional<std::map<std::string, std::shared_ptr<W>>>& dic, const std::string& alias,
          const char* kind) {
    if (!dic) {
        Trace::LogError(std::string("Ads -> ERROR NO ") + kind + " DICTIONARY");
        return nullptr;
    }
    auto it = dic->find(alias);
    if (it == dic->end()) {
        std::string lower = kind;
        // The cast to unsigned char is required: std::tolower is undefined for negative values,
        // which a plain char can hold.
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        Trace::LogError("Ads -> ERROR Alias is not on " + lower + " dictionary");
        return nullptr;
    }
    return it->second.get();
}
}  // namespace

Ad_Video_Interstitial* AdManager_Template::GetInterstitial(const std::string& Alias) {
    return Lookup(dic_interstitial, Alias, "INTERSTITIAL");
}
Ad_Banner* AdManager_Template::GetBanner(const std::string& Alias) {
    return Lookup(dic_banner, Alias, "BANNER");
}
Ad_Video_Rewarded* AdManager_Template::GetRewarded(const std::string& Alias) {
    return Lookup(dic_rewarded, Alias, "REWARDED");
}

// Tells whether a stored raw pointer still belongs to a wrapper. It compares addresses and does
// not dereference unit, so it can be asked about a unit that has since been destroyed.
bool AdManager_Template::IsLive(const Ad_Video* unit) {
    if (!unit) return false;
    if (dic_rewarded)
        for (const auto& [alias, w] : *dic_rewarded)
            if (w.get() == unit) return true;
    if (dic_interstitial)
        for (const auto& [alias, w] : *dic_interstitial)
            if (w.get() == unit) return true;
    if (dic_banner)
        for (const auto& [alias, w] : *dic_banner)
            if (w.get() == unit) return true;
    return false;
}

// Without a manager the answer is false, meaning that ads are not switched off.
bool AdManager_Template::NoAds() {
    AdManager* m = i();
    return m && m->No_Ads_Profile();
}

void AdManager_Template::SendInfoToUser(const std::string& info) {
    if (AdManager* m = i()) m->InfoToTheUser(info);
}

void AdManager_Template::SendErrortoUser(Ads_Error_Code error) {
    if (AdManager* m = i()) m->SendErrorToUser(error);
}

void AdManager_Template::WaitForInitialInterstitial(float timeout, Ad_Video_Interstitial* initInt,
                                                    std::function<void()> After) {
    AdManager* m = i();
    if (!m) {
        // The caller's next step hangs on After, so it runs at once when there is no manager to
        // wait with.
        if (After) After();
        return;
    }
    m->StartCoroutine(m->_waitForInitialInterstitial(timeout, initInt, std::move(After)));
}

// ------------------------------------------------------------------ the game's side

std::shared_ptr<const houseads::AdRequest> AdManager::GetRequest(bool consent) {
    // The first call fixes the request. Later calls return the same object whatever consent they
    // pass, until it is reset.
    if (_request) return _request;
    auto r = std::make_shared<houseads::AdRequest>();
    if (!consent) r->extras["npa"] = "1";
    _request = r;
    return _request;
}

bool AdManager::No_Ads_Profile() const {
    const Profile* p = LiveProfile();
    return p && p->NoAds;
}

GDPRAnswerEnum AdManager::GDPR_Profile() const {
    const Profile* p = LiveProfile();
    // A missing profile counts as no answer, which leads Initialize to the region check.
    return p ? p->GDPRAnswer : GDPRAnswerEnum::NoAnswer;
}

void AdManager::GDPR_Profile(GDPRAnswerEnum answer) {
    // Without a profile the answer is not stored. The present run still uses it, because
    // ContinueWithConsent gets the value directly.
    if (Profile* p = LiveProfile()) p->GDPRAnswer = answer;
}

void AdManager::Initialize_InternalEvents() {
    GEvent_Ads_AfterSplash e;
    e.Description = "Ads: AfterSplash Event";
    e.FireEvent();
    // Translates the game's scene change into the ads' own event, so that listeners on the ads
    // side need not know the game's event type.
    GEvent_GF_SceneChange::RegisterListener([](GEvent_GF_SceneChange& change) {
        GEvent_Ads_SceneChanged s;
        s.sceneName = change.sceneName;
        s.Description = "Ads: Scene Changed Event";
        s.FireEvent();
    });
}

void AdManager::InfoToTheUser(const std::string& info) {
    if (NoAds())
        Toast::ShowToast(info);
    else
        Toast::ShowToast(info, "Default_Ads");
}

void AdManager::SendErrorToUser(Ads_Error_Code code) {
    // Other error codes show nothing to the player.
    if (code == Ads_Error_Code::NoInternet) InfoToTheUser(Localization::Translate("<NOINTERNET>"));
}

void AdManager::InitializeMediations(bool consent) {
    // The house network's three adapters, each told the answer its own way, in this order.
    houseads::AdNetwork& network = houseads::AdNetwork::Get();
    network.SetPersonalisedConsent(consent);
    network.RecordConsentCall(houseads::AdNetwork::PromoAdapter, "SetConsent", consent);
    network.RecordConsentCall(houseads::AdNetwork::VideoAdapter, "SetGdprConsentMetaData", consent);
    network.RecordConsentCall(houseads::AdNetwork::CrossAdapter, "Initialize", consent);
    network.RecordConsentCall(houseads::AdNetwork::CrossAdapter, "SetHasUserConsent", consent);
}

void AdManager::UpdateGDPR_PopUp(std::function<void(bool)> GDPRResponse) {
    PopUp_Template::ShowPopUp("GDPR", [GDPRResponse](PopUpResponse r) {
        // A response other than Yes counts as a refusal. The answer is written to the profile
        // before the callback runs, so code started by the callback already finds it there.
        const bool yes = r == PopUpResponse::Yes;
        // The manager may have gone while the pop-up was open; the answer then goes straight into
        // the profile.
        if (AdManager* m = i())
            m->GDPR_Profile(yes ? GDPRAnswerEnum::AnswerYes : GDPRAnswerEnum::AnswerNo);
        else if (Profile* p = LiveProfile())
            p->GDPRAnswer = yes ? GDPRAnswerEnum::AnswerYes : GDPRAnswerEnum::AnswerNo;
        if (GDPRResponse) GDPRResponse(yes);
    });
}

// ------------------------------------------------------------------ launch rules

void AdManager::ResetInterstitialTime() {
    NextTimeForInterstitial =
        AdClock::Now() + RemoteConfigManager::ADSSettings().SECONDS_WITHOUT_AD;
}

bool AdManager::CheckInterstitialTime() {
    return NextTimeForInterstitial - AdClock::Now() < 0;
}

// Picks the unit by the remote thresholds; the level argument is not used. A threshold above 100
// switches that kind off, and video goes before static: video 101 with static 5 gives the static
// unit, and 101 for both gives null.
Ad_Video_Interstitial* AdManager::GetInterstitial(int) {
    const auto& ads = RemoteConfigManager::ADSSettings();
    if (ads.THRLVL_VIDEO_INTERSTITIAL <= 100) return AdManager_Template::GetInterstitial("VideoInterstitial");
    if (ads.THRLVL_STATIC_INTERSTITIAL <= 100) return AdManager_Template::GetInterstitial("StaticInterstitial");
    return nullptr;
}

namespace {
// What follows an interstitial's close: restart the ad-free time, fetch the next ad, then resume
// the game. If the default unit is also one of the two named units, one close can reach this
// handler twice; the second pass finds the callback cleared and does not repeat it.
void InterstitialClosedHandler() {
    AdManager::ResetInterstitialTime();
    if (Ad_Video_Interstitial* next = AdManager::GetInterstitial(0)) next->LoadAd(false);
    if (auto cb = std::move(AdManager::InterstitialCallback)) {
        AdManager::InterstitialCallback = nullptr;
        cb();
    }
}

Ad_Video_Interstitial* Quiet(const std::string& alias) {
    // Looked up without an error for a settings file that lacks the unit.
    return AdManager_Template::Built() ? AdManager_Template::GetInterstitial(alias) : nullptr;
}
}  // namespace

// Hooks the game's rules onto the freshly built units and asks for the first loads. Handlers are
// added before the loads, so they are in place for whatever those loads lead to.
void AdManager::SpecificConfig() {
    // The ad-free time also counts from start-up, so LaunchInterstitial shows nothing during the
    // first SECONDS_WITHOUT_AD seconds.
    ResetInterstitialTime();
    OnInterstitialClosed.Add(InterstitialClosedHandler);
    Ad_Video_Interstitial* st = Quiet("StaticInterstitial");
    Ad_Video_Interstitial* vi = Quiet("VideoInterstitial");
    if (st) st->OnInterstitialClosed.Add(InterstitialClosedHandler);
    if (vi) vi->OnInterstitialClosed.Add(InterstitialClosedHandler);
    // A rewarded video also restarts the ad-free time, which keeps an interstitial from following
    // straight after it. The next video is fetched at once.
    OnRewardedClosed.Add([] {
        ResetInterstitialTime();
        Rewarded_LoadAd(false);
    });
    if (st) st->LoadAd(false);
    if (vi) vi->LoadAd(false);
    Rewarded_LoadAd(false);
}

namespace {

// Seconds without a close after the ad left the screen before the launch goes on anyway.
constexpr double kLostCloseSeconds = 1.0;
// Seconds a launched rewarded video may take to open when no rule gives its own time-out.
constexpr double kRewardedOpenSeconds = 8.0;

bool AdOnScreen() {
    return houseads::AdNetwork::Get().Shown().has_value();
}

// The callback is cleared before it is called, because it may itself launch an interstitial and
// store a new continuation, which clearing afterwards would wipe out.
void RunPendingContinuation() {
    if (auto cb = std::move(AdManager::InterstitialCallback)) {
        AdManager::InterstitialCallback = nullptr;
        cb();
    }
}

// The launch whose continuation waits for its interstitial's close (0: none), and what it
// listens to besides the close.
struct LaunchWatch {
    // id is the current launch and returns to 0, while last only grows. A handler or routine from
    // an old launch therefore holds a number that does not come back: after launch 1 ends and
    // launch 2 starts, id is 2 and whatever still holds 1 stands down.
    std::uint64_t id = 0, last = 0;
    Ad_Video_Interstitial* unit = nullptr;
    int failedShow = 0, focus = 0;
};
LaunchWatch g_watch;

void EndWatch() {
    // The unit may have been released since the launch, so its event is touched only after IsLive
    // has found it.
    if (g_watch.unit && AdManager_Template::IsLive(g_watch.unit))
        g_watch.unit->OnInterstitialFailedToShow.Remove(g_watch.failedShow);
    if (g_watch.focus) HouseAdCard::OnWindowFocused.Remove(g_watch.focus);
    g_watch.unit = nullptr;
    g_watch.failedShow = g_watch.focus = 0;
    g_watch.id = 0;
}

// The close was lost: the game goes on as if it had come.
void SettleLostClose(std::uint64_t id, const char* why) {
    if (g_watch.id != id || !AdManager::InterstitialCallback) return;
    // The watch ends before the continuation runs. In the other order, a continuation that
    // launched a new interstitial would have its fresh watch ended here.
    EndWatch();
    Trace::LogWarning(std::string("ADS: the interstitial's close never came (") + why + "); the game goes on");
    InterstitialClosedHandler();
}

// Checks once a frame for an ad that has left the screen without a close. The time off screen must
// be unbroken, as seeing the ad sets it back to 0. At 0.25 seconds a frame, the fourth frame
// without an ad reaches 1.0 and settles the launch.
engine::Routine WatchForLostClose(std::uint64_t id) {
    double gone = 0;
    while (g_watch.id == id && AdManager::InterstitialCallback) {
        co_await engine::NextFrame();
        // Tested again after the wait, because the close or a new launch may have come during that
        // frame.
        if (g_watch.id != id || !AdManager::InterstitialCallback) break;
        if (AdOnScreen()) {
            gone = 0;
            continue;
        }
        // Unscaled time goes on counting when the game has set its time scale to 0, as a pause
        // does.
        gone += engine::Time::UnscaledDeltaTime();
        if (gone >= kLostCloseSeconds) {
            SettleLostClose(id, "time-out");
            co_return;
        }
    }
    // Reached when the close came normally and took the callback. The watch is ended if it is
    // still this launch's own, so a newer one is left alone.
    if (g_watch.id == id) EndWatch();
}

// The continuation of a shown interstitial runs exactly once: on its close, when the show
// fails to open, or when the ad has left the screen with no close (after kLostCloseSeconds,
// or at once when the window regains focus).
void WatchLaunch(Ad_Video_Interstitial* ad) {
    EndWatch();
    const std::uint64_t id = ++g_watch.last;
    g_watch.id = id;
    g_watch.unit = ad;
    g_watch.failedShow = ad->OnInterstitialFailedToShow.Add([id] {
        if (g_watch.id != id) return;
        EndWatch();
        Trace::LogWarning("ADS: the interstitial did not open; the game goes on");
        // The next ad is fetched here because no close will do it. The ad-free time is not
        // restarted, since the player has seen no ad.
        if (Ad_Video_Interstitial* next = AdManager::GetInterstitial(0)) next->LoadAd(false);
        RunPendingContinuation();
    });
    g_watch.focus = HouseAdCard::OnWindowFocused.Add([id] {
        if (!AdOnScreen()) SettleLostClose(id, "the window regained focus");
    });
    if (AdManager* m = AdManager_Template::i()) m->StartCoroutine(WatchForLostClose(id));
}

}  // namespace

// Shows an interstitial if the point is switched on, the ad-free time is over, ads are not
// switched off and an ad is already loaded. If one of these fails, the callback runs before this
// method returns; the game is not made to wait for a load.
void AdManager::LaunchInterstitial(InterstitialPoints point, std::function<void()> callback) {
    // An earlier launch still waiting for its close goes on first: no continuation is lost.
    if (InterstitialCallback) {
        EndWatch();
        RunPendingContinuation();
    }
    // Stored before the show, because the close handler and the watch both read it from there.
    InterstitialCallback = std::move(callback);
    const auto& ads = RemoteConfigManager::ADSSettings();
    const bool on = point == InterstitialPoints::BeforeGame  ? ads.INTERSTITIAL_BEFORE_GAME
                    : point == InterstitialPoints::AfterGame ? ads.INTERSTITIAL_AFTER_GAME
                                                             : ads.INTERSTITIAL_AFTER_SHOP;
    if (on) {
        const bool allowed = CheckInterstitialTime() && !NoAds();
        Ad_Video_Interstitial* ad = GetInterstitial(0);
        if (allowed && ad && ad->Is_Loaded()) {
            // The watch is set up before Show, so a failure raised inside Show already finds its
            // handler.
            WatchLaunch(ad);
            ad->Show();
            return;
        }
    }
    RunPendingContinuation();
}

// Plays the default rewarded video and runs one of the two actions at most. A completion that
// arrives before the close runs completed and removes the close handler too, so closed is then not
// called. If there is no unit, no connection or the video fails to open, neither runs.
void AdManager::LaunchRewarded(AdAction closed, AdAction completed) {
    Ad_Video_Rewarded* unit = default_rewarded;
    if (!unit) {
        Trace::LogWarning("ADS: no rewarded video to launch");
        return;
    }
    // The connection matters just for a video that still has to be fetched; one already loaded
    // goes on to be shown offline.
    if (!unit->Is_Loaded() &&
        engine::Application::InternetReachability() == engine::NetworkReachability::NotReachable) {
        SendErrortoUser(Ads_Error_Code::NoInternet);
        return;
    }
    // The handlers of one launch; whichever event comes first removes them all.
    struct Launch {
        int closed = 0, completed = 0, failedLoad = 0, failedShow = 0, opening = 0;
        bool opened = false, done = false;
    };
    // Shared by the handlers, the remover and the routine below. The handlers are created before
    // their tokens are known, so the tokens are filled in here afterwards and read when the
    // remover runs.
    auto l = std::make_shared<Launch>();
    auto remover = [l, unit] {
        // Several events may end one launch, and the done flag makes the later ones harmless. The
        // routine below also stops on it.
        if (l->done) return;
        l->done = true;
        OnRewardedClosed.Remove(l->closed);
        OnRewardedCompleted.Remove(l->completed);
        OnRewardedFailedToLoad.Remove(l->failedLoad);
        OnRewardedOpening.Remove(l->opening);
        if (IsLive(unit)) unit->OnRewardedFailedToShow.Remove(l->failedShow);
    };
    auto closedExt = [closed, remover] {
        if (closed) closed();
        remover();
    };
    l->closed = OnRewardedClosed.Add(closedExt);
    l->completed = OnRewardedCompleted.Add([completed, remover] {
        if (completed) completed();
        remover();
    });
    // A video that cannot open runs neither handler and leaves none behind.
    l->failedLoad = OnRewardedFailedToLoad.Add([l, remover] {
        // Once the video has opened, a failed load no longer ends the launch: the player is
        // already watching.
        if (l->opened) return;
        Trace::LogWarning("ADS: the rewarded video could not be fetched");
        remover();
    });
    l->failedShow = unit->OnRewardedFailedToShow.Add([remover] {
        Trace::LogWarning("ADS: the rewarded video did not open");
        remover();
    });
    l->opening = OnRewardedOpening.Add([l] { l->opened = true; });
    double timeout = kRewardedOpenSeconds;
    // A rewarded rule brings its own time-out. With another rule, or with none, the cast gives
    // null and the 8 seconds stand.
    if (auto* rule = dynamic_cast<Ad_Video_Behaviour_Rewarded*>(unit->myBehaviour.get()))
        timeout = rule->Rewarded_Timeout;
    if (AdManager* m = i())
        m->StartCoroutine([l, unit, timeout, remover, closedExt]() -> engine::Routine {
            double waited = 0, gone = 0;
            while (!l->done) {
                co_await engine::NextFrame();
                if (l->done) break;
                const double dt = engine::Time::UnscaledDeltaTime();
                if (!l->opened) {
                    waited += dt;
                    if (waited < timeout) continue;
                    Trace::LogWarning("ADS: the rewarded video did not open in time");
                    // Cancels the play-after-load flag on a video that is still not loaded, so a
                    // fetch that ends late does not start a video the player has stopped
                    // expecting.
                    if (IsLive(unit) && !unit->Is_Loaded()) unit->playAfter_loaded = false;
                    remover();
                    break;
                }
                // Opened: a close lost after the video left the screen counts as a close.
                if (AdOnScreen()) {
                    gone = 0;
                    continue;
                }
                gone += dt;
                if (gone >= kLostCloseSeconds) {
                    Trace::LogWarning("ADS: the rewarded video's close never came; counted as closed");
                    closedExt();
                    // The close event was not raised, so the handler from SpecificConfig did not
                    // run. Its two steps are done here instead.
                    ResetInterstitialTime();
                    Rewarded_LoadAd(false);
                    break;
                }
            }
        });
    // Comes last, so that the handlers are in place even for events raised during the call.
    Rewarded_Show();
}

// Checks or preloads by level, the video threshold first. With V 10 and S 200, levels from 10
// check the video unit, 7 to 9 just load it, and lower ones do nothing. With V 20 and S 10, levels
// 10 to 19 check the static unit, and 8 and 9 load it. The loading branches return None.
AdVideoBehaviourResponse AdManager::Interstitial_Check(int levelID, bool DontShow) {
    const auto& ads = RemoteConfigManager::ADSSettings();
    const int S = ads.THRLVL_STATIC_INTERSTITIAL, V = ads.THRLVL_VIDEO_INTERSTITIAL;
    Ad_Video_Interstitial* vi = Quiet("VideoInterstitial");
    Ad_Video_Interstitial* st = Quiet("StaticInterstitial");
    if (levelID >= V) return vi ? vi->Check(DontShow) : AdVideoBehaviourResponse::None;
    if (levelID >= S) return st ? st->Check(DontShow) : AdVideoBehaviourResponse::None;
    if (levelID >= V - 3) {
        if (vi) vi->LoadAd(false);
    } else if (levelID >= S - 2) {
        if (st) st->LoadAd(false);
    }
    return AdVideoBehaviourResponse::None;
}

// Decides whether this player is far enough for the start-up interstitial. New profiles, and
// players without a won level when no running session exists, get false.
bool AdManager::InitialLevelTest() {
    const Profile* p = LiveProfile();
    if (!p || p->NewProfile) return false;
    int level = 0;
    LevelSession* session = GameFlowHooks::Get().Session();
    if (!session || session->NewSession) {
        const auto& behaviour = ProfileServices::Get().Behaviour;
        const GameBehaviour* gb = behaviour ? behaviour() : nullptr;
        auto best = p->GetHistory_GreaterLevelEverBeated(gb ? gb->LevelWonThreshold : 1.0f);
        if (!best) return false;
        // With no level in progress, the one after the best win is taken as the next to play: a
        // best of 11 gives 12, which passes a threshold of 10.
        level = *best + 1;
    } else {
        level = session->Parameters().ID;
    }
    const int T = RemoteConfigManager::ADSSettings().THRLVL_INITIAL_INTERSTITIAL;
    // The lookup comes last, so it runs, and can log a missing unit, just for players who reach
    // the threshold. A true result therefore means that the unit exists, and both callers rely on
    // that.
    return level >= 0 && level >= T && AdManager_Template::GetInterstitial("InitialInterstitial");
}

void AdManager::Load_Initial_Interstitial(std::function<void()> FinalizeInitialization) {
    if (InitialLevelTest()) AdManager_Template::GetInterstitial("InitialInterstitial")->LoadAd(false);
    // Runs right after the load is asked for. Start-up does not wait for the ad to arrive.
    if (FinalizeInitialization) FinalizeInitialization();
}

void AdManager::Show_Initial_Interstitial(std::function<void()> After) {
    // Tested anew instead of remembering the earlier result, since the profile or session may have
    // changed since the load.
    if (!InitialLevelTest()) {
        if (After) After();
        return;
    }
    AdsServices::Get().AwaitInterstitial(true);
    StartCoroutine(_waitForInitialInterstitial(2, AdManager_Template::GetInterstitial("InitialInterstitial"),
                                               std::move(After)));
}

// Waits for the ad, but not for long, then runs After in either case. With a timeout of 2 and
// frames of 0.5, the count must pass 2, so it gives up at 2.5. After a show it waits one frame and
// goes on without waiting for the close.
engine::Routine AdManager::_waitForInitialInterstitial(float timeout, Ad_Video_Interstitial* initInt,
                                                       std::function<void()> After) {
    double counter = 0;
    co_await engine::NextFrame();
    while (true) {
        counter += engine::Time::DeltaTime();
        if (initInt && initInt->Is_Loaded()) {
            initInt->Show();
            co_await engine::NextFrame();
            break;
        }
        co_await engine::NextFrame();
        if (counter > timeout) break;
    }
    if (After) After();
}

// ------------------------------------------------------------------ modules

void AdInitializer::Initialize(VelmorInitParameters parameters) {
    auto* m = parameters.gameObject->AddComponent<AdManager>();
    if (!parameters.ScriptableObjectLoaderHelper) return;
    // The settings may arrive after the manager's object has been destroyed. The weak reference
    // then gives null and the asset is ignored.
    engine::Weak<AdManager> weak(m);
    auto cb = parameters.Callback;
    parameters.ScriptableObjectLoaderHelper(AdManager_Template::prefsPathFromResources,
                                            [weak, cb](SettingsAsset asset) {
                                                if (AdManager* mgr = weak.Get()) mgr->Initialize(asset, cb);
                                            });
}

void AdInitialInterstitialInitializer::Initialize(VelmorInitParameters parameters) {
    AdManager* m = AdManager_Template::i();
    if (!m) {
        // A missing manager must not hold up the start-up chain, so the step reports itself done.
        if (parameters.Callback) parameters.Callback();
        return;
    }
    m->Show_Initial_Interstitial(parameters.Callback);
}

// The reset comes before the two modules are attached, so they start from empty statics.
void RegisterAdsModules() {
    AdManager_Template::ResetStaticState();
    AdInitializer::AttachToInitialization();
    AdInitialInterstitialInitializer::AttachToInitialization();
}
