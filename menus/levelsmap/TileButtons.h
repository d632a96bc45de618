#pragma once

// What the player sees of the map's states: the tile buttons (locked, unlocked with a look per
// number of beaten levels and a slow pulse, beaten), the page component that groups the tiles
// of one page, and the page's tile list.
//
//   auto* tile = go->AddComponent<TileButtonSlate>();      // before the scene starts
//   tile->TileNumber = 3;
//   tile->ListOfLevels = {11, 12, 13, 14, 15};
//   tile->TileLockedImg = lockedSprite; ...
// The tile subscribes to the manager's start event 2 when it is created and shows its state
// when that event fires; a click goes to the manager.

#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/gfx/Animator.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Graphic.h"
#include "menus/levelsmap/MapSignal.h"
#include "menus/levelsmap/MapStates.h"

class TButton;
class CatmullRomSpline;

namespace levelsmap {
// Where an object's centre is on the screen (pixels, origin bottom left), through the camera of
// its canvas when it is drawn through one.
engine::Vector2 ScreenCentre(const engine::GameObject* go);
}  // namespace levelsmap

// Every tile of the map: a tile button or a quest gate.
class IIsATile {
  public:
    virtual ~IIsATile() = default;
    virtual engine::GameObject* TileObject() = 0;
    virtual void Initialize_Editor(int, bool) {}
    virtual int myTileNumber() const = 0;
};

class TileButtonSlate_Template : public engine::Component, public IIsATile {
  public:
    engine::Weak<engine::Label> LevelText;
    engine::Weak<engine::Image> TileImage;
    engine::SpritePtr TileBeatedImg, TileLockedImg;
    std::vector<engine::SpritePtr> TileUnlockedImgs;
    int TileNumber = 0;
    std::vector<int> ListOfLevels;
    std::optional<TileState> myState;
    MapSignal<int, const std::vector<int>&> OnTileClicked;

    engine::GameObject* TileObject() override { return gameObject(); }
    int myTileNumber() const override { return TileNumber; }

    // Start event 2: registers, hands clicks to the manager and shows the tile's state.
    void InitializeTile(const TileStates& dictionary);
    virtual void InitializeTileState(const TileState& tileState) = 0;
    virtual void Clicked();

    void Awake() override;
    void OnDisable() override;
    void DumpState(nlohmann::json& out) const override;

  private:
    GEventListenerToken startToken_{}, clickToken_{};
    bool subscribed_ = false;
};

class TileButtonSlate : public engine::ComponentT<TileButtonSlate, TileButtonSlate_Template> {
  public:
    engine::Weak<TButton> myButton;
    engine::Weak<engine::Animator> TmpltAnimator;

    void InitializeTileState(const TileState& tileState) override;
    void ActivateAnimator();
    void DeactivateAnimator();
    void OnEnable() override;
    void RemapReferences(const engine::CloneMap& map) override;
};

// A page's tiles.
class TileButtonsPanel : public engine::ComponentT<TileButtonsPanel> {
  public:
    std::vector<IIsATile*> TileList;
};

// The page's layout data: the tile numbers it holds.
class TileButtonsPanel_EditorHelper : public engine::ComponentT<TileButtonsPanel_EditorHelper> {
  public:
    int NumberOfTiles = 10;
    int SkipAtStart = 3, SkipAtEnd = 3;
    int StartNumber = 1;
    std::vector<int> QuestOnThisPage;
    engine::Weak<TileButtonsPanel> panel;

    TileButtonsPanel* Panel();
    std::vector<IIsATile*>& TileList();
};

// One page of the map, itself a canvas.
class TileCanvas : public engine::ComponentT<TileCanvas> {
  public:
    engine::Weak<engine::RectTransform> MoneyPositionRT;
    engine::Weak<engine::GameObject> BackButton, NextButton;
    engine::Weak<engine::RectTransform> myRT;
    engine::Weak<engine::Canvas> myMainCanvas;
    engine::Weak<engine::Canvas> myBackgroundImageCanvas;
    engine::Weak<engine::Image> myBackgroundImage;
    engine::Weak<CatmullRomSpline> myCatmullLine;  // the path's samples (child "Line")
    engine::Weak<TileButtonsPanel> myTileButtonsPanel;
    engine::Weak<TileButtonsPanel_EditorHelper> myTileButtonsPanel_EditorHelper;

    void UpFrontThisCanvas();
    void PutBackThisCanvas();
    bool HasThisTile(int tileIndex);

    void OnEnable() override;
    void RemapReferences(const engine::CloneMap& map) override;
};
