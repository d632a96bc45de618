#pragma once

// The ads network the game talks to: our own house-ad network in place of a third-party ads
// SDK. Units fill from the game's own promotions; a shown ad is the house-ad card (a full-screen
// card with a Close button; rewarded videos count down before they pay). Loads answer after
// `loadSeconds` of real time; without network reachability they fail.
//
//   auto ad = std::make_shared<houseads::InterstitialAd>("ca-app-pub-house/interstitial");
//   ad->OnAdLoaded.Add([] { ... });
//   ad->LoadAd(request);
//   houseads::AdNetwork::Get().ScriptLoad(houseads::LoadOutcome::NoFill);   // tests
//   houseads::AdNetwork::Get().ScriptShow(houseads::ShowOutcome::CloseEarly);
//
// Callbacks are delivered from Tick (the card's frame update), on the main thread.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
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
enum class ShowOutcome { Player, WatchToEnd, CloseEarly };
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
    void Show();
    void Destroy();
    const std::string& UnitId() const { return unitId_; }

    Multicast<> OnAdLoaded, OnAdOpening, OnAdClosed, OnAdLeavingApplication;
    Multicast<const std::string&> OnAdFailedToLoad;

  private:
    friend class AdNetwork;
    std::string unitId_;
    bool loaded_ = false;
    bool destroyed_ = false;
};

// The one rewarded-video object of the app.
class RewardedVideoAd {
  public:
    static RewardedVideoAd& Instance();
    void LoadAd(std::shared_ptr<const AdRequest> request, const std::string& unitId);
    bool IsLoaded() const { return loaded_; }
    void Show();

    Multicast<> OnAdLoaded, OnAdOpening, OnAdStarted, OnAdClosed, OnAdLeavingApplication;
    Multicast<const std::string&> OnAdFailedToLoad;
    Multicast<const std::string& /*type*/, double /*amount*/> OnAdRewarded;

  private:
    friend class AdNetwork;
    std::string unitId_;
    bool loaded_ = false;
    bool loading_ = false;
};

// What the card shows.
struct Showing {
    AdKind kind = AdKind::Interstitial;
    std::string unitId;
    double elapsed = 0;
    double rewardSeconds = 0;   // rewarded: the countdown
    bool rewardGranted = false;
    ShowOutcome outcome = ShowOutcome::Player;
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
    void ScriptLoad(LoadOutcome o) { loadScript_.push_back(o); }
    void ScriptShow(ShowOutcome o) { showScript_.push_back(o); }
    std::size_t PendingLoads() const { return pending_.size(); }
    // The request extras of the last load (tests).
    const std::map<std::string, std::string>& LastRequestExtras() const { return lastExtras_; }

    // Advances loads and the shown ad by real seconds; delivers callbacks.
    void Tick(double seconds);
    // The shown ad; null when none.
    const Showing* Current() const { return showing_ ? &*showing_ : nullptr; }
    // The player pressed Close on the card.
    void PressClose();
    // Loads answered and ads shown so far (the card's dump).
    int LoadsAnswered() const { return loadsAnswered_; }
    int AdsShown() const { return adsShown_; }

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
    LoadOutcome NextLoadOutcome();
    void QueueLoad(std::shared_ptr<InterstitialAd> ad, bool rewarded);
    void QueueLoad(Answer answer);
    bool BeginShow(AdKind kind, const std::string& unitId);
    void Close();

    std::vector<Pending> pending_;
    std::deque<LoadOutcome> loadScript_;
    std::deque<ShowOutcome> showScript_;
    std::optional<Showing> showing_;
    std::weak_ptr<InterstitialAd> showingInterstitial_;
    std::function<void(const std::map<std::string, int>&)> initDone_;
    std::map<std::string, std::string> lastExtras_;
    std::vector<std::string> consentCalls_;
    bool initialized_ = false;
    bool initPending_ = false;
    bool consent_ = false;
    int loadsAnswered_ = 0;
    int adsShown_ = 0;
};

}  // namespace houseads
