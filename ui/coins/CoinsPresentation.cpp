/*
 * Connects the currency manager to what the screen shows, sending coin flights and their timings
 * to the particle manager and balance changes to the counters set on it. Either half may be
 * absent, so each call has a fallback: the counter calls report that nothing was done, and a
 * flight or timer runs its callback at once.
 */
#include "ui/coins/CoinsPresentation.h"

#include "engine/Routine.h"
#include "ui/coins/ParticleManager.h"

namespace {
// Weak, so this module does not keep a presentation alive after the currency manager has dropped
// it.
std::weak_ptr<CoinsPresentation> g_installed;
}

// Reuses the earlier object only while the currency manager still holds it; otherwise a new one
// replaces whatever is set there. A new one starts without counters, so SetCounters must be called
// again.
std::shared_ptr<CoinsPresentation> CoinsPresentation::Install() {
    if (auto p = g_installed.lock(); p && CurrencyManager_Template::Presentation() == p.get())
        return p;
    auto p = std::make_shared<CoinsPresentation>();
    CurrencyManager_Template::SetPresentation(p);
    g_installed = p;
    return p;
}

CoinsPresentation* CoinsPresentation::Installed() {
    auto p = g_installed.lock();
    return p && CurrencyManager_Template::Presentation() == p.get() ? p.get() : nullptr;
}

bool CoinsPresentation::InstantUpdate(const std::string& key, int balance) {
    return counters_ && counters_->InstantUpdate(key, balance);
}

std::optional<CurrencyVector3> CoinsPresentation::CounterAnimationTarget(const std::string& key) {
    return counters_ ? counters_->CounterAnimationTarget(key) : std::nullopt;
}

// Without counters this returns false and never calls onFirstFinished, so the caller must go by
// the result.
bool CoinsPresentation::AnimateCounters(const std::string& key, int balance, float seconds,
                                        std::function<void()> onFirstFinished) {
    return counters_ && counters_->AnimateCounters(key, balance, seconds, std::move(onFirstFinished));
}

bool CoinsPresentation::ParticlesAvailable() {
    ParticleManager* m = ParticleManager::i();
    return m && m->settings != nullptr;
}

int CoinsPresentation::AmountOfCoins(int amount) {
    return ParticleManager::AmountOfCoins(amount);
}

void CoinsPresentation::AnimateCoins(int count, CurrencyVector3 start, CurrencyVector3 end,
                                     const std::string& soundAlias,
                                     std::function<void()> finalCallback) {
    ParticleManager* m = ParticleManager::i();
    // The final callback still runs when no coins can fly, so a caller waiting on it is not left
    // hanging.
    if (!m) {
        if (finalCallback) finalCallback();
        return;
    }
    // The 0.8 makes each coin's sound due once it has covered more than 80% of its path.
    m->AnimateCoins({start.x, start.y, start.z}, {end.x, end.y, end.z}, count, soundAlias,
                    nullptr, std::move(finalCallback),
                    ParticleManager::AnimateCoinsSoundMode::Auto, 0.8f);
}

// Counts the full forceWait, which is the stagger of a burst's last coin; the first coin starts
// its flight that much earlier.
float CoinsPresentation::CoinsArrivalSeconds() {
    ParticleManager* m = ParticleManager::i();
    return m ? m->forceTime + m->forceWait + m->moveTime : CurrencyPresentation::CoinsArrivalSeconds();
}

float CoinsPresentation::CoinsForceWait() {
    ParticleManager* m = ParticleManager::i();
    return m ? m->forceWait : CurrencyPresentation::CoinsForceWait();
}

// Needs a component to run the coroutine on: the currency manager if it is active in the scene,
// else the particle manager. With neither, the action runs immediately, without the delay.
void CoinsPresentation::StartTimer(float seconds, std::function<void()> action) {
    engine::Component* host = CurrencyManager::i();
    if (!host || !host->gameObject()->ActiveInHierarchy()) host = ParticleManager::i();
    if (!host) {
        if (action) action();
        return;
    }
    host->StartCoroutine([seconds, action = std::move(action)]() -> engine::Routine {
        co_await engine::WaitForSeconds(seconds);
        if (action) action();
    });
}
