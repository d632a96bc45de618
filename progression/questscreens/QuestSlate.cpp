/*
 * Fills and lays out one quest row from a quest, a state and a target with its progress. The
 * public Initialize overloads bring that pair into text and float form, then pass through
 * _Initialize, which stores the rest and calls the virtual Initialize() that draws. Drawing picks
 * one of four panels, sets the height and writes the labels, so the fields must be set before it
 * runs. Taps go the other way: the button calls Click, which raises OnClick for the listeners.
 */
#include "progression/questscreens/QuestSlate.h"

#include <charconv>
#include <system_error>

#include "engine/gfx/Graphic.h"
#include "engine/gfx/RectTransform.h"
#include "framework/Trace.h"
#include "player/quests/QuestRecords.h"
#include "ui/localization/Localization.h"

namespace {

// The shortest text that reads back as the same float ("3" for 3, "2.5" for 2.5).
std::string FloatText(float v) {
    char buf[32];
    // to_chars writes no terminating zero, so the string is cut at r.ptr.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
}

// The whole text read as a float; 0 when it is not one.
float ParseFloat(const std::string& s) {
    float v = 0;
    const char* end = s.data() + s.size();
    const auto r = std::from_chars(s.data(), end, v);
    // Both tests are needed: from_chars stops after a leading number, so "5x" gives 5 with r.ptr
    // short of the end, and this returns 0. An empty text fails through r.ec.
    return r.ec == std::errc() && r.ptr == end ? v : 0.f;
}

void SetText(engine::Weak<engine::Label>& label, const std::string& text) {
    if (engine::Label* l = label.Get()) l->SetText(text);
}

void SetColor(engine::Weak<engine::Label>& label, engine::Color c) {
    if (engine::Label* l = label.Get()) l->color = c;
}

void Show(engine::Weak<engine::GameObject>& go, bool on) {
    if (engine::GameObject* g = go.Get()) g->SetActive(on);
}

}  // namespace

const char* ToString(QuestSlateState s) {
    switch (s) {
        case QuestSlateState::Completed: return "Completed";
        case QuestSlateState::Active: return "Active";
        case QuestSlateState::ReadyToCollect: return "ReadyToCollect";
    }
    return "?";
}

QuestSlate_Template::QuestSlate_Template(const QuestSlate_Template& o)
    : Component(o),
      myQuest(o.myQuest),
      Current(o.Current),
      Max(o.Max),
      Reward(o.Reward),
      myState(o.myState),
      Current_float(o.Current_float),
      Max_float(o.Max_float),
      ViewPort(o.ViewPort) {}

void QuestSlate_Template::Initialize(std::shared_ptr<Quest> quest, engine::GameObject* viewPort, QuestSlateState state,
                                     int max, int current) {
    // Texts and numbers come before _Initialize because that call already draws the row from Max
    // and Current.
    Max = std::to_string(max);
    Current = std::to_string(current);
    Max_float = static_cast<float>(max);
    Current_float = static_cast<float>(current);
    _Initialize(std::move(quest), viewPort, state);
}

void QuestSlate_Template::Initialize(std::shared_ptr<Quest> quest, engine::GameObject* viewPort, QuestSlateState state,
                                     float max, float current) {
    Max = FloatText(max);
    Current = FloatText(current);
    Max_float = max;
    Current_float = current;
    _Initialize(std::move(quest), viewPort, state);
}

void QuestSlate_Template::Initialize(std::shared_ptr<Quest> quest, engine::GameObject* viewPort, QuestSlateState state,
                                     const std::string& max, const std::string& current) {
    Max = max;
    Current = current;
    Max_float = ParseFloat(max);
    Current_float = ParseFloat(current);
    _Initialize(std::move(quest), viewPort, state);
}

void QuestSlate_Template::_Initialize(std::shared_ptr<Quest> quest, engine::GameObject* viewPort, QuestSlateState state) {
    myState = state;
    myQuest = std::move(quest);
    // Reads the member, since the move above emptied the parameter.
    Reward = myQuest ? std::to_string(myQuest->Reward()) : std::string();
    ViewPort = viewPort;
    Initialize();
}

// NoDrag is static and read at each event, so it stops the drags of all rows at once, and a change
// in the middle of a drag counts from the next event.
void QuestSlate_Template::OnDrag(engine::PointerEventData& e) {
    if (NoDrag) return;
    engine::EventSystem::Execute<engine::IDragHandler>(ViewPort.Get(), [&](engine::IDragHandler& h) { h.OnDrag(e); });
}

void QuestSlate_Template::OnBeginDrag(engine::PointerEventData& e) {
    if (NoDrag) return;
    engine::EventSystem::Execute<engine::IBeginDragHandler>(ViewPort.Get(),
                                                            [&](engine::IBeginDragHandler& h) { h.OnBeginDrag(e); });
}

void QuestSlate_Template::OnEndDrag(engine::PointerEventData& e) {
    if (NoDrag) return;
    engine::EventSystem::Execute<engine::IEndDragHandler>(ViewPort.Get(),
                                                          [&](engine::IEndDragHandler& h) { h.OnEndDrag(e); });
}

// OnClick and bound_ are not in this list and start empty and false, so the copy's first Awake
// binds its own button. A new field that a copy should keep has to be added here.
QuestSlate::QuestSlate(const QuestSlate& o)
    : ComponentT(o),
      myRT(o.myRT),
      myButton(o.myButton),
      Active_Progress_GO(o.Active_Progress_GO),
      Active_Progress_ProgressText(o.Active_Progress_ProgressText),
      Active_Progress_MoneyRewardText(o.Active_Progress_MoneyRewardText),
      Active_Progress_TitleText(o.Active_Progress_TitleText),
      Active_NoProgress_GO(o.Active_NoProgress_GO),
      Active_NoProgress_MoneyRewardText(o.Active_NoProgress_MoneyRewardText),
      Active_NoProgress_TitleText(o.Active_NoProgress_TitleText),
      Collect_GO(o.Collect_GO),
      Collect_MoneyRewardText(o.Collect_MoneyRewardText),
      Collect_TitleText(o.Collect_TitleText),
      Collect_Initial_Pointing(o.Collect_Initial_Pointing),
      Collect_Final_Pointing(o.Collect_Final_Pointing),
      Completed_GO(o.Completed_GO),
      Completed_TitleText(o.Completed_TitleText) {}

// The base call handles ViewPort. The copy constructor took these references over unchanged, so
// one left out here would go on naming the original's object, and the copy would write into the
// original row.
void QuestSlate::RemapReferences(const engine::CloneMap& map) {
    QuestSlate_Template::RemapReferences(map);
    map.RemapField(myRT);
    map.RemapField(myButton);
    map.RemapField(Active_Progress_GO);
    map.RemapField(Active_Progress_ProgressText);
    map.RemapField(Active_Progress_MoneyRewardText);
    map.RemapField(Active_Progress_TitleText);
    map.RemapField(Active_NoProgress_GO);
    map.RemapField(Active_NoProgress_MoneyRewardText);
    map.RemapField(Active_NoProgress_TitleText);
    map.RemapField(Collect_GO);
    map.RemapField(Collect_MoneyRewardText);
    map.RemapField(Collect_TitleText);
    map.RemapField(Collect_Initial_Pointing);
    map.RemapField(Collect_Final_Pointing);
    map.RemapField(Completed_GO);
    map.RemapField(Completed_TitleText);
}

void QuestSlate::Awake() {
    // Initialize calls Awake at each use of the row; without this flag a second listener would
    // make one tap raise OnClick twice.
    if (bound_) return;
    bound_ = true;
    if (TButton* b = myButton.Get()) b->OnClick.Add([w = engine::Weak<QuestSlate>(this)] {
            if (QuestSlate* s = w.Get()) s->Click();
        });
}

// False for a missing quest, an empty list or a null first condition. Set_GO, Set_Reward and
// Set_Color all ask it, which keeps reward and colour on the Active panel that is shown.
bool QuestSlate::FirstHasProgress() const {
    if (!myQuest) return false;
    const QuestConditionList& conditions = myQuest->Conditions();
    return !conditions.empty() && conditions.front() && conditions.front()->isConditionHasProgress;
}

void QuestSlate::Initialize() {
    Awake();
    // A finished quest shows its target as its progress.
    if (myState != QuestSlateState::Active) Current = Max;
    // Panel and height are set ahead of the return below, so a row without a quest or conditions
    // still takes the shape of its state.
    Set_GO(myState);
    if (engine::RectTransform* rt = myRT.Get()) rt->SetHeight(myState == QuestSlateState::Completed ? HEIGHT_COLLECTED : HEIGHT);
    // Update_Default takes the first condition unchecked, so a missing quest or an empty list has
    // to stop here.
    if (!myQuest || myQuest->Conditions().empty()) return;
    Update_Default(myState);
}

// Each case sets all four panels, on or off, because a re-used row may still show the panel of its
// earlier state.
void QuestSlate::Set_GO(QuestSlateState state) {
    const bool progress = FirstHasProgress();
    switch (state) {
        case QuestSlateState::ReadyToCollect:
            Show(Active_Progress_GO, false);
            Show(Active_NoProgress_GO, false);
            Show(Completed_GO, false);
            Show(Collect_GO, true);
            break;
        case QuestSlateState::Active:
            Show(Active_Progress_GO, progress);
            Show(Active_NoProgress_GO, !progress);
            Show(Completed_GO, false);
            Show(Collect_GO, false);
            break;
        case QuestSlateState::Completed:
            Show(Active_Progress_GO, false);
            Show(Active_NoProgress_GO, false);
            Show(Completed_GO, true);
            Show(Collect_GO, false);
            break;
    }
}

void QuestSlate::Update_Default(QuestSlateState pState) {
    const std::shared_ptr<QuestCondition>& first = myQuest->Conditions().front();
    // The list is not empty here, but its first entry may be null, which gives an empty title.
    const std::string title = first ? Localization::Translate(first->Desc_Key(), {Max}) : std::string();
    // Switched off as well as on, since a re-used row may come from another state.
    Set_ButtonState(pState == QuestSlateState::ReadyToCollect);
    Set_Title(title);
    // Current "2" and Max "5" give "2/5". It is written in every state; Set_GO decides whether its
    // panel is seen.
    SetText(Active_Progress_ProgressText, Current + "/" + Max);
    Set_Reward(Reward, pState);
}

void QuestSlate::Set_Title(const std::string& title) {
    SetText(Active_Progress_TitleText, title);
    SetText(Active_NoProgress_TitleText, title);
    SetText(Collect_TitleText, title);
    SetText(Completed_TitleText, title);
}

// Writes the reward label of the state's own panel. A reward of "50" follows the translated
// collect word and a space while it waits, and stands alone while the quest is active; the
// completed panel has no reward label.
void QuestSlate::Set_Reward(const std::string& reward, QuestSlateState state) {
    switch (state) {
        case QuestSlateState::ReadyToCollect:
            SetText(Collect_MoneyRewardText, Localization::Translate(COLLECT) + " " + reward);
            break;
        case QuestSlateState::Active:
            SetText(FirstHasProgress() ? Active_Progress_MoneyRewardText : Active_NoProgress_MoneyRewardText, reward);
            break;
        case QuestSlateState::Completed: break;
    }
}

void QuestSlate::Set_ButtonState(bool active) {
    TButton* b = myButton.Get();
    if (!b) {
        Trace::LogWarning("No TButton on QuestSlate: " + gameObject()->Name());
        return;
    }
    b->Interactable(active);
}

// Colours just the labels of the panel that belongs to the given state, so pass the state the row
// is in.
void QuestSlate::Set_Color(engine::Color c, QuestSlateState state) {
    switch (state) {
        case QuestSlateState::ReadyToCollect:
            SetColor(Collect_TitleText, c);
            SetColor(Collect_MoneyRewardText, c);
            break;
        case QuestSlateState::Completed: SetColor(Completed_TitleText, c); break;
        case QuestSlateState::Active:
            if (FirstHasProgress()) {
                SetColor(Active_Progress_MoneyRewardText, c);
                SetColor(Active_Progress_TitleText, c);
                SetColor(Active_Progress_ProgressText, c);
            } else {
                SetColor(Active_NoProgress_MoneyRewardText, c);
                SetColor(Active_NoProgress_TitleText, c);
            }
            break;
    }
}

void QuestSlate::Click() {
    if (!myQuest || OnClick.size() == 0) return;
    // The quest is held for the call: a listener may rebuild the list and re-use this row.
    std::shared_ptr<Quest> quest = myQuest;
    // Listeners get references that the local pointer keeps valid for this call; one that needs
    // the quest later must hold its own shared_ptr.
    OnClick.Invoke(*quest, *this);
}

void QuestSlate::DumpState(nlohmann::json& out) const {
    out["quest"] = myQuest ? myQuest->ID() : 0;
    out["state"] = ToString(myState);
    out["current"] = Current;
    out["max"] = Max;
    out["reward"] = Reward;
    // Tells whether a tap listener is bound, not which state the row is in.
    out["collectable"] = OnClick.size() > 0;
}
