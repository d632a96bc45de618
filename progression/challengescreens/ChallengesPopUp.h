#pragma once

// The running challenge's reward track: the pop-up "ChallengesPopUp" shows every step of the
// track as a horizontal, draggable row with a fill bar up to the player's points and a tag at
// them; each step (ChallengeRewardUI) shows whether it is locked, claimed or waiting, and a
// waiting one claims its reward through the reward chest.
//
//   ChallengesPopUp::DoOnClose = [] { ... };                 // run once the pop-up has closed
//   PopUp_Template::ShowAdvancedPopUp(ChallengesPopUp::ALIAS);
//
// A claim is stored in the profile before the chest opens; the chest credits the reward when it
// is set up, and once it has closed a "Roulette" step goes on to the roulette and a booster step
// to the boosters (the track closes); any other step leaves the track open. The back key closes
// the track.

#include <functional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "ui/particles/UIParticleSystem.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/EventSystem.h"
#include "player/profile/RewardData.h"
#include "ui/popups/PopUps.h"

class TButton;
class Template_Animation_UIPanel;

enum class ChallengeRewardState { LOCKED = 0, CLAIMED = 1, TO_RECLAIM = 2 };
const char* ToString(ChallengeRewardState s);

// What the track needs of the reward chest beyond its set-up (RewardChestServices): the chest's
// close action. Unset, the track watches the chest until it is no longer shown.
struct ChallengeScreensServices {
    // Puts `action` in the chest's close slot; the chest runs it when it closes.
    std::function<void(std::function<void()> action)> SetChestDoOnClose;
    static ChallengeScreensServices& Get();
    static void Reset();
};

// One step of the track.
class ChallengeRewardUI : public engine::ComponentT<ChallengeRewardUI> {
  public:
    // Run with the step's reward once the chest of a claimed step has closed.
    static inline std::function<void(const RewardData&)> OnRewardClaimed;

    engine::Weak<TButton> button;
    engine::Weak<engine::Image> buttonImage;
    std::vector<std::string> buttonImages{"ChallengeStep_Locked", "ChallengeStep_Claimed", "ChallengeStep_Ready"};
    engine::Weak<engine::GameObject> claimTextGO;
    engine::Weak<engine::GameObject> coinsGO;
    engine::Weak<engine::Label> coinsText;
    engine::Weak<engine::GameObject> defaultGO;
    engine::Weak<engine::Image> defaultImage;
    engine::Weak<engine::Label> defaultText;
    engine::Weak<engine::Image> checkImage;
    std::vector<std::string> checkImages{"ChallengeCheck_Off", "ChallengeCheck_On"};
    engine::Weak<engine::Image> checkBarImage;
    std::vector<engine::Color> checkBarColors{{0.42f, 0.36f, 0.62f, 1}, {0.25f, 0.8f, 0.36f, 1}};
    engine::Weak<engine::Image> boneImage;
    engine::Weak<engine::Label> pointsText;
    bool InUse = false;
    // The step's place in the track (0 for the first), for the claim's analytics.
    int position = 0;

    void Initialize(const RewardData& data, ChallengeRewardState state);
    void ReclaimReward(const RewardData& data);
    void SetCheckState(ChallengeRewardState state);
    void SetPoints(const RewardData& data, ChallengeRewardState state);
    void SetButtonData(const RewardData& data, ChallengeRewardState state);
    void SetButtonRewardData(const RewardData& data);
    void SetButtonImage(ChallengeRewardState state);
    void SetBoneImage();
    void SetRewardCurrency(const RewardData& data);

    // The label key of a reward kind ("" for coins and the rest).
    static std::string LabelKey(const std::string& currencyKey);

    ChallengeRewardState State() const { return state_; }
    const RewardData& Data() const { return data_; }

    void RemapReferences(const engine::CloneMap& map) override;
    void DumpState(nlohmann::json& out) const override;

  private:
    ChallengeRewardState state_ = ChallengeRewardState::LOCKED;
    RewardData data_;
};

class ChallengesPopUp : public engine::ComponentT<ChallengesPopUp, AdvancedPopUp> {
  public:
    static constexpr const char* ALIAS = "ChallengesPopUp";
    static constexpr const char* TEMPLATE = "PopUpPrefabs/ChallengesPopUp";
    static constexpr int POOL_SIZE = 25;
    static constexpr float TROPHY_OFFSET = 200;
    enum class Side { left = 0, right = 1, none = 2 };
    static inline std::function<void()> DoOnClose;

    engine::Weak<ChallengeRewardUI> stepTemplate;
    engine::Weak<engine::GameObject> rewardsParent;
    std::vector<engine::Weak<ChallengeRewardUI>> rewardsUI;
    engine::Weak<Template_Animation_UIPanel> animator;
    engine::Weak<TButton> closeBtn;
    engine::Weak<engine::GameObject> content;
    engine::Weak<engine::Image> fillBarImage;
    engine::Weak<engine::GameObject> progressBarRT;
    engine::Weak<engine::ScrollRect> rewardsScrollRect;
    engine::Weak<engine::Label> earnBonesText;
    engine::Weak<engine::Image> titleImage, trophyImage, lightbackImage;
    // The sparkles around the trophy, born in the challenge's colour.
    engine::Weak<UIParticleSystem> particleSystem;
    engine::Weak<engine::GameObject> contentParent;
    engine::Weak<engine::GameObject> playerPos;
    engine::Weak<engine::Label> pointsText;
    engine::Weak<engine::GameObject> leftSideGO, rightSideGO;
    engine::Weak<engine::Label> leftSidePoints, rightSidePoints;
    engine::Weak<engine::GameObject> leftArrow, rightArrow;
    std::vector<engine::Weak<engine::Image>> bonesImages;
    Side edge = Side::none;

    bool Interactable() const { return interactable; }

    void InitializePopUp() override;
    void ClosePopUp() override;
    // A track torn down while open (the run quits) still answers whoever waits for its close.
    void OnDestroy() override;
    ChallengeRewardState GetRewardState(const RewardData& reward) const;
    void ShowRewardPopUp(const RewardData& reward);
    float CalculateContentSize();
    float CalculateFillBarSize(float spacing, float padding) const;
    void SetFillBarSize(float width);
    void InitializeContentSize();
    ChallengeRewardUI* GetRewardUI();
    void ClearPool();
    void InitializeRewardUIPool(int count);
    void CalculatePointsTagPosition();
    void CalculateArrowsPosition();
    // The arrows' taps: the track moves by a step or two.
    void Scroll(int direction);

    // The fill width for `points` on a track of `thresholds`, `spacing` apart, the first step
    // `padding` in: a full last segment at or past the last step.
    static float FillWidth(int points, const std::vector<int>& thresholds, float spacing, float padding);

    ChallengesPopUp() = default;
    ChallengesPopUp(const ChallengesPopUp& o);
    void Awake() override;
    void Update() override;
    void RemapReferences(const engine::CloneMap& map) override;
    void DumpState(nlohmann::json& out) const override;

  private:
    ChallengeRewardUI* NewStep();
    std::vector<int> Thresholds() const;
    int StepsShown() const;

    bool interactable = false;
    bool closing_ = false;
    bool bound_ = false;
    int opening_ = 0;
    float fill_ = 0;
};

// The chest for one claimed step: stores nothing itself; sets the close action, prepares the
// chest and opens it. Without a chest in the game the reward is credited at once and the close
// action runs on the next frame.
void OpenChallengeChest(const RewardData& reward, std::function<void()> onClosed);

// Registers the pop-up's template (built in code, in the project's art).
void RegisterChallengesPopUp();
