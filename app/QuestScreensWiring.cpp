#include "app/QuestScreensWiring.h"

#include "player/quests/QuestRecords.h"
#include "progression/questscreens/QuestUIManager.h"
#include "progression/quests/QuestManager.h"

void WireQuestScreens() {
    QuestScreensServices::Reset();
    RegisterQuestPopUp();
    QuestScreensServices& s = QuestScreensServices::Get();
    s.Manager = [] { return QuestManager::i() != nullptr; };
    s.ActiveQuests = [] {
        QuestManager* m = QuestManager::i();
        return m ? m->ActiveQuests() : QuestList{};
    };
    s.CompletedQuests = [] {
        QuestManager* m = QuestManager::i();
        return m ? m->CompletedQuest() : QuestList{};
    };
    s.IsLevelsQuest = [](const Quest& q) {
        QuestManager* m = QuestManager::i();
        return m ? m->isLevelsQuest(q) : q.Type() == QuestUIManager::LEVELS_QUEST;
    };
    s.CollectThisQuest = [](Quest& q) {
        if (QuestManager* m = QuestManager::i()) m->CollectThisQuest(q.Self());
    };
    s.SetLastQuestButtonClicked = [](engine::RectTransform* rt) {
        QuestManager_Template::LastQuestButtonClickedByPlayer = engine::Weak<engine::RectTransform>(rt);
    };
}
