#pragma once

// What the currency manager sees of the screen: the coin particles (this module) and the
// counters, which the game flow adds to the same object.
//
//   auto p = CoinsPresentation::Install();          // done by the "Particles" module start
//   p->SetCounters(std::make_shared<MyCounters>());  // the screens' counters
//   CurrencyManager::i()->AddCurrency_UpdateUIAnimate("Money", 100, true, start, {}, "coin",
//                                                     true, 0.5f);   // coins fly, then count

#include <memory>

#include "player/profile/CurrencyManager.h"

// The counter half of the presentation.
class CurrencyCounters {
  public:
    virtual ~CurrencyCounters() = default;
    virtual bool InstantUpdate(const std::string& key, int balance) = 0;
    virtual std::optional<CurrencyVector3> CounterAnimationTarget(const std::string& key) = 0;
    virtual bool AnimateCounters(const std::string& key, int balance, float seconds,
                                 std::function<void()> onFirstFinished) = 0;
};

class CoinsPresentation : public CurrencyPresentation {
  public:
    // Installs one on the currency manager (or returns the one installed).
    static std::shared_ptr<CoinsPresentation> Install();
    static CoinsPresentation* Installed();

    void SetCounters(std::shared_ptr<CurrencyCounters> counters) { counters_ = std::move(counters); }
    CurrencyCounters* counters() const { return counters_.get(); }

    bool InstantUpdate(const std::string& key, int balance) override;
    std::optional<CurrencyVector3> CounterAnimationTarget(const std::string& key) override;
    bool AnimateCounters(const std::string& key, int balance, float seconds,
                         std::function<void()> onFirstFinished) override;

    // True when the manager exists and its settings were loaded.
    bool ParticlesAvailable() override;
    int AmountOfCoins(int amount) override;
    void AnimateCoins(int count, CurrencyVector3 start, CurrencyVector3 end,
                      const std::string& soundAlias, std::function<void()> finalCallback) override;
    float CoinsArrivalSeconds() override;
    float CoinsForceWait() override;
    void StartTimer(float seconds, std::function<void()> action) override;

  private:
    std::shared_ptr<CurrencyCounters> counters_;
};
