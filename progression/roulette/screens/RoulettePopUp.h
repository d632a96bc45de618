#pragma once

// The roulette pop-up ("RoulettePopUp"): the prize wheel of the player's rank. A spin costs one
// free spin (currency "Roulette"); without one the spin button buys the catalogue product
// "roulette" through the purchase manager. The prize is credited when the reward chest is
// prepared and shown by the chest a second after the wheel comes to rest; a booster won with
// no free spin left leads on to the boosters pop-up. The back key is ignored while it shows.
//
//   PopUp_Template::ShowAdvancedPopUp(RoulettePopUp::ALIAS);
//
// The module "Roulette Tools" only registers itself.

#include <functional>
#include <optional>
#include <string>

#include "engine/Object.h"
#include "framework/GEvent.h"
#include "framework/VelmorInitializer.h"
#include "gameflow/rewards/RewardPanel.h"
#include "monetization/purchases/IAPManager.h"
#include "ui/popups/PopUps.h"

class Roulette;
class FadePopUp;
class TButton;
class Template_Animation_UIPanel;
namespace roulette {
class Roulette_Loot;
}

class RoulettePopUp : public engine::ComponentT<RoulettePopUp, AdvancedPopUp> {
  public:
    static constexpr const char* ALIAS = "RoulettePopUp";
    static constexpr const char* TEMPLATE = "PopUpPrefabs/RoulettePopUp";

    engine::Weak<Roulette> _roulette;
    engine::Weak<TButton> backButton;
    engine::Weak<engine::Label> spinsLeftText;
    engine::Weak<FadePopUp> _fadePopUp;
    engine::Weak<Template_Animation_UIPanel> window;

    // The states the pop-up's animation is told (kept for its look and the dump).
    struct AnimatorBools {
        bool Open = false, Spin = false, SpinButton = false, RewardPanel = false;
    } MainAnimator;

    std::optional<RewardData> chestData;
    static inline std::function<void()> DoOnClose;
    static inline bool ComeFromNotification = false;

    RoulettePopUp() = default;
    RoulettePopUp(const RoulettePopUp& o);

    bool Clickable() const { return _Clickable; }
    void Clickable(bool value) { _Clickable = value; }

    void InitializePopUp() override;
    void ClosePopUp() override;
    void Spin();
    void ShowRewardButtons(float result, roulette::Roulette_Loot* data, int rouletteID);
    void ClaimReward(roulette::Roulette_Loot& data, bool WasRewarded);
    void AfterRewardPanel(roulette::Roulette_Loot& data, bool WasRewaded);
    void SetSpinsText();
    void OnChestClosed_Listener(GEvent_ChestPopUp_Closed& e);
    void OnPurchaseCompleted(const std::string& productID, const platform::store::Product& product);
    void OnPurchaseFailed(const std::string& ProductName, PurchaseFailureReasonIAP reason);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override;
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    void AfterChest();
    void UnsubscribePurchase();
    void UnlistenChest();
    void SetBackInteractable(bool on);
    static int FreeSpins();

    bool _Clickable = false;
    bool bound_ = false;
    bool spinTaken_ = false;  // the running spin took a free spin
    bool buying_ = false;
    bool closing_ = false;
    std::string lastOutcome_;
    GEventListenerToken chestToken_, completedToken_, failedToken_;
    int opening_ = 0;
};

class RouletteInitializer : public VelmorInitializerT<RouletteInitializer> {
  public:
    static constexpr const char* Name = "Roulette Tools";
    static constexpr bool isRequiredVelmor = false;
    static constexpr const char* ScriptingSymbol = "VM_ROU";
    static constexpr bool NeedsInitialization = false;
    static std::vector<std::string> Dependencies() {
        return {"Ads", "Analytics", "PopUps", "IAPs", "CurrencySystem", "Basic Tools", "Localization", "ImageDictionary"};
    }
    void Initialize(VelmorInitParameters parameters) override {
        if (parameters.Callback) parameters.Callback();
    }
};

// The module and the pop-up's template (the loot data is read afresh at its first use).
void RegisterRouletteModules();
