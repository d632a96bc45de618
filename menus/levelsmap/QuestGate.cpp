/*
 * Turns the current quest and the player's stars into a gate's look and text. The manager's start
 * event 3 reaches InitializeTile, which picks the state by comparing the gate's number with the
 * quest's place, and InitializeTileState then draws it. Clicks go back to the manager through a
 * handler added on the first start event that finds one.
 */
#include "menus/levelsmap/QuestGate.h"

#include <string>

#include "menus/levelsmap/LevelsMenuManager.h"
#include "player/quests/QuestRecords.h"

void MenuLevelQuestSlate_Template::Awake() {
    LevelsMenuManager_Template* m = LevelsMenuManager_Template::i();
    if (!m) return;
    // The handler holds a weak reference, so an event that outlives the gate does nothing instead
    // of using a dead object.
    engine::Weak<MenuLevelQuestSlate_Template> self(this);
    startToken_ = m->OnStartLevelsMenu_3_Quests.Add(
        [self](std::shared_ptr<Quest> quest, int stars) {
            if (MenuLevelQuestSlate_Template* g = self.Get()) g->InitializeTile(std::move(quest), stars);
        },
        this);
    subscribed_ = true;
}

void MenuLevelQuestSlate_Template::OnDisable() {
    if (!subscribed_) return;
    if (LevelsMenuManager_Template* m = LevelsMenuManager_Template::i()) m->OnStartLevelsMenu_3_Quests.Remove(startToken_);
    subscribed_ = false;
}

void MenuLevelQuestSlate_Template::InitializeTile(std::shared_ptr<Quest> quest, int n) {
    // The start event can arrive again; the flag keeps a click from reaching the manager once per
    // start.
    if (!clickHooked_)
        if (LevelsMenuManager_Template* m = LevelsMenuManager_Template::i()) {
            engine::Weak<LevelsMenuManager_Template> manager(m);
            OnTileClicked.Add([manager](int tile) {
                if (LevelsMenuManager_Template* live = manager.Get()) live->QuestClickerListener(tile);
            });
            clickHooked_ = true;
        }
    // Without a current levels quest the gate has nothing to show: its hidden look, no text.
    if (!quest) {
        InitializeTileState(MenuLevelQuestState(TileNumber, QuestStateEnum::Hidden), n, nullptr);
        return;
    }
    QuestStateEnum state = QuestStateEnum::Uncompleted;
    // With the place at 4, gate 3 counts as completed even while the quest is open, and gates 4
    // and 5 are uncompleted until it is done.
    if (TileNumber < quest->TileToPlaceAfter() || quest->isCompleted()) state = QuestStateEnum::Completed;
    InitializeTileState(MenuLevelQuestState(TileNumber, state), n, quest.get());
}

void MenuLevelQuestSlate_Template::DumpState(nlohmann::json& out) const {
    out["tile"] = TileNumber;
    const engine::Vector2 at = levelsmap::ScreenCentre(gameObject());
    out["screen"] = {at.x, at.y};
    engine::Label* l = LevelText.Get();
    out["text"] = l ? l->text() : std::string();
    engine::Image* img = TileImage.Get();
    out["look"] = img && img->sprite ? img->sprite->name : std::string();
}

void MenuLevelQuestSlate::InitializeTileState(const MenuLevelQuestState& state, int n, Quest* quest) {
    std::string text;
    if (quest) {
        const QuestConditionList& conditions = quest->Conditions();
        const int place = quest->TileToPlaceAfter();
        // A quest without conditions has no goal to show, so the gate gives the plain star count
        // wherever it stands. This test also guards the front() call below.
        if (conditions.empty()) {
            text = "Stars: \n" + std::to_string(n);
        } else if (place < TileNumber) {
            text = "Locked";
        } else if (place == TileNumber && state.State != QuestStateEnum::Completed) {
            text = "Stars: \n" + std::to_string(n) + "/" + std::to_string(conditions.front()->Parameter1());
        }
    }
    // Text is set even when empty, which clears what an earlier start left.
    if (engine::Label* l = LevelText.Get()) l->SetText(text);
    if (engine::Image* img = TileImage.Get()) {
        switch (state.State) {
            case QuestStateEnum::Completed:
                img->sprite = TileCompletedImg;
                break;
            case QuestStateEnum::Uncompleted:
                img->sprite = TileUncompletedImg;
                break;
            case QuestStateEnum::Hidden:
                img->sprite = TileHiddenImg;
                break;
        }
    }
}
