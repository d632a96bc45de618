#pragma once

// The rule objects of the ad units: each configured interstitial or rewarded unit may carry
// one (the "Behaviour" object of its entry in AdSettings). A rule preloads its unit on the
// manager's signals (after the splash, on entering listed scenes, on the periodic preload
// signal) and answers, whenever the game checks the unit, whether to do nothing, preload or
// show now.
//
//   "Behaviour": {"kind": "EveryX", "InterstitialEveryX": 4, "InterstitialCount": 1}
//   "Behaviour": {"kind": "Time", "isVideo": true, "CoroutineLoader": true}
//   "Behaviour": {"kind": "Rewarded", "Rewarded_Timeout": 8, "SceneToLoadAt": ["Menu"]}
//   "Behaviour": "Rewarded"                       // the older form, with the entry's time-out
//
// Also here: the bus payloads through which the rules ask the ads manager to wait for them.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/GEvent.h"
#include "framework/GEvents.h"
#include "monetization/ads/AdWrappers.h"

// Asks the ads manager to wait `time` seconds (or one frame with `nextFrame`) and then call
// `act` with `StartedAt`, the key of the wait, while `owner` still lives.
struct GEvent_Ad_WaitFor : GEvent<GEvent_Ad_WaitFor> {
    double time = 0;
    std::uint64_t StartedAt = 0;
    bool nextFrame = false;
    std::function<void(std::uint64_t)> act;
    std::weak_ptr<const void> owner;
};
// Asks the ads manager to fire GEvent_Ad_TimeOutEnd after `TimeToWait` seconds.
struct GEvent_Ad_TimeOutStart : GEvent<GEvent_Ad_TimeOutStart> {
    double TimeToWait = 0;
    std::string whoAskedForTimeout;
};
struct GEvent_Ad_TimeOutEnd : GEvent<GEvent_Ad_TimeOutEnd> {
    std::string whoAskedForTimeout;
};

// The base of the rules: the preload switches and listeners, and the loading events.
class Ad_Video_Behaviour {
  public:
    virtual ~Ad_Video_Behaviour();
    bool PreLoadAtSplash = true;
    bool CoroutineLoader = true;
    std::vector<std::string> SceneToLoadAt;

    // Binds the rule to its unit and registers its listeners (an earlier binding is undone).
    virtual void Initialize(Ad_Video* instance, GetNoAds_Handler getNoAds);
    // Undoes Initialize; the unit calls it when it goes away.
    virtual void Dispose();
    // `controlledByBehaviour`: the rule served the request itself.
    virtual AdVideoBehaviourResponse Check(bool DontShow, bool& controlledByBehaviour) = 0;
    virtual void Splash_Listener(GEvent_Ads_AfterSplash& e);
    // Whether the rule raises its loading events itself (else they relay the unit's).
    virtual bool UpdateUI_ControlledByBehaviour() const { return false; }
    Ad_Video* Instance() const { return instance; }

    AdEvent Behaviour_UpdateUI_Loading, Behaviour_UpdateUI_NotLoading;

    // The rule of an entry's "Behaviour" (see above); none for an absent one. An unknown kind
    // gives none and a mistyped or unknown field keeps its default; both are logged.
    static std::shared_ptr<Ad_Video_Behaviour> FromJson(const nlohmann::ordered_json& entry,
                                                        const std::string& alias);

  protected:
    Ad_Video* instance = nullptr;
    GetNoAds_Handler getNoAds;

  private:
    GEventListenerToken splashToken_, sceneToken_, preloadToken_;
    int relayLoading_ = 0, relayNotLoading_ = 0;
};

// An interstitial every X checks: the check before the show point preloads, the show point
// shows, and the count starts over.
class Ad_Video_Behaviour_Interstitial : public Ad_Video_Behaviour {
  public:
    int InterstitialEveryX = 4;
    int InterstitialCount = 1;
    AdVideoBehaviourResponse Check(bool DontShow, bool& controlledByBehaviour) override;
};

// Interstitials by level band and a gap: a static rule serves levels 5 to 9, a video rule 10
// and up; past the shared gate it shows and moves the gate, otherwise it preloads.
class Ad_Video_Behaviour_Interstitial_Time : public Ad_Video_Behaviour {
  public:
    bool isVideo = false;
    static constexpr int THRLVL_STATIC_INTERSTITIAL = 5;
    static constexpr int THRLVL_VIDEO_INTERSTITIAL = 10;
    static constexpr double TIME_WITHOUT_AD = 90;
    // No time-gated interstitial before this moment (seconds on AdClock); the earliest date
    // until the first reset, so the first eligible check shows.
    static inline double InterstitialTime = -1e300;
    static void ResetInterstitialTime();
    static double GetInterstitialTime() { return InterstitialTime; }
    // The id of the current level session's parameters (0 without a session).
    static int LevelID();

    AdVideoBehaviourResponse Check(bool DontShow, bool& controlledByBehaviour) override;
};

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
    void Dispose() override;
    AdVideoBehaviourResponse Check(bool DontShow, bool& controlledByBehaviour) override;
    bool UpdateUI_ControlledByBehaviour() const override { return true; }

    // Waits run by the ads manager (GEvent_Ad_WaitFor): seconds of game time, or the next
    // frame. Each wait has its own key; a cancelled key ends without effect.
    std::uint64_t WaitFor(double seconds, std::function<void()> act);
    void WaitForNextFrame(std::function<void()> act);
    void StopWaitFor(std::uint64_t key);

  private:
    std::uint64_t StartWait(double seconds, bool nextFrame, std::function<void()> act);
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
