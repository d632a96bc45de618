#pragma once

// Module "Quests": keeps the quests of the saved profile (player/quests) connected to the
// game. The manager routes each validation request to the subscribed conditions of one kind,
// validates kinds automatically on five game-flow signals, moves completed quests to the
// completed list, pays the coin reward when a quest is collected, moves the levels path on,
// hands out the unique IDs that link a quest to its conditions and lights the quest button.
//
//   QuestManager::i()->ValidateAllConditions("SHARE");       // after a share
//   QuestManager::i()->CollectThisQuest(quest);               // the quest list's collect button
//   auto gate = QuestManager::i()->CurrentLevelsQuests();     // the levels map's quest gate
//
// Quests come from the table "QUEST" through the reader (framework/tables/DBReader.h), which
// gives single quests by ID only: what reaches a player is the first levels-path quest (when
// the game flow's UseMapQuests is set) and whatever the saved profile already holds. The
// manager never saves the profile; the game flow does.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/gfx/RectTransform.h"
#include "framework/SettingsResources.h"
#include "framework/VelmorInitializer.h"
#include "player/quests/QuestProfile.h"

class QuestManager;

enum class QuestFlowSignal {
    StartSession,
    BeforeSessionFinish,
    AfterSessionFinish,
    MenuLevelsSceneLoaded,
    MenuSceneLoaded
};

// What the manager asks of the game flow above it; the app fills it at start-up.
struct QuestManagerServices {
    // Subscribes the handler to one of the flow's signals and answers what takes it out
    // again. Unset: nothing is subscribed.
    std::function<std::function<void()>(QuestFlowSignal, std::function<void()>)> SubscribeFlow;

    static QuestManagerServices& Get();
    static void Reset();
};

// Settings asset "QuestSettings".
struct QuestSettings {
    static constexpr const char* folder = "Assets/VelmorPlugins/Quests/Resources";
    static constexpr const char* fileName = "QuestSettings.asset";
    static std::string AssetLocation() { return std::string(folder) + "/" + fileName; }

    // Table ID of the first levels-path quest.
    int FirstLevelsMenuQuestID = 1;

    // False with `error` set when the asset is not a settings object.
    static bool Read(const nlohmann::ordered_json& asset, QuestSettings& out, std::string* error);
};

class QuestManager_Template : public engine::Component {
  public:
    using ValidateHandler = std::function<void(const ValidateParameters&)>;
    static constexpr const char* prefsPathFromResources = "QuestSettings";

    // The quest row the player tapped last (set and cleared by the quest list).
    static inline engine::Weak<engine::RectTransform> LastQuestButtonClickedByPlayer;

    QuestEvent<Quest> OnQuestCollected;
    QuestEvent<Quest> OnQuestCompleted;
    QuestEvent<QuestCondition> OnConditionCompleted;
    QuestEvent<QuestCondition> OnConditionDecompleted;

    // The auto-check lists: created on the first addition, a condition may stand twice.
    std::optional<QuestConditionList> ConditionValidateOnSessionStart;
    std::optional<QuestConditionList> ConditionValidateOnBeforeSessionFinish;
    std::optional<QuestConditionList> ConditionValidateOnAfterSessionFinish;
    std::optional<QuestConditionList> ConditionValidateOnMenuLevels;
    std::optional<QuestConditionList> ConditionValidateOnMenu;

    ~QuestManager_Template() override;

    // The stored manager; when none is stored, the first one among the loaded objects.
    static QuestManager* i();
    static QuestManager* instance() { return i(); }
    void ResolveSingleton();
    // Forgets the singleton (a fresh run).
    static void ResetStaticState();

    // The profile's lists (empty stand-ins without a profile).
    QuestList& ActiveQuests();
    void ActiveQuests(QuestList list);
    QuestList& CompletedQuest();
    void CompletedQuest(QuestList list);
    std::shared_ptr<Quest> CurrentLevelsQuests();
    void CurrentLevelsQuests(std::shared_ptr<Quest> quest);
    // The game flow's UseMapQuests.
    bool UseMapQuestsSystem() const;
    virtual std::string LevelsQuest() const = 0;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    // Start-up with the settings asset: re-links and subscribes the profile's quests. A null
    // asset or one that is not a settings object leaves the quests off: an error line, the
    // manager disabled; false.
    bool Initialize(SettingsAsset mySettings);
    bool IsInitialized() const { return initialized_; }

    void FixQuestReference_AllActiveQuests();
    void FixQuestReference_AllCompletedQuests();
    void FixQuestReference_AllCollectableQuests();
    void FixQuestReference_CurrentLevelsQuest();
    void FixQuestReferences(const std::shared_ptr<Quest>& quest);
    void FixQuestReferencesCollectableQuest(const std::shared_ptr<Quest>& quest);
    // Conditions with save hooks keep their loaded object (the one the profile saves).
    void FixInterfaceOnList(QuestList* list);
    void FixInterfaceQuest(const std::shared_ptr<Quest>& quest);
    void ResolveEventsDictionary();

    virtual ValidateParameterHandler GetParametersOfType(const std::string& type) = 0;
    virtual std::optional<QuestList> GenerateDefaultListOfQuest();
    virtual std::shared_ptr<Quest> FirstLevelsMenuQuest();

    void ValidateAllConditions(const std::string& type);
    void ValidateFullQuest(const std::shared_ptr<Quest>& quest);
    void ValidateSingleCondition(const std::shared_ptr<QuestCondition>& condition);
    void ResetAllConditions(const std::string& type);
    void ResetAllQuestConditions(const std::shared_ptr<Quest>& quest);

    std::shared_ptr<Quest> GetQuestFromBBDD(int ID);
    void AddQuest(const std::shared_ptr<Quest>& quest, bool DontValidate);
    void AddQuest(int ID, bool DontValidate);

    void ConditionCompleted_Listener(const std::shared_ptr<QuestCondition>& condition);
    void ConditionDeCompleted_Listener(const std::shared_ptr<QuestCondition>& condition);
    void QuestCompleted_Listener(const std::shared_ptr<Quest>& quest);
    void ForceNextLevelsQuest(bool DiscardCurrentQuest);
    void NextLevelsQuest();

    void _AddFullQuestToEventsAndListeners(const std::shared_ptr<Quest>& quest);
    void _AddConditionToEvents(const std::shared_ptr<QuestCondition>& cond);
    void _RemoveAllListenersAndEventsFromAQuest(const std::shared_ptr<Quest>&) {}
    void _AddListenersToQuest(const std::shared_ptr<Quest>& quest);
    void _AddListenersToCondition(const std::shared_ptr<QuestCondition>& cond);
    void _RemoveConditionFromEvents(const std::shared_ptr<QuestCondition>& cond);
    void _RemoveListenersFromCondition(const std::shared_ptr<QuestCondition>& cond);
    void _RemoveListenersFromQuest(const std::shared_ptr<Quest>& quest);
    void _RemoveListenersFromAllRevalidableConditionsInQuest(const std::shared_ptr<Quest>& quest);

    void SubscribeMainAutoCheckMethods();
    void UnSubscribeMainAutoCheckMethods();
    void FireConditionValidateOnSessionStart() { FireAutoCheck(ConditionValidateOnSessionStart); }
    void FireConditionValidateOnBeforeSessionFinish() {
        FireAutoCheck(ConditionValidateOnBeforeSessionFinish);
    }
    void FireConditionValidateOnAfterSessionFinish() {
        FireAutoCheck(ConditionValidateOnAfterSessionFinish);
    }
    void FireConditionValidateOnMenuLevels() { FireAutoCheck(ConditionValidateOnMenuLevels); }
    void FireConditionValidateOnMenu() { FireAutoCheck(ConditionValidateOnMenu); }
    void RebuildAutoChecks();
    void AddAutoCheckFullQuest(const std::shared_ptr<Quest>& quest);
    void FireAutoCheck(const std::optional<QuestConditionList>& list);
    void AddAutoCheck_Condition(const std::shared_ptr<QuestCondition>& cond);
    void RemoveAutoCheck_Condition(const std::shared_ptr<QuestCondition>& cond);

    virtual void QuestCollected(const std::shared_ptr<Quest>& quest) = 0;
    void QuestCollectedListener(const std::shared_ptr<Quest>& quest);
    void _AddQuestCollectedListener(const std::shared_ptr<Quest>& quest);
    void CollectThisQuest(const std::shared_ptr<Quest>& quest);
    void AddNextQuestType(const std::shared_ptr<Quest>& quest);
    bool isLevelsQuest(const Quest& quest) const { return quest.Type() == LevelsQuest(); }
    bool isLevelsQuest(const std::string& type) const { return type == LevelsQuest(); }
    std::shared_ptr<Quest> FindNextLevelsQuest(int previousTile);
    void Reimport_ActiveQuests();

    static std::string GenerateUniqueID(const Quest& q);
    static std::string GenerateUniqueID(const std::string& Type, int ID);
    static bool CheckUniqueID(const std::string& s);

    int FirstLevelsMenuQuestID() const { return settings.FirstLevelsMenuQuestID; }
    const QuestSettings& Settings() const { return settings; }
    // Kind keys with subscribed conditions and how many, for checks and the state dump.
    std::map<std::string, std::size_t> dic() const;
    std::map<std::string, std::size_t> resetDic() const;

    // The match screen's light check (IQuestCompletedSource): a listener of OnQuestCompleted
    // given the quest's unique ID; the id removes it again.
    int AddQuestCompletedListener(std::function<void(const std::string& quest)> listener);
    void RemoveQuestCompletedListener(int id);

    void DumpState(nlohmann::json& out) const override;

  protected:
    QuestProfile* Profile_() const;

    SettingsAsset QuestSettingsObject;
    QuestSettings settings;

  private:
    struct NoArgs {};
    void QuestLight(Quest& quest);
    void UnsubscribeFlowResets(const QuestCondition* cond);
    void ValidateEveryCondition(const std::shared_ptr<Quest>& quest, bool skipAddQuestOnes);

    std::map<std::string, QuestEvent<const ValidateParameters>> ValidateEventDicctionary_Conditions;
    std::map<std::string, QuestEvent<const NoArgs>> ResetEventDicctionary_Conditions;
    std::vector<std::function<void()>> autoCheckSubscriptions_;
    std::multimap<const QuestCondition*, std::function<void()>> flowResets_;
    int nextListener_ = 1;
    bool initialized_ = false;
    QuestList noActive_, noCompleted_;

    static inline engine::Weak<QuestManager> _instance;
};

class QuestManager : public QuestManager_Template {
  public:
    std::string LevelsQuest() const override { return "LEVELSQUEST"; }
    ValidateParameterHandler GetParametersOfType(const std::string& type) override;
    void QuestCollected(const std::shared_ptr<Quest>& quest) override;
    std::optional<QuestList> GenerateDefaultListOfQuest() override {
        return QuestManager_Template::GenerateDefaultListOfQuest();
    }
    std::shared_ptr<Quest> FirstLevelsMenuQuest() override {
        return QuestManager_Template::FirstLevelsMenuQuest();
    }

    // Some quest of the completed list waits for its reward.
    bool isANYQuestReadyToCollect();

    static ValidateParameters SuperFlashParameters();
    static ValidateParameters ShareParameters();
    static ValidateParameters PageParameters();
    static ValidateParameters LevelsParameters();
    static ValidateParameters HintParameters();
    static ValidateParameters FlashParameters();
    static ValidateParameters HiddenParameters();
    static ValidateParameters ShopParameters();
    static ValidateParameters PlayParameters();
    static ValidateParameters RushParameters();
    static ValidateParameters StarsParameters();
    static ValidateParameters MoneyParameters();
};

class QuestInitialize : public VelmorInitializerT<QuestInitialize> {
  public:
    static constexpr const char* Name = "Quests";
    static constexpr bool isRequiredVelmor = false;
    static constexpr const char* ScriptingSymbol = "VM_Q";
    static std::vector<std::string> Dependencies() {
        return {"Localization", "PopUps", "GameFlow: Data Load"};
    }
    void Initialize(VelmorInitParameters parameters) override;
};

// Installs the quest builder of the table reader (a row's conditions are made in the game
// flow's profile) and the records' hooks: the game flow's profile, the manager's first
// levels-path quest, its starting list and its parameter builders.
void InstallQuestHooks();
// Forgets an earlier run's manager, installs the hooks and registers the module.
void RegisterQuestModules();
