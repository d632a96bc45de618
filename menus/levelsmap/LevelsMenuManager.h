#pragma once

// The levels map's manager: a component of the "LevelsMenu" scene. When it is created it tells
// the game flow that the map has loaded and works out the state of every tile and level from
// the level table and the profile's history; before the first frame it starts the scene's other
// parts through five events in a fixed order; it routes tile clicks to the level pop-up and the
// back key to the home scene.
//
//   LevelsMenuManager_Template* m = LevelsMenuManager_Template::i();
//   m->OnStartLevelsMenu_2_TilesStart.Add([](const TileStates& s) { ... }, this);
//   m->TileState_Dictionary.Find(3)->State;      // TileStateEnum::Unlocked
//
// Module "LevelsMenu" (symbol "VM_MAP") is registered but never started by the loader's
// default entry; the manager does not need it.

#include <memory>
#include <optional>
#include <vector>

#include "engine/Object.h"
#include "menus/levelsmap/MapSignal.h"
#include "menus/levelsmap/MapStates.h"

class Quest;
class Profile;
class TileButtonSlate;

class LevelsMenuManager_Template : public engine::Component {
  public:
    TileStates TileState_Dictionary;

    MapSignal<> OnStartLevelsMenu_1_Orientation;
    MapSignal<const TileStates&> OnStartLevelsMenu_2_TilesStart;
    MapSignal<std::shared_ptr<Quest>, int> OnStartLevelsMenu_3_Quests;
    MapSignal<> OnStartLevelsMenu_4_ScrollManagerShouldStartNow;
    MapSignal<> OnStartLevelsMenu_5_InitialPage;

    // Passed with start event 3; nothing sets it (scene value).
    int currentStars = 0;

    // The live manager, else the scene's manager (then stored).
    static LevelsMenuManager_Template* i();
    static LevelsMenuManager_Template* instance() { return i(); }

    // The settings the map follows (the game flow's, the defaults without one) and its inputs.
    UnlockTileModeEnum UnlockTileMode() const;
    int xStars() const;
    UnlockLevelModeEnum UnlockLevelMode() const;
    // The quest lock: the flow's UseMapQuests together with the map's own "UseQuestLock".
    bool UseQuestSystem() const;
    std::shared_ptr<Quest> CurrentLevelsQuest() const;
    float threshold() const;

    int LastTileUnlocked() const { return lastTileUnlocked; }
    void RegisterThisTile(int index, TileButtonSlate* slate);
    TileButtonSlate* RegisteredTile(int index) const;

    virtual void GenerateLevelsDictionary();
    virtual TileStates PostGenerateDictionary(TileStates fullDictionary) = 0;
    virtual TileState PostGenerateTileState(TileState tileState, int myIndex, const TileStates& fullDictionary) = 0;
    virtual LevelState PostGenerateLevelState(LevelState levelState, int myIndex, int myParentIndex,
                                              const TileStates& fullDictionary) = 0;
    virtual LevelStateEnum GetSingleLevelState(int levelIndex, float& beated);
    virtual void TileClickedListener(int Tile, const std::vector<int>& Levels);
    virtual void QuestClickerListener(int) {}
    virtual void TileLockedClicked(int Tile) = 0;
    virtual void BackToMenu() = 0;

    // Bound to a scene button: opens the quest pop-up.
    void LoadQuestUIScene();
    void AndroidBackButtonPressed(bool HayPopup);

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override;

  protected:
    int lastTileUnlocked = 0;

  private:
    void ResolveSingleton();
    static engine::Weak<LevelsMenuManager_Template> _instance;
    std::vector<std::pair<int, engine::Weak<TileButtonSlate>>> registry_;
    bool registryMade_ = false;
    std::optional<int> backToken_;
};

class LevelsMenuManager : public engine::ComponentT<LevelsMenuManager, LevelsMenuManager_Template> {
  public:
    // How many times a locked tile was pressed (nothing else happens).
    int lockedClicks = 0;

    TileStates PostGenerateDictionary(TileStates fullDictionary) override { return fullDictionary; }
    TileState PostGenerateTileState(TileState tileState, int, const TileStates&) override { return tileState; }
    LevelState PostGenerateLevelState(LevelState levelState, int, int, const TileStates&) override {
        return levelState;
    }
    void TileLockedClicked(int) override { ++lockedClicks; }
    void BackToMenu() override;
};

// Module "LevelsMenu": registered with the loader, which does not start it by default.
void RegisterLevelsMenuModule();
