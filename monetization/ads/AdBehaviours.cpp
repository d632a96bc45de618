/*
 * Decides when an ad unit is preloaded, when it is shown and when nothing happens. FromJson builds
 * a rule from a settings entry, Initialize ties it to its unit and to the preload signals, and
 * Check answers each request. The count and time rules leave the showing to the caller, while the
 * rewarded rule shows the video itself. After LoadRewarded that rule waits for LoadedStep,
 * FailedStep or TimeOutStep, and its waits travel as events with numbered keys. Dispose reaches
 * into the unit's events, so it must run while the unit still exists.
 */
#include "monetization/ads/AdBehaviours.h"

#include <algorithm>
#include <atomic>
#include <set>

#include "engine/Application.h"
#include "framework/Trace.h"
#include "monetization/ads/AdManager.h"
#include "player/profile/GameFlowHooks.h"
#include "player/profile/LevelSession.h"

// ------------------------------------------------------------------ base

Ad_Video_Behaviour::~Ad_Video_Behaviour() {
    // A virtual call made here reaches only the base Dispose. If a derived rule has already
    // disposed itself, the fields are cleared and nothing is left to undo.
    Dispose();
}

void Ad_Video_Behaviour::Initialize(Ad_Video* inst, GetNoAds_Handler noAds) {
    // Without this a second Initialize would leave the earlier listeners registered, and one
    // signal would ask for the load twice.
    Dispose();
    instance = inst;
    getNoAds = std::move(noAds);
    // The two preload flags are read here, not when a signal arrives, so changing one later has no
    // effect until Initialize runs again.
    if (PreLoadAtSplash)
        splashToken_ = GEvent_Ads_AfterSplash::RegisterListener(
            [this](GEvent_Ads_AfterSplash& e) { Splash_Listener(e); }, this);
    if (!SceneToLoadAt.empty())
        sceneToken_ = GEvent_Ads_SceneChanged::RegisterListener(
            [this](GEvent_Ads_SceneChanged& e) {
                if (!instance) return;
                for (const std::string& scene : SceneToLoadAt)
                    if (scene == e.sceneName) {
                        instance->LoadAd(false);
                        // Stops at the first match, so a scene listed twice still asks for one
                        // load.
                        return;
                    }
            },
            this);
    if (CoroutineLoader)
        preloadToken_ = GEvent_Ad_CoroutineLoader::RegisterListener(
            [this](GEvent_Ad_CoroutineLoader&) {
                if (instance) instance->LoadAd(false);
            },
            this);
    // A rule that raises its loading events itself gets no relay; with both, its listeners could
    // hear one load twice.
    if (instance && !UpdateUI_ControlledByBehaviour()) {
        // Raised on the thread that raised the unit's own events.
        relayLoading_ = instance->_internalAdIsLoading.Add([this] { Behaviour_UpdateUI_Loading.Raise(); });
        relayNotLoading_ =
            instance->_internalAdIsNotLoading.Add([this] { Behaviour_UpdateUI_NotLoading.Raise(); });
    }
}

void Ad_Video_Behaviour::Dispose() {
    if (splashToken_) GEvent_Ads_AfterSplash::UnregisterListener(splashToken_);
    if (sceneToken_) GEvent_Ads_SceneChanged::UnregisterListener(sceneToken_);
    if (preloadToken_) GEvent_Ad_CoroutineLoader::UnregisterListener(preloadToken_);
    splashToken_ = sceneToken_ = preloadToken_ = GEventListenerToken{};
    // The relays come off before the pointer is cleared, since the pointer is the only way back to
    // the unit's events.
    if (instance) {
        if (relayLoading_) instance->_internalAdIsLoading.Remove(relayLoading_);
        if (relayNotLoading_) instance->_internalAdIsNotLoading.Remove(relayNotLoading_);
    }
    relayLoading_ = relayNotLoading_ = 0;
    instance = nullptr;
}

void Ad_Video_Behaviour::Splash_Listener(GEvent_Ads_AfterSplash&) {
    if (instance) instance->LoadAd(false);
}

// ------------------------------------------------------------------ every X checks

AdVideoBehaviourResponse Ad_Video_Behaviour_Interstitial::Check(bool DontShow, bool& controlled) {
    controlled = false;
    // Zero or less becomes 1. With a count of 1 each check is then a show point, with no preload
    // check before it.
    if (InterstitialEveryX <= 0) InterstitialEveryX = 1;
    AdVideoBehaviourResponse answer = AdVideoBehaviourResponse::None;
    // With InterstitialEveryX 4 and a count of 1, four checks answer None, None, Preload, Show.
    // The show point sets 0 and the increment below makes it 1, so the same four answers repeat.
    if (InterstitialCount == InterstitialEveryX - 1) {
        if (instance) instance->LoadAd(false);
        Trace::Log("AD: Loading Ad");
        answer = AdVideoBehaviourResponse::Preload;
    } else if (InterstitialCount >= InterstitialEveryX) {
        Trace::Log("AD: We Should Show Ad");
        InterstitialCount = 0;
        // This return skips the increment and leaves the count at 0, so with 4 the next show point
        // is the fifth check from here, not the fourth.
        if (DontShow) return AdVideoBehaviourResponse::None;
        answer = AdVideoBehaviourResponse::Show;
    }
    ++InterstitialCount;
    Trace::Log("Se ha cambiado la Variable a " + std::to_string(InterstitialCount));
    return answer;
}

// ------------------------------------------------------------------ level band and gap

void Ad_Video_Behaviour_Interstitial_Time::ResetInterstitialTime() {
    // The gate is static and shared by the rules of this kind: a show at second 100 holds back
    // both static and video rules until the clock is past 190.
    InterstitialTime = AdClock::Now() + TIME_WITHOUT_AD;
}

int Ad_Video_Behaviour_Interstitial_Time::LevelID() {
    LevelSession* session = GameFlowHooks::Get().Session();
    // The 0 given without a session lies below the static threshold, so Check then answers None.
    return session ? session->Parameters().ID : 0;
}

AdVideoBehaviourResponse Ad_Video_Behaviour_Interstitial_Time::Check(bool DontShow, bool& controlled) {
    controlled = false;
    const int levelID = LevelID();
    if (levelID < THRLVL_STATIC_INTERSTITIAL) return AdVideoBehaviourResponse::None;
    // The bands do not overlap: at level 9 only a static rule gets past this line, at level 10
    // only a video rule.
    if (isVideo ? levelID < THRLVL_VIDEO_INTERSTITIAL : levelID >= THRLVL_VIDEO_INTERSTITIAL)
        return AdVideoBehaviourResponse::None;
    AdVideoBehaviourResponse answer;
    if (AdClock::Now() > InterstitialTime) {
        Trace::Log("AD: We Should Show Ad");
        // The gate is not moved here, so the next eligible check that may show still finds it
        // open.
        if (DontShow) return AdVideoBehaviourResponse::Preload;
        ResetInterstitialTime();
        answer = AdVideoBehaviourResponse::Show;
    } else {
        Trace::Log("AD: Loading Ad");
        // Only an answer: unlike the count rule, this one does not call LoadAd itself.
        answer = AdVideoBehaviourResponse::Preload;
    }
    Trace::Log("Se ha cambiado la Variable a " + std::to_string(InterstitialTime));
    return answer;
}

// ------------------------------------------------------------------ rewarded on demand

Ad_Video_Behaviour_Rewarded::~Ad_Video_Behaviour_Rewarded() {
    *alive_ = false;
    // Needed here because the base destructor can no longer reach this class's override, which
    // takes the handlers off the unit.
    Dispose();
}

void Ad_Video_Behaviour_Rewarded::Initialize(Ad_Video* inst, GetNoAds_Handler noAds) {
    Ad_Video_Behaviour::Initialize(inst, std::move(noAds));
    // Set after the base call, whose Dispose clears it. A unit of another type leaves it null, and
    // DoRewarded then answers Show without loading anything.
    rewarded = dynamic_cast<Ad_Video_Rewarded*>(inst);
}

void Ad_Video_Behaviour_Rewarded::Dispose() {
    // Must come before the pointer is cleared, because UnSubscribeAll does nothing without it.
    UnSubscribeAll();
    waitKeys_.clear();  // pending waits end without effect
    TimeOut_key.reset();
    RewardedLoading = RewardedShowing = false;
    rewarded = nullptr;
    Ad_Video_Behaviour::Dispose();
}

AdVideoBehaviourResponse Ad_Video_Behaviour_Rewarded::Check(bool, bool& controlled) {
    // Set before the no-ads test, so the caller learns that the rule handled the request even when
    // the answer is None. DontShow is not consulted.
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
        // A load handler left from an earlier request would launch the video again if its event
        // came late.
        UnSubscribeAll();
        Lanzarewarded();
    } else {
        LoadRewarded();
    }
    // Show is also the answer when the load has only begun; LoadedStep launches the video later.
    return AdVideoBehaviourResponse::Show;
}

void Ad_Video_Behaviour_Rewarded::LoadRewarded() {
    Trace::Log("Cargamos Rewarded");
    if (RewardedShowing) return;
    if (RewardedLoading) {
        Trace::Log("Estabamos cargando Ad");
        return;
    }
    Trace::Log("LoadRewarded: Apago TimeOut");
    // A wait left from an earlier load could otherwise run out during this one and end it too
    // soon.
    if (TimeOut_key) {
        StopWaitFor(*TimeOut_key);
        TimeOut_key.reset();
    }
    Trace::Log("Empiezo TimeOut");
    TimeOut_key = WaitFor(Rewarded_Timeout, [this] { TimeOutStep(); });
    UnSubscribeAll();
    // The handlers and the loading flag are in place before LoadAd, so the answer finds them
    // however soon it comes.
    loadedTok_ = rewarded->OnRewardedLoaded.Add([this] { LoadedStep(); });
    failedTok_ = rewarded->OnRewardedFailedToLoad.Add([this] { FailedStep(); });
    RewardedLoading = true;
    rewarded->LoadAd(false);
    Behaviour_UpdateUI_Loading.Raise();
}

// Raises no NotLoading event: listeners that heard Loading hear the end of it from the closed
// handler set in Lanzarewarded.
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
    // If the video is already there, its handlers stay on so that LoadedStep can still launch it.
    if (!RewardedLoading || rewarded->Is_Loaded()) return;
    Trace::Log("Time Out, y seguia cargando, apago cosas");
    Behaviour_UpdateUI_NotLoading.Raise();
    // With an 8-second limit, a video that arrives after 10 seconds is not launched on its own. If
    // the unit still holds it at the next check, DoRewarded launches it at once.
    rewarded->OnRewardedLoaded.Remove(loadedTok_);
    rewarded->OnRewardedFailedToLoad.Remove(failedTok_);
    loadedTok_ = failedTok_ = 0;
    RewardedLoading = RewardedShowing = false;
}

void Ad_Video_Behaviour_Rewarded::Lanzarewarded() {
    // Removing the old token first keeps at most one completed handler from this rule on the unit;
    // the closed handler below follows the same pattern.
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
        // Waits a frame so that the closing event is over before listeners react. If the rule is
        // disposed in between, the event is not raised.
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
// Wait keys: unique and increasing for the whole run, so two waits never share one.
std::atomic<std::uint64_t> g_nextWaitKey{0};
}  // namespace

std::uint64_t Ad_Video_Behaviour_Rewarded::StartWait(double seconds, bool nextFrame,
                                                     std::function<void()> act) {
    const std::uint64_t key = ++g_nextWaitKey;
    // The list of live keys is what makes a wait cancellable: once a key is gone, the late call
    // below finds no match and returns.
    waitKeys_.push_back(key);
    GEvent_Ad_WaitFor e;
    e.Description = "Ads: Rewarded wait";
    e.time = seconds;
    e.nextFrame = nextFrame;
    e.StartedAt = key;
    // The event holds this weakly, so it expires with the rule; the callback below captures the
    // rule's pointer and may run only while the owner lives.
    e.owner = std::shared_ptr<const void>(alive_);
    e.act = [this, act = std::move(act)](std::uint64_t startedAt) {
        auto it = std::find(waitKeys_.begin(), waitKeys_.end(), startedAt);
        if (it == waitKeys_.end()) return;
        // Erased before the action runs, because the action may start another wait and change the
        // list.
        waitKeys_.erase(it);
        if (act) act();
    };
    e.FireEvent();
    return key;
}

std::uint64_t Ad_Video_Behaviour_Rewarded::WaitFor(double seconds, std::function<void()> act) {
    return StartWait(seconds, false, std::move(act));
}

void Ad_Video_Behaviour_Rewarded::WaitForNextFrame(std::function<void()> act) {
    StartWait(0, true, std::move(act));
}

// Drops only the key: the request already sent still comes back, without effect. A finished or
// unknown key is ignored.
void Ad_Video_Behaviour_Rewarded::StopWaitFor(std::uint64_t key) {
    auto it = std::find(waitKeys_.begin(), waitKeys_.end(), key);
    if (it != waitKeys_.end()) waitKeys_.erase(it);
}

// ------------------------------------------------------------------ settings

namespace {

template <class T>
void ReadField(const nlohmann::ordered_json& j, const char* key, T& out, const std::string& alias) {
    if (!j.contains(key)) return;
    try {
        // A failed conversion throws before the assignment, so the field keeps its value. Numbers
        // convert among themselves without an error: 4.7 for an int field is read as 4.
        out = j.at(key).get<T>();
    } catch (const std::exception&) {
        Trace::LogWarning(std::string("ADS: the rule field ") + key + " of " + alias +
                          " has the wrong type; it keeps its default");
    }
}

std::shared_ptr<Ad_Video_Behaviour> MakeRule(const std::string& kind, const std::string& alias) {
    if (kind == "EveryX") return std::make_shared<Ad_Video_Behaviour_Interstitial>();
    if (kind == "Time") return std::make_shared<Ad_Video_Behaviour_Interstitial_Time>();
    if (kind == "Rewarded") return std::make_shared<Ad_Video_Behaviour_Rewarded>();
    Trace::LogWarning("ADS: unknown rule " + kind + " for " + alias + "; the unit has no rule");
    return nullptr;
}

}  // namespace

std::shared_ptr<Ad_Video_Behaviour> Ad_Video_Behaviour::FromJson(const nlohmann::ordered_json& entry,
                                                                 const std::string& alias) {
    if (!entry.is_object() || !entry.contains("Behaviour")) return nullptr;
    const auto& b = entry.at("Behaviour");
    if (b.is_null()) return nullptr;
    if (b.is_string()) {
        // The older form: the kind's name, its time-out beside it on the entry.
        const std::string kind = b.get<std::string>();
        if (kind.empty()) return nullptr;
        auto rule = MakeRule(kind, alias);
        // The older form sets no preload fields, so such a rule keeps the defaults and listens for
        // both the splash and the periodic signal.
        if (auto* r = dynamic_cast<Ad_Video_Behaviour_Rewarded*>(rule.get()))
            ReadField(entry, "Rewarded_Timeout", r->Rewarded_Timeout, alias);
        return rule;
    }
    if (!b.is_object()) {
        Trace::LogWarning("ADS: the rule of " + alias + " is neither a kind nor an object; the unit has no rule");
        return nullptr;
    }
    std::string kind;
    // A missing or mistyped kind stays empty, which MakeRule logs as unknown, and the unit gets no
    // rule.
    ReadField(b, "kind", kind, alias);
    auto rule = MakeRule(kind, alias);
    if (!rule) return nullptr;
    // A field read below must also be listed here or added with its kind, or the last loop reports
    // it as ignored although it was used.
    std::set<std::string> known = {"kind", "PreLoadAtSplash", "CoroutineLoader", "SceneToLoadAt"};
    ReadField(b, "PreLoadAtSplash", rule->PreLoadAtSplash, alias);
    ReadField(b, "CoroutineLoader", rule->CoroutineLoader, alias);
    ReadField(b, "SceneToLoadAt", rule->SceneToLoadAt, alias);
    // The three kinds derive from the base and not from one another, so at most one cast succeeds
    // and their order does not matter.
    if (auto* x = dynamic_cast<Ad_Video_Behaviour_Interstitial*>(rule.get())) {
        known.insert({"InterstitialEveryX", "InterstitialCount"});
        ReadField(b, "InterstitialEveryX", x->InterstitialEveryX, alias);
        ReadField(b, "InterstitialCount", x->InterstitialCount, alias);
    } else if (auto* t = dynamic_cast<Ad_Video_Behaviour_Interstitial_Time*>(rule.get())) {
        known.insert("isVideo");
        ReadField(b, "isVideo", t->isVideo, alias);
    } else if (auto* r = dynamic_cast<Ad_Video_Behaviour_Rewarded*>(rule.get())) {
        known.insert("Rewarded_Timeout");
        ReadField(b, "Rewarded_Timeout", r->Rewarded_Timeout, alias);
    }
    // The check is per kind: isVideo on an EveryX rule is reported here even though the Time rule
    // knows it.
    for (const auto& [key, value] : b.items())
        if (!known.count(key))
            Trace::LogWarning("ADS: the rule of " + alias + " has no field " + key + "; it is ignored");
    return rule;
}
