#pragma once

// The coach's speech bubble: the coach's picture beside a bubble that shows a list of already
// translated pages, one after the other. A page stays "COACHDIALOG" WaitTime seconds (a
// record's page time) after its opening or swap animation; after the last page the bubble
// closes and then runs the end action. The pages advance by time alone.
//
//   CoachDialog::Build(ui);                                  // once per match scene
//   CoachDialog::Show(next, {T("<TUTORIAL_BIENVENIDA>"), T("<TUTORIAL_BIENVENIDA_2>")});
//
//   TutorialBoostersCoachDialog::Build(popUpRoot);           // inside "BoostersPopUp"
//   TutorialBoostersCoachDialog::SetWaitTime(2);
//   TutorialBoostersCoachDialog::Show(next, pages);
//
// Both bubbles run one implementation, `CoachPager`; their animators play "DialogOpen" (one
// event: the page timer starts), "DialogSwap" (two events: the text changes, then the timer
// starts again) and "DialogClose" (one event: the bubble hides, then the end action runs).

#include <functional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "framework/config/RemoteConfigModels.h"

class InGameUIController;
class MatchAnimatorEvents;
namespace engine {
class Animator;
class Label;
}  // namespace engine

class CoachPager {
  public:
    // A record without a positive page time (the settings not yet applied) holds this much.
    static constexpr float DEFAULT_WAIT_TIME = 1;

    engine::Label* text = nullptr;  // the bubble's text
    std::function<void()> endAction;
    std::vector<std::string> texts;  // the pages
    int DialogIndex = -1;            // the page shown; -1 before the first
    float WaitedTime = 0;            // seconds on the current page
    CoachDialogData data;            // the page time
    engine::Animator* animator = nullptr;
    MatchAnimatorEvents* events = nullptr;

    // Opens on the first page (an empty list closes at once); restarts a running dialog.
    void Open(engine::GameObject* bubble, std::function<void()> endAction, std::vector<std::string> pages);
    // Plays the closing; at its event the bubble hides, then the end action runs.
    void Close(engine::GameObject* bubble);
    // The page timer: `dt` seconds more on the page.
    void Tick(engine::GameObject* bubble, float dt);
    // Takes the page time from the remote settings' record.
    void TakeSettings(const CoachDialogData& record);
    bool Closing() const { return closing_; }

    void Remap(const engine::CloneMap& map);
    void Dump(const engine::GameObject* bubble, nlohmann::json& out) const;

  private:
    void NextDialog(engine::GameObject* bubble);
    bool closing_ = false;
};

class CoachDialog : public engine::ComponentT<CoachDialog>, public CoachPager {
  public:
    static CoachDialog* instance;
    // The bubble on an overlay canvas above the match screen `ui`; once per match scene (a
    // second call returns the live one).
    static CoachDialog* Build(InGameUIController& ui);
    static void Show(std::function<void()> endAction, std::vector<std::string> texts);
    static void Hide();

    engine::Weak<InGameUIController> ui;

    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    void RemapReferences(const engine::CloneMap& map) override { Remap(map); }
    void DumpState(nlohmann::json& out) const override { Dump(gameObject(), out); }
};

class TutorialBoostersCoachDialog : public engine::ComponentT<TutorialBoostersCoachDialog>, public CoachPager {
  public:
    static TutorialBoostersCoachDialog* instance;
    // The bubble inside the booster pop-up's tree, drawn above the cards; once per pop-up (a
    // second call on the same tree returns the live one).
    static TutorialBoostersCoachDialog* Build(engine::GameObject* popUpRoot);
    static void Show(std::function<void()> endAction, std::vector<std::string> texts);
    static void Hide();
    // Replaces the page time.
    static void SetWaitTime(float seconds);

    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    void RemapReferences(const engine::CloneMap& map) override { Remap(map); }
    void DumpState(nlohmann::json& out) const override { Dump(gameObject(), out); }
};
