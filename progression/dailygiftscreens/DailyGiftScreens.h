#pragma once

// The daily gift's screens: the pop-up "DailyGiftPopUp" that lists every day of the schedule as
// a card and gives the day's gift, and the home screen's gift button with its countdown.
//
//   PopUp_Template::ShowAdvancedPopUp(DailyGiftPanelUI::ALIAS);   // what the gift button does
//   DailyGiftPanelUI::OnClosePopUp = [] { ... };                 // run once it has closed
//   daily_gift_button::Attach(homeCanvas);                        // the home screen's button
//
// Cards stand in reverse schedule order (the last day first); the days taken show as opened,
// the day due as the tall card to open (630 high, the others 340), the rest locked. A tap on
// the day's card, or 10 s without one, asks the manager whether the gift is still due; then the
// reward chest shows it (credited already) and the pop-up fades away once the chest has closed.
// Closing the pop-up does not stop the 10 s: the gift still comes then when it is due.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/EventSystem.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/RectTransform.h"
#include "framework/GEvent.h"
#include "framework/time/DateTime.h"
#include "player/profile/RewardData.h"
#include "ui/popups/PopUps.h"

class DailyGift;
class TButton;

enum class DailyGiftStateEnum { Opened = 0, ToOpen = 1, LockedIsNext = 2, Locked = 3 };
const char* ToString(DailyGiftStateEnum s);

// One reward of a card.
class DailyReward_Slate : public engine::ComponentT<DailyReward_Slate> {
  public:
    engine::Weak<engine::Image> myRewardImage, myRewardImage_Shine, amountBackImage;
    engine::Weak<engine::Label> myAmountText;
    engine::Weak<engine::CanvasGroup> myCG;
    float ShineDuration = 1.2f;
    float ShineDelay = 2;
    std::optional<RewardData> myData;

    void Initialize(const std::optional<RewardData>& data);
    void ActivateSlate(bool VideoAd_watched);

    // A booster reward's amount of minutes as the tile writes it ("1:30 hour", "2 hours").
    static std::string BoosterDuration(int minutes);
    // Where the shine sweep stands (0..1), for the look and the tests.
    float ShineAt() const { return shine_; }

    void Update() override;
    void OnDisable() override;
    void RemapReferences(const engine::CloneMap& map) override;
    void DumpState(nlohmann::json& out) const override;

  private:
    bool shining_ = false;
    float shine_ = 0, shineWait_ = 0;
};

// One day's card.
class DailyGiftSlate : public engine::ComponentT<DailyGiftSlate> {
  public:
    using ClickAction = std::function<void(int, std::shared_ptr<DailyGift>, DailyGiftSlate*)>;
    static constexpr float TALL = 630, SHORT = 340;

    std::vector<engine::Weak<engine::Label>> DayTexts;
    engine::Weak<engine::GameObject> CurrentGO, UpcomingGO, PastGO;
    engine::Weak<engine::RectTransform> myRT;
    engine::Weak<DailyReward_Slate> Original_Reward;
    engine::Weak<engine::GameObject> Spawn_Past, Spawn_Current, Spawn_UpComing;
    engine::Weak<TButton> button;
    std::vector<engine::Weak<DailyReward_Slate>> Pool_Reward;
    int myIndex = 0;
    std::shared_ptr<DailyGift> myGift;
    DailyGiftStateEnum myState = DailyGiftStateEnum::Locked;
    ClickAction OnClick;

    void Initialize(int index, std::shared_ptr<DailyGift> Gift, ClickAction callbackOnClick,
                    std::function<void()> initFinished);
    void Clicked();
    // The card's animator parameter "active": shown (scaled in) or put away.
    void SetActiveLook(bool active);
    bool ActiveLook() const { return active_; }

    void Awake() override;
    void Update() override;
    void RemapReferences(const engine::CloneMap& map) override;
    void DumpState(nlohmann::json& out) const override;

  private:
    DailyReward_Slate* FreeTile();
    bool active_ = false, bound_ = false;
    float look_ = 0;
};

class DailyGiftPanelUI : public engine::ComponentT<DailyGiftPanelUI, AdvancedPopUp> {
  public:
    static constexpr const char* ALIAS = "DailyGiftPopUp";
    static constexpr const char* TEMPLATE = "PopUpPrefabs/DailyGiftPopUp";
    static constexpr int AutoPickTime = 10;
    static constexpr float OPEN_ANIM_TIME = 0.2f;
    static constexpr float CLOSE_ANIM_TIME = 0.1f;
    static constexpr float CENTER_OFFSET = 700;
    static inline std::function<void()> OnClosePopUp;

    engine::Weak<engine::CanvasGroup> myCG;
    engine::Weak<engine::ScrollRect> scrollRect;
    engine::Weak<engine::Image> fadeImage;       // the fade in front of the cards
    engine::Weak<engine::Image> particles;       // the sparkles over the panel
    engine::Weak<engine::GameObject> whiteText;  // shown when a missed day restarts the series
    engine::Weak<engine::Image> redShadow;
    std::vector<engine::Weak<DailyGiftSlate>> SlatePool;
    engine::Weak<DailyGiftSlate> OriginalSlate;
    engine::Weak<engine::GameObject> CloneTo;
    engine::Weak<TButton> closeBtn;
    bool clickable = false;
    engine::Weak<engine::RectTransform> centerOn;

    void InitializePopUp() override;
    void ClosePopUp() override;

    // Whether the auto-pick runs, and its seconds so far.
    bool AutoPicking() const { return autoPick_.running; }
    float AutoPickElapsed() const { return autoPick_.elapsed; }
    float ParticleAlpha() const { return particleAlpha_; }
    // The scroll position that centres a card at local height `y` in content `height` high.
    static float CentredPosition(float y, float contentHeight, float offset);

    DailyGiftPanelUI() = default;
    DailyGiftPanelUI(const DailyGiftPanelUI& o);
    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void OnDestroy() override;
    void RemapReferences(const engine::CloneMap& map) override;
    void DumpState(nlohmann::json& out) const override;

  private:
    DailyGiftSlate* FreeSlate();
    void OnSlateClicked(int index, std::shared_ptr<DailyGift> gift, DailyGiftSlate* slate);
    void Give();
    void ClosingEnd();
    void OpenAnimation();
    void CenterOnNext();
    void SetParticleAlpha(float a);
    void FadeParticles(float from, float to);
    void StopListeningToChest();

    struct Step {
        float at = 0;
        std::function<void()> action;
    };
    // Frame-driven waits of this opening (cleared when a new one begins).
    void After(float seconds, std::function<void()> action);
    std::vector<Step> steps_;
    struct {
        bool running = false;
        float elapsed = 0;
    } autoPick_;
    struct Fade {
        bool running = false;
        float from = 0, to = 0, t = 0, seconds = 1;
        std::function<void()> done;
    } fade_;
    struct {
        bool running = false;
        float from = 0, to = 0, elapsed = 0;
    } particleFade_;
    float particleAlpha_ = 0;
    bool framePending_ = false, bound_ = false;
    int opening_ = 0;
    GEventListenerToken chestToken_{};
    std::string phase_ = "idle";
};

// The home screen's gift button: the ready look, or the waiting look with the time to the next
// gift ("1d 02:03:04"), refreshed at every tick of the time service.
class DailyGiftUI : public engine::ComponentT<DailyGiftUI> {
  public:
    bool Auto_CheckWithTime_System = true;
    engine::Weak<engine::Label> GiftReadyText;
    engine::Weak<engine::GameObject> GiftReadyButton;
    engine::Weak<engine::Label> GiftNotReadyText, TimerText;
    engine::Weak<engine::GameObject> CheatButton;
    engine::Weak<TButton> button;
    bool OpenPopUp = true;

    void GetGift();
    void OnTick();
    std::optional<bool> LastAnswer() const { return lastAnswer_; }
    // The countdown as the button writes it.
    static std::string Countdown(TimeSpan left);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void RemapReferences(const engine::CloneMap& map) override;
    void DumpState(nlohmann::json& out) const override;

  private:
    void Show(bool ready);
    int tickId_ = 0;
    bool bound_ = false;
    std::optional<bool> lastAnswer_;
};

// Registers the pop-up's template (built in code, in the project's art).
void RegisterDailyGiftPopUp();

namespace daily_gift_button {
// Puts the gift button on the home screen under `homeCanvas` (below the coins).
DailyGiftUI* Attach(engine::GameObject* homeCanvas);
}  // namespace daily_gift_button
