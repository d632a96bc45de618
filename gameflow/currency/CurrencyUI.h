#pragma once

// On-screen currency counters. Each counter shows one balance and, while enabled, joins a
// registry per key and orientation; the currency manager redraws the newest portrait counter
// of a key at once or makes every counter of the key count to the new balance. All counters
// of a key share one cached last shown value, where an animated count starts.
//
//   auto* c = go->AddComponent<CurrencyUI>();     // Type "Money" by default
//   c->CurrencyCoin = label;
//   CurrencyUI::UpdateAndAnimate_AllInstances(0.5f, [] { ... });   // every key counts
//
// The first enabled counter installs the registry as the counter half of the currency
// manager's presentation (CoinsPresentation).

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/Layout.h"
#include "engine/gfx/RectTransform.h"
#include "player/settings/GameBehaviour.h"

class CurrencyUI : public engine::ComponentT<CurrencyUI> {
  public:
    std::string Type = "Money";
    Orientation thisInstanceOrientation = Orientation::Portrait;
    engine::Weak<engine::Label> CurrencyCoin;
    bool isSingleton = true;
    engine::Weak<engine::RectTransform> _AnimationTarget;
    bool ForceStop = false;

    // The registry.
    static void _Register(CurrencyUI* thisInstance, Orientation orientation, const std::string& type);
    static void _UnRegister(CurrencyUI* thisInstance, Orientation orientation, const std::string& type);
    static CurrencyUI* GetPortraitInstance(const std::string& type);
    static CurrencyUI* GetLandscapeInstance(const std::string& type);
    static CurrencyUI* GetInstance(const std::string& type) { return GetPortraitInstance(type); }
    static CurrencyUI* GetInstance(Orientation o, const std::string& type);
    static const std::vector<CurrencyUI*>* GetPortraitList(const std::string& type);
    static const std::vector<CurrencyUI*>* GetLandscapeList(const std::string& type);
    static const std::vector<CurrencyUI*>* GetInstanceList(const std::string& type) {
        return GetPortraitList(type);
    }
    static const std::vector<CurrencyUI*>* GetInstanceList(Orientation o, const std::string& type);
    static void DoForeach(const std::string& type, const std::function<void(CurrencyUI&)>& action);
    static void UpdateAllCurrencies();
    // Every active registered counter counts to its balance; `callback` once all have
    // finished (a count replaced or stopped meanwhile counts as finished); at once when none.
    static void UpdateAndAnimate_AllInstances(float AnimateTime, std::function<void()> callback);
    // Forgets the registry and the cached values (a fresh run).
    static void ResetStaticState();

    int Current_Currency() const;
    void Current_Currency(int value) const;
    virtual void ChangeText(int value);
    void UpdateCurrency(int value);
    void InstantUpdate();
    void UpdateAndAnimate(float AnimateTime, std::function<void()> callback);
    bool Counting() const { return counting_; }
    engine::RectTransform* AnimationTarget() const;

    void OnEnable() override;
    void OnDisable() override;
    void DumpState(nlohmann::json& out) const override;
    void RemapReferences(const engine::CloneMap& map) override {
        map.RemapField(CurrencyCoin);
        map.RemapField(_AnimationTarget);
    }

  protected:
    engine::Routine _Animate(float AnimateTime, std::function<void()> callback, std::uint64_t count);
    // Ends a running count without its callback; its shared-completion notice still runs.
    void StopCount();
    bool counting_ = false;
    std::uint64_t countId_ = 0;
    engine::Coroutine UpdateAndAnimateCor;
    // Set by UpdateAndAnimate_AllInstances for the count it started.
    std::function<void()> sharedNotice_;
};

// Widens its box for numbers of more than MaxDigits digits; shows sale and daily-gift badges.
class CurrencyUI_ManagedOverflow : public engine::ComponentT<CurrencyUI_ManagedOverflow, CurrencyUI> {
  public:
    float MaxChildWidth = 285;
    int MaxDigits = 5;
    engine::Weak<engine::ContentSizeFitter> myContentFitter;
    engine::Weak<engine::RectTransform> ChildRT;
    engine::Weak<engine::Image> normalIcon, salesIcon, alertDailyGift;
    int oldDigits = -1;

    // Decimal digits of a positive value; 0 for zero and negative values.
    static int Digits(int value);
    // The number written with that many nines (5 -> 99999).
    static int digitnumber(int digits);
    void ChangeText(int value) override;
    void ApplySale(bool onSale);
    void OnUpdateDailyGift(bool active);
    void OnEnable() override;
    void OnDisable() override;
    void RemapReferences(const engine::CloneMap& map) override {
        CurrencyUI::RemapReferences(map);
        map.RemapField(myContentFitter);
        map.RemapField(ChildRT);
        map.RemapField(normalIcon);
        map.RemapField(salesIcon);
        map.RemapField(alertDailyGift);
    }
};

// Draws on the second label (the signed-distance-field text of the original screens).
class CurrencyUI_TMP : public engine::ComponentT<CurrencyUI_TMP, CurrencyUI> {
  public:
    engine::Weak<engine::Label> currencyCoinTMP;
    void ChangeText(int value) override;
    void RemapReferences(const engine::CloneMap& map) override {
        CurrencyUI::RemapReferences(map);
        map.RemapField(currencyCoinTMP);
    }
};
