#pragma once

// Reward presentation: the claim panel under the reward pop-ups (take the normal amount or
// watch a rewarded video for the larger one), the reward slate of the reward chest, and the
// coins-for-a-video pop-up ("CurrencyAdsPopUp").
//
//   panel->Initialize(50, [](int amount, bool rewarded) { ... }, "Coins_Button_Reward", origin);
//   slate->Initialize(&reward);  slate->ActivateSlate(false);
//   CurrencyAdsPopUp::TYPE = CurrencyAdsPopUp::MARKET;
//   PopUp_Template::ShowAdvancedPopUp("CurrencyAdsPopUp");

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/gfx/Animator.h"
#include "engine/gfx/Graphic.h"
#include "framework/GEvents.h"
#include "framework/Signal.h"
#include "player/profile/RewardData.h"
#include "ui/popups/PopUps.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/TButton.h"

class Ad_Video_Rewarded;

// A copied panel starts without listeners on its events.
template <typename... Args>
struct PanelSignal : Signal<Args...> {
    PanelSignal() = default;
    PanelSignal(const PanelSignal&) : Signal<Args...>() {}
    PanelSignal& operator=(const PanelSignal&) { return *this; }
};

class RewardPanel : public engine::ComponentT<RewardPanel> {
  public:
    using Callback = std::function<void(int amount, bool wasRewarded)>;

    engine::Weak<TButton> RewardedButton, NormalButton, BackPopUpButton;
    std::vector<engine::Weak<TButton>> ExtraInteractableButtons;
    engine::Weak<engine::Label> RewardAmountText, NormalAmountText;
    engine::Weak<engine::Image> CurrencyImage_Normal, CurrencyImage_Rewarded;
    engine::Weak<engine::GameObject> Normal_Claim_GO, Normal_Continue_GO;
    std::vector<engine::Weak<engine::Graphic>> UI_To_greyout, UI_To_greyout_dark;
    engine::Color GreyColor{0.6f, 0.6f, 0.6f, 1}, GreyColor_Dark{0.35f, 0.35f, 0.35f, 1};
    engine::Weak<engine::GameObject> UILoadingGO, UINotLoading;
    std::string RewardAlias = "default";
    bool UseAdjust = false;
    float AdjustFactor = 1.3f;
    std::vector<std::string> AdjustOn;
    std::string Analytics_Origin = "Chest";

    int _myReward = 0, _myNormalAmount = 0;
    Callback _callback;
    Ad_Video_Rewarded* myRewarded = nullptr;
    bool userRewarded = false;
    std::optional<int> RouletteID;
    float adjust = 1;
    PanelSignal<> UI_Loading, UI_NotLoading;

    // Key-based forms (the sprite comes from the image dictionary).
    virtual void Initialize(int rewardAmount, Callback callback, const std::string& CurrencySprite_key,
                            const std::string& analyticsOrigin);
    virtual void Initialize(int normalAmount, int rewardAmount, Callback callback,
                            const std::string& CurrencySprite_key, const std::string& analyticsOrigin);
    // Sprite-based forms (an empty sprite name leaves the images).
    virtual void InitializeSprite(int rewardAmount, Callback callback, const std::string& analyticsOrigin,
                                  const std::string& CurrencySprite);
    virtual void InitializeSprite(int normalAmount, int rewardAmount, Callback callback,
                                  const std::string& analyticsOrigin, const std::string& CurrencySprite);
    // A roulette slice: the callback gets the slice and the was-rewarded flag.
    void Initialize(const RewardData& sliceData, int rouletteID,
                    std::function<void(const RewardData&, bool)> callback,
                    const std::string& analyticsOrigin);

    virtual void UnSubscribe();
    virtual void ClosePanel(int amount, bool wasRewarded);
    virtual void AdClosed_Listener();
    virtual void Rewarded_Listener();
    virtual void Set_UI_Loading_Listener();
    virtual void Set_UI_NotLoading_Listener();
    virtual void NormalClicked();
    virtual void SetInteractable(bool active);
    virtual void RewardButtonClicked();

    bool interactable() const { return _interactable; }
    void interactable(bool value);
    bool loadingLook() const { return loadingLook_; }

    void Awake() override;
    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override;
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    void Subscribe();
    void FireOption();
    int LevelID() const;
    bool _interactable = true;
    bool loadingLook_ = false;
    bool wired_ = false;
    int tokens_[4] = {0, 0, 0, 0};
    std::vector<std::pair<engine::Weak<engine::Graphic>, engine::Color>> oldColors, oldColors_dark;
};

// One reward tile of the reward chest.
class PopUpReward_Slate : public engine::ComponentT<PopUpReward_Slate> {
  public:
    engine::Weak<engine::CanvasGroup> myCG;
    engine::Weak<engine::GameObject> NormalReward, MoneyReward;
    engine::Weak<engine::Image> normalImage, normalImage_Shine;
    engine::Weak<engine::Label> titleText, normalAmountText, moneyAmountText;
    engine::Weak<engine::GameObject> normalAmountBadge;
    float ShineDelay = 2;
    float ShineDuration = 1, MinShine = 0, MaxShine = 2;
    engine::Weak<engine::Animator> boosterAnimatorEvents, avatarAnim, trophyAnim, normalAnim, moneyAnim;
    engine::Weak<engine::Image> boostersImage, iconImage, trophyIconImage, trophyTitleImage;
    engine::Weak<engine::Label> boosterAmountText;
    engine::Weak<engine::GameObject> boosterAmountBadge, goldBoosterParticles;
    std::optional<RewardData> myData;

    void Initialize(const RewardData* data);
    void ActivateSlate(bool VideoAd_watched);
    // The booster look's animation event: the amount badge and the chosen booster.
    void BoosterShown();
    int ShineSweeps() const { return shineSweeps_; }

    void OnDisable() override;
    void DumpState(nlohmann::json& out) const override;
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    engine::Routine _shineAnim();
    engine::Coroutine ShineCor;
    int shineSweeps_ = 0;
};

class CurrencyAdsPopUp : public engine::ComponentT<CurrencyAdsPopUp, AdvancedPopUp> {
  public:
    static inline std::string TYPE;
    static constexpr const char* MARKET = "NoCoinPopup_Tienda";
    static constexpr const char* HINT = "NoCoinPopUp_Hint";
    static constexpr int CURRENCY_ADS_AMOUNT = 50;
    static constexpr const char* ALIAS = "CurrencyAdsPopUp";

    engine::Weak<Template_Animation_UIPanel> AnimPanel;
    engine::Weak<engine::Label> TitleText;
    engine::Weak<RewardPanel> rewardPanel;
    std::string CurrencySprite_Key = "Coins_Button_Reward";
    std::string Sound_PopUp_Open_Key = "PopUp_open";
    std::string Sound_PopUp_Close_Key = "PopUp_close";
    std::string VIDEO_STORE_OFFER_TITLE = "<VIDEO_STORE_OFFER_TITLE>";
    std::string VIDEO_NOCOINS_OFFER_TITLE = "<VIDEO_NOCOINS_OFFER_TITLE>";

    void InitializePopUp() override;
    void ClosePopUp() override;
    void after_RewardedPanel(int amount, bool wasRewarded);
    void DumpState(nlohmann::json& out) const override;
    void RemapReferences(const engine::CloneMap& map) override {
        map.RemapField(AnimPanel);
        map.RemapField(TitleText);
        map.RemapField(rewardPanel);
    }

  private:
    bool closing_ = false;
};

// What the reward chest (a later screen) is asked to do; until it exists, the rewards are
// credited at once and the counters count to the new balances.
struct RewardChestServices {
    std::function<void(std::vector<RewardData>& rewards, const std::string& titleKey,
                       const std::string& chestImageKey)>
        SetChest_Normal;
    static RewardChestServices& Get();
};

// Announced when the reward chest closes, once per closing (the roulette waits for it).
struct GEvent_ChestPopUp_Closed : GEvent<GEvent_ChestPopUp_Closed> {
    bool RewardWatched = false;
    std::optional<RewardData> RewardedData;
};

// Templates "PopUpPrefabs/CurrencyAdsPopUp" and the developer scene "RewardSlates".
void RegisterRewardScreens();
