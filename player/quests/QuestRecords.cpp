/*
 * Carries out the life of a quest: its conditions are checked one by one, the quest completes once
 * they allow it, and its reward is then collected. Validate on a condition changes only that
 * condition and raises its event; the quest itself moves on when ValidateQuest is called, and
 * Collect works only after that. Quests reach the profile and the parameter builders through the
 * one shared QuestServices, so its hooks must be set before the calls that use them. The JSON
 * methods save both records apart, tied together only by the unique ID.
 */
#include "player/quests/QuestRecords.h"

#include "framework/JsonField.h"
#include "framework/Trace.h"
#include "player/quests/QuestProfile.h"

using Json = nlohmann::ordered_json;

// One instance for the whole program, built on the first call.
QuestServices& QuestServices::Get() {
    static QuestServices services;
    return services;
}

// Assigns over the shared instance, so references taken from Get() stay valid but find every hook
// unset afterwards.
void QuestServices::Reset() { Get() = QuestServices{}; }

namespace {

// A missing key leaves the value alone, null clears it, a text replaces it. Any other type is
// logged and ignored, since this ID is what ties a condition to its quest.
void ReadUniqueID(const Json& j, std::optional<std::string>& out) {
    const auto it = j.find("_uniqueID");
    if (it == j.end()) return;
    if (it->is_null())
        out.reset();
    else if (it->is_string())
        out = it->get<std::string>();
    else
        Trace::LogWarning("Save: the stored \"_uniqueID\" is not a text; it keeps its value");
}

// The same cases as ReadUniqueID, but a value of a wrong type is passed over silently.
void ReadOptionalText(const Json& j, const char* key, std::optional<std::string>& out) {
    const auto it = j.find(key);
    if (it == j.end()) return;
    if (it->is_null())
        out.reset();
    else if (it->is_string())
        out = it->get<std::string>();
}

// Unset is written as null, which the two readers above turn back into unset; an empty text stays
// a text.
Json OptionalText(const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); }

}  // namespace

// ---- Quest_Template ----

Quest_Template::Quest_Template(int id, std::string type, int tiletoplace, std::string titlekey,
                               std::string desckey, int reward, int questParent)
    : _ID(id),
      _Type(std::move(type)),
      _TileToPlaceAfter(tiletoplace),
      _Title_Key(std::move(titlekey)),
      _Desc_Key(std::move(desckey)),
      _Reward(reward),
      _QuestParent(questParent) {}

Quest_Template::Quest_Template(int id, std::string type, int tiletoplace, std::string titlekey,
                               std::string desckey, int reward, int questParent,
                               QuestConditionList conditions)
    : Quest_Template(id, std::move(type), tiletoplace, std::move(titlekey), std::move(desckey),
                     reward, questParent) {
    // Sets the list even when it is empty, so Conditions() will not look in the profile for this
    // quest.
    _Conditions = std::move(conditions);
}

// The enable_shared_from_this base starts fresh, as the copy has its own owner. Subscribers are
// not copied. Give the copy its unique ID before its conditions are first read, because that read
// looks them up by ID and keeps the result.
Quest_Template::Quest_Template(const Quest_Template& q)
    : std::enable_shared_from_this<Quest_Template>(),
      _ID(q._ID),
      _Type(q._Type),
      _TileToPlaceAfter(q._TileToPlaceAfter),
      _Title_Key(q._Title_Key),
      _Desc_Key(q._Desc_Key),
      _Reward(q._Reward),
      _QuestParent(q._QuestParent),
      _isCompleted(q._isCompleted),
      _isCollected(q._isCollected) {}

// Raises no event. As the collection stays, a collected quest that is completed again is turned
// away by Collect.
void Quest_Template::ResetQuest() {
    _isCompleted = false;
    for (const auto& c : Conditions())
        if (c) c->ResetCondition();
}

// Without a subscriber nothing is marked, so the reward can still be collected later.
void Quest_Template::Collect() {
    if (_isCollected || !_isCompleted || OnQuestCollected.Empty()) return;
    // Set before the event, so a handler that calls Collect again returns at the check above.
    _isCollected = true;
    OnQuestCollected.Raise(static_cast<Quest&>(*this));
    OnQuestCollected.Clear();
}

const QuestConditionList& Quest_Template::Conditions() { return MutableConditions(); }

QuestConditionList& Quest_Template::MutableConditions() {
    // Looked up once and then kept, also when empty. A first read before there is a profile
    // therefore leaves the quest without conditions until _DefineQuestConditions gives it a list.
    if (!_Conditions) {
        QuestProfile* profile = QuestServices::Get().Profile_();
        _Conditions = profile ? profile->GetMyListOfConditions(static_cast<Quest&>(*this))
                              : QuestConditionList{};
    }
    return *_Conditions;
}

// Looks at the priority flag alone: an unmet priority condition blocks even when it is marked as
// not required.
bool Quest_Template::ArePriorityConditionsCompleted() {
    for (const auto& c : Conditions())
        if (c && c->isConditionHasPriority && !c->isCompleted()) return false;
    return true;
}

// Example: with one met condition, one unmet but not required, and one null entry, the result is
// true; a further unmet required one makes it false.
bool Quest_Template::ValidateMe() {
    for (const auto& c : Conditions())
        if (c && !c->isCompleted() && !c->isConditionNotRequiredCondition) return false;
    return true;
}

// The argument is not read; the whole quest is checked whichever condition is passed. A completed
// quest stays completed here even if a condition is later unmet; only ResetQuest takes it back.
void Quest_Template::ValidateQuest(QuestCondition*) {
    if (_isCompleted || !ValidateMe()) return;
    // Set before the event, so handlers see a completed quest and a nested call returns at once.
    _isCompleted = true;
    Trace::Log("QM: Quest " + _Type + " Completed!");
    OnQuestComplete.Raise(static_cast<Quest&>(*this));
}

// Conditions are not written here, as they are saved in the profile's kind lists and found again
// by `_uniqueID`.
void Quest_Template::ToJson(Json& j) const {
    j = Json::object();
    j["isConditionNotRequiredCondition"] = isConditionNotRequiredCondition;
    j["_ID"] = _ID;
    j["_uniqueID"] = OptionalText(_uniqueID);
    j["_Type"] = _Type;
    j["_TileToPlaceAfter"] = _TileToPlaceAfter;
    j["_Title_Key"] = _Title_Key;
    j["_Desc_Key"] = _Desc_Key;
    j["_Reward"] = _Reward;
    j["_QuestParent"] = _QuestParent;
    j["_isCompleted"] = _isCompleted;
    j["_isCollected"] = _isCollected;
}

// Anything but an object changes nothing. A condition list already held is kept, even when the
// unique ID read here differs.
void Quest_Template::FromJson(const Json& j) {
    if (!j.is_object()) return;
    JsonField(j, "isConditionNotRequiredCondition", isConditionNotRequiredCondition);
    JsonField(j, "_ID", _ID);
    ReadUniqueID(j, _uniqueID);
    JsonField(j, "_Type", _Type);
    JsonField(j, "_TileToPlaceAfter", _TileToPlaceAfter);
    JsonField(j, "_Title_Key", _Title_Key);
    JsonField(j, "_Desc_Key", _Desc_Key);
    JsonField(j, "_Reward", _Reward);
    JsonField(j, "_QuestParent", _QuestParent);
    JsonField(j, "_isCompleted", _isCompleted);
    JsonField(j, "_isCollected", _isCollected);
}

// ---- QuestCondition_Template ----

QuestCondition_Template::QuestCondition_Template(int id, std::string type,
                                                 const std::shared_ptr<Quest>& quest,
                                                 std::string titlekey, std::string desckey,
                                                 int parameter1, int parameter2)
    : _ID(id),
      _Type(std::move(type)),
      _Quest(quest),
      _Title_Key(std::move(titlekey)),
      _Desc_Key(std::move(desckey)),
      _Parameter1(parameter1),
      _Parameter2(parameter2) {}

// The copy points to the same quest, without owning it, and starts with no subscribers and no
// unique ID.
QuestCondition_Template::QuestCondition_Template(const QuestCondition_Template& q)
    : std::enable_shared_from_this<QuestCondition_Template>(),
      isConditionNotRequiredCondition(q.isConditionNotRequiredCondition),
      isConditionResetOnSessionStart(q.isConditionResetOnSessionStart),
      isConditionResetOnSessionFinish(q.isConditionResetOnSessionFinish),
      isConditionValidateOnSessionStart(q.isConditionValidateOnSessionStart),
      isConditionValidateOnBeforeSessionFinish(q.isConditionValidateOnBeforeSessionFinish),
      isConditionValidateOnAfterSessionFinish(q.isConditionValidateOnAfterSessionFinish),
      isConditionValidateOnMenuLevelsLoad(q.isConditionValidateOnMenuLevelsLoad),
      isConditionValidateOnMenuLoad(q.isConditionValidateOnMenuLoad),
      isConditionHidden(q.isConditionHidden),
      isConditionHasPriority(q.isConditionHasPriority),
      isConditionDontValidateOnAddQuest(q.isConditionDontValidateOnAddQuest),
      isConditionRevalidable(q.isConditionRevalidable),
      isConditionHasProgress(q.isConditionHasProgress),
      isConditionHasInterface(q.isConditionHasInterface),
      _ID(q._ID),
      _Type(q._Type),
      _Quest(q._Quest),
      _Title_Key(q._Title_Key),
      _Desc_Key(q._Desc_Key),
      _Parameter1(q._Parameter1),
      _Parameter2(q._Parameter2),
      _isCompleted(q._isCompleted) {}

// Leaves the behaviour flags, the completion and the subscribers as they were. Both keys count as
// set afterwards, even when empty, so they are saved as texts and not as null.
void QuestCondition_Template::SET_QuestCondition(int id, std::optional<std::string> uniqueID,
                                                 std::string type,
                                                 const std::shared_ptr<Quest>& quest,
                                                 std::string titlekey, std::string desckey,
                                                 int parameter1, int parameter2) {
    _ID = id;
    _uniqueID = std::move(uniqueID);
    _Type = std::move(type);
    _Quest = quest;
    _Title_Key = std::move(titlekey);
    _Desc_Key = std::move(desckey);
    _Parameter1 = parameter1;
    _Parameter2 = parameter2;
}

void QuestCondition_Template::Validate(const ValidateParameters& parameters) {
    Trace::Log("QM: Validando Condición => " + _Type + "(" + std::to_string(_ID) + ")");
    // A met condition is checked again only if it is revalidable; that is the one way Validate can
    // turn it back to unmet.
    if (_isCompleted && !isConditionRevalidable) return;
    // Priority conditions skip this gate, since an unmet one would otherwise block its own check
    // for good. For the others, an unmet priority condition ends the call before the kind's check,
    // so no count moves and no event is raised. A condition whose quest is unset or gone passes.
    if (!isConditionHasPriority) {
        if (const auto quest = MyQuest(); quest && !quest->ArePriorityConditionsCompleted()) return;
    }
    auto& self = static_cast<QuestCondition&>(*this);
    // The completion is stored before either event, so handlers read the new state. The second
    // event comes with every failed check, not only when a met condition is lost.
    if (Validate_Condition(parameters)) {
        _isCompleted = true;
        OnConditionCompleted.Raise(self);
    } else {
        _isCompleted = false;
        OnConditionDecompleted.Raise(self);
    }
}

void QuestCondition_Template::ValidateNoEvent(const ValidateParameters& parameters) {
    // The order matters: a met condition is not checked at all, so its count cannot move. An unmet
    // one may move its count even when the check fails.
    if (!_isCompleted && Validate_Condition(parameters)) _isCompleted = true;
}

// Either the hook or the handler it returns can be empty, and calling an empty std::function
// throws; in both cases nothing is validated.
void QuestCondition_Template::Validate_NoParameter() {
    const auto& builder = QuestServices::Get().GetParametersOfType;
    ValidateParameterHandler handler = builder ? builder(_Type) : ValidateParameterHandler{};
    if (handler) Validate(handler());
}

// Replaces `j` as a whole, so an override has to call this before adding its own keys. The link to
// the quest is not saved.
void QuestCondition_Template::ToJson(Json& j) const {
    j = Json::object();
    j["isConditionNotRequiredCondition"] = isConditionNotRequiredCondition;
    j["isConditionResetOnSessionStart"] = isConditionResetOnSessionStart;
    j["isConditionResetOnSessionFinish"] = isConditionResetOnSessionFinish;
    j["isConditionValidateOnSessionStart"] = isConditionValidateOnSessionStart;
    j["isConditionValidateOnBeforeSessionFinish"] = isConditionValidateOnBeforeSessionFinish;
    j["isConditionValidateOnAfterSessionFinish"] = isConditionValidateOnAfterSessionFinish;
    j["isConditionValidateOnMenuLevelsLoad"] = isConditionValidateOnMenuLevelsLoad;
    j["isConditionValidateOnMenuLoad"] = isConditionValidateOnMenuLoad;
    j["isConditionHidden"] = isConditionHidden;
    j["isConditionHasPriority"] = isConditionHasPriority;
    j["isConditionDontValidateOnAddQuest"] = isConditionDontValidateOnAddQuest;
    j["isConditionRevalidable"] = isConditionRevalidable;
    j["isConditionHasProgress"] = isConditionHasProgress;
    j["isConditionHasInterface"] = isConditionHasInterface;
    j["_ID"] = _ID;
    j["_uniqueID"] = OptionalText(_uniqueID);
    j["_Type"] = _Type;
    j["_Title_Key"] = OptionalText(_Title_Key);
    j["_Desc_Key"] = OptionalText(_Desc_Key);
    j["_Parameter1"] = _Parameter1;
    j["_Parameter2"] = _Parameter2;
    j["_isCompleted"] = _isCompleted;
}

// Restores the completion without any event. The quest link stays as it was, so a newly made
// condition has no quest until SetMyParentQuest or SET_QuestCondition gives it one.
void QuestCondition_Template::FromJson(const Json& j) {
    if (!j.is_object()) return;
    JsonField(j, "isConditionNotRequiredCondition", isConditionNotRequiredCondition);
    JsonField(j, "isConditionResetOnSessionStart", isConditionResetOnSessionStart);
    JsonField(j, "isConditionResetOnSessionFinish", isConditionResetOnSessionFinish);
    JsonField(j, "isConditionValidateOnSessionStart", isConditionValidateOnSessionStart);
    JsonField(j, "isConditionValidateOnBeforeSessionFinish",
              isConditionValidateOnBeforeSessionFinish);
    JsonField(j, "isConditionValidateOnAfterSessionFinish", isConditionValidateOnAfterSessionFinish);
    JsonField(j, "isConditionValidateOnMenuLevelsLoad", isConditionValidateOnMenuLevelsLoad);
    JsonField(j, "isConditionValidateOnMenuLoad", isConditionValidateOnMenuLoad);
    JsonField(j, "isConditionHidden", isConditionHidden);
    JsonField(j, "isConditionHasPriority", isConditionHasPriority);
    JsonField(j, "isConditionDontValidateOnAddQuest", isConditionDontValidateOnAddQuest);
    JsonField(j, "isConditionRevalidable", isConditionRevalidable);
    JsonField(j, "isConditionHasProgress", isConditionHasProgress);
    JsonField(j, "isConditionHasInterface", isConditionHasInterface);
    JsonField(j, "_ID", _ID);
    ReadUniqueID(j, _uniqueID);
    JsonField(j, "_Type", _Type);
    ReadOptionalText(j, "_Title_Key", _Title_Key);
    ReadOptionalText(j, "_Desc_Key", _Desc_Key);
    JsonField(j, "_Parameter1", _Parameter1);
    JsonField(j, "_Parameter2", _Parameter2);
    JsonField(j, "_isCompleted", _isCompleted);
}

// ---- QuestCondition ----

void QuestCondition::FireOnProgressChange() {
    // Does not compare counts itself; the caller decides when progress has moved.
    if (!OnProgressChange.Empty()) OnProgressChange.Raise(*this);
}

// Writes to the log only; the completion is set by the validation that calls the kind's check.
void QuestCondition::LogMet() const { Trace::Log(_Type + " Condition Cumplida"); }
