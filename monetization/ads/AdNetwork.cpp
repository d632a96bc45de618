#include "monetization/ads/AdNetwork.h"

#include "engine/Application.h"
#include "framework/Trace.h"

namespace houseads {

namespace {
const char* FailureText(LoadOutcome o) {
    return o == LoadOutcome::NoFill ? "No fill" : "Network error";
}
}  // namespace

// Both live until the process ends (wrappers held in statics unsubscribe at exit).
AdNetwork& AdNetwork::Get() {
    static AdNetwork* network = new AdNetwork;
    return *network;
}

void AdNetwork::Reset() {
    pending_.clear();
    loadScript_.clear();
    showScript_.clear();
    showing_.reset();
    showingInterstitial_.reset();
    initDone_ = nullptr;
    lastExtras_.clear();
    consentCalls_.clear();
    initialized_ = initPending_ = consent_ = false;
    loadsAnswered_ = adsShown_ = 0;
    loadSeconds = 0.5;
    rewardSeconds = 5.0;
    RewardedVideoAd& r = RewardedVideoAd::Instance();
    r.loaded_ = r.loading_ = false;
    r.unitId_.clear();
}

void AdNetwork::Initialize(std::function<void(const std::map<std::string, int>&)> done) {
    initDone_ = std::move(done);
    initPending_ = true;
}

LoadOutcome AdNetwork::NextLoadOutcome() {
    LoadOutcome o = LoadOutcome::Fill;
    if (!loadScript_.empty()) {
        o = loadScript_.front();
        loadScript_.pop_front();
    }
    // Without a network the house ads cannot be fetched, whatever the script says.
    if (engine::Application::InternetReachability() == engine::NetworkReachability::NotReachable)
        o = LoadOutcome::NetworkError;
    return o;
}

void AdNetwork::QueueLoad(std::shared_ptr<InterstitialAd> ad, bool rewarded) {
    Pending p{loadSeconds, ad, rewarded, NextLoadOutcome()};
    pending_.push_back(std::move(p));
}

void AdNetwork::QueueLoad(Answer answer) {
    pending_.push_back(Pending{loadSeconds, {}, false, NextLoadOutcome(), std::move(answer)});
}

void AdNetwork::Tick(double seconds) {
    if (initPending_) {
        initPending_ = false;
        initialized_ = true;
        if (auto done = std::move(initDone_)) done({{PromoAdapter, 1}, {VideoAdapter, 1}, {CrossAdapter, 1}});
    }
    // Loads: answer those whose time is up, in the order they were asked.
    std::vector<Pending> due;
    for (auto it = pending_.begin(); it != pending_.end();) {
        it->remaining -= seconds;
        if (it->remaining <= 1e-9) {
            due.push_back(std::move(*it));
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    for (Pending& p : due) {
        ++loadsAnswered_;
        const bool filled = p.outcome == LoadOutcome::Fill;
        if (p.answer) {
            p.answer(filled, filled ? std::string() : FailureText(p.outcome));
        } else if (p.rewarded) {
            RewardedVideoAd& r = RewardedVideoAd::Instance();
            r.loading_ = false;
            r.loaded_ = filled;
            if (filled)
                r.OnAdLoaded.Raise();
            else
                r.OnAdFailedToLoad.Raise(FailureText(p.outcome));
        } else if (auto ad = p.interstitial.lock()) {
            if (ad->destroyed_) continue;
            ad->loaded_ = filled;
            if (filled)
                ad->OnAdLoaded.Raise();
            else
                ad->OnAdFailedToLoad.Raise(FailureText(p.outcome));
        }
    }
    // The shown ad.
    if (!showing_) return;
    Showing& s = *showing_;
    s.elapsed += seconds;
    if (s.kind == AdKind::Rewarded && !s.rewardGranted && s.elapsed >= s.rewardSeconds &&
        s.outcome != ShowOutcome::CloseEarly) {
        s.rewardGranted = true;
        RewardedVideoAd::Instance().OnAdRewarded.Raise("coins", 1.0);
        if (!showing_) return;
    }
    if (s.outcome == ShowOutcome::CloseEarly ||
        (s.outcome == ShowOutcome::WatchToEnd &&
         (s.kind != AdKind::Rewarded || s.rewardGranted)))
        Close();
}

bool AdNetwork::BeginShow(AdKind kind, const std::string& unitId) {
    if (showing_) {
        Trace::LogWarning("HouseAds: an ad is already on screen; " + unitId + " not shown");
        return false;
    }
    Showing s;
    s.kind = kind;
    s.unitId = unitId;
    s.rewardSeconds = kind == AdKind::Rewarded ? rewardSeconds : 0;
    if (!showScript_.empty()) {
        s.outcome = showScript_.front();
        showScript_.pop_front();
    }
    showing_ = s;
    ++adsShown_;
    return true;
}

void AdNetwork::PressClose() {
    if (showing_) Close();
}

void AdNetwork::Close() {
    const AdKind kind = showing_->kind;
    showing_.reset();
    if (kind == AdKind::Rewarded) {
        RewardedVideoAd::Instance().OnAdClosed.Raise();
    } else if (auto ad = showingInterstitial_.lock()) {
        showingInterstitial_.reset();
        ad->OnAdClosed.Raise();
    }
}

// ------------------------------------------------------------------ ad objects

InterstitialAd::~InterstitialAd() = default;

void InterstitialAd::LoadAd(std::shared_ptr<const AdRequest> request) {
    if (destroyed_) return;
    AdNetwork& n = AdNetwork::Get();
    n.lastExtras_ = request ? request->extras : std::map<std::string, std::string>{};
    loaded_ = false;
    n.QueueLoad(shared_from_this(), false);
}

void InterstitialAd::Show() {
    if (destroyed_ || !loaded_) return;
    AdNetwork& n = AdNetwork::Get();
    if (!n.BeginShow(AdKind::Interstitial, unitId_)) return;
    loaded_ = false;  // consumed
    n.showingInterstitial_ = weak_from_this();
    OnAdOpening.Raise();
}

void InterstitialAd::Destroy() {
    destroyed_ = true;
    loaded_ = false;
}

RewardedVideoAd& RewardedVideoAd::Instance() {
    static RewardedVideoAd* ad = new RewardedVideoAd;
    return *ad;
}

void RewardedVideoAd::LoadAd(std::shared_ptr<const AdRequest> request, const std::string& unitId) {
    AdNetwork& n = AdNetwork::Get();
    n.lastExtras_ = request ? request->extras : std::map<std::string, std::string>{};
    if (loading_) return;  // the one shared object loads once at a time
    unitId_ = unitId;
    loaded_ = false;
    loading_ = true;
    n.QueueLoad(nullptr, true);
}

void RewardedVideoAd::Show() {
    if (!loaded_) return;
    AdNetwork& n = AdNetwork::Get();
    if (!n.BeginShow(AdKind::Rewarded, unitId_)) return;
    loaded_ = false;
    OnAdOpening.Raise();
    OnAdStarted.Raise();
}

}  // namespace houseads
