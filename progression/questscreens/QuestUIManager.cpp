/*
 * Builds the quest pop-up's list and runs its opening, collecting and closing. Initialize sorts
 * the quests into three groups, hides the rows in use and refills them from the pool, adding a
 * collect listener where a reward waits. That tap arrives in OnQuestSlateClickListener, which
 * collects and calls Initialize again. clickable_ blocks taps and closing during the animations,
 * and opening_ numbers the openings so that a late animation callback cannot act on a newer one.
 */
#include "progression/questscreens/QuestUIManager.h"

#include <algorithm>

#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/gfx/EventSystem.h"
#include "engine/gfx/RectTransform.h"
#include "player/quests/QuestRecords.h"
#include "progression/questscreens/QuestSlate.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/TButton.h"

namespace {

using QuestPtrs = std::vector<std::shared_ptr<Quest>>;

// Dereferences the entries, so nulls must be filtered out before the call.
void SortById(QuestPtrs& list) {
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->ID() < b->ID(); });
}

}  // namespace

QuestScreensServices& QuestScreensServices::Get() {
    static QuestScreensServices services;
    return services;
}

// Assigns into the one static object, so references taken earlier from Get stay valid and see the
// emptied functions.
void QuestScreensServices::Reset() { Get() = QuestScreensServices{}; }

// Pool and layout references are copied, while bindings_, the flags and the counters start afresh,
// so the copy binds its own close button.
QuestUIManager_Template::QuestUIManager_Template(const QuestUIManager_Template& o)
    : AdvancedPopUp(o),
      AnimPanel(o.AnimPanel),
      Pool(o.Pool),
      OriginalSlate(o.OriginalSlate),
      ContentToSpawnIn(o.ContentToSpawnIn),
      QuestCompletedColor(o.QuestCompletedColor),
      QuestActiveColor(o.QuestActiveColor),
      QuestToCollectColor(o.QuestToCollectColor),
      ScrollView(o.ScrollView),
      UseSeparators(o.UseSeparators),
      Separador1(o.Separador1),
      Separador2(o.Separador2),
      EmptyText(o.EmptyText),
      CloseButton(o.CloseButton) {}

void QuestUIManager_Template::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(AnimPanel);
    for (auto& s : Pool) map.RemapField(s);
    map.RemapField(OriginalSlate);
    map.RemapField(ContentToSpawnIn);
    map.RemapField(ScrollView);
    map.RemapField(Separador1);
    map.RemapField(Separador2);
    map.RemapField(EmptyText);
    map.RemapField(CloseButton);
}

// Searches the scene when no living instance is cached, and may still return null.
QuestUIManager* QuestUIManager_Template::i() {
    if (QuestUIManager* m = instance_.Get()) return m;
    if (QuestUIManager* found = engine::FindObjectOfType<QuestUIManager>()) instance_ = found;
    return instance_.Get();
}

void QuestUIManager_Template::Awake() {
    if (!instance_.Get())
        if (auto* self = dynamic_cast<QuestUIManager*>(this)) instance_ = self;
    // InitializePopUp calls Awake at each opening; without this flag the close button would gain
    // another listener every time.
    if (bound_) return;
    bound_ = true;
    if (TButton* b = CloseButton.Get()) b->OnClick.Add([w = engine::Weak<engine::Component>(this)] {
            if (auto* self = dynamic_cast<QuestUIManager_Template*>(w.Get())) self->ClosePopUp();
        });
}

void QuestUIManager_Template::OnEnable() { clickable_ = false; }

void QuestUIManager_Template::OnDisable() { QuitarTodosLosQuestSlates(); }

void QuestUIManager_Template::ClosePopUp() { BackToMenuScene(); }

void QuestUIManager_Template::InitializePopUp() {
    Awake();
    AndroidBackClosable = true;
    clickable_ = false;
    if (auto& clear = QuestScreensServices::Get().SetLastQuestButtonClicked) clear(nullptr);
    // The callback keeps the number of its own opening. If opening 2 starts before the animation
    // of opening 1 has ended, the late callback compares 1 with 2 and leaves clickable_ alone.
    const int opening = ++opening_;
    auto opened = [w = engine::Weak<engine::Component>(this), opening] {
        auto* self = dynamic_cast<QuestUIManager_Template*>(w.Get());
        if (self && self->opening_ == opening) self->clickable_ = true;
    };
    if (Template_Animation_UIPanel* a = AnimPanel.Get())
        a->StartEnterAnimation(opened);
    else
        opened();
    Initialize();
}

void QuestUIManager_Template::BackToMenuScene() {
    if (!clickable_) return;
    // Closing: no further tap collects, and a second close does not restart the animation.
    clickable_ = false;
    // The number is read, not raised: a new opening during the exit animation raises it, and
    // closed then no longer hides the pop-up.
    const int opening = opening_;
    auto closed = [w = engine::Weak<engine::Component>(this), opening] {
        auto* self = dynamic_cast<QuestUIManager_Template*>(w.Get());
        if (self && self->opening_ == opening) self->gameObject()->SetActive(false);
    };
    Template_Animation_UIPanel* a = AnimPanel.Get();
    if (a && gameObject()->ActiveInHierarchy())
        a->StartExitAnimation(closed);
    else
        closed();
}

QuestSlate* QuestUIManager_Template::DameUnQuestSlateLibre() {
    // ActiveSelf is the row's own flag, so rows in use do not pass for free ones while the whole
    // pop-up is hidden. The row is switched on before it is returned, or the next call would hand
    // out the same one.
    for (auto& w : Pool)
        if (QuestSlate* s = w.Get(); s && !s->gameObject()->ActiveSelf()) {
            s->gameObject()->SetActive(true);
            return s;
        }
    return CreaUnNuevoSlate();
}

QuestSlate* QuestUIManager_Template::CreaUnNuevoSlate() {
    QuestSlate* original = OriginalSlate.Get();
    engine::RectTransform* content = ContentToSpawnIn.Get();
    if (!original || !content) return nullptr;
    engine::GameObject* copy = engine::Instantiate(original->gameObject(), content->gameObject());
    // The copy of a hidden template would otherwise still count as free in the pool.
    if (!copy->ActiveSelf()) copy->SetActive(true);
    if (engine::RectTransform* rt = engine::RectTransform::Of(copy)) rt->localScale = {1, 1, 1};
    QuestSlate* slate = copy->GetComponent<QuestSlate>();
    if (slate) Pool.emplace_back(slate);
    return slate;
}

void QuestUIManager_Template::QuitarQuestSlate(QuestSlate& slate) {
    slate.OnClick.Clear();
    // Entries whose row is gone are dropped too, so bindings_ does not gather dead rows.
    std::erase_if(bindings_, [&](const auto& b) { return b.first.Get() == &slate || !b.first.Get(); });
    slate.gameObject()->SetActive(false);
}

void QuestUIManager_Template::QuitarTodosLosQuestSlates() {
    for (auto& w : Pool)
        if (QuestSlate* s = w.Get()) QuitarQuestSlate(*s);
}

bool QuestUIManager_Template::IsLevelsQuest(const Quest& quest) {
    if (auto& f = QuestScreensServices::Get().IsLevelsQuest) return f(quest);
    return quest.Type() == LEVELS_QUEST;
}

void QuestUIManager_Template::Initialize() {
    const QuestScreensServices& services = QuestScreensServices::Get();
    if (!services.HasManager()) return;
    ++rebuilds_;
    QuestPtrs waiting, active, collected;
    const QuestPtrs completed = services.CompletedQuests ? services.CompletedQuests() : QuestPtrs{};
    // An uncollected quest waits here even when it is a levels quest; once collected, a levels
    // quest is left out of the list.
    for (const auto& q : completed) {
        if (!q) continue;
        if (!q->isCollected())
            waiting.push_back(q);
        else if (!IsLevelsQuest(*q))
            collected.push_back(q);
    }
    if (services.ActiveQuests)
        for (const auto& q : services.ActiveQuests())
            if (q) active.push_back(q);
    SortById(waiting);
    SortById(active);
    SortById(collected);

    // Rows must be hidden before filling starts, since the pool hands out hidden ones. From here
    // the order of calls is the order on screen, because each row or separator shown moves to the
    // end.
    QuitarTodosLosQuestSlates();
    if (engine::GameObject* s = Separador1.Get()) s->SetActive(false);
    if (engine::GameObject* s = Separador2.Get()) s->SetActive(false);
    InstanciarDesdeLista(waiting);
    if (!waiting.empty() && !active.empty()) InstanciarSeparador(Separador1);
    InstanciarDesdeLista(active);
    // Needed whenever anything stands above the collected rows: with waiting and collected quests
    // but no active ones, this is the one separator asked for.
    if (!collected.empty() && (!active.empty() || !waiting.empty())) InstanciarSeparador(Separador2);
    InstanciarDesdeLista(collected);
    if (engine::GameObject* e = EmptyText.Get()) e->SetActive(waiting.empty() && active.empty() && collected.empty());

    GoTop();
    // GoTop measures the content's height, which can differ by the end of the frame, so the
    // position is set now and once more then.
    StartCoroutine(WaitForGoTop());
}

void QuestUIManager_Template::GoTop() {
    engine::ScrollRect* scroll = ScrollView.Get();
    engine::RectTransform* content = ContentToSpawnIn.Get();
    if (!scroll || !content) return;
    scroll->StopMovement();
    // A list shorter than its view has no scroll range: its top goes to the view's top.
    const float overflow = content->rect().height - engine::RectTransform::Of(scroll->gameObject())->rect().height;
    if (overflow > 0)
        scroll->SetNormalizedPosition({scroll->normalizedPosition().x, 1});
    else
        content->anchoredPosition.y = 0;
}

engine::Routine QuestUIManager_Template::WaitForGoTop() {
    co_await engine::WaitForEndOfFrame();
    GoTop();
}

void QuestUIManager_Template::InstanciarSeparador(engine::Weak<engine::GameObject>& separador) {
    if (!UseSeparators) return;
    engine::GameObject* s = separador.Get();
    if (!s) return;
    s->SetActive(true);
    s->SetAsLastSibling();
}

void QuestUIManager_Template::InstanciarDesdeLista(const std::vector<std::shared_ptr<Quest>>& list) {
    engine::GameObject* viewPort = ScrollView.Get() ? ScrollView->gameObject() : nullptr;
    for (const auto& quest : list) {
        QuestSlate* slate = DameUnQuestSlateLibre();
        if (!slate) return;
        // A pooled row keeps its old place among its siblings, so it has to move to the end to
        // follow the list's order.
        slate->gameObject()->SetAsLastSibling();
        const QuestSlateState state = CalculaQuestSlateState(*quest);
        slate->Initialize(quest, viewPort, state, DameMaximo(*quest), DameCurrent(*quest));
        if (state != QuestSlateState::ReadyToCollect) continue;
        const auto token = slate->OnClick.Add([w = engine::Weak<engine::Component>(this)](Quest& q, QuestSlate& s) {
            if (auto* self = dynamic_cast<QuestUIManager_Template*>(w.Get())) self->OnQuestSlateClickListener(q, s);
        });
        // The token lets the click listener remove just this binding after one tap.
        bindings_.emplace_back(slate, token);
    }
}

QuestSlateState QuestUIManager_Template::CalculaQuestSlateState(const Quest& quest) {
    if (!quest.isCompleted()) return QuestSlateState::Active;
    return quest.isCollected() ? QuestSlateState::Completed : QuestSlateState::ReadyToCollect;
}

// An empty text means no target: a levels quest, no conditions or a null first one. The row reads
// it as the number 0.
std::string QuestUIManager_Template::DameMaximo(Quest& quest) {
    if (IsLevelsQuest(quest)) return "";
    const QuestConditionList& conditions = quest.Conditions();
    if (conditions.empty() || !conditions.front()) return "";
    return std::to_string(conditions.front()->GetIntMax());
}

std::string QuestUIManager_Template::DameCurrent(Quest& quest) {
    if (IsLevelsQuest(quest)) return "";
    const QuestConditionList& conditions = quest.Conditions();
    if (conditions.empty() || !conditions.front() || !conditions.front()->isConditionHasProgress) return "";
    return std::to_string(conditions.front()->GetIntCurrent());
}

// The quest outlives the rebuild because QuestSlate::Click holds it, but the slate may show
// another quest once Initialize returns.
void QuestUIManager_Template::OnQuestSlateClickListener(Quest& quest, QuestSlate& slate) {
    if (!clickable_ || engine::Time::UnscaledSinceStart() < collectGuardUntil_) return;
    const QuestScreensServices& services = QuestScreensServices::Get();
    if (services.SetLastQuestButtonClicked) services.SetLastQuestButtonClicked(engine::RectTransform::Of(slate.gameObject()));
    // One row collects once.
    for (auto it = bindings_.begin(); it != bindings_.end(); ++it)
        if (it->first.Get() == &slate) {
            // The rebuild clears listeners as well, but Initialize returns early without a
            // manager, and the row would then stay collectable.
            slate.OnClick.Remove(it->second);
            bindings_.erase(it);
            break;
        }
    // Set before collecting, so a tap raised during the collect call is ignored too. After a
    // collection at 10.0 taps count again from 10.5.
    collectGuardUntil_ = engine::Time::UnscaledSinceStart() + COLLECT_GUARD;
    if (services.CollectThisQuest) services.CollectThisQuest(quest);
    Initialize();
}

// The callback is taken by value, so the suspended coroutine owns it until the wait is over.
engine::Routine QuestUIManager_Template::WaitFor(float time, std::function<void()> act) {
    co_await engine::WaitForSeconds(time);
    if (act) act();
}

engine::Color QuestUIManager_Template::GetColorByState(QuestSlateState state) const {
    switch (state) {
        case QuestSlateState::Completed: return QuestCompletedColor;
        case QuestSlateState::ReadyToCollect: return QuestToCollectColor;
        default: return QuestActiveColor;
    }
}

// Reads the content's children, not the pool, because their order is the one on screen. Waiting
// quest 7, a separator and active quest 3 give {7, 0, 3}; hidden children and rows without a quest
// are left out.
std::vector<int> QuestUIManager_Template::Shown() const {
    std::vector<int> out;
    engine::RectTransform* content = ContentToSpawnIn.Get();
    if (!content) return out;
    for (engine::GameObject* child : content->gameObject()->Children()) {
        if (!child->ActiveSelf()) continue;
        if (child == Separador1.Get() || child == Separador2.Get())
            out.push_back(0);
        else if (const QuestSlate* s = child->GetComponent<QuestSlate>(); s && s->myQuest)
            out.push_back(s->myQuest->ID());
    }
    return out;
}

void QuestUIManager_Template::DumpState(nlohmann::json& out) const {
    out["clickable"] = clickable_;
    out["shown"] = Shown();
    out["pool"] = Pool.size();
    out["rebuilds"] = rebuilds_;
    out["empty"] = EmptyText.Get() && EmptyText->ActiveSelf();
}
