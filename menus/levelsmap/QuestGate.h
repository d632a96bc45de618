#pragma once

// A quest gate on the levels map's path: it stands at the place of the current levels quest
// and shows the player's stars against what the quest asks, "Locked" behind the quest's place
// and nothing before it. One kind of map tile.
//
//   auto* gate = go->AddComponent<MenuLevelQuestSlate>();
//   gate->TileNumber = 4;                 // compared with the quest's TileToPlaceAfter
// The gate subscribes to the manager's start event 3 when it is created.

#include <memory>

#include "engine/Object.h"
#include "engine/gfx/Graphic.h"
#include "menus/levelsmap/MapSignal.h"
#include "menus/levelsmap/TileButtons.h"

class Quest;

enum class QuestStateEnum { Hidden = 0, Uncompleted = 1, Completed = 2 };

class MenuLevelQuestState_Template {
  public:
    int TileNumber_ID = 0;
    QuestStateEnum State = QuestStateEnum::Uncompleted;
    MenuLevelQuestState_Template() = default;
    explicit MenuLevelQuestState_Template(int id) : TileNumber_ID(id) {}
    MenuLevelQuestState_Template(int id, QuestStateEnum state) : TileNumber_ID(id), State(state) {}
};

class MenuLevelQuestState : public MenuLevelQuestState_Template {
  public:
    using MenuLevelQuestState_Template::MenuLevelQuestState_Template;
};

class MenuLevelQuestSlate_Template : public engine::Component, public IIsATile {
  public:
    engine::Weak<engine::Label> LevelText;
    engine::Weak<engine::Image> TileImage;
    engine::SpritePtr TileCompletedImg, TileUncompletedImg, TileHiddenImg;
    int TileNumber = 0;
    MapSignal<int> OnTileClicked;

    engine::GameObject* TileObject() override { return gameObject(); }
    int myTileNumber() const override { return TileNumber; }

    // Start event 3.
    void InitializeTile(std::shared_ptr<Quest> currentLevelsQuest, int numberOfCompletedLevels);
    virtual void InitializeTileState(const MenuLevelQuestState& tileState, int numberOfCompletedLevels,
                                     Quest* quest) = 0;
    virtual void Clicked() {}

    void Awake() override;
    void OnDisable() override;
    void DumpState(nlohmann::json& out) const override;

  private:
    GEventListenerToken startToken_{};
    bool subscribed_ = false;
    bool clickHooked_ = false;
};

class MenuLevelQuestSlate : public engine::ComponentT<MenuLevelQuestSlate, MenuLevelQuestSlate_Template> {
  public:
    void InitializeTileState(const MenuLevelQuestState& tileState, int numberOfCompletedLevels,
                             Quest* quest) override;
    void RemapReferences(const engine::CloneMap& map) override {
        map.RemapField(LevelText);
        map.RemapField(TileImage);
    }
};
