/*
 * Plays the part of an ad network in-process: loads and shows are answered from scripts and
 * timers, with no ad server involved. LoadAd queues a pending entry, Tick counts it down and
 * settles it, Show puts one ad on screen, and Tick or PressClose takes it off again. One mutex
 * guards the pending loads, the scripts and the shown ad. Event callbacks are gathered under that
 * lock but delivered after it is released, either straight on the caller's stack or on the
 * optional worker thread, which has its own lock and queue.
 */
#include "monetization/ads/AdNetwork.h"

#include <filesystem>

#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "framework/Trace.h"
#include "engine/ThreadName.h"

namespace houseads {

namespace {
const char* FailureText(LoadOutcome o) {
    return o == LoadOutcome::NoFill ? "No fill" : "Network error";
}

constexpr const char* kNotLoaded = "The ad is not loaded";
constexpr const char* kOnScreen = "Another ad is on screen";
constexpr const char* kFailedToOpen = "The ad failed to open";

// Personalised unless the extras carry "npa" with exactly "1"; no request at all, a missing key or
// "npa" = "0" all count as personalised.
bool Personalised(const std::shared_ptr<const AdRequest>& request) {
    if (!request) return true;
    auto it = request->extras.find("npa");
    return it == request->extras.end() || it->second != "1";
}
}  // namespace

// Both live until the process ends (wrappers held in statics unsubscribe at exit).
AdNetwork& AdNetwork::Get() {
    static AdNetwork* network = new AdNetwork;
    return *network;
}

void AdNetwork::Reset() {
    // Has to come before the lock: stopping the thread runs the callbacks still queued, and one
    // that loads or shows an ad needs mutex_, so joining while holding it would deadlock.
    UseCallbackThread(false);
    std::lock_guard lock(mutex_);
    pending_.clear();
    loadScript_.clear();
    showScript_.clear();
    showing_.reset();
    showingInterstitial_.reset();
    initDone_ = nullptr;
    lastExtras_.clear();
    lastLink_.clear();
    consentCalls_.clear();
    initialized_ = consent_ = false;
    initPending_ = false;
    loadsAnswered_ = adsShown_ = showsFailed_ = leftApp_ = 0;
    loadSeconds = 0.5;
    rewardSeconds = 5.0;
    RewardedVideoAd& r = RewardedVideoAd::Instance();
    r.loaded_ = r.loading_ = false;
    r.personalised_ = true;
    r.unitId_.clear();
}

// Only stores the callback; the next Tick runs it, so `done` is not called from inside this
// function. A second call before that Tick replaces the first callback.
void AdNetwork::Initialize(std::function<void(const std::map<std::string, int>&)> done) {
    std::lock_guard lock(mutex_);
    initDone_ = std::move(done);
    initPending_ = true;
}

void AdNetwork::ScriptLoad(LoadOutcome o) {
    std::lock_guard lock(mutex_);
    loadScript_.push_back(o);
}

void AdNetwork::ScriptShow(ShowOutcome o) {
    std::lock_guard lock(mutex_);
    showScript_.push_back(o);
}

std::size_t AdNetwork::PendingLoads() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

std::map<std::string, std::string> AdNetwork::LastRequestExtras() const {
    std::lock_guard lock(mutex_);
    return lastExtras_;
}

std::optional<Showing> AdNetwork::Shown() const {
    std::lock_guard lock(mutex_);
    return showing_;
}

// The caller holds mutex_. An empty script means Fill. The outcome is fixed when the load is asked
// for, not when it is answered, so losing the network in between does not change it.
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

// Expects mutex_ to be held already, as both LoadAd methods do; the Answer overload takes the lock
// itself.
void AdNetwork::QueueLoad(std::shared_ptr<InterstitialAd> ad, bool rewarded) {
    Pending p{loadSeconds, ad, rewarded, NextLoadOutcome()};
    pending_.push_back(std::move(p));
}

void AdNetwork::QueueLoad(Answer answer) {
    std::lock_guard lock(mutex_);
    pending_.push_back(Pending{loadSeconds, {}, false, NextLoadOutcome(), std::move(answer)});
}

void AdNetwork::Tick(double seconds) {
    // Callbacks wait here until the lock is gone, because a handler may call LoadAd or Show, which
    // take mutex_ again.
    std::vector<Callback> out;
    {
        std::lock_guard lock(mutex_);
        if (initPending_) {
            initPending_ = false;
            initialized_ = true;
            if (auto done = std::move(initDone_)) {
                initDone_ = nullptr;
                out.push_back([done] { done({{PromoAdapter, 1}, {VideoAdapter, 1}, {CrossAdapter, 1}}); });
            }
        }
        // Loads: answer those whose time is up, in the order they were asked.
        std::vector<Pending> due;
        for (auto it = pending_.begin(); it != pending_.end();) {
            it->remaining -= seconds;
            // The tolerance absorbs rounding: 0.5 less five steps of 0.1 leaves about 3e-17 rather
            // than 0, and the load would otherwise slip to the next Tick.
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
            // FailureText has no text for success and returns "Network error" for Fill too, hence
            // the empty string passed to a filled answer below.
            const std::string failure = FailureText(p.outcome);
            if (p.answer) {
                out.push_back([answer = std::move(p.answer), filled, failure] {
                    answer(filled, filled ? std::string() : failure);
                });
            } else if (p.rewarded) {
                RewardedVideoAd& r = RewardedVideoAd::Instance();
                r.loading_ = false;
                r.loaded_ = filled;
                out.push_back([&r, filled, failure] {
                    if (filled)
                        r.OnAdLoaded.Raise();
                    else
                        r.OnAdFailedToLoad.Raise(failure);
                });
            } else if (auto ad = p.interstitial.lock()) {
                if (ad->destroyed_) continue;
                ad->loaded_ = filled;
                out.push_back([ad, filled, failure] {
                    if (filled)
                        ad->OnAdLoaded.Raise();
                    else
                        ad->OnAdFailedToLoad.Raise(failure);
                });
            }
        }
        // The shown ad.
        if (showing_) {
            Showing& s = *showing_;
            s.elapsed += seconds;
            // With rewardSeconds at 5, the reward falls due on the first Tick that brings elapsed
            // to 5 or more, and rewardGranted keeps it from being raised twice. An ad scripted to
            // close early earns none.
            if (s.kind == AdKind::Rewarded && !s.rewardGranted && s.elapsed >= s.rewardSeconds &&
                s.outcome != ShowOutcome::CloseEarly) {
                s.rewardGranted = true;
                out.push_back([] { RewardedVideoAd::Instance().OnAdRewarded.Raise("coins", 1.0); });
            }
            // CloseEarly ends on the first Tick after showing, and so does an interstitial watched
            // to the end. A rewarded video watched to the end closes in the Tick that grants its
            // reward, the reward event being queued ahead of the close. NeverCloses stays until
            // PressClose.
            if (s.outcome == ShowOutcome::CloseEarly ||
                (s.outcome == ShowOutcome::WatchToEnd &&
                 (s.kind != AdKind::Rewarded || s.rewardGranted)))
                Close(out);
        }
    }
    Deliver(std::move(out));
}

// The caller holds mutex_. Returns an empty string on success, otherwise the reason. `consumed`
// tells the caller whether a failed show also spends the loaded ad: it does for FailToOpen, but
// not when another ad is on screen, so that ad can be shown later. The busy case also returns
// before the script is touched.
std::string AdNetwork::BeginShow(AdKind kind, const std::string& unitId, bool personalised,
                                 bool& consumed) {
    consumed = false;
    if (showing_) return kOnScreen;
    Showing s;
    s.kind = kind;
    s.unitId = unitId;
    s.personalised = personalised;
    s.rewardSeconds = kind == AdKind::Rewarded ? rewardSeconds : 0;
    if (!showScript_.empty()) {
        s.outcome = showScript_.front();
        showScript_.pop_front();
    }
    if (s.outcome == ShowOutcome::FailToOpen) {
        consumed = true;  // a broken ad is not offered again
        return kFailedToOpen;
    }
    showing_ = s;
    ++adsShown_;
    return {};
}

void AdNetwork::PressClose() {
    std::vector<Callback> out;
    {
        std::lock_guard lock(mutex_);
        if (showing_) Close(out);
    }
    Deliver(std::move(out));
}

// Needs mutex_ held and showing_ set. Kind and outcome are read first because the reset wipes
// them. The screen is freed even when the close goes unreported, so another ad can be shown.
void AdNetwork::Close(std::vector<Callback>& out) {
    const AdKind kind = showing_->kind;
    const bool reported = showing_->outcome != ShowOutcome::NeverCloses;
    showing_.reset();
    auto ad = showingInterstitial_.lock();
    showingInterstitial_.reset();
    if (!reported) {
        Trace::LogWarning("HouseAds: the ad left the screen but its close was never reported");
        return;
    }
    if (kind == AdKind::Rewarded)
        out.push_back([] { RewardedVideoAd::Instance().OnAdClosed.Raise(); });
    else if (ad)
        out.push_back([ad] { ad->OnAdClosed.Raise(); });
}

std::string AdNetwork::PromotionLink() {
    std::error_code ec;
    const auto page =
        std::filesystem::weakly_canonical(engine::Resources::Root() / "Ads" / "promotion.html", ec);
    return "file://" + page.string();
}

// Returns false, with no effect, when nothing is shown. The event and link are prepared under the
// lock, then delivered and opened outside it.
bool AdNetwork::PressBody() {
    Callback leaving;
    std::string unit, link;
    {
        std::lock_guard lock(mutex_);
        if (!showing_) return false;
        ++showing_->leftApp;
        unit = showing_->unitId;
        if (showing_->kind == AdKind::Rewarded) {
            leaving = [] { RewardedVideoAd::Instance().OnAdLeavingApplication.Raise(); };
        } else if (auto ad = showingInterstitial_.lock()) {
            leaving = [ad] { ad->OnAdLeavingApplication.Raise(); };
        }
        link = lastLink_ = PromotionLink();
    }
    ++leftApp_;
    engine::LogInfo("HouseAds: leaving the application from " + unit + " for " + link);
    if (leaving) Deliver(std::move(leaving));
    // The ad stays on screen behind the browser, as a phone's would.
    engine::Application::OpenURL(link);
    return true;
}

// ------------------------------------------------------------------ delivery

void AdNetwork::Deliver(Callback cb) {
    if (!cb) return;
    if (threaded_) {
        {
            std::lock_guard lock(workerMutex_);
            workerQueue_.push_back(std::move(cb));
        }
        workerWake_.notify_one();
        return;
    }
    cb();
}

void AdNetwork::Deliver(std::vector<Callback> cbs) {
    for (Callback& cb : cbs) Deliver(std::move(cb));
}

void AdNetwork::UseCallbackThread(bool on) {
    if (on == threaded_) return;
    if (on) {
        {
            std::lock_guard lock(workerMutex_);
            workerStop_ = false;
            workerBusy_ = false;
        }
        worker_ = engine::StartNamedThread("ads", [this] { WorkerLoop(); });
        threaded_ = true;
        return;
    }
    // What was handed over still runs, on the thread, before it ends.
    threaded_ = false;
    {
        std::lock_guard lock(workerMutex_);
        workerStop_ = true;
    }
    workerWake_.notify_one();
    if (worker_.joinable()) worker_.join();
}

std::thread::id AdNetwork::CallbackThreadId() const {
    return worker_.get_id();
}

void AdNetwork::WaitForCallbacks() {
    std::unique_lock lock(workerMutex_);
    // An empty queue is not enough: the last callback has already been popped while it runs, and
    // workerBusy_ covers that time.
    workerIdle_.wait(lock, [this] { return workerQueue_.empty() && !workerBusy_; });
}

void AdNetwork::WorkerLoop() {
    std::unique_lock lock(workerMutex_);
    while (true) {
        workerWake_.wait(lock, [this] { return workerStop_ || !workerQueue_.empty(); });
        // The stop flag alone does not end the loop; it leaves only once the queue is empty, which
        // is what lets handed-over callbacks finish.
        if (workerQueue_.empty()) break;  // stopping, all run
        Callback cb = std::move(workerQueue_.front());
        workerQueue_.pop_front();
        workerBusy_ = true;
        // Released while the callback runs, so that it can itself deliver more, which takes
        // workerMutex_.
        lock.unlock();
        cb();
        lock.lock();
        workerBusy_ = false;
        if (workerQueue_.empty()) workerIdle_.notify_all();
    }
    workerIdle_.notify_all();
}

// ------------------------------------------------------------------ ad objects

InterstitialAd::~InterstitialAd() = default;

// The ad must be owned by a shared_ptr, since shared_from_this is used. Asking again gives up an
// ad already loaded, and each call queues its own answer.
void InterstitialAd::LoadAd(std::shared_ptr<const AdRequest> request) {
    if (destroyed_) return;
    AdNetwork& n = AdNetwork::Get();
    std::lock_guard lock(n.mutex_);
    n.lastExtras_ = request ? request->extras : std::map<std::string, std::string>{};
    personalised_ = Personalised(request);
    loaded_ = false;
    n.QueueLoad(shared_from_this(), false);
}

void InterstitialAd::Show() {
    AdNetwork& n = AdNetwork::Get();
    std::string failure;
    {
        std::lock_guard lock(n.mutex_);
        if (destroyed_ || !loaded_) {
            failure = kNotLoaded;
        } else {
            bool consumed = false;
            failure = n.BeginShow(AdKind::Interstitial, unitId_, personalised_, consumed);
            if (failure.empty()) {
                loaded_ = false;  // consumed
                n.showingInterstitial_ = weak_from_this();
            } else if (consumed) {
                loaded_ = false;
            }
        }
    }
    // Captured by the callbacks so the ad outlives a delivery made later on the worker thread.
    auto self = shared_from_this();
    if (!failure.empty()) {
        ++n.showsFailed_;
        Trace::LogWarning("HouseAds: " + unitId_ + " not shown: " + failure);
        n.Deliver([self, failure] { self->OnAdFailedToShow.Raise(failure); });
        return;
    }
    n.Deliver([self] { self->OnAdOpening.Raise(); });
}

// After this, LoadAd does nothing, Show fails as not loaded, and Tick skips a load still pending.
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
    std::lock_guard lock(n.mutex_);
    n.lastExtras_ = request ? request->extras : std::map<std::string, std::string>{};
    // The running load will answer for both calls: this request's unit and personalisation are
    // ignored, though its extras were already recorded as the last ones.
    if (loading_) return;  // the one shared object loads once at a time
    unitId_ = unitId;
    personalised_ = Personalised(request);
    loaded_ = false;
    loading_ = true;
    n.QueueLoad(nullptr, true);
}

void RewardedVideoAd::Show() {
    AdNetwork& n = AdNetwork::Get();
    std::string failure, unit;
    {
        std::lock_guard lock(n.mutex_);
        unit = unitId_;
        if (!loaded_) {
            failure = kNotLoaded;
        } else {
            bool consumed = false;
            failure = n.BeginShow(AdKind::Rewarded, unitId_, personalised_, consumed);
            if (failure.empty() || consumed) loaded_ = false;
        }
    }
    if (!failure.empty()) {
        ++n.showsFailed_;
        Trace::LogWarning("HouseAds: the rewarded video " + unit + " not shown: " + failure);
        n.Deliver([this, failure] { OnAdFailedToShow.Raise(failure); });
        return;
    }
    // Both events travel in one callback, so no other delivery can come between opening and
    // started on the worker.
    n.Deliver([this] {
        OnAdOpening.Raise();
        OnAdStarted.Raise();
    });
}

}  // namespace houseads
