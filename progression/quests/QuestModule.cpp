// The game's quest manager (parameter builders, the reward) and the module's start.

#include "engine/Scene.h"
#include "framework/Trace.h"
#include "framework/tables/DBReader.h"
#include "player/profile/CurrencyManager.h"
#include "player/profile/GameFlowHooks.h"
#include "player/profile/LevelSession.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "player/settings/GameBehaviour.h"
#include "progression/quests/QuestManager.h"

namespace {

ValidateParameters Params(int int1, bool bool1) {
    ValidateParameters p;
    p.ParameterInt1 = int1;
    p.ParameterBool1 = bool1;
    return p;
}

// With no session running the answer is false, so RUSH can be asked for its parameters outside a
// level.
bool SessionWon() {
    LevelSession* s = GameFlowHooks::Get().Session();
    return s && s->PlayerWon();
}

// Without a profile the count is 0. The behaviour hook may be unset or may return null; in both
// cases the win threshold comes from a default-made GameBehaviour.
int WonLevels() {
    Profile* p = ProfileServices::Get().Profile_();
    if (!p) return 0;
    const auto& hook = ProfileServices::Get().Behaviour;
    const GameBehaviour* gb = hook ? hook() : nullptr;
    return p->GetHistory_DistinctLevelsCompleted(gb ? gb->LevelWonThreshold : GameBehaviour{}.LevelWonThreshold);
}

// The quest of a table row: its conditions are made in the game flow's profile.
std::shared_ptr<Quest> BuildQuest(const BBDDQuest& row) {
    auto quest = std::make_shared<Quest>(row.ID, row.Type, row.Parent_Levels_Menu_ID, row.Quest_Title_Key,
                                         row.Quest_Desc_Key, row.Reward, row.QuestParent);
    // The unique ID has to be set before the loop, since SET_QuestCondition passes it on to each
    // condition.
    quest->UniqueID(QuestManager_Template::GenerateUniqueID(row.Type, row.ID));
    QuestConditionList conditions;
    for (const BBDDQuestCondition& c : row.Conditions) {
        // The condition also lands in the profile's list for its kind, so building the same row
        // twice adds its conditions there twice.
        auto made = QuestProfile::AddCondition(c.Type);
        // A kind that the profile cannot make is left out and the quest keeps the rest: LEVELS,
        // SHARE and BOGUS give two conditions.
        if (!made) continue;
        made->SET_QuestCondition(c.ID, quest->UniqueID(), c.Type, quest, c.Condition_Title_Key,
                                 c.Condition_Desc_Key, c.Parameter1, c.Parameter2);
        conditions.push_back(std::move(made));
    }
    quest->_DefineQuestConditions(std::move(conditions));
    return quest;
}

}  // namespace

ValidateParameters QuestManager::SuperFlashParameters() { return Params(0, true); }
ValidateParameters QuestManager::ShareParameters() { return Params(0, true); }
// The session is looked up once so that the ID and the result belong to the same one. A won
// session whose level ID is 7 gives 7 and true; no session gives 0 and false.
ValidateParameters QuestManager::PageParameters() {
    LevelSession* s = GameFlowHooks::Get().Session();
    return Params(s ? s->Parameters().ID : 0, s && s->PlayerWon());
}
ValidateParameters QuestManager::LevelsParameters() { return Params(WonLevels(), true); }
ValidateParameters QuestManager::HintParameters() { return Params(0, true); }
ValidateParameters QuestManager::FlashParameters() { return Params(0, true); }
ValidateParameters QuestManager::HiddenParameters() { return Params(0, true); }
ValidateParameters QuestManager::ShopParameters() { return Params(0, true); }
ValidateParameters QuestManager::PlayParameters() { return Params(0, false); }
ValidateParameters QuestManager::RushParameters() { return Params(0, SessionWon()); }
ValidateParameters QuestManager::StarsParameters() { return Params(WonLevels(), false); }
ValidateParameters QuestManager::MoneyParameters() {
    CurrencyManager* m = CurrencyManager::i();
    return Params(m ? m->GetCurrency(CurrencyManager::MONEY) : 0, false);
}

// Returns a handler instead of the values, so the session or profile is read when the handler is
// called, not when it is looked up. A null handler means the kind is unknown.
ValidateParameterHandler QuestManager::GetParametersOfType(const std::string& type) {
    static const std::pair<const char*, ValidateParameters (*)()> builders[] = {
        {"SUPERFLASH", &SuperFlashParameters}, {"SHARE", &ShareParameters},
        {"TILE", &PageParameters},             {"LEVELS", &LevelsParameters},
        {"HINT", &HintParameters},             {"FLASH", &FlashParameters},
        {"HIDDEN", &HiddenParameters},         {"SHOP", &ShopParameters},
        {"PLAY", &PlayParameters},             {"RUSH", &RushParameters},
    };
    // The match is exact and case-sensitive: "share" finds nothing. The handler keeps its own copy
    // of the function pointer.
    for (const auto& [key, build] : builders)
        if (type == key) return [build] { return build(); };
    Trace::LogError("QM: No encuentro el tipo de PARAMETRO!");
    return nullptr;
}

// Pays without asking whether the quest was paid before, so the caller must let a quest through
// once.
void QuestManager::QuestCollected(const std::shared_ptr<Quest>& quest) {
    Trace::Log("QM: Quest Collected! " + quest->Type() + "(" + std::to_string(quest->ID()) + ") => +" +
               std::to_string(quest->Reward()));
    CurrencyManager* money = CurrencyManager::i();
    if (!money) {
        Trace::LogError("QM: no currency manager; the reward of " + quest->Type() + " cannot be paid");
        return;
    }
    // Stays empty when there is no clicked button; the reward is still paid, just without a start
    // point for the coins.
    std::optional<CurrencyVector3> from;
    engine::RectTransform* button = LastQuestButtonClickedByPlayer.Get();
    if (button) {
        const engine::Vector3 p = button->position();
        from = CurrencyVector3{p.x, p.y, p.z};
    }
    money->AddCurrency_UpdateUIAnimate(CurrencyManager::MONEY, quest->Reward(), button != nullptr, from,
                                       std::nullopt, "singlecoin", true, 0.5f);
}

bool QuestManager::isANYQuestReadyToCollect() {
    for (const auto& q : CompletedQuest())
        if (q && q->isCompleted() && !q->isCollected()) return true;
    return false;
}

void QuestInitialize::Initialize(VelmorInitParameters parameters) {
    auto* manager = parameters.gameObject->AddComponent<QuestManager>();
    // Copied into the loader's callback, which may run after this function and its parameters are
    // gone.
    auto callback = parameters.Callback;
    if (!parameters.ScriptableObjectLoaderHelper) {
        // No asset can come: the module is ready, with the quests off.
        manager->Initialize(nullptr);
        if (callback) callback();
        return;
    }
    // The host may be destroyed before the asset comes. The weak reference then gives null and the
    // set-up is skipped, but the callback still runs, so whoever waits for the module is not left
    // hanging.
    engine::Weak<QuestManager> weak(manager);
    parameters.ScriptableObjectLoaderHelper(QuestManager::prefsPathFromResources,
                                            [weak, callback](SettingsAsset asset) {
                                                if (QuestManager* m = weak.Get()) m->Initialize(asset);
                                                if (callback) callback();
                                            });
}

// Each hook looks up the profile or the manager when it is called, so the hooks can be installed
// before either exists.
void InstallQuestHooks() {
    NO_DBREADER::SetQuestTransform(&BuildQuest);
    QuestServices& hooks = QuestServices::Get();
    hooks.Profile = []() -> QuestProfile* {
        Profile* p = ProfileServices::Get().Profile_();
        return p ? &p->Quests : nullptr;
    };
    // A manager that is not initialised offers no first quest; the two hooks below ask just for a
    // manager.
    hooks.FirstLevelsMenuQuest = []() -> std::shared_ptr<Quest> {
        QuestManager* m = QuestManager::i();
        return m && m->IsInitialized() ? m->FirstLevelsMenuQuest() : nullptr;
    };
    hooks.GenerateDefaultListOfQuest = []() -> std::optional<QuestList> {
        QuestManager* m = QuestManager::i();
        return m ? m->GenerateDefaultListOfQuest() : std::nullopt;
    };
    hooks.GetParametersOfType = [](const std::string& type) -> ValidateParameterHandler {
        QuestManager* m = QuestManager::i();
        return m ? m->GetParametersOfType(type) : nullptr;
    };
}

void RegisterQuestModules() {
    // Clears the static state of an earlier start before the new hooks and the new manager use it.
    QuestManager_Template::ResetStaticState();
    InstallQuestHooks();
    QuestInitialize::AttachToInitialization();
}
