#pragma once

// The home screen's challenge button: the running challenge's title, the time left, a badge with
// the rewards waiting to be claimed and a points bar that animates what the last match earned.
// The home screen's start-up drives it through two payloads, each answered by its callback:
//
//   GEvent_AnimateChallengeUI e;  e.callback = [] { ... };  e.FireEvent();   // the bar animates
//   GEvent_ShowChallengePopUp s;  s.callback = [] { ... };  s.FireEvent();   // the track opens
//
// The button is hidden between challenges (and then listens to nothing, so the start-up goes on)
// and below the challenges' unlock rank (it still answers both payloads: the bar request at once,
// without showing, and the track opens as asked). When the running challenge ends on screen the
// button hides, the points are cleared and half a second later the next challenge shows.

#include <functional>
#include <optional>
#include <string>

#include "engine/Object.h"
#include "engine/gfx/Graphic.h"
#include "framework/GEvent.h"
#include "framework/GEvents.h"
#include "framework/time/TimeRecords.h"

class TButton;

class ChallengesUIController : public engine::ComponentT<ChallengesUIController> {
  public:
    static constexpr float WIDTH = 370;
    static constexpr float REINIT_DELAY = 0.5f;

    engine::Weak<TButton> challengeBtn;
    engine::Weak<engine::Image> challengeImage;
    engine::Weak<engine::Image> boneImage;
    engine::Weak<engine::Label> timeLeftText;
    engine::Weak<engine::Label> alertText;
    engine::Weak<engine::Image> fillBar;
    engine::Weak<engine::Label> pointsText;
    float animTime = 1;

    void Initialize();
    void SetChallengeImage(const std::string& sprite);
    void SetBoneImage(const std::string& sprite);
    void SetAlert(int numRewards);
    void SetPointText(int points, int totalPoints);
    void AnimateFullBar(int previous, int next, std::function<void()> callback);
    void AnimateBar(int previous, int next, int initialPoints, std::function<void()> callback);
    // The bar routine: from one width to another over `animTime`, then `callback` a frame later.
    void Animate(float from, float to, std::function<void()> callback);
    void OnTimerUpdateListener(const DateTime_Online& now);
    void OnShowChallengePopUpListener(GEvent_ShowChallengePopUp& data);
    void OnAnimateChallengeUIListener(GEvent_AnimateChallengeUI& data);
    // A change the developer panel announces (DebugEvent): the button is set up again, with the
    // running challenge's images and the profile's points.
    void OnDebugEventListener();
    void ShowChallengesPopUp();
    void UnsuscribeEvents();

    // The bar's width for `points` of `span` (a full bar when the span is empty: the last step).
    static float BarWidth(int points, int span);

    bool Shown() const;
    const std::string& AnimState() const { return animState_; }
    float BarWidthNow() const;

    void Awake() override;
    void Update() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void RemapReferences(const engine::CloneMap& map) override;
    void DumpState(nlohmann::json& out) const override;

  private:
    void Subscribe();
    void Play(const std::string& state);
    void SetBar(float width);
    void ShowTimeLeft(const DateTime_Online& now);
    engine::GameObject* ButtonObject() const;

    GEventListenerToken showToken_{}, animateToken_{};
    int tickId_ = 0;
    bool hiddenByRank_ = false;
    bool awake_ = false;
    bool disabled_ = false;
    std::string animState_ = "Hide";
    float animT_ = 1;
    // The running bar animation.
    struct Bar {
        float from = 0, to = 0, t = 0;
        bool running = false, ended = false;
        std::function<void()> callback;
    } bar_;
    float reinitIn_ = -1;
};

namespace challenge_button {
// Puts the challenge button on the home screen's arena card under `homeCanvas` (nothing when
// the screen has no "Arena").
ChallengesUIController* Attach(engine::GameObject* homeCanvas);
}  // namespace challenge_button
