#pragma once

// A returning player's quests for the quest list's tests, put in the loaded profile as the quest
// manager keeps them: quests 7 and 2 completed with their rewards waiting (collectable through
// the manager), quest 5 active and subscribed, quest 1 collected. Each quest has one condition
// kept in the profile's list of its kind, so that the quests find their conditions again after
// the profile is saved and loaded.
//
//   run.seed = [] { questtest::SeedQuests(); };   // once the splash has ended

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gameflow/flow/GameFlow.h"
#include "player/quests/QuestConditions.h"
#include "player/quests/QuestProfile.h"
#include "player/quests/QuestRecords.h"
#include "progression/quests/QuestManager.h"

namespace questtest {

inline constexpr int kReward2 = 120;

// A quest of one condition of `kind` with the target `target`, not yet in any list.
inline std::shared_ptr<Quest> NewQuest(int id, int reward, const std::string& kind, int target,
                                       const std::string& desc) {
    auto q = std::make_shared<Quest>(id, "OPTIONAL", 10, "<QUESTS_TITLE>", desc, reward, 0);
    q->UniqueID(QuestManager::GenerateUniqueID(*q));
    std::shared_ptr<QuestCondition> c = QuestProfile::AddCondition(kind);
    if (!c) {
        ADD_FAILURE() << "no condition of kind " << kind;
        return q;
    }
    c->SET_QuestCondition(1, q->UniqueID(), kind, q, "<QUESTS_TITLE>", desc, target, 0);
    q->_DefineQuestConditions({c});
    return q;
}

// Meets every condition of the quest and completes it, as the manager does on a validation.
inline void Complete(Quest& q) {
    for (const auto& c : q.Conditions()) c->isCompleted(true);
    q.ValidateQuest();
}

inline void SeedQuests() {
    QuestManager* m = QuestManager::i();
    ASSERT_TRUE(m) << "the quest manager runs in the game";
    const std::string win = "<QUEST_DESC_WIN_LEVELS>", share = "<QUEST_DESC_SHARE>";
    for (auto [id, reward] : {std::pair{7, 80}, std::pair{2, kReward2}}) {
        std::shared_ptr<Quest> q = NewQuest(id, reward, "LEVELS", 3, win);
        Complete(*q);
        m->CompletedQuest().push_back(q);
        m->FixQuestReferencesCollectableQuest(q);
    }
    std::shared_ptr<Quest> active = NewQuest(5, 60, "LEVELS", 5, win);
    if (auto* levels = dynamic_cast<QuestCondition_Levels*>(active->Conditions().front().get())) levels->CurrentProgress = 2;
    m->AddQuest(active, true);
    std::shared_ptr<Quest> collected = NewQuest(1, 40, "SHARE", 1, share);
    Complete(*collected);
    collected->ForceCollect();
    m->CompletedQuest().push_back(collected);
}

}  // namespace questtest
