#pragma once
// The debug panel of a development build: puts the saved player profile into states that are
// slow to reach by playing. A history of won levels, the x2 mode made available again, the
// challenge progress and its claims cleared, boosters unlocked, stocked or emptied, the challenge
// points set, the player placed at a rank from 1 to 10 and a challenge theme chosen. It works on
// the game flow's profile in memory (the game flow's usual saves keep it) and pushes the user
// record online where the record changes; changes other screens show are announced with
// DebugEvent. Bad input is refused with an error line ("DEBUG_PANEL: ...") and changes nothing.
//
//   DebugPanel* panel = DebugPanel::Install();   // kept across scenes, starts hidden
//   DebugPanel::Open();                          // the developer menu's entry
//   panel->FakeInput->SetText("3");
//   panel->DebugPanel_FakeLevels();              // levels 1 to 3 won, now
//
// While its body shows the panel holds the keyboard: Escape gives a field's edit or the open
// theme list back first, then closes the panel.

#include <optional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/gfx/Graphic.h"
#include "player/profile/LevelSession.h"

class Profile;
class TDropDown;
class TInputField;

class DebugPanel_Template : public engine::Component {
  public:
    // Survives scene changes once started.
    bool DontDestroy = true;
    engine::Weak<engine::GameObject> MainPanel;
    engine::Weak<TInputField> FakeInput;   // number of levels of the fake history

    // Shows the body when hidden, hides it when shown.
    void DebugPanel_Activate();
    bool Shown() const;
    // Reads FakeInput: a history of won levels up to that level.
    void DebugPanel_FakeLevels();
    // The history of the levels 1 to `levelToFakeTo`, each won now, replaces the profile's.
    virtual void FakeLevels(int levelToFakeTo);
    virtual LevelProfile Fake_ModifyLevelProfile(LevelProfile levelProfile) = 0;
    virtual void Initialize() = 0;

    // The last thing the panel did, or the error it refused with; `failed` for an error.
    const std::string& Status() const { return status_; }
    bool Failed() const { return failed_; }

    // An integer as a field holds it: spaces around it and one sign allowed, nothing else.
    static std::optional<int> ParseInteger(const std::string& text);

    void Awake() override;
    void Update() override;
    void OnDisable() override;

  protected:
    // The game flow's profile; an error line and null without a game flow.
    Profile* FlowProfile();
    void Refuse(const std::string& error);
    void Report(const std::string& done);
    // Shown by the status line.
    virtual void StatusChanged() {}
    // A list of the panel, or the developer menu over it, is open (it takes Escape first).
    virtual bool ListOpen() const { return false; }

  private:
    void HoldKeyboard(bool hold);
    std::string status_;
    bool failed_ = false;
    bool keyboardBusy_ = false;   // a field or a list held the keyboard in the last frame
};

class DebugPanel : public engine::ComponentT<DebugPanel, DebugPanel_Template> {
  public:
    static constexpr int kMaxRank = 10;
    static const std::vector<std::string>& Themes();

    engine::Weak<TInputField> FakeInputLevel;            // rank 1 to 10
    engine::Weak<TInputField> FakeInputChallengePoints;
    engine::Weak<TDropDown> challengeThemeDD;
    engine::Weak<engine::Label> statusText, profileText;

    LevelProfile Fake_ModifyLevelProfile(LevelProfile levelProfile) override { return levelProfile; }
    // Fills the theme list and binds its choice to SetChallengeTheme.
    void Initialize() override;

    void ResetSugarTime();
    void ResetChallenge();
    void ResetChallengeRewards();
    void UnlockAllBoosters();
    void AddBoostersAmount();
    void RemoveAllBoosters();
    void SetChallengePoints();
    void SetPLayerLevel();
    void SetChallengeTheme(int optionID);

    // The panel's object, kept across scenes and hidden; made on first call.
    static DebugPanel* Install();
    static DebugPanel* Current();
    // Installs the panel when needed and shows its body.
    static void Open();

    void Update() override;
    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override;
    void RemapReferences(const engine::CloneMap& map) override;

  protected:
    void StatusChanged() override;
    bool ListOpen() const override;

  private:
    std::string ProfileLine();
    static inline engine::Weak<DebugPanel> current_;
};

namespace debug_panel {
// The panel's body under `host` (a screen canvas), its fields and controls bound to `panel`.
void Build(engine::GameObject* host, DebugPanel* panel);
}  // namespace debug_panel
