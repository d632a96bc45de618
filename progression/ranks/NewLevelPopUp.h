#pragma once
// The rank-up pop-up "NewLevelPopUp": the new rank's arena (title and picture) and what the
// rank unlocks, its group hidden for a rank without an unlock. Closing runs the close action
// at once, before the exit animation (the home screen's start-up goes on meanwhile); the
// action stays set. The close action is the home screen's slot `::NewLevelPopUp::DoOnClose`
// (menus/VelmorCommands.h), which the start-up command sets before it opens the pop-up.

#include "engine/Object.h"
#include "engine/gfx/Graphic.h"
#include "ui/popups/PopUps.h"

class TButton;
class Template_Animation_UIPanel;

namespace ranks {

class NewLevelPopUp : public engine::ComponentT<NewLevelPopUp, AdvancedPopUp> {
  public:
    static constexpr const char* ALIAS = "NewLevelPopUp";

    engine::Weak<Template_Animation_UIPanel> animator;
    engine::Weak<TButton> closeBtn;
    engine::Weak<engine::Label> unlockName, unlockDescription;
    engine::Weak<engine::Image> unlockImage;
    engine::Weak<engine::Label> arenaName;
    engine::Weak<engine::Image> ArenaBackground;

    bool Interactable() const { return interactable_; }
    void Interactable(bool value) { interactable_ = value; }

    void InitializePopUp() override;
    void ClosePopUp() override;
    void InitializeData();
    void SetArenaName();
    void SetArenaBackground();
    void SetUnlockData();

    void Awake() override;
    void DumpState(nlohmann::json& out) const override;
    NewLevelPopUp() = default;
    NewLevelPopUp(const NewLevelPopUp& o);
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    bool interactable_ = false;
    bool closing_ = false;
};

}  // namespace ranks
