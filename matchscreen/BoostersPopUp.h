#pragma once

// The pre-match booster choice: the advanced pop-up "BoostersPopUp" (template
// "PopUpPrefabs/BoostersPopUp") with one card per booster, normal ones on the
// upper row and gold ones below. A card selects its booster (stored as the
// player's booster in the user record), shows its description, buys gold units
// with coins and counts down the give-back of a used-up normal booster. Its play
// button fires GEvent_OnSearchGameInitialized.
//
//   RegisterBoostersPopUp();                                  // before the PopUps module starts
//   PopUp_Template::ShowAdvancedPopUp(BoostersPopUp::ALIAS);

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/gfx/Graphic.h"
#include "framework/GEvent.h"
#include "framework/time/TimeRecords.h"
#include "ui/effects/Effects.h"
#include "ui/popups/PopUps.h"

class BoosterBase;
class TButton;
class Template_Animation_UIPanel;
class RewardData;

// What the pop-up needs of subsystems built elsewhere; each has a working default.
namespace BoosterSelectionServices {
// The store pop-up. Default: the advanced pop-up "MarketPopUp".
inline std::function<void()> openMarket;
// The game's own offer when every booster is used up (origin "BOOSTERS"). Default: logged.
inline std::function<void(const std::string& origin)> runOutOffer;
// The special-offer command, then the booster-offer command, queued. Default: none run.
inline std::function<void(const std::string& origin)> offerCommands;
// Puts the player into the matchmaking queue (the scripted tutorial match).
inline std::function<void()> addPlayerToQueue;
// Tutorial: a coach dialog (texts, auto-advance seconds, end action) and the
// screen hint at a world position. Default: the dialog ends at once, no hint.
inline std::function<void(std::vector<std::string>, float, std::function<void()>)> coachDialog;
inline std::function<void(engine::Vector3)> showHint;
inline std::function<void()> hideHint;
// The change to the match scene once the tutorial's match was found.
// Default: the game flow's change to "Game" through the loading screen.
inline std::function<void()> changeToGame;
// Analytics: event name and parameters.
inline std::function<void(const std::string&, std::vector<std::pair<std::string, std::string>>)> analytics;
void Reset();
}  // namespace BoosterSelectionServices

class BoosterUI : public engine::ComponentT<BoosterUI> {
  public:
    engine::Image* icon = nullptr;
    engine::GameObject* iconRoot = nullptr;  // moved and scaled on selection
    TButton* iconBtn = nullptr;
    TButton* playBtn = nullptr;
    TButton* infoBtn = nullptr;
    engine::Label* boosterAmountText = nullptr;
    engine::Label* infoPanelText = nullptr;
    engine::Label* timeText = nullptr;
    Shaders::UIDefault* iconMat = nullptr;
    engine::GameObject* lockedGO = nullptr;
    TButton* buyBoosterBtn = nullptr;
    engine::Label* buyBoosterValueText = nullptr;
    Shaders::UIDefault* buyButtonMat = nullptr;
    Shaders::UIDefault* buyIconMat = nullptr;
    BoosterBase* myBooster = nullptr;

    void Initialize(BoosterBase* booster);
    void Clear();
    engine::Vector3 PlayButtonPosition() const;
    void SelectBooster();
    void ShowInfoBooster();
    void BuyBooster();
    void Play();
    static std::vector<RewardData> GetRewardData(const std::string& boosterID, int amount);

    // The countdown step with the online time `now`.
    void OnOnlineTimerUpdate(const DateTime_Online& now);
    bool Unlocked() const;
    int Units() const;
    bool TimerSubscribed() const { return timerId_ != 0; }
    float IconScale() const;

    BoosterUI() = default;
    BoosterUI(const BoosterUI&) = default;
    ~BoosterUI() override;
    void OnDisable() override;
    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override;

  private:
    void InitializeIconBtn();
    void InitializeBuyBoosterBtn();
    void InitializeTimer();
    void SetBoosterAmount(int amount);
    void SetIconImage();
    void SetInfoPanelVisible(bool visible);
    void OnSelectBoosterListener(const std::string& boosterID);
    void ScaleIcon(float scale, engine::Vector2 position);
    engine::Routine ScaleRoutine(float scale, engine::Vector2 position);
    void Unsubscribe();

    GEventListenerToken selectToken_{}, amountToken_{};
    int timerId_ = 0;
    engine::Coroutine scaling_;
    std::shared_ptr<char> life_ = std::make_shared<char>();
};

class BoostersPopUp : public engine::ComponentT<BoostersPopUp, AdvancedPopUp> {
  public:
    static constexpr const char* ALIAS = "BoostersPopUp";
    static constexpr const char* TEMPLATE = "PopUpPrefabs/BoostersPopUp";
    static constexpr int NORMAL_POOL = 2, GOLD_POOL = 6;

    engine::GameObject* normalBoostersParent = nullptr;
    engine::GameObject* goldBoostersParent = nullptr;
    std::vector<BoosterUI*> normalBoosters, goldBoosters;
    Template_Animation_UIPanel* animator = nullptr;
    TButton* closeBtn = nullptr;
    TButton* marketBtn = nullptr;
    engine::Label* gameMode = nullptr;
    engine::Label* marketText = nullptr;
    struct TutorialPhase {
        std::string kind;  // "coach" or "hint"
        std::function<void()> run;
    };
    std::vector<TutorialPhase> tutorialPhases;
    bool tutorialEnabled = false;

    bool Interactable() const { return interactable_; }
    void InitializePopUp() override;
    void ClosePopUp() override;
    void ShowMarketPopUp();
    void InitializeBoosters();
    void ClearPool();
    BoosterUI* GetNormalBoosterUI();
    BoosterUI* GetGoldBoosterUI();
    void CheckRunOutOfBoosters();
    // Whether the live profile owns units of an unlocked booster.
    static bool AnySelectable();
    void InitializeTutorial();
    void ExecuteNextTutorialPhase();

    BoostersPopUp() { AndroidBackClosable = true; }  // the back key closes the cards
    BoostersPopUp(const BoostersPopUp&) = default;
    ~BoostersPopUp() override;
    void Awake() override;
    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override;

  private:
    void Build();
    void OnSearchGameListener();
    void RemoveListeners();
    bool built_ = false;
    bool interactable_ = false;
    GEventListenerToken searchToken_{}, amountToken_{}, foundToken_{};
};

// Builds one card (the card "template") under `parent`.
BoosterUI* BuildBoosterCard(engine::GameObject* parent, bool gold);
// Registers the pop-up's template.
void RegisterBoostersPopUp();
