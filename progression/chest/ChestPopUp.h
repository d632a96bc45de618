#pragma once

// The reward chest ("ChestPopUp"): the one-instance pop-up through which the game hands out
// rewards with a show. A chest opens (at once, or on a tap), sweeps its shines, reveals up to
// five reward tiles and closes itself a few seconds later; a video chest first offers one
// reward's normal amount or, for a rewarded video, its larger amount.
//
//   ChestPopUp::SetChest_Normal(rewards, "<COLLECT>", ChestPopUp::REWARD_IMAGE_KEY_NORMAL,
//                               false, true, true, true, false, false);   // see the arguments
//   ChestPopUp::SetChest_Rewarded(reward, "<THANKYOU>", "Normal_Chest", false, true, true,
//                                 false, "Chest", false);
//
// Givers outside this room reach the multi-reward set-up through RewardChestServices
// (gameflow/rewards/RewardPanel.h), which the app fills with InstallRewardChest().
//
// The pop-up's animator ("Chest" controller) is driven by four bools, "Open", "Instant",
// "Rewarded" and "Claim", and calls back through the animation events named ANIMATOR_...
// below. Closing runs the opener's close action once (then clears it), fires
// GEvent_ChestPopUp_Closed, gives the back key back, runs the interstitial check when asked
// and no video was watched, and counts every currency counter to its balance.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/gfx/Animator.h"
#include "engine/gfx/Text.h"
#include "gameflow/rewards/RewardPanel.h"
#include "player/profile/RewardData.h"
#include "ui/effects/Effects.h"
#include "ui/popups/PopUps.h"
#include "ui/widgets/TButton.h"

class ChestPopUp : public engine::ComponentT<ChestPopUp, AdvancedPopUp> {
  public:
    static constexpr const char* CHEST_ADV_POPUP = "ChestPopUp";
    static constexpr const char* REWARD_TITLE_KEY_STARTER_KIT = "<STARTERKIT>";
    static constexpr const char* REWARD_TITLE_KEY_BEES = "<LADYBUGS>";
    static constexpr const char* REWARD_TITLE_KEY_MARKET = "<THANKYOU>";
    static constexpr const char* REWARD_TITLE_DAILY_GIFT = "<DAILYGIFT>";
    static constexpr const char* REWARD_IMAGE_KEY_NORMAL = "Normal_Chest";
    static constexpr const char* REWARD_IMAGE_KEY_BEES = "Bees_Chest";
    static constexpr int MAX_SLATES = 5;

    // ---- pending set-up: one for the whole game, read when the pop-up initialises
    static inline std::optional<std::vector<RewardData>> RewardsData;
    static inline std::optional<RewardData> SingleRewardData_Rewarded;
    static inline bool HasRewarded = false;
    static inline std::string RewardTitle_Key;
    static inline std::string ChestImage_Key;  // the chest's look the giver asked for
    static inline bool FullScreen = false;
    static inline bool Instant = false;
    static inline bool InterstitialCheck = false;
    static inline bool GiveCurrency = false;
    static inline bool HandleAndroidBack = false;
    static inline std::string RewardAnalyticsType;
    static inline std::string ChestSound;
    static inline bool rewardWatched = false;
    // The opener's close action (the same slot as RewardChestServices::DoOnClose).
    static inline std::function<void()>& DoOnClose = RewardChestServices::Get().DoOnClose;
    // The interstitial check of the close (the ads' launch rules); a seam for tests.
    static inline std::function<void(int levelID)> RunInterstitialCheck;

    // The multi-reward chest. With GiveCurrencyToPlayer every reward is credited here, before
    // the chest shows; with LaunchPopUp the chest opens now, else the caller opens it.
    static void SetChest_Normal(std::vector<RewardData>& data, const std::string& Title_Key,
                                const std::string& Image_Key, bool fullScreen, bool instant, bool LaunchPopUp,
                                bool GiveCurrencyToPlayer, bool interstitialCheck, bool handleAndroidBack);
    // The video chest of one reward: the player picks the normal amount or watches a video for
    // the larger one; with GiveCurrencyToPlayer the pick is credited.
    static void SetChest_Rewarded(const RewardData& data, const std::string& Title_Key,
                                  const std::string& Image_Key, bool fullScreen, bool LaunchPopUp,
                                  bool GiveCurrencyToPlayer, bool interstitialCheck,
                                  const std::string& rewardAnalyiticType, bool handleAndroidBack);
    // Forgets the pending set-up and the close action (a fresh run).
    static void ResetStaticState();

    // ---- per instance, set by the template
    float WaitAfterOpened = 4;
    engine::Weak<RewardPanel> myRewardPanel;
    engine::Weak<TButton> _reclaimButton;
    engine::Weak<engine::Label> _title;
    engine::Weak<engine::GameObject> HintObject;  // "tap to open", under a closed chest
    engine::Weak<engine::Animator> MainAnimator;
    ShineAnimation TopShineAnim, ChestShineAnim, ButtonShineAnim, FinalChestShineAnim;
    std::vector<engine::Weak<PopUpReward_Slate>> Q1_Slates, Q2_Slates, Q2v_Slates, Q3_Slates, Q4_Slates,
        Q5_Slates;

    bool Clickable() const { return _Clickable; }
    void Clickable(bool value) { _Clickable = value; }

    void InitializePopUp() override;
    void ClosePopUp() override;
    // The chest's tap area.
    void OpenChest();
    // The claim panel's answer (video chest).
    void After_RewardPanel(int amount, bool wasRewarded);
    // One sweep of a shine; a sweep asked for while the same one runs runs the callback at once.
    void PlayShineAnim(ShineAnimation& anim, std::function<void()> callback = nullptr);

    // Animation events.
    void ANIMATOR_SETCLICKABLE();
    void ANIMATOR_PlayTopShine();
    void ANIMATOR_PlayChestShine();
    void ANIMATOR_PlayButtonShine();
    void ANIMATOR_ShowRewards();
    void ANIMATOR_PlaySound();
    void ANIMATOR_Rewards_Opened();
    void Animator_ShowFinalChestAnimation();
    void ANIMATOR_CLOSEPOPUP();

    // What the tests and the state dump read.
    const std::vector<engine::Weak<PopUpReward_Slate>>* ShownLayout() const { return layout_; }
    int ShinesPlaying() const { return shinePlaying ? static_cast<int>(shinePlaying->size()) : 0; }
    int ShineSweepsDone() const { return sweepsDone_; }

    void OnEnable() override;
    void Awake() override;
    void DumpState(nlohmann::json& out) const override;
    ChestPopUp() = default;
    ChestPopUp(const ChestPopUp& o);
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    void init();
    void SetUpNormal();
    void SetUpRewarded();
    void HideAllSlates();
    void Bind(PopUpReward_Slate& slate, const RewardData* data);
    void CloseSteps();
    void WaitThenClose();
    void SetBool(const char* name, bool value);
    engine::Routine _shineAnim(ShineAnimation* anim, std::function<void()> callback);
    static int LevelID();

    bool _Clickable = false;
    bool _reclaimed = false;
    std::vector<std::function<void(bool)>> OnShowRewards;
    std::optional<std::vector<const ShineAnimation*>> shinePlaying;
    const std::vector<engine::Weak<PopUpReward_Slate>>* layout_ = nullptr;
    engine::Coroutine wait_;
    // The set-up this opening took (a later set-up call prepares the next chest).
    bool video_ = false, fullScreen_ = false, interstitial_ = false, give_ = false;
    std::string sound_;
    std::optional<RewardData> reward_;
    bool heldBack_ = false;    // this chest set NoAndroidBack
    bool closing_ = false;
    bool wired_ = false;
    int sweepsDone_ = 0;
    int opening_ = 0;          // counts openings, so a late fade of an earlier one does nothing
};

// Template "PopUpPrefabs/ChestPopUp" and the animation events.
void RegisterChestPopUp();
// The developer scene "RewardChest": one button per chest kind (a development build's only).
void RegisterRewardChestScene();
