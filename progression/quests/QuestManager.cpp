/*
 * Keeps the player's quests moving from active to completed to collected, and brings in the
 * follow-up quest at each turn. The quest lists live in the profile; the manager holds
 * subscriptions, grouped by condition type, through which game events validate or reset
 * conditions. A completed condition makes its quest validate itself, and a completed quest comes
 * back to the manager, which moves it between lists and detaches it. Initialize must succeed
 * first, because it links loaded conditions to their quests and fills those subscriptions. Signals
 * of the game flow, subscribed in Awake, trigger the automatic checks.
 */
#include "progression/quests/QuestManager.h"

#include <algorithm>

#include "engine/Scene.h"
#include "framework/FrameworkRandom.h"
#include "framework/JsonField.h"
#include "framework/Trace.h"
#include "framework/tables/DBReader.h"
#include "player/profile/GameFlowHooks.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "player/settings/GameBehaviour.h"
#include "ui/popups/PopUps.h"

using Json = nlohmann::ordered_json;

namespace {

// Slots of the manager's handlers on quests and conditions.
enum Slot : int {
    // A handler is registered under an owner pointer plus one of these numbers, and the same pair
    // is needed to remove it. The numbers keep apart handlers that one owner has on the same
    // event.
    kConditionCompleted = 1,
    kConditionDecompleted,
    kQuestValidate,
    kQuestCompleted,
    kQuestCollected,
    kQuestLight,
    kValidate,
    kReset,
};

constexpr const char* kQuestPopUp = "QuestPopUp";

bool FlowExists() { return GameFlowHooks::Get().FlowExists(); }

// Null when no hook is installed, so callers have to test the result.
const GameBehaviour* Behaviour() {
    const auto& hook = ProfileServices::Get().Behaviour;
    return hook ? hook() : nullptr;
}

// Takes out the first match and no more, so a condition appended twice needs two calls. A list
// that was never created is left that way.
void RemoveOne(std::optional<QuestConditionList>& list, const std::shared_ptr<QuestCondition>& c) {
    if (!list) return;
    const auto it = std::find(list->begin(), list->end(), c);
    if (it != list->end()) list->erase(it);
}

// The list comes into being with its first condition. Nothing checks whether the condition is
// already in it.
void Append(std::optional<QuestConditionList>& list, const std::shared_ptr<QuestCondition>& c) {
    if (!list) list.emplace();
    list->push_back(c);
}

}  // namespace

QuestManagerServices& QuestManagerServices::Get() {
    static QuestManagerServices services;
    return services;
}

// Overwrites the one shared object in place: references obtained from Get() stay valid, but the
// hooks behind them are back to their defaults.
void QuestManagerServices::Reset() { Get() = QuestManagerServices{}; }

// Reads into a temporary, so `out` changes only when the asset is an object.
bool QuestSettings::Read(const Json& asset, QuestSettings& out, std::string* error) {
    if (!asset.is_object()) {
        if (error) *error = "the settings are not an object";
        return false;
    }
    QuestSettings read;
    JsonField(asset, "FirstLevelsMenuQuestID", read.FirstLevelsMenuQuestID);
    out = read;
    return true;
}

// ---- singleton and lists ----

QuestManager_Template::~QuestManager_Template() { UnSubscribeMainAutoCheckMethods(); }

// Uses the remembered manager while it is alive and otherwise searches the scene, storing what it
// finds. The result is null when the scene has no manager.
QuestManager* QuestManager_Template::i() {
    if (QuestManager* m = _instance.Get()) return m;
    _instance = engine::FindObjectOfType<QuestManager>();
    return _instance.Get();
}

// The first living manager keeps the place; a later one does not replace it. The cast is needed
// because the code runs in the base class, and an object that is not a QuestManager is not
// registered.
void QuestManager_Template::ResolveSingleton() {
    if (_instance.Get()) return;
    if (auto* self = dynamic_cast<QuestManager*>(this)) _instance = self;
}

void QuestManager_Template::ResetStaticState() {
    _instance = nullptr;
    LastQuestButtonClickedByPlayer = nullptr;
}

QuestProfile* QuestManager_Template::Profile_() const {
    Profile* p = ProfileServices::Get().Profile_();
    return p ? &p->Quests : nullptr;
}

// Without a profile the caller gets a member list that is emptied on each call, so a reference can
// be returned safely but whatever is added to it is gone at the next call. CompletedQuest works
// the same way.
QuestList& QuestManager_Template::ActiveQuests() {
    QuestProfile* p = Profile_();
    if (!p) return noActive_ = {};
    return p->ActiveQuestList();
}

void QuestManager_Template::ActiveQuests(QuestList list) {
    if (QuestProfile* p = Profile_()) p->ActiveQuestList(std::move(list));
}

QuestList& QuestManager_Template::CompletedQuest() {
    QuestProfile* p = Profile_();
    if (!p) return noCompleted_ = {};
    return p->CompletedQuestList();
}

void QuestManager_Template::CompletedQuest(QuestList list) {
    if (QuestProfile* p = Profile_()) p->CompletedQuestList(std::move(list));
}

std::shared_ptr<Quest> QuestManager_Template::CurrentLevelsQuests() {
    QuestProfile* p = Profile_();
    return p ? p->CurrentLevelsQuest() : nullptr;
}

void QuestManager_Template::CurrentLevelsQuests(std::shared_ptr<Quest> quest) {
    if (QuestProfile* p = Profile_()) p->CurrentLevelsQuest(std::move(quest));
}

// A missing GameBehaviour counts as map quests being off.
bool QuestManager_Template::UseMapQuestsSystem() const {
    const GameBehaviour* gb = Behaviour();
    return gb && gb->UseMapQuests;
}

// ---- hooks and start-up ----

void QuestManager_Template::Awake() {
    ResolveSingleton();
    SubscribeMainAutoCheckMethods();
}

void QuestManager_Template::OnEnable() {
    // The handler holds a weak reference to the manager and does nothing once that is gone, since
    // the event may still be raised then. The other subscriptions in this class follow the same
    // pattern.
    engine::Weak<QuestManager_Template> self(this);
    OnQuestCompleted.Add({this, kQuestLight}, [self](Quest& q) {
        if (auto* m = self.Get()) m->QuestLight(q);
    });
}

void QuestManager_Template::OnDisable() { UnSubscribeMainAutoCheckMethods(); }

void QuestManager_Template::QuestLight(Quest&) {
    // The light is not switched on while the quest pop-up is already open, nor when there is no
    // game flow.
    if (PopUp_Template::IsAdvancedPopUpActive(kQuestPopUp) || !FlowExists()) return;
    if (Profile* p = ProfileServices::Get().Profile_()) p->QuestLightActive = true;
}

bool QuestManager_Template::Initialize(SettingsAsset mySettings) {
    // This text is reported when the asset pointer is null; when the asset is there but unusable,
    // Read replaces it with its own reason.
    std::string error = "there is no settings asset";
    QuestSettings read;
    if (!mySettings || !QuestSettings::Read(*mySettings, read, &error)) {
        Trace::LogError(std::string("QM: the settings \"") + prefsPathFromResources + "\" cannot be used (" +
                        error + "); quests are off");
        SetEnabled(false);
        return false;
    }
    QuestSettingsObject = std::move(mySettings);
    settings = read;
    initialized_ = true;
    // Conditions must know their quest before ResolveEventsDictionary runs, because
    // _AddListenersToCondition asks for it and, without one, cannot make the quest validate itself
    // when the condition completes.
    FixQuestReference_AllActiveQuests();
    FixQuestReference_CurrentLevelsQuest();
    FixQuestReference_AllCollectableQuests();
    FixInterfaceOnList(&ActiveQuests());
    FixInterfaceOnList(&CompletedQuest());
    FixInterfaceQuest(CurrentLevelsQuests());
    ResolveEventsDictionary();
    return true;
}

void QuestManager_Template::FixQuestReference_AllActiveQuests() {
    for (const auto& q : ActiveQuests()) FixQuestReferences(q);
}

void QuestManager_Template::FixQuestReference_AllCompletedQuests() {
    for (const auto& q : CompletedQuest()) FixQuestReferences(q);
}

// A quest completed earlier but not yet collected gets its collect listener back. Without it,
// collecting the quest would not bring in the next one.
void QuestManager_Template::FixQuestReference_AllCollectableQuests() {
    for (const auto& q : CompletedQuest())
        if (q && q->isCompleted() && !q->isCollected()) FixQuestReferencesCollectableQuest(q);
}

void QuestManager_Template::FixQuestReference_CurrentLevelsQuest() {
    if (auto q = CurrentLevelsQuests()) FixQuestReferences(q);
}

void QuestManager_Template::FixQuestReferences(const std::shared_ptr<Quest>& quest) {
    if (!quest) return;
    for (const auto& c : quest->Conditions())
        if (c) c->SetMyParentQuest(quest);
}

void QuestManager_Template::FixQuestReferencesCollectableQuest(const std::shared_ptr<Quest>& quest) {
    _AddQuestCollectedListener(quest);
}

void QuestManager_Template::FixInterfaceOnList(QuestList* list) {
    if (!list) return;
    for (const auto& q : *list) FixInterfaceQuest(q);
}

// Nothing is replaced: a condition with save hooks stays the very object of the profile's
// kind list. A copy put in its place would take every later change (a rush win, its
// completion) with it, while the list, which is what is saved, kept the state of the last load.
void QuestManager_Template::FixInterfaceQuest(const std::shared_ptr<Quest>&) {}

void QuestManager_Template::ResolveEventsDictionary() {
    // Starts from empty tables so that handlers of an earlier call are not kept beside the new
    // ones.
    ValidateEventDicctionary_Conditions.clear();
    ResetEventDicctionary_Conditions.clear();
    // Works on a copy of the list, so the loop does not depend on the profile's list staying
    // unchanged.
    const QuestList active = ActiveQuests();
    for (const auto& q : active) _AddFullQuestToEventsAndListeners(q);
    QuestProfile* p = Profile_();
    // A profile without a levels quest is given the first one here. That may be null, hence the
    // test on the next step.
    if (p && !p->StoredCurrentLevelsQuest()) p->CurrentLevelsQuest(FirstLevelsMenuQuest());
    if (auto current = CurrentLevelsQuests()) _AddFullQuestToEventsAndListeners(current);
}

// Gives a list of one quest, or no list at all when the tables have no starting quest.
std::optional<QuestList> QuestManager_Template::GenerateDefaultListOfQuest() {
    auto first = DBReader_Template::GetAllStartingNonLevelsMenuQuestList(nullptr);
    if (!first) return std::nullopt;
    return QuestList{first};
}

std::shared_ptr<Quest> QuestManager_Template::FirstLevelsMenuQuest() {
    // With a game flow, the first levels quest exists only if map quests are in use. Without a
    // flow it is looked up regardless of that setting.
    if (!FlowExists() || UseMapQuestsSystem())
        return DBReader_Template::GetQuestByID(settings.FirstLevelsMenuQuestID);
    return nullptr;
}

// ---- unique IDs ----

std::string QuestManager_Template::GenerateUniqueID(const Quest& q) {
    return GenerateUniqueID(q.Type(), q.ID());
}

// Tries type plus ID first and adds a random number only when that is taken. Type "Win" with ID 12
// gives "Win12" and, if that is in use, something like "Win12437". Each retry starts again from
// the base, so suffixes do not pile up.
std::string QuestManager_Template::GenerateUniqueID(const std::string& Type, int ID) {
    const std::string base = Type + std::to_string(ID);
    std::string candidate = base;
    while (CheckUniqueID(candidate)) candidate = base + std::to_string(FrameworkRandom::Range(1, 1000));
    return candidate;
}

// True means the ID is taken by an active, completed or current levels quest. Without a flow or a
// profile there is nothing to compare with, so every ID counts as free.
bool QuestManager_Template::CheckUniqueID(const std::string& s) {
    if (!FlowExists()) return false;
    Profile* profile = ProfileServices::Get().Profile_();
    if (!profile) return false;
    const QuestProfile& p = profile->Quests;
    const auto uses = [&](const std::shared_ptr<Quest>& q) { return q && q->UniqueID() == s; };
    // The lists are optional, so `*list` tests that one exists before it is searched.
    for (const auto* list : {&p.StoredActiveQuestList(), &p.StoredCompletedQuestList()})
        if (*list && std::any_of((*list)->begin(), (*list)->end(), uses)) return true;
    return uses(p.StoredCurrentLevelsQuest());
}

// ---- subscriptions ----

void QuestManager_Template::_AddFullQuestToEventsAndListeners(const std::shared_ptr<Quest>& quest) {
    if (!quest) return;
    const QuestConditionList conditions = quest->Conditions();
    for (const auto& c : conditions) {
        // Completed conditions need no more events and are skipped, but the quest itself is
        // listened to even if all of them are complete.
        if (!c || c->isCompleted()) continue;
        _AddConditionToEvents(c);
        _AddListenersToCondition(c);
    }
    _AddListenersToQuest(quest);
}

void QuestManager_Template::_AddConditionToEvents(const std::shared_ptr<QuestCondition>& cond) {
    // The tables must not keep a condition alive, so the handlers hold it weakly. Its raw address
    // serves only as the key for removal.
    std::weak_ptr<QuestCondition> weak = cond;
    ValidateEventDicctionary_Conditions[cond->Type()].Add(
        {cond.get(), kValidate}, [weak](const ValidateParameters& p) {
            if (auto c = weak.lock()) c->Validate(p);
        });
    ResetEventDicctionary_Conditions[cond->Type()].Add({cond.get(), kReset}, [weak](const NoArgs&) {
        if (auto c = weak.lock()) c->ResetCondition();
    });
}

void QuestManager_Template::_AddListenersToCondition(const std::shared_ptr<QuestCondition>& cond) {
    std::weak_ptr<QuestCondition> weak = cond;
    const auto reset = [weak] {
        if (auto c = weak.lock()) c->ResetCondition();
    };
    const auto& subscribe = QuestManagerServices::Get().SubscribeFlow;
    if (subscribe && FlowExists()) {
        // subscribe returns the function that undoes the subscription. It is kept under the
        // condition's address so that UnsubscribeFlowResets can find it when the condition is
        // detached.
        if (cond->isConditionResetOnSessionFinish)
            flowResets_.emplace(cond.get(), subscribe(QuestFlowSignal::BeforeSessionFinish, reset));
        if (cond->isConditionResetOnSessionStart)
            flowResets_.emplace(cond.get(), subscribe(QuestFlowSignal::StartSession, reset));
    }
    AddAutoCheck_Condition(cond);
    engine::Weak<QuestManager_Template> self(this);
    cond->OnConditionCompleted.Add({this, kConditionCompleted}, [self](QuestCondition& c) {
        // The event passes a plain reference, while the listener needs the shared pointer that the
        // lists and tables work with; Self() supplies it.
        if (auto* m = self.Get()) m->ConditionCompleted_Listener(c.Self());
    });
    const auto quest = cond->MyQuest();
    // Held weakly because the quest holds its conditions: a strong pointer inside a condition's
    // event would close a circle and neither would be freed.
    std::weak_ptr<Quest> weakQuest = quest;
    const auto validateQuest = [weakQuest](QuestCondition& c) {
        if (auto q = weakQuest.lock()) q->ValidateQuest(&c);
    };
    // Only a revalidable condition can go back to not completed in a way the manager follows, so
    // the others get no handler for it.
    if (cond->isConditionRevalidable) {
        cond->OnConditionDecompleted.Add({this, kConditionDecompleted}, [self](QuestCondition& c) {
            if (auto* m = self.Get()) m->ConditionDeCompleted_Listener(c.Self());
        });
        if (quest) cond->OnConditionDecompleted.Add({quest.get(), kQuestValidate}, validateQuest);
    }
    // By now the manager's own handlers and the automatic checks are in place; what a condition
    // without a quest lacks is the step that validates the quest.
    if (!quest) {
        Trace::LogError("ERROR");
        return;
    }
    cond->OnConditionCompleted.Add({quest.get(), kQuestValidate}, validateQuest);
}

void QuestManager_Template::_AddListenersToQuest(const std::shared_ptr<Quest>& quest) {
    engine::Weak<QuestManager_Template> self(this);
    quest->OnQuestComplete.Add({this, kQuestCompleted}, [self](Quest& q) {
        if (auto* m = self.Get()) m->QuestCompleted_Listener(q.Self());
    });
}

// Removes the handlers but leaves the type's event in the table, possibly empty. That is why
// ValidateAllConditions tests for Empty() and dic() can report a count of 0.
void QuestManager_Template::_RemoveConditionFromEvents(const std::shared_ptr<QuestCondition>& cond) {
    if (!cond) return;
    if (auto it = ValidateEventDicctionary_Conditions.find(cond->Type());
        it != ValidateEventDicctionary_Conditions.end())
        it->second.Remove({cond.get(), kValidate});
    if (auto it = ResetEventDicctionary_Conditions.find(cond->Type());
        it != ResetEventDicctionary_Conditions.end())
        it->second.Remove({cond.get(), kReset});
}

void QuestManager_Template::UnsubscribeFlowResets(const QuestCondition* cond) {
    // The stored functions have to be called before the entries are erased, since they are the
    // only means here of ending those flow subscriptions.
    auto [from, to] = flowResets_.equal_range(cond);
    for (auto it = from; it != to; ++it)
        if (it->second) it->second();
    flowResets_.erase(from, to);
}

// Undoes _AddListenersToCondition. The condition must still point to the same quest as when it was
// added, because the quest's address is part of the key.
void QuestManager_Template::_RemoveListenersFromCondition(const std::shared_ptr<QuestCondition>& cond) {
    if (!cond) return;
    UnsubscribeFlowResets(cond.get());
    RemoveAutoCheck_Condition(cond);
    cond->OnConditionCompleted.Remove({this, kConditionCompleted});
    cond->OnConditionDecompleted.Remove({this, kConditionDecompleted});
    if (const auto quest = cond->MyQuest()) {
        cond->OnConditionCompleted.Remove({quest.get(), kQuestValidate});
        cond->OnConditionDecompleted.Remove({quest.get(), kQuestValidate});
    }
}

void QuestManager_Template::_RemoveListenersFromQuest(const std::shared_ptr<Quest>& quest) {
    if (quest) quest->OnQuestComplete.Remove({this, kQuestCompleted});
}

void QuestManager_Template::_RemoveListenersFromAllRevalidableConditionsInQuest(
    const std::shared_ptr<Quest>& quest) {
    if (!quest) return;
    // Revalidable conditions stay attached when they complete, unlike the others, which
    // ConditionCompleted_Listener detaches at that moment. This method is what detaches them while
    // the quest itself goes on.
    for (const auto& c : quest->Conditions()) {
        if (!c || !c->isConditionRevalidable) continue;
        _RemoveConditionFromEvents(c);
        _RemoveListenersFromCondition(c);
        c->NullOnConditionCompleted();
        c->NullOnConditionDeCompleted();
    }
}

// ---- the game flow's signals ----

void QuestManager_Template::SubscribeMainAutoCheckMethods() {
    const auto& subscribe = QuestManagerServices::Get().SubscribeFlow;
    // A list that is not empty means the signals are already subscribed, so a second call does not
    // make every check run twice.
    if (!subscribe || !FlowExists() || !autoCheckSubscriptions_.empty()) return;
    engine::Weak<QuestManager_Template> self(this);
    const auto on = [&](QuestFlowSignal signal, void (QuestManager_Template::*fire)()) {
        autoCheckSubscriptions_.push_back(subscribe(signal, [self, fire] {
            if (auto* m = self.Get()) (m->*fire)();
        }));
    };
    on(QuestFlowSignal::StartSession, &QuestManager_Template::FireConditionValidateOnSessionStart);
    on(QuestFlowSignal::BeforeSessionFinish,
       &QuestManager_Template::FireConditionValidateOnBeforeSessionFinish);
    on(QuestFlowSignal::MenuSceneLoaded, &QuestManager_Template::FireConditionValidateOnMenu);
    on(QuestFlowSignal::MenuLevelsSceneLoaded,
       &QuestManager_Template::FireConditionValidateOnMenuLevels);
    on(QuestFlowSignal::AfterSessionFinish,
       &QuestManager_Template::FireConditionValidateOnAfterSessionFinish);
}

void QuestManager_Template::UnSubscribeMainAutoCheckMethods() {
    for (auto& off : autoCheckSubscriptions_)
        if (off) off();
    // Emptied so that the functions are not called again and SubscribeMainAutoCheckMethods can
    // subscribe anew.
    autoCheckSubscriptions_.clear();
}

// Adds the open conditions of the active quests to the automatic lists without emptying those
// first. The current levels quest is not included.
void QuestManager_Template::RebuildAutoChecks() {
    const QuestList active = ActiveQuests();
    for (const auto& q : active) AddAutoCheckFullQuest(q);
}

void QuestManager_Template::AddAutoCheckFullQuest(const std::shared_ptr<Quest>& quest) {
    if (!quest) return;
    for (const auto& c : quest->Conditions())
        if (c && !c->isCompleted()) AddAutoCheck_Condition(c);
}

void QuestManager_Template::FireAutoCheck(const std::optional<QuestConditionList>& list) {
    if (!list || list->empty()) return;
    // The types are gathered before anything is validated, because a condition that completes
    // removes itself from this very list. Types are not repeated: conditions of types A, A and B
    // lead to two calls. Each call reaches every subscribed condition of its type, including those
    // outside this list.
    std::vector<std::string> kinds;
    for (const auto& c : *list)
        if (c && std::find(kinds.begin(), kinds.end(), c->Type()) == kinds.end())
            kinds.push_back(c->Type());
    for (const auto& kind : kinds) ValidateAllConditions(kind);
}

// A condition can sit in several lists, one for each flag it has. RemoveAutoCheck_Condition reads
// the same flags to find it again, so they must not change in between.
void QuestManager_Template::AddAutoCheck_Condition(const std::shared_ptr<QuestCondition>& cond) {
    if (cond->isConditionValidateOnMenuLevelsLoad) Append(ConditionValidateOnMenuLevels, cond);
    if (cond->isConditionValidateOnBeforeSessionFinish)
        Append(ConditionValidateOnBeforeSessionFinish, cond);
    if (cond->isConditionValidateOnSessionStart) Append(ConditionValidateOnSessionStart, cond);
    if (cond->isConditionValidateOnAfterSessionFinish)
        Append(ConditionValidateOnAfterSessionFinish, cond);
    if (cond->isConditionValidateOnMenuLoad) Append(ConditionValidateOnMenu, cond);
}

void QuestManager_Template::RemoveAutoCheck_Condition(const std::shared_ptr<QuestCondition>& cond) {
    if (cond->isConditionValidateOnMenuLevelsLoad) RemoveOne(ConditionValidateOnMenuLevels, cond);
    if (cond->isConditionValidateOnBeforeSessionFinish)
        RemoveOne(ConditionValidateOnBeforeSessionFinish, cond);
    if (cond->isConditionValidateOnSessionStart) RemoveOne(ConditionValidateOnSessionStart, cond);
    if (cond->isConditionValidateOnAfterSessionFinish)
        RemoveOne(ConditionValidateOnAfterSessionFinish, cond);
    if (cond->isConditionValidateOnMenuLoad) RemoveOne(ConditionValidateOnMenu, cond);
}

// ---- validation ----

void QuestManager_Template::ValidateAllConditions(const std::string& type) {
    const ValidateParameterHandler builder = GetParametersOfType(type);
    // A type without a parameter builder cannot be validated and is passed over. Otherwise the
    // parameters are built once and shared by all conditions of the type.
    if (!builder) return;
    const ValidateParameters parameters = builder();
    const auto it = ValidateEventDicctionary_Conditions.find(type);
    if (it != ValidateEventDicctionary_Conditions.end() && !it->second.Empty())
        it->second.Raise(parameters);
}

void QuestManager_Template::ValidateEveryCondition(const std::shared_ptr<Quest>& quest,
                                                   bool skipAddQuestOnes) {
    if (!quest) return;
    // A copy, so that the loop is not disturbed if validating changes the quest's own list.
    const QuestConditionList conditions = quest->Conditions();
    for (const auto& c : conditions) {
        if (!c || (skipAddQuestOnes && c->isConditionDontValidateOnAddQuest)) continue;
        const ValidateParameterHandler builder = GetParametersOfType(c->Type());
        if (builder) c->ValidateNoEvent(builder());
    }
    // The quest is judged once, after all its conditions have been looked at, and not after each
    // of them.
    quest->ValidateQuest();
}

void QuestManager_Template::ValidateFullQuest(const std::shared_ptr<Quest>& quest) {
    ValidateEveryCondition(quest, false);
}

void QuestManager_Template::ValidateSingleCondition(const std::shared_ptr<QuestCondition>& condition) {
    if (!condition) return;
    if (const ValidateParameterHandler builder = GetParametersOfType(condition->Type()))
        condition->Validate(builder());
}

void QuestManager_Template::ResetAllConditions(const std::string& type) {
    const auto it = ResetEventDicctionary_Conditions.find(type);
    // Unlike validation, a reset needs no parameters, so a type without a builder is reset too.
    if (it != ResetEventDicctionary_Conditions.end()) it->second.Raise(NoArgs{});
}

void QuestManager_Template::ResetAllQuestConditions(const std::shared_ptr<Quest>& quest) {
    if (!quest) return;
    for (const auto& c : quest->Conditions())
        if (c) c->ResetCondition();
}

// ---- adding, completing, collecting ----

std::shared_ptr<Quest> QuestManager_Template::GetQuestFromBBDD(int ID) {
    return DBReader_Template::GetQuestByID(ID);
}

void QuestManager_Template::AddQuest(const std::shared_ptr<Quest>& quest, bool DontValidate) {
    if (!quest) return;
    // The current levels quest has its own place in the profile and is set by NextLevelsQuest, so
    // quests of that kind are refused here and the message says so.
    if (isLevelsQuest(*quest)) {
        Trace::LogError(
            "QM: Una mision del tipo del Camino de niveles ha intentado se añadida\n No pasada, "
            "pero no tienes mision!, Recuerda que las misiones del camino de niveles no se añaden "
            "con 'AddQuest()'");
        return;
    }
    // The order matters: validation can complete the quest at once, and QuestCompleted_Listener
    // then expects to find it in the active list and has to be subscribed already.
    ActiveQuests().push_back(quest);
    _AddFullQuestToEventsAndListeners(quest);
    // Conditions marked as not to be validated on adding are left out at this point, though the
    // quest as a whole is still judged.
    if (!DontValidate) ValidateEveryCondition(quest, true);
}

void QuestManager_Template::AddQuest(int ID, bool DontValidate) {
    AddQuest(GetQuestFromBBDD(ID), DontValidate);
}

void QuestManager_Template::ConditionCompleted_Listener(const std::shared_ptr<QuestCondition>& condition) {
    if (!condition) return;
    // A condition that cannot be undone is finished and is detached before others hear of it. A
    // revalidable one stays subscribed, since later events may decomplete it.
    if (!condition->isConditionRevalidable) {
        _RemoveConditionFromEvents(condition);
        _RemoveListenersFromCondition(condition);
        condition->NullOnConditionCompleted();
    }
    OnConditionCompleted.Raise(*condition);
}

void QuestManager_Template::ConditionDeCompleted_Listener(
    const std::shared_ptr<QuestCondition>& condition) {
    if (condition && condition->isConditionRevalidable) OnConditionDecompleted.Raise(*condition);
}

void QuestManager_Template::QuestCompleted_Listener(const std::shared_ptr<Quest>& quest) {
    // `quest` must not be a reference into the active list itself, because the erase below would
    // put another entry in that place.
    if (!quest) return;
    QuestList& active = ActiveQuests();
    // A levels quest is not in the active list, so for it the search finds nothing and only the
    // completed list changes.
    if (const auto it = std::find(active.begin(), active.end(), quest); it != active.end())
        active.erase(it);
    CompletedQuest().push_back(quest);
    _RemoveListenersFromQuest(quest);
    const QuestConditionList conditions = quest->Conditions();
    for (const auto& c : conditions) {
        _RemoveConditionFromEvents(c);
        _RemoveListenersFromCondition(c);
    }
    // A levels quest makes way for the next one and is collected at once. Other quests wait for
    // the player: their follow-up is added by QuestCollectedListener.
    if (isLevelsQuest(*quest)) {
        NextLevelsQuest();
        quest->ForceCollect();
    } else {
        _AddQuestCollectedListener(quest);
    }
    // Raised last, so that listeners find the quest in the completed list and, for a levels quest,
    // the next one already in place.
    OnQuestCompleted.Raise(*quest);
}

void QuestManager_Template::QuestCollectedListener(const std::shared_ptr<Quest>& quest) {
    if (!quest) return;
    QuestCollected(quest);
    // The follow-up quest is added before the event goes out, so listeners already see it.
    AddNextQuestType(quest);
    OnQuestCollected.Raise(*quest);
}

void QuestManager_Template::_AddQuestCollectedListener(const std::shared_ptr<Quest>& quest) {
    if (!quest) return;
    engine::Weak<QuestManager_Template> self(this);
    quest->OnQuestCollected.Add({this, kQuestCollected}, [self](Quest& q) {
        if (auto* m = self.Get()) m->QuestCollectedListener(q.Self());
    });
}

void QuestManager_Template::CollectThisQuest(const std::shared_ptr<Quest>& quest) {
    // Nothing else is done here: the follow-up work hangs on the listener that
    // _AddQuestCollectedListener put on the quest.
    if (quest) quest->Collect();
}

void QuestManager_Template::AddNextQuestType(const std::shared_ptr<Quest>& quest) {
    // With false the new quest is validated at once, so it can complete straight away if its
    // conditions are already met.
    if (auto next = DBReader_Template::GetNextNonLevelsMenuQuestList(quest, nullptr))
        AddQuest(next, false);
}

std::shared_ptr<Quest> QuestManager_Template::FindNextLevelsQuest(int previousTile) {
    return DBReader_Template::GetNextLevelsQuest(previousTile);
}

void QuestManager_Template::NextLevelsQuest() {
    const auto current = CurrentLevelsQuests();
    if (current)
        Trace::Log("QM: Misión del camino de niveles completada => " + current->Type() +
                   " Tile: " + std::to_string(current->TileToPlaceAfter()));
    // The search continues from the tile of the current quest, or from 0 when there is none. With
    // a current tile of 12 it asks for the quest that follows 12.
    auto next = FindNextLevelsQuest(current ? current->TileToPlaceAfter() : 0);
    // When there is no further quest the current one stays where it is, even if it is completed.
    if (!next) return;
    CurrentLevelsQuests(next);
    // Subscribed before it is validated, so that a quest whose conditions already hold is seen to
    // complete. That calls this method again and moves on to the one after it.
    _AddFullQuestToEventsAndListeners(next);
    ValidateFullQuest(next);
}

void QuestManager_Template::ForceNextLevelsQuest(bool DiscardCurrentQuest) {
    const auto current = CurrentLevelsQuests();
    if (current) {
        // A discarded quest leaves no trace in the completed list. In both cases OnQuestCompleted
        // is not raised here and the quest is not collected.
        if (!DiscardCurrentQuest) CompletedQuest().push_back(current);
        _RemoveListenersFromQuest(current);
        for (const auto& c : current->Conditions()) {
            if (!c) continue;
            _RemoveConditionFromEvents(c);
            c->NullOnConditionCompleted();
        }
    }
    // The old quest is still the current one at this point, which NextLevelsQuest relies on to
    // know the tile to continue from.
    NextLevelsQuest();
}

// Brings quests in progress up to date with the tables. Only the conditions' parameters and the
// reward are taken over; the quest objects and their subscriptions remain. A quest whose ID is no
// longer found keeps its old values.
void QuestManager_Template::Reimport_ActiveQuests() {
    const QuestList active = ActiveQuests();
    for (const auto& q : active) {
        if (!q) continue;
        const auto fresh = DBReader_Template::GetQuestByID(q->ID());
        if (!fresh) continue;
        const auto& mine = q->Conditions();
        const auto& theirs = fresh->Conditions();
        // Conditions are matched by position. If the player's quest has three and the table's has
        // two, the first two are updated and the third is left alone.
        for (std::size_t n = 0; n < mine.size() && n < theirs.size(); ++n)
            if (mine[n] && theirs[n]) mine[n]->_Re_Set_Parameters(theirs[n]->Parameter1(), theirs[n]->Parameter2());
        q->_Re_SetReward(fresh->Reward());
    }
}

// ---- state ----

std::map<std::string, std::size_t> QuestManager_Template::dic() const {
    std::map<std::string, std::size_t> out;
    for (const auto& [kind, event] : ValidateEventDicctionary_Conditions) out[kind] = event.Count();
    return out;
}

std::map<std::string, std::size_t> QuestManager_Template::resetDic() const {
    std::map<std::string, std::size_t> out;
    for (const auto& [kind, event] : ResetEventDicctionary_Conditions) out[kind] = event.Count();
    return out;
}

int QuestManager_Template::AddQuestCompletedListener(std::function<void(const std::string&)> listener) {
    const int id = nextListener_++;
    // The address of the counter serves as owner instead of `this`, so an outside listener's
    // number cannot clash with one of the Slot values the manager uses on the same event.
    OnQuestCompleted.Add({&nextListener_, id}, [listener = std::move(listener)](Quest& q) {
        // The listener gets the quest's unique ID, or its type when it has none.
        if (listener) listener(q.UniqueID().value_or(q.Type()));
    });
    return id;
}

void QuestManager_Template::RemoveQuestCompletedListener(int id) {
    OnQuestCompleted.Remove({&nextListener_, id});
}

void QuestManager_Template::DumpState(nlohmann::json& out) const {
    out["initialized"] = initialized_;
    out["FirstLevelsMenuQuestID"] = settings.FirstLevelsMenuQuestID;
    nlohmann::json subscribed = nlohmann::json::object();
    for (const auto& [kind, count] : dic()) subscribed[kind] = count;
    out["subscribed"] = subscribed;
    // A missing quest becomes null and not an empty object, and so does a missing unique ID.
    const auto brief = [](const std::shared_ptr<Quest>& q) {
        if (!q) return nlohmann::json(nullptr);
        return nlohmann::json{{"ID", q->ID()},
                              {"uniqueID", q->UniqueID() ? nlohmann::json(*q->UniqueID()) : nlohmann::json(nullptr)},
                              {"Type", q->Type()},
                              {"completed", q->isCompleted()},
                              {"collected", q->isCollected()}};
    };
    const QuestProfile* p = Profile_();
    out["currentLevelsQuest"] = p ? brief(p->StoredCurrentLevelsQuest()) : nlohmann::json(nullptr);
    for (const char* key : {"active", "completed"}) {
        nlohmann::json list = nlohmann::json::array();
        // Without a profile, or when a list was never created, the key is still written with an
        // empty array, so readers always find both.
        if (p) {
            const auto& stored = std::string(key) == "active" ? p->StoredActiveQuestList() : p->StoredCompletedQuestList();
            if (stored)
                for (const auto& q : *stored) list.push_back(brief(q));
        }
        out[key] = list;
    }
}
