#pragma once

// The level pop-up of the levels map: the tile's number, one star button per level of the
// tile, the level to play pre-selected, and the play button that starts it through the game
// flow. A scene component with a static accessor (not a pop-up of the pop-up manager).
//
//   PopUpPanel_MenuLevel_Template::i()->ActivatePopUp(3, {11, 12, 13}, states, mode);
//   popup->SelectButtonListener(1);    // the player's choice, when that level may be chosen
//   popup->Play();                     // GoToGame_Internal(id, false, index + 1, tile, last)

#include <vector>

#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/gfx/Animator.h"
#include "engine/gfx/Graphic.h"
#include "menus/levelsmap/MapSignal.h"
#include "menus/levelsmap/MapStates.h"

class TButton;
class Template_Animation_UIPanel;

class LevelPopUpSlate_Template : public engine::Component {
  public:
    engine::Weak<engine::GameObject> SelectedEffect;
    engine::Weak<engine::Image> ButtonImage;
    engine::SpritePtr StarLockedImg, StarUnlockedImg, StarBeatedImg;
    int IndexNumber = -1;
    MapSignal<int> OnClick;

    virtual void Clicked();
    virtual int Select();
    virtual void Deselect();
    virtual void Initialize(int indexNumber, std::function<void(int)> listener, LevelStateEnum state);
    void DumpState(nlohmann::json& out) const override;
};

class LevelPopUpSlate : public engine::ComponentT<LevelPopUpSlate, LevelPopUpSlate_Template> {
  public:
    engine::Weak<TButton> Button;
    void Initialize(int indexNumber, std::function<void(int)> listener, LevelStateEnum state) override;
    void RemapReferences(const engine::CloneMap& map) override;
};

class PopUpPanel_MenuLevel_Template : public engine::Component {
  public:
    engine::Weak<engine::Label> LevelNumberText;
    engine::Weak<engine::GameObject> MainPopUpPanel;
    engine::Weak<engine::GameObject> LevelsParent;
    engine::Weak<engine::GameObject> LevelButtonTemplate;
    int TileNumber_Current = -1;
    std::vector<int> Levels_Current;
    std::vector<engine::Weak<LevelPopUpSlate>> Levels_Buttons;
    int Selected_Index = -1;
    UnlockLevelModeEnum Mode = UnlockLevelModeEnum::NextLevel;
    std::vector<bool> Selectable;

    static PopUpPanel_MenuLevel_Template* i();
    static PopUpPanel_MenuLevel_Template* instance() { return i(); }

    virtual void ActivatePopUp(int TileNumber, const std::vector<int>& levels, const LevelStates& states,
                               UnlockLevelModeEnum mode);
    virtual void DeactivatePopUp();
    virtual void SpawnLevels(const LevelStates& states);
    virtual void SelectButtonListener(int index);
    virtual void ClickedALockedButton(int index) = 0;
    virtual void Select(int index);
    virtual void Deselect_All();
    virtual void Deactivate_All();
    virtual void Play();
    bool isActive() const;

    void Awake() override;
    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override;

  protected:
    static engine::Weak<PopUpPanel_MenuLevel_Template> _instance;
};

class PopUpPanel_MenuLevel : public engine::ComponentT<PopUpPanel_MenuLevel, PopUpPanel_MenuLevel_Template> {
  public:
    engine::Weak<Template_Animation_UIPanel> myAnimator;
    engine::Weak<engine::Animator> PlayButtonAnimator;
    std::optional<engine::Coroutine> shaker;

    void ActivatePopUp(int TileNumber, const std::vector<int>& levels, const LevelStates& states,
                       UnlockLevelModeEnum mode) override;
    void DeactivatePopUp() override;
    void ClickedALockedButton(int) override {}
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    engine::Routine Shaker();
};
