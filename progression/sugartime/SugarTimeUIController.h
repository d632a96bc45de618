#pragma once
// The x2-mode bar of the home screen: won games towards the mode while it counts, the games it
// still lasts while it is on, and the lock's countdown once it was used up. It answers the home
// screen's start-up command (GEvent_AnimateSugarTime) by animating the profile's last counted
// change when the profile asks for it (`Animate`), or by setting the bar at once; the command's
// callback runs exactly once per event, also when the bar is disabled mid-animation.
//
//   auto* bar = go->AddComponent<SugarTimeUIController>();
//   bar->fillBar = fill;   // its width is a / b × WIDTH
//   ...                     // texts, icon, activation animator, particles
//
// The numbers come from the remote "GAME_PLAY" settings (SUGAR_MODE_GAMES_TO_ACTIVE,
// SUGAR_MODE_GAMES_AMOUNT); a value out of 0 or fewer games shows a full bar while the mode is
// on and an empty one otherwise. The profile, the settings and the online clock are read
// through ProfileServices (the remote settings and the time service when its hooks are unset).

#include <functional>
#include <optional>
#include <string>

#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/gfx/Animator.h"
#include "engine/gfx/Graphic.h"
#include "framework/GEvent.h"
#include "framework/time/TimeRecords.h"

class Profile;
struct GamePlay_RCSettings;

// How a text is drawn: its face and outline colours.
struct TextMaterial {
    engine::Color face{1, 1, 1, 1};
    engine::Color outline{0, 0, 0, 0.45f};
};

class SugarTimeUIController : public engine::ComponentT<SugarTimeUIController> {
  public:
    static constexpr float WIDTH = 420;

    engine::Weak<engine::Image> fillBar;
    float animTime = 1;
    engine::Weak<engine::Label> gamesLeftText, x2Text, prizesText;
    engine::Weak<engine::Image> icon;
    engine::Color textDisableColor{0.55f, 0.55f, 0.6f, 1};
    TextMaterial sugarTimeInactiveTextMaterial{{1, 0.93f, 0.75f, 1}, {0.35f, 0.2f, 0.05f, 0.8f}};
    TextMaterial sugarTimeActiveTextMaterial{};
    engine::Weak<engine::Animator> sugarTimeAnim;
    engine::Weak<engine::GameObject> particlesGO;

    // The bar's width for a value a out of b.
    static float BarWidth(int a, int b, bool active);

    // On the start-up command's event: the bar animated or set, then the text or the lock.
    void OnAnimateSugarTime(std::function<void()> callback);
    // The games-left text and the colours of the four elements.
    void SetGamesLeft();
    // Listens to the time service's tick (once) and shows the lock's countdown.
    void SetSugarTimeLocked();
    // One answer of the online clock while locked.
    void SetTimeText(const DateTime_Online& now);

    bool Animating() const { return static_cast<bool>(animSugarTimeBar); }
    bool ListensToTick() const { return tickId_ != 0; }
    float CurrentWidth() const;

    void Awake() override;
    void OnDisable() override;
    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override;
    SugarTimeUIController() = default;
    SugarTimeUIController(const SugarTimeUIController& o);
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    void SetWidth(float w);
    void StartBarAnimation(float from, float to, std::function<void()> then);
    engine::Routine BarAnimation(float from, float to);
    // Runs and forgets the callback of the running animation (it runs once).
    void FinishPending();
    void StopTick();
    void ColourElements(engine::Color c);
    void ShowParticles(bool active);
    void PlayActivation();

    engine::Coroutine animSugarTimeBar;
    std::function<void()> pending_;
    GEventListenerToken eventToken_{}, languageToken_{};
    int tickId_ = 0;
    // Answers of the online clock that arrive after a newer ask, or after the tick stopped, are
    // dropped.
    unsigned tickGeneration_ = 0;
    std::string shownState_;
};

// Builds the bar on the home screen's canvas, above the play buttons.
namespace sugar_time_bar {
SugarTimeUIController* Build(engine::GameObject* homeCanvas);
}
