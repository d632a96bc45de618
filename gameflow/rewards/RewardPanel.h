#pragma once

// Reward presentation: the claim panel under the reward pop-ups (take the normal amount or
// watch a rewarded video for the larger one), the reward slate of the reward chest, and the
// coins-for-a-video pop-up ("CurrencyAdsPopUp").
//
//   panel->Initialize(50, [](int amount, bool rewarded) { ... }, "Coins_Button_Reward", origin);
//   slate->Initialize(&reward);  slate->ActivateSlate(false);
//   CurrencyAdsPopUp::TYPE = CurrencyAdsPopUp::MARKET;
//   PopUp_Template::ShowAdvancedPopUp("CurrencyAdsPopUp");

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/gfx/Animator.h"
#include "engine/gfx/Graphic.h"
#include "framework/GEvents.h"
#include "framework/Signal.h"
#include "progression/chest/ChestEvents.h"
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

    // A copied slate's booster look calls back into the copy.
    void Awake() override;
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

// How a giver hands rewards to the reward chest ("ChestPopUp", progression/chest/, installed by
// the app). The giver sets the close action (when it wants one), prepares the chest and opens
// it, or lets the set-up open it:
//
//   RewardChestServices::Get().DoOnClose = [] { ... };          // runs once, at the next closing
//   RewardChestServices::Get().SetChest_Normal(rewards, "<COLLECT>", "Normal_Chest");
//   RewardChestServices::Get().SetChest_Normal(rewards, "<COLLECT>", "Normal_Chest",
//       /*fullScreen*/ false, /*instant*/ true, /*launchPopUp*/ false, /*give*/ true,
//       /*interstitialCheck*/ false, /*handleAndroidBack*/ false);
//   PopUp_Template::ShowAdvancedPopUp(PopUp::CHEST_ADV_POPUP);  // when it did not launch
//
// and hears GEvent_ChestPopUp_Closed (progression/chest/ChestEvents.h). The arguments after the
// two keys default to what most givers ask: no fader, opened at once, launched, credited at
// set-up, no interstitial check, the back key left alone. With `give` the rewards are credited
// before the chest shows (generic rewards resolved in place). Without an installed chest the
// rewards are credited at once, the counters count to the new balances and the closing is
// announced at once when the chest would have been launched.
struct RewardChestServices {
    using SetUp = std::function<void(std::vector<RewardData>& rewards, const std::string& titleKey,
                                     const std::string& chestImageKey, bool fullScreen, bool instant,
                                     bool launchPopUp, bool giveCurrencyToPlayer, bool interstitialCheck,
                                     bool handleAndroidBack)>;
    class SetChestHook {
      public:
        SetChestHook& operator=(SetUp fn) {
            fn_ = std::move(fn);
            return *this;
        }
        SetChestHook& operator=(std::nullptr_t) {
            fn_ = nullptr;
            return *this;
        }
        // A hook of the three-argument form (a test's stand-in): the other arguments are dropped.
        template <class F>
            requires(std::is_invocable_v<F&, std::vector<RewardData>&, const std::string&, const std::string&> &&
                     !std::is_convertible_v<F, SetUp>)
        SetChestHook& operator=(F fn) {
            fn_ = [fn](std::vector<RewardData>& r, const std::string& t, const std::string& i, bool, bool, bool, bool,
                       bool, bool) mutable { fn(r, t, i); };
            return *this;
        }
        explicit operator bool() const { return static_cast<bool>(fn_); }
        void operator()(std::vector<RewardData>& rewards, const std::string& titleKey,
                        const std::string& chestImageKey, bool fullScreen = false, bool instant = true,
                        bool launchPopUp = true, bool giveCurrencyToPlayer = true,
                        bool interstitialCheck = false, bool handleAndroidBack = false) const;

      private:
        SetUp fn_;
    };
    SetChestHook SetChest_Normal;
    // The opener's close action: the chest runs it once when it closes, then clears it.
    std::function<void()> DoOnClose;
    static RewardChestServices& Get();
};

// A reward tile with every look (coins, booster, avatar, trophy, other), 300x360, centred `pos`
// from the middle of `parent`; it picks its look when initialized.
PopUpReward_Slate* BuildRewardSlate(engine::GameObject* parent, const std::string& name, engine::Vector2 pos);

// Template "PopUpPrefabs/CurrencyAdsPopUp".
void RegisterRewardScreens();
// The developer scene "RewardSlates" (a development build's only).
void RegisterRewardSlatesScene();
