#pragma once

// The ads network the game talks to: our own house-ad network in place of a third-party ads
// SDK. Units fill from the game's own promotions; a shown ad is the house-ad card (a full-screen
// card with a Close button; rewarded videos count down before they pay). Loads answer after
// `loadSeconds` of real time; without network reachability they fail. A show the network
// cannot begin (nothing loaded, another ad on screen, a scripted failure) answers with
// OnAdFailedToShow. A click on the card's body leaves the application for the promotion's
// link (engine::Application::OpenURL; a headless run only logs it).
//
//   auto ad = std::make_shared<houseads::InterstitialAd>("ca-app-pub-house/interstitial");
//   ad->OnAdLoaded.Add([] { ... });
//   ad->LoadAd(request);
//   houseads::AdNetwork::Get().ScriptLoad(houseads::LoadOutcome::NoFill);   // tests
//   houseads::AdNetwork::Get().ScriptShow(houseads::ShowOutcome::CloseEarly);
//
// Callbacks are delivered from Tick (the card's frame update), on the main thread. In the test
// mode UseCallbackThread(true) they are raised on the network's own thread instead, in the
// order they happened, as a third-party network would; WaitForCallbacks waits until all so far
// have run. Headless and window runs never use it, so their dumps repeat.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace houseads {

// A list of handlers; safe to add and remove from any thread, raised on a snapshot.
template <typename... Args>
class Multicast {
  public:
    using Handler = std::function<void(Args...)>;
    int Add(Handler h) {
        std::lock_guard lock(mutex_);
        auto next = std::make_shared<List>(*list_);
        next->emplace_back(++lastId_, std::move(h));
        list_ = std::move(next);
        return lastId_;
    }
    bool Remove(int token) {
        std::lock_guard lock(mutex_);
        auto next = std::make_shared<List>(*list_);
        for (auto it = next->begin(); it != next->end(); ++it)
            if (it->first == token) {
                next->erase(it);
                list_ = std::move(next);
                return true;
            }
        return false;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        list_ = std::make_shared<List>();
    }
    bool HasSubscribers() const { return !Snapshot()->empty(); }
    std::size_t Count() const { return Snapshot()->size(); }
    void Raise(Args... args) const {
        auto list = Snapshot();
        for (const auto& [id, h] : *list)
            if (h) h(args...);
    }

  private:
    using List = std::vector<std::pair<int, Handler>>;
    std::shared_ptr<const List> Snapshot() const {
        std::lock_guard lock(mutex_);
        return list_;
    }
    mutable std::mutex mutex_;
    std::shared_ptr<const List> list_ = std::make_shared<List>();
    int lastId_ = 0;
};

enum class LoadOutcome { Fill, NoFill, NetworkError };
// How a shown ad ends: Player waits for the Close button; the others are scripted.
// FailToOpen: the show never begins (OnAdFailedToShow). NeverCloses: the card shows and goes
// on Close like any other, but the network never reports the close.
enum class ShowOutcome { Player, WatchToEnd, CloseEarly, FailToOpen, NeverCloses };
enum class AdKind { Interstitial, Rewarded, Banner };

// The ad request; "npa" = "1" asks for non-personalised ads.
struct AdRequest {
    std::map<std::string, std::string> extras;
};

class AdNetwork;

// One interstitial; a shown one is consumed (no longer loaded).
class InterstitialAd : public std::enable_shared_from_this<InterstitialAd> {
  public:
    explicit InterstitialAd(std::string unitId) : unitId_(std::move(unitId)) {}
    ~InterstitialAd();
    void LoadAd(std::shared_ptr<const AdRequest> request);
    bool IsLoaded() const { return loaded_; }
    // Shows the loaded ad; otherwise OnAdFailedToShow tells why.
    void Show();
    void Destroy();
    const std::string& UnitId() const { return unitId_; }

    Multicast<> OnAdLoaded, OnAdOpening, OnAdClosed, OnAdLeavingApplication;
    Multicast<const std::string&> OnAdFailedToLoad, OnAdFailedToShow;

  private:
    friend class AdNetwork;
    const std::string unitId_;
    std::atomic<bool> loaded_{false};
    std::atomic<bool> destroyed_{false};
    std::atomic<bool> personalised_{true};  // of the request of the last load
};

// The one rewarded-video object of the app.
class RewardedVideoAd {
  public:
    static RewardedVideoAd& Instance();
    void LoadAd(std::shared_ptr<const AdRequest> request, const std::string& unitId);
    bool IsLoaded() const { return loaded_; }
    // Shows the loaded video; otherwise OnAdFailedToShow tells why.
    void Show();

    Multicast<> OnAdLoaded, OnAdOpening, OnAdStarted, OnAdClosed, OnAdLeavingApplication;
    Multicast<const std::string&> OnAdFailedToLoad, OnAdFailedToShow;
    Multicast<const std::string& /*type*/, double /*amount*/> OnAdRewarded;

  private:
    friend class AdNetwork;
    std::string unitId_;  // under the network's lock
    std::atomic<bool> loaded_{false};
    std::atomic<bool> loading_{false};
    std::atomic<bool> personalised_{true};
};

// What the card shows.
struct Showing {
    AdKind kind = AdKind::Interstitial;
    std::string unitId;
    double elapsed = 0;
    double rewardSeconds = 0;   // rewarded: the countdown
    bool rewardGranted = false;
    ShowOutcome outcome = ShowOutcome::Player;
    // The request allowed personalised ads (no "npa" = "1"): the card's pitch.
    bool personalised = true;
    int leftApp = 0;  // body clicks during this show
};

class AdNetwork {
  public:
    static AdNetwork& Get();
    // A fresh run: no pending loads, nothing shown, no script, no consent given.
    void Reset();

    // Real seconds until a load answers, and a rewarded video's countdown.
    double loadSeconds = 0.5;
    double rewardSeconds = 5.0;

    // Start-up: `done` gets the adapters and their states (1 ready) at the next Tick.
    void Initialize(std::function<void(const std::map<std::string, int>&)> done);
    bool Initialized() const { return initialized_; }
    // The consent the game told the network (personalised ads allowed).
    void SetPersonalisedConsent(bool consent) { consent_ = consent; }
    bool PersonalisedConsent() const { return consent_; }
    // The network's adapters (the map start-up reports) and the consent calls they were
    // given, in order: "<adapter>.<call>=<0|1>".
    static constexpr const char* PromoAdapter = "HousePromo";
    static constexpr const char* VideoAdapter = "HouseVideo";
    static constexpr const char* CrossAdapter = "HouseCrossPromo";
    void RecordConsentCall(const std::string& adapter, const std::string& call, bool value) {
        consentCalls_.push_back(adapter + "." + call + "=" + (value ? "1" : "0"));
    }
    const std::vector<std::string>& ConsentCalls() const { return consentCalls_; }

    // Tests: the outcomes of the next loads and shows, first come first used.
    void ScriptLoad(LoadOutcome o);
    void ScriptShow(ShowOutcome o);
    std::size_t PendingLoads() const;
    // The request extras of the last load (tests).
    std::map<std::string, std::string> LastRequestExtras() const;

    // Advances loads and the shown ad by real seconds; delivers callbacks.
    void Tick(double seconds);
    // The shown ad; null when none. Main thread only (the card, tests); Shown() from anywhere.
    const Showing* Current() const { return showing_ ? &*showing_ : nullptr; }
    std::optional<Showing> Shown() const;
    // The player pressed Close on the card.
    void PressClose();
    // The player clicked the card's body: the ad reports leaving the application and the
    // promotion's link opens. False when no ad shows.
    bool PressBody();
    // The link of the house promotion: the game's own page among the resources.
    static std::string PromotionLink();
    // Loads answered, ads shown, failed shows and body clicks so far (the card's dump).
    int LoadsAnswered() const { return loadsAnswered_; }
    int AdsShown() const { return adsShown_; }
    int ShowsFailed() const { return showsFailed_; }
    int LeftApplication() const { return leftApp_; }
    const std::string& LastLinkOpened() const { return lastLink_; }

    // Test mode: raise callbacks on the network's own thread (see the top of this file).
    void UseCallbackThread(bool on);
    bool CallbackThreadRunning() const { return threaded_; }
    std::thread::id CallbackThreadId() const;
    // Blocks until every callback handed to the network's thread so far has run (not from a
    // callback itself). At once without the thread.
    void WaitForCallbacks();

  private:
    friend class InterstitialAd;
    friend class RewardedVideoAd;
    friend class BannerView;
    using Answer = std::function<void(bool filled, const std::string& failure)>;
    struct Pending {
        double remaining;
        std::weak_ptr<InterstitialAd> interstitial;  // empty for the rewarded video
        bool rewarded = false;
        LoadOutcome outcome;
        Answer answer = {};  // set: the load of another kind of ad, answered through it
    };
    using Callback = std::function<void()>;
    LoadOutcome NextLoadOutcome();
    void QueueLoad(std::shared_ptr<InterstitialAd> ad, bool rewarded);
    // Takes the lock itself: the load of another kind of ad, answered through `answer`.
    void QueueLoad(Answer answer);
    // Empty when shown; else why not (the failed show's message).
    std::string BeginShow(AdKind kind, const std::string& unitId, bool personalised,
                          bool& consumed);
    // Under the lock: ends the shown ad; the close callback goes to `out` (none when the
    // outcome loses it).
    void Close(std::vector<Callback>& out);
    // Raises now, or hands over to the network's thread in the test mode.
    void Deliver(Callback cb);
    void Deliver(std::vector<Callback> cbs);
    void WorkerLoop();

    mutable std::mutex mutex_;
    std::vector<Pending> pending_;
    std::deque<LoadOutcome> loadScript_;
    std::deque<ShowOutcome> showScript_;
    std::optional<Showing> showing_;
    std::weak_ptr<InterstitialAd> showingInterstitial_;
    std::function<void(const std::map<std::string, int>&)> initDone_;
    std::map<std::string, std::string> lastExtras_;
    std::vector<std::string> consentCalls_;
    std::atomic<bool> initialized_{false};
    bool initPending_ = false;
    std::atomic<bool> consent_{false};
    std::atomic<int> loadsAnswered_{0};
    std::atomic<int> adsShown_{0};
    std::atomic<int> showsFailed_{0};
    std::atomic<int> leftApp_{0};
    std::string lastLink_;

    // The test mode's thread and its queue.
    std::atomic<bool> threaded_{false};
    std::thread worker_;
    mutable std::mutex workerMutex_;
    std::condition_variable workerWake_, workerIdle_;
    std::deque<Callback> workerQueue_;
    bool workerBusy_ = false;
    bool workerStop_ = false;
};

}  // namespace houseads
