#pragma once

// One row of the quest list: a quest in one of three states with its text, its progress
// ("current/max") and its coin reward; a completed quest whose reward waits offers the collect
// tap. The row passes the pointer's drags on to the list's scroll view, so that dragging on a
// row scrolls the list.
//
//   slate->OnClick.Add([](Quest& q, QuestSlate& s) { ... });      // the collect tap
//   slate->Initialize(quest, scrollView, QuestSlateState::Active, "5", "2");
//
// A row is 140 units high, 100 once its quest was collected. Its title is the translation of
// the first condition's description key with the target as its argument ("#1#").

#include <memory>
#include <string>

#include "engine/Object.h"
#include "engine/gfx/EventSystem.h"
#include "ui/widgets/TButton.h"

namespace engine {
class Label;
class RectTransform;
}  // namespace engine
class Quest;
class QuestSlate;

enum class QuestSlateState { Completed = 0, Active = 1, ReadyToCollect = 2 };
const char* ToString(QuestSlateState s);

class QuestSlate_Template : public engine::Component,
                            public engine::IBeginDragHandler,
                            public engine::IDragHandler,
                            public engine::IEndDragHandler {
  public:
    // When true, drags on rows are not passed on to the list.
    static inline bool NoDrag = false;

    std::shared_ptr<Quest> myQuest;
    std::string Current;
    std::string Max;
    std::string Reward;
    QuestSlateState myState = QuestSlateState::Active;
    float Current_float = 0, Max_float = 0;
    // The list's scroll view, which receives the row's drags.
    engine::Weak<engine::GameObject> ViewPort;

    void Initialize(std::shared_ptr<Quest> quest, engine::GameObject* viewPort, QuestSlateState state, int max,
                    int current);
    void Initialize(std::shared_ptr<Quest> quest, engine::GameObject* viewPort, QuestSlateState state, float max,
                    float current);
    // The form the list uses: the texts are kept and read as numbers (0 when they are not one).
    void Initialize(std::shared_ptr<Quest> quest, engine::GameObject* viewPort, QuestSlateState state,
                    const std::string& max, const std::string& current);
    void _Initialize(std::shared_ptr<Quest> quest, engine::GameObject* viewPort, QuestSlateState state);

    void OnDrag(engine::PointerEventData& e) override;
    void OnBeginDrag(engine::PointerEventData& e) override;
    void OnEndDrag(engine::PointerEventData& e) override;
    // Lays the row out for the quest and state just set.
    virtual void Initialize() = 0;

    void RemapReferences(const engine::CloneMap& map) override { map.RemapField(ViewPort); }

  protected:
    QuestSlate_Template() = default;
    QuestSlate_Template(const QuestSlate_Template& o);
};

class QuestSlate : public engine::ComponentT<QuestSlate, QuestSlate_Template> {
  public:
    engine::Weak<engine::RectTransform> myRT;
    engine::Weak<TButton> myButton;
    engine::Weak<engine::GameObject> Active_Progress_GO;
    engine::Weak<engine::Label> Active_Progress_ProgressText, Active_Progress_MoneyRewardText, Active_Progress_TitleText;
    engine::Weak<engine::GameObject> Active_NoProgress_GO;
    engine::Weak<engine::Label> Active_NoProgress_MoneyRewardText, Active_NoProgress_TitleText;
    engine::Weak<engine::GameObject> Collect_GO;
    engine::Weak<engine::Label> Collect_MoneyRewardText, Collect_TitleText;
    engine::Weak<engine::RectTransform> Collect_Initial_Pointing, Collect_Final_Pointing;
    engine::Weak<engine::GameObject> Completed_GO;
    engine::Weak<engine::Label> Completed_TitleText;
    // The collect tap; the list binds it for rows whose reward waits.
    ListenerList<Quest&, QuestSlate&> OnClick;

    static constexpr float HEIGHT = 140, HEIGHT_COLLECTED = 100;
    static constexpr const char* COLLECT = "<COLLECT>";

    using QuestSlate_Template::Initialize;
    void Initialize() override;
    void Set_GO(QuestSlateState state);
    void Update_Default(QuestSlateState pState);
    void Set_Title(const std::string& title);
    void Set_Reward(const std::string& reward, QuestSlateState state);
    void Set_ButtonState(bool active);
    void Set_Color(engine::Color c, QuestSlateState state);
    // The row's button: raises OnClick with the quest and this row when both exist.
    void Click();
    void NullOnClik() { OnClick.Clear(); }
    void ResetSlate() { Set_GO(QuestSlateState::Active); }

    void Awake() override;
    void DumpState(nlohmann::json& out) const override;
    void RemapReferences(const engine::CloneMap& map) override;
    QuestSlate() = default;
    // A copy keeps the layout, not the quest's taps nor the button's binding.
    QuestSlate(const QuestSlate& o);

  private:
    // Whether the quest's first condition counts progress.
    bool FirstHasProgress() const;
    bool bound_ = false;
};
