#pragma once

// Quests and the common part of their conditions. A quest is a task of one or
// more conditions with a coin reward collected once it is completed. Conditions
// live in the profile's list of their kind (QuestProfile), marked with the
// unique ID of their quest; a quest finds its conditions there the first time
// they are asked for. The quest manager drives all of it; nothing here saves.
//
//   auto q = std::make_shared<Quest>(1, "LEVELSQUEST", 1, "T", "D", 150, 0);
//   q->UniqueID("LEVELSQUEST1");
//   for (auto& c : q->Conditions()) c->Validate(params);
//   if (q->ValidateMe()) ...

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "player/quests/QuestEvent.h"

class Quest;
class QuestCondition;
class QuestProfile;

using QuestList = std::vector<std::shared_ptr<Quest>>;
using QuestConditionList = std::vector<std::shared_ptr<QuestCondition>>;

// The values handed to a condition when it is validated.
struct ValidateParameters {
    int ParameterInt1 = 0;
    int ParameterInt2 = 0;
    int ParameterInt3 = 0;
    float ParameterFloat1 = 0;
    float ParameterFloat2 = 0;
    float ParameterFloat3 = 0;
    bool ParameterBool1 = false;
    bool ParameterBool2 = false;
    bool ParaemterBool3 = false;
    std::string ParameterString1;
    std::string ParameterString2;
    std::string ParameterString3;
};

using ValidateParameterHandler = std::function<ValidateParameters()>;
using ConditionProgressHandler = std::function<void(QuestCondition&)>;

// What the records need of the game flow and the quest manager, as hooks. Unset
// hooks find nothing.
struct QuestServices {
    // The quest part of the game flow's profile; nullptr before there is one.
    std::function<QuestProfile*()> Profile;
    // The quest manager's first levels-path quest.
    std::function<std::shared_ptr<Quest>()> FirstLevelsMenuQuest;
    // The quest manager's starting list of the other quests; nullopt for none.
    std::function<std::optional<QuestList>()> GenerateDefaultListOfQuest;
    // The quest manager's parameter builder of a kind; empty for an unknown kind.
    std::function<ValidateParameterHandler(const std::string& type)> GetParametersOfType;

    static QuestServices& Get();
    static void Reset();
    QuestProfile* Profile_() const { return Profile ? Profile() : nullptr; }
};

class Quest_Template : public std::enable_shared_from_this<Quest_Template> {
  public:
    // Saved with the quest; nothing sets or reads it.
    bool isConditionNotRequiredCondition = false;
    // Raised once when the quest completes, and once when its reward is collected.
    QuestEvent<Quest> OnQuestComplete;
    QuestEvent<Quest> OnQuestCollected;

    Quest_Template() = default;
    Quest_Template(int id, std::string type, int tiletoplace, std::string titlekey,
                   std::string desckey, int reward, int questParent);
    Quest_Template(int id, std::string type, int tiletoplace, std::string titlekey,
                   std::string desckey, int reward, int questParent,
                   QuestConditionList conditions);
    // Copies the row's values and the completion, not the unique ID nor the conditions.
    Quest_Template(const Quest_Template& q);
    Quest_Template& operator=(const Quest_Template&) = delete;
    virtual ~Quest_Template() = default;

    // Not completed, every condition reset; the collection stays.
    virtual void ResetQuest() = 0;
    // Marks a completed, uncollected quest with a collection subscriber collected
    // and raises OnQuestCollected, then drops its subscribers.
    virtual void Collect();

    int ID() const { return _ID; }
    const std::optional<std::string>& UniqueID() const { return _uniqueID; }
    void UniqueID(std::optional<std::string> id) { _uniqueID = std::move(id); }
    const std::string& Type() const { return _Type; }
    int TileToPlaceAfter() const { return _TileToPlaceAfter; }
    const std::string& Title_Key() const { return _Title_Key; }
    const std::string& Desc_Key() const { return _Desc_Key; }
    int Reward() const { return _Reward; }
    int QuestParent() const { return _QuestParent; }
    bool isCompleted() const { return _isCompleted; }
    bool isCollected() const { return _isCollected; }

    // The quest's conditions in order; the first read of a quest without a list
    // takes them from the game flow's profile (an empty list without one).
    const QuestConditionList& Conditions();
    // Whether the quest holds a list already (also an empty one).
    bool HasConditionList() const { return _Conditions.has_value(); }
    void _DefineQuestConditions(QuestConditionList list) { _Conditions = std::move(list); }
    QuestConditionList& MutableConditions();
    void _Re_SetReward(int newReward) { _Reward = newReward; }

    // False while a priority condition is unmet.
    bool ArePriorityConditionsCompleted();
    // Every condition met or not required (true without conditions).
    bool ValidateMe();
    // Completes the quest when it is not completed and ValidateMe holds.
    void ValidateQuest(QuestCondition* condition = nullptr);
    // Collected, without any event.
    void ForceCollect() { _isCollected = true; }
    void NullOnQuestComplete() { OnQuestComplete.Clear(); }
    void NullOnQuestCollected() { OnQuestCollected.Clear(); }

    void ToJson(nlohmann::ordered_json& j) const;
    void FromJson(const nlohmann::ordered_json& j);

  protected:
    int _ID = 0;
    std::optional<std::string> _uniqueID;
    std::string _Type = "OPTIONAL";
    int _TileToPlaceAfter = 10;
    std::string _Title_Key;
    std::string _Desc_Key;
    std::optional<QuestConditionList> _Conditions;
    int _Reward = 0;
    int _QuestParent = 0;
    bool _isCompleted = false;
    bool _isCollected = false;
};

class Quest : public Quest_Template {
  public:
    using Quest_Template::Quest_Template;
    Quest() = default;
    Quest(const Quest& q) : Quest_Template(q) {}
    void ResetQuest() override { Quest_Template::ResetQuest(); }
    std::shared_ptr<Quest> Self() { return std::static_pointer_cast<Quest>(shared_from_this()); }
};

class QuestCondition_Template : public std::enable_shared_from_this<QuestCondition_Template> {
  public:
    // Behaviour flags, set by each kind's BehaviourParameters.
    bool isConditionNotRequiredCondition = false;
    bool isConditionResetOnSessionStart = false;
    bool isConditionResetOnSessionFinish = false;
    bool isConditionValidateOnSessionStart = false;
    bool isConditionValidateOnBeforeSessionFinish = false;
    bool isConditionValidateOnAfterSessionFinish = false;
    bool isConditionValidateOnMenuLevelsLoad = false;
    bool isConditionValidateOnMenuLoad = false;
    bool isConditionHidden = false;
    bool isConditionHasPriority = false;
    bool isConditionDontValidateOnAddQuest = false;
    bool isConditionRevalidable = false;
    bool isConditionHasProgress = false;
    bool isConditionHasInterface = false;

    // Raised when a validation meets the condition / does not meet it.
    QuestEvent<QuestCondition> OnConditionCompleted;
    QuestEvent<QuestCondition> OnConditionDecompleted;

    QuestCondition_Template() = default;
    QuestCondition_Template(int id, std::string type, const std::shared_ptr<Quest>& quest,
                            std::string titlekey, std::string desckey, int parameter1,
                            int parameter2);
    // Copies the completion, identity, targets, quest and keys; not the unique ID.
    QuestCondition_Template(const QuestCondition_Template& q);
    QuestCondition_Template& operator=(const QuestCondition_Template&) = delete;
    virtual ~QuestCondition_Template() = default;

    // Sets the kind's flags (only ever to true).
    virtual void BehaviourParameters() {}
    virtual void SET_QuestCondition(int id, std::optional<std::string> uniqueID, std::string type,
                                    const std::shared_ptr<Quest>& quest, std::string titlekey,
                                    std::string desckey, int parameter1, int parameter2);
    virtual void ResetCondition() { _isCompleted = false; }
    // Whether the condition is met after this validation; may move the count.
    virtual bool Validate_Condition(const ValidateParameters& parameters) = 0;

    // The validation step: the completion gate, the priority gate, the kind's
    // check, then the completion and one of the two events.
    void Validate(const ValidateParameters& parameters);
    // Meets an unmet condition when its check holds; no log, no gate, no event.
    void ValidateNoEvent(const ValidateParameters& parameters);
    // Validate with the quest manager's parameters of this kind.
    void Validate_NoParameter();

    int ID() const { return _ID; }
    const std::optional<std::string>& UniqueID() const { return _uniqueID; }
    void UniqueID(std::optional<std::string> id) { _uniqueID = std::move(id); }
    const std::string& Type() const { return _Type; }
    std::shared_ptr<Quest> MyQuest() const { return _Quest.lock(); }
    std::string Title_Key() const { return _Title_Key.value_or(""); }
    std::string Desc_Key() const { return _Desc_Key.value_or(""); }
    int Parameter1() const { return _Parameter1; }
    int Parameter2() const { return _Parameter2; }
    bool isCompleted() const { return _isCompleted; }
    void isCompleted(bool completed) { _isCompleted = completed; }

    void _Re_Set_Parameters(int par1, int par2) {
        _Parameter1 = par1;
        _Parameter2 = par2;
    }
    void SetMyParentQuest(const std::shared_ptr<Quest>& quest) { _Quest = quest; }
    void NullOnConditionCompleted() { OnConditionCompleted.Clear(); }
    void NullOnConditionDeCompleted() { OnConditionDecompleted.Clear(); }

    virtual void ToJson(nlohmann::ordered_json& j) const;
    virtual void FromJson(const nlohmann::ordered_json& j);

  protected:
    int _ID = 0;
    std::optional<std::string> _uniqueID;
    std::string _Type;
    std::weak_ptr<Quest> _Quest;
    std::optional<std::string> _Title_Key;
    std::optional<std::string> _Desc_Key;
    int _Parameter1 = 0;
    int _Parameter2 = 0;
    bool _isCompleted = false;
};

class QuestCondition : public QuestCondition_Template {
  public:
    using QuestCondition_Template::QuestCondition_Template;
    QuestCondition() = default;
    QuestCondition(const QuestCondition& q) : QuestCondition_Template(q) {}

    // Raised when the count moves without meeting the target; duplicates allowed.
    QuestEvent<QuestCondition> OnProgressChange;

    virtual int GetIntCurrent() const { return 0; }
    virtual int GetIntMax() const { return _Parameter1; }
    virtual float GetFloatCurrent() const { return 0; }
    virtual float GetFloatMax() const { return static_cast<float>(_Parameter1); }

    void FireOnProgressChange();
    std::shared_ptr<QuestCondition> Self() {
        return std::static_pointer_cast<QuestCondition>(shared_from_this());
    }

  protected:
    // The info line of a met condition.
    void LogMet() const;
};
