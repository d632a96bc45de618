// The quest list on a headless engine with the pop-up manager: the order of the three groups
// and the separators, the rows' texts, heights and buttons per state, the collect tap (once, from
// the tapped row), drags on the rows scrolling the list, the pool kept over reopening, and the
// back key. The quest manager is a small in-test one over real quest records: it keeps the two
// lists and pays a collection through the quest's own collection event.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/gfx/EventSystem.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/RectTransform.h"
#include "engine/gfx/tests/ui_fixture.h"
#include "framework/BackKey.h"
#include "player/quests/QuestConditions.h"
#include "player/quests/QuestRecords.h"
#include "progression/questscreens/QuestSlate.h"
#include "progression/questscreens/QuestUIManager.h"
#include "ui/localization/tests/InstallTable.h"
#include "ui/popups/PopUps.h"
#include "ui/widgets/TButton.h"

namespace {

using S = QuestSlateState;
using QuestPtr = std::shared_ptr<Quest>;

// A quest of one condition: FLASH counts progress, SHARE does not.
QuestPtr MakeQuest(int id, S state, int reward = 50, int max = 5, int progress = 0, bool counts = true,
                   const std::string& type = "OPTIONAL", const std::string& desc = "") {
    // Only the FLASH branch takes the progress argument. A SHARE condition ignores it, so
    // MakeQuest(4, S::Active, 30, 1, 0, false) gives a row with a target of 1 and no current
    // value.
    std::shared_ptr<QuestCondition> c;
    if (counts) {
        auto flash = std::make_shared<QuestCondition_Flash>();
        flash->CurrentProgress = progress;
        c = flash;
    } else {
        c = std::make_shared<QuestCondition_Share>();
    }
    auto q = std::make_shared<Quest>(id, type, 10, "<QT>", "<QD>", reward, 0, QuestConditionList{c});
    // The unique id has to be set before the condition is filled in, because SET_QuestCondition is
    // handed its value below. It is the type followed by the id, so two OPTIONAL quests with id 3
    // both carry "OPTIONAL3" and can be told apart only by pointer or reward.
    q->UniqueID(type + std::to_string(id));
    c->SET_QuestCondition(1, q->UniqueID(), counts ? "FLASH" : "SHARE", q, "<QT>",
                          !desc.empty() ? desc : counts ? "<Q_WIN>" : "<Q_SHARE>", max, 0);
    // Completion is forced through the condition and leaves the progress argument alone. A waiting
    // quest may therefore be built with progress 4 of 10 and still count as finished.
    // ValidateQuest has to follow the condition's flag, since it is what carries the completion
    // over to the quest.
    if (state != S::Active) {
        c->isCompleted(true);
        q->ValidateQuest();
    }
    // The collection happens here, before TestManager::Add could attach its listener, so a quest
    // made as already collected never shows up in `paid`.
    if (state == S::Completed) q->ForceCollect();
    return q;
}

// The shipped tables, both files in one text.
std::string ShippedTables() {
    std::string all;
    for (const char* name : {"Localization_Template.csv", "Localization_Child.csv"}) {
        std::ifstream in(std::string(GAME_RESOURCES_DIR) + "/Localization/" + name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        all += ss.str();
        // A file that lacks a final newline would otherwise run its last row into the first line
        // of the next file. Nothing is added while the text is still empty.
        if (!all.empty() && all.back() != '\n') all += '\n';
    }
    return all;
}

// The active labels under `root` whose text does not fit their rect (after shrinking to fit).
std::vector<std::string> Overflowing(engine::GameObject* root) {
    std::vector<std::string> out;
    for (engine::Label* l : root->GetComponentsInChildren<engine::Label>(false)) {
        // Panels of other states stay in the hierarchy but hidden, and their labels may hold text,
        // so only labels that are really on screen are measured.
        if (!l->gameObject()->ActiveInHierarchy() || l->text().empty()) continue;
        auto* rt = engine::RectTransform::Of(l->gameObject());
        const engine::TextLayout& layout = l->GetLayout();
        // One unit of slack absorbs rounding: in a rect 200 wide, a preferred width of 201 passes
        // and 201.5 is reported. Either dimension alone is enough to report the label.
        if (layout.preferredWidth > rt->GetWidth() + 1 || layout.preferredHeight > rt->GetHeight() + 1)
            out.push_back(l->gameObject()->Name() + ": " + l->text());
    }
    return out;
}

// The manager as the list sees it: its lists, and collection through the quest's event.
struct TestManager {
    std::vector<QuestPtr> active, completed;
    std::vector<int> paid;  // rewards credited, in order
    int collects = 0;       // collections asked for
    // Written by the list through SetLastQuestButtonClicked and read when a collection pays. It is
    // a plain pointer to a pooled row's transform and owns nothing.
    engine::RectTransform* last = nullptr;
    // Starts at a value that shows no payment has stored a position yet; it stays so if a
    // collection pays while `last` is null.
    engine::Vector3 paidFrom{-1, -1, 0};

    void Add(const QuestPtr& q) {
        // The split is by completion, not by collection: waiting and collected quests both land in
        // `completed`, and the list itself has to separate them into two groups.
        if (!q->isCompleted()) {
            active.push_back(q);
            return;
        }
        completed.push_back(q);
        if (!q->isCollected())
            q->OnQuestCollected.Add({this, 1}, [this](Quest& quest) {
                // The position is copied at the moment of payment, because the list is rebuilt
                // after a collection and the same row object may then show another quest.
                paid.push_back(quest.Reward());
                if (last) paidFrom = last->position();
            });
    }
    void Install() {
        auto& s = QuestScreensServices::Get();
        s.Manager = [] { return true; };
        // The lambda returns the vector by value, so the list works on a snapshot. Changing
        // `active` afterwards has no effect on the rows until the list is initialized again.
        s.ActiveQuests = [this] { return active; };
        s.CompletedQuests = [this] { return completed; };
        s.CollectThisQuest = [this](Quest& q) {
            // Counted before the quest is asked, so a repeated request shows up here even if the
            // quest itself pays nothing for it.
            ++collects;
            q.Collect();
        };
        s.SetLastQuestButtonClicked = [this](engine::RectTransform* rt) { last = rt; };
    }
};

class QuestScreens : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        // The expected texts in the tests come from this table. "#1#" is replaced by the
        // condition's target, so a quest with max 5 reads "Win 5 matches".
        InstallTable(
            "KEY,EN\n<COLLECT>,Collect\n<Q_WIN>,Win #1# matches\n<Q_SHARE>,Share the game\n"
            "<QUESTS_TITLE>,Quests\n<QUESTS_IN_PROGRESS>,In progress\n<QUESTS_COLLECTED>,Collected\n"
            "<QUESTS_EMPTY>,No quests\n",
            Language::English, false);
        // The services, the drag switch, the pop-up manager and the back key are all static and
        // outlive a test, so they are cleared before anything registers with them.
        QuestScreensServices::Reset();
        QuestSlate_Template::NoDrag = false;
        PopUp_Template::ResetStaticState();
        BackKey::OnPress.Clear();
        // Both registrations must come before Initialize, which builds the pop-ups from the
        // registered templates; the assertion below stops the test if the quest list is not among
        // them.
        RegisterPopUpTemplates();
        RegisterQuestPopUp();
        bool ready = false;
        PopUp_Template::Initialize([&] { ready = true; });
        RunUntil([&] { return ready && PopUp_Template::initializated; });
        ASSERT_TRUE(PopUp_Template::HasAdvancedPopUp(QuestUIManager::ALIAS));
        manager.Install();
    }
    void TearDown() override {
        // The service lambdas hold a pointer to this fixture's `manager`, so they are dropped
        // before the fixture is destroyed.
        QuestScreensServices::Reset();
        QuestSlate_Template::NoDrag = false;
        PopUp_Template::ResetStaticState();
        BackKey::OnPress.Clear();
        Localization::ResetStaticState();
        UiTest::TearDown();
    }
    QuestUIManager* Popup() {
        // The pop-up already sits in the pool before it is first shown, which lets a test change
        // its settings ahead of Open().
        for (engine::GameObject* c : PopUp_Template::PoolGameObject->Children())
            if (auto* p = c->GetComponent<QuestUIManager>()) return p;
        return nullptr;
    }
    QuestUIManager* Open() {
        EXPECT_TRUE(PopUp_Template::ShowAdvancedPopUp(QuestUIManager::ALIAS));
        QuestUIManager* p = Popup();
        // The null check inside the condition matters: the EXPECT above does not stop the
        // function, so a missing pop-up has to end as a failed expectation and not as a crash.
        RunUntil([p] { return p && p->Clickable(); });
        EXPECT_TRUE(p && p->Clickable());
        Frames(2);
        return p;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) eng->RunFrame();
    }
    // The row of a quest shown in the list.
    static QuestSlate* Row(QuestUIManager* p, int id) {
        // Hidden rows are skipped because a pooled row can still hold the quest it showed before.
        // With equal ids the first match in pool order is returned, so tests of duplicates walk
        // the content's children instead.
        for (auto& w : p->Pool)
            if (QuestSlate* s = w.Get(); s && s->gameObject()->ActiveSelf() && s->myQuest && s->myQuest->ID() == id)
                return s;
        return nullptr;
    }
    // The names of the separators shown, in list order.
    static std::vector<std::string> Separators(QuestUIManager* p) {
        std::vector<std::string> out;
        // Anything active in the content that carries no QuestSlate counts as a separator, so a
        // new kind of child there would change what the tests see.
        for (engine::GameObject* c : p->ContentToSpawnIn->gameObject()->Children())
            if (c->ActiveSelf() && !c->GetComponent<QuestSlate>()) out.push_back(c->Name());
        return out;
    }
    static engine::Vector2 Centre(engine::GameObject* go) {
        auto* rt = engine::RectTransform::Of(go);
        // The rect is relative to the pivot, so the middle is computed from its corner: x = -50
        // with width 100 gives local 0, and x = 0 gives 50. This holds for any pivot.
        const engine::Rect r = rt->rect();
        const auto c = rt->TransformPoint({r.x + r.width / 2, r.y + r.height / 2, 0});
        return {c.x, c.y};
    }
    // A press and release on the object, then frames for the button's delayed click.
    void Tap(engine::GameObject* go, int frames = 90) {
        const engine::Vector2 c = Centre(go);
        engine::EventSystem::Get().PointerDown(c);
        engine::EventSystem::Get().PointerUp(c);
        Frames(frames);
    }
    // The value grows as the list scrolls down: about 0 at the top, and above 100 at the bottom of
    // a twelve-row list.
    float ContentY(QuestUIManager* p) { return p->ContentToSpawnIn->anchoredPosition.y; }

    TestManager manager;
};

TEST_F(QuestScreens, GroupsAreSortedByIdWithASeparatorBetweenGroupsOnlyWhereBothSidesHaveRows) {
    // In `shown` a 0 marks a separator, so no case uses 0 as a quest id. Separator1 precedes the
    // active group and Separator2 the collected one: waiting {4} with collected {9, 3} gives {4,
    // 0, 3, 9} and just Separator2.
    struct Case {
        const char* name;
        std::vector<int> waiting, active, collected;
        bool separators;
        std::vector<int> shown;
        std::vector<std::string> names;
    } cases[] = {
        {"all three", {7, 2}, {5}, {1}, true, {2, 7, 0, 5, 0, 1}, {"Separator1", "Separator2"}},
        {"waiting and collected", {4}, {}, {9, 3}, true, {4, 0, 3, 9}, {"Separator2"}},
        {"active and collected", {}, {8, 6}, {2}, true, {6, 8, 0, 2}, {"Separator2"}},
        {"waiting and active", {3}, {1}, {}, true, {3, 0, 1}, {"Separator1"}},
        {"only collected", {}, {}, {5, 1}, true, {1, 5}, {}},
        {"separators off", {7, 2}, {5}, {1}, false, {2, 7, 5, 1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager.active.clear();
        manager.completed.clear();
        for (int id : c.waiting) manager.Add(MakeQuest(id, S::ReadyToCollect));
        for (int id : c.active) manager.Add(MakeQuest(id, S::Active));
        for (int id : c.collected) manager.Add(MakeQuest(id, S::Completed));
        QuestUIManager* p = Popup();
        ASSERT_TRUE(p);
        // Set while the pop-up is still closed, since opening is what builds the rows and
        // separators.
        p->UseSeparators = c.separators;
        p = Open();
        EXPECT_EQ(p->Shown(), c.shown);
        EXPECT_EQ(Separators(p), c.names);
        EXPECT_FALSE(p->EmptyText->ActiveSelf());
        p->ClosePopUp();
        // The cases share one pop-up and its pool, so the exit has to finish before the next case
        // can open it again.
        RunUntil([] { return !PopUp_Template::IsAdvancedPopUpActive(QuestUIManager::ALIAS); });
        ASSERT_FALSE(PopUp_Template::IsAdvancedPopUpActive(QuestUIManager::ALIAS));
    }
}

TEST_F(QuestScreens, EqualIdsKeepTheManagersOrderAndLevelsPathQuestsShowOnlyWhileTheirRewardWaits) {
    // The rewards differ only to make the two quests distinct. They are added after quest 4 to
    // show that sorting moves both ahead of it without swapping them.
    QuestPtr first = MakeQuest(3, S::Active, 10), second = MakeQuest(3, S::Active, 20);
    manager.Add(MakeQuest(4, S::Active));
    manager.Add(first);
    manager.Add(second);
    manager.Add(MakeQuest(1, S::Completed, 50, 5, 0, true, "LEVELSQUEST"));
    QuestPtr levels = MakeQuest(2, S::ReadyToCollect, 50, 5, 0, true, "LEVELSQUEST");
    manager.Add(levels);
    QuestUIManager* p = Open();
    // The collected LEVELSQUEST 1 is left out, which empties the collected group, so no second
    // separator appears either. The waiting one leads the list as usual.
    EXPECT_EQ(p->Shown(), (std::vector<int>{2, 0, 3, 3, 4}));
    std::vector<QuestPtr> threes;
    for (engine::GameObject* c : p->ContentToSpawnIn->gameObject()->Children())
        if (auto* s = c->GetComponent<QuestSlate>(); s && c->ActiveSelf() && s->myQuest->ID() == 3)
            threes.push_back(s->myQuest);
    // Comparing shared pointers checks identity, which ids could not do here as both are 3.
    EXPECT_EQ(threes, (std::vector<QuestPtr>{first, second}));
    // The waiting levels-path quest has no progress texts.
    QuestSlate* row = Row(p, 2);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Max, "");
    EXPECT_EQ(row->Current, "");
}

TEST_F(QuestScreens, EachStateShowsItsPanelTextsHeightAndButton) {
    manager.Add(MakeQuest(1, S::Active, 50, 5, 2));
    // The stored progress is 4 of 10, deliberately short of the target, so the checks below prove
    // that a finished quest shows 10 and not its counter.
    manager.Add(MakeQuest(2, S::ReadyToCollect, 100, 10, 4));
    manager.Add(MakeQuest(3, S::Completed, 70, 8, 8));
    manager.Add(MakeQuest(4, S::Active, 30, 1, 0, false));
    QuestUIManager* p = Open();

    QuestSlate* active = Row(p, 1);
    ASSERT_TRUE(active);
    EXPECT_TRUE(active->Active_Progress_GO->ActiveSelf());
    EXPECT_FALSE(active->Active_NoProgress_GO->ActiveSelf() || active->Collect_GO->ActiveSelf() ||
                 active->Completed_GO->ActiveSelf());
    EXPECT_EQ(active->Active_Progress_ProgressText->text(), "2/5");
    EXPECT_EQ(active->Active_Progress_MoneyRewardText->text(), "50");
    EXPECT_EQ(active->Active_Progress_TitleText->text(), "Win 5 matches");
    EXPECT_EQ(active->Collect_MoneyRewardText->text(), "") << "no collect text on an active row";
    EXPECT_FLOAT_EQ(active->myRT->rect().height, 140);
    EXPECT_FALSE(active->myButton->Interactable());

    QuestSlate* ready = Row(p, 2);
    ASSERT_TRUE(ready);
    EXPECT_TRUE(ready->Collect_GO->ActiveSelf());
    EXPECT_FALSE(ready->Active_Progress_GO->ActiveSelf());
    EXPECT_EQ(ready->Collect_MoneyRewardText->text(), "Collect 100");
    EXPECT_EQ(ready->Collect_TitleText->text(), "Win 10 matches");
    EXPECT_EQ(ready->Current, "10") << "a finished quest shows its target as its progress";
    // The progress label is filled even though its panel is hidden for this state, so hidden
    // labels cannot be assumed empty.
    EXPECT_EQ(ready->Active_Progress_ProgressText->text(), "10/10");
    EXPECT_FLOAT_EQ(ready->myRT->rect().height, 140);
    EXPECT_TRUE(ready->myButton->Interactable());

    QuestSlate* done = Row(p, 3);
    ASSERT_TRUE(done);
    EXPECT_TRUE(done->Completed_GO->ActiveSelf());
    EXPECT_FALSE(done->Collect_GO->ActiveSelf());
    EXPECT_EQ(done->Completed_TitleText->text(), "Win 8 matches");
    // Collected rows are 100 high while active and waiting ones are 140, so a row reused for
    // another state has to be resized as well as refilled.
    EXPECT_FLOAT_EQ(done->myRT->rect().height, 100);
    EXPECT_EQ(done->Collect_MoneyRewardText->text(), "");
    EXPECT_EQ(done->Active_Progress_MoneyRewardText->text(), "");
    EXPECT_FALSE(done->myButton->Interactable());

    // A condition without progress: no current text, its target, the plain panel.
    QuestSlate* plain = Row(p, 4);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->Current, "");
    EXPECT_EQ(plain->Max, "1");
    EXPECT_TRUE(plain->Active_NoProgress_GO->ActiveSelf());
    EXPECT_FALSE(plain->Active_Progress_GO->ActiveSelf());
    EXPECT_EQ(plain->Active_NoProgress_MoneyRewardText->text(), "30");
    EXPECT_EQ(plain->Active_NoProgress_TitleText->text(), "Share the game");
}

TEST_F(QuestScreens, ADoubleTapOnAWaitingRowCollectsOnceFromThatRowAndMovesItToTheCollected) {
    manager.Add(MakeQuest(2, S::ReadyToCollect, 100));
    manager.Add(MakeQuest(7, S::ReadyToCollect, 80));
    manager.Add(MakeQuest(5, S::Active, 40));
    QuestUIManager* p = Open();
    EXPECT_EQ(manager.last, nullptr) << "opening clears the last tapped row";
    QuestSlate* row = Row(p, 2);
    ASSERT_TRUE(row);
    // The button stays usable after the list is rebuilt, because rows are reused and not
    // destroyed.
    engine::GameObject* button = row->myButton->gameObject();
    const engine::Vector3 rowAt = engine::RectTransform::Of(row->gameObject())->position();
    const engine::Vector2 c = Centre(button);
    // The second tap comes once the first has collected and quest 7's row has moved under it.
    engine::EventSystem::Get().PointerDown(c);
    engine::EventSystem::Get().PointerUp(c);
    RunUntil([this] { return manager.collects > 0; });
    Frames(2);
    ASSERT_EQ(Row(p, 7)->gameObject(), row->gameObject()) << "the first row now shows quest 7";
    engine::EventSystem::Get().PointerDown(c);
    engine::EventSystem::Get().PointerUp(c);
    // These frames give the second press time to arrive as a click if it were accepted. Quest 7 is
    // waiting under the pointer, so a wrongly accepted click would raise `collects` to 2 and add
    // 80 to `paid`.
    Frames(20);
    EXPECT_EQ(manager.collects, 1);
    EXPECT_EQ(manager.paid, std::vector<int>{100});
    EXPECT_EQ(manager.paidFrom.y, rowAt.y) << "the coins fly from the tapped row";
    EXPECT_EQ(p->Shown(), (std::vector<int>{7, 0, 5, 0, 2}));
    // Later, a deliberate tap there collects quest 7; taps on collected and active rows do nothing.
    Frames(60);
    Tap(button);
    EXPECT_EQ(manager.paid, (std::vector<int>{100, 80}));
    Frames(60);
    Tap(Row(p, 2)->gameObject());
    Tap(Row(p, 5)->gameObject());
    EXPECT_EQ(manager.paid, (std::vector<int>{100, 80}));
}

TEST_F(QuestScreens, ARowsSecondClickAsksNoSecondCollection) {
    manager.Add(MakeQuest(2, S::ReadyToCollect, 100));
    manager.Add(MakeQuest(4, S::Active, 60));
    QuestUIManager* p = Open();
    QuestSlate* row = Row(p, 2);
    ASSERT_TRUE(row);
    // Calling Click directly bypasses the button with its delay and its interactable flag, so the
    // guard under test is the row's own. No frame runs between the two calls.
    row->Click();
    row->Click();  // the same row object, whatever it shows now
    EXPECT_EQ(manager.paid, std::vector<int>{100});
    EXPECT_EQ(manager.collects, 1);
    EXPECT_EQ(p->Shown(), (std::vector<int>{4, 0, 2}));
}

TEST_F(QuestScreens, TapsAndTheBackKeyWaitForTheOpeningToEnd) {
    manager.Add(MakeQuest(2, S::ReadyToCollect, 100));
    // Open() is not used here because it waits until the pop-up is clickable, and the test needs
    // the time before that.
    ASSERT_TRUE(PopUp_Template::ShowAdvancedPopUp(QuestUIManager::ALIAS));
    QuestUIManager* p = Popup();
    ASSERT_TRUE(p && !p->Clickable());
    // The rows are filled as soon as the pop-up is shown, so a waiting row can already be clicked
    // while the opening still plays.
    QuestSlate* row = Row(p, 2);
    ASSERT_TRUE(row);
    row->Click();  // the button's call during the opening
    BackKey::OnPress.Invoke(true);
    EXPECT_TRUE(manager.paid.empty());
    RunUntil([p] { return p->Clickable(); });
    EXPECT_TRUE(PopUp_Template::IsAdvancedPopUpActive(QuestUIManager::ALIAS)) << "a close during the opening is dropped";
    // The earlier press was dropped and not queued, so a fresh one is needed to close.
    BackKey::OnPress.Invoke(true);
    RunUntil([] { return !PopUp_Template::IsAdvancedPopUpActive(QuestUIManager::ALIAS); });
    EXPECT_FALSE(PopUp_Template::IsAdvancedPopUpActive(QuestUIManager::ALIAS));
    EXPECT_TRUE(manager.paid.empty());
    for (auto& w : p->Pool) EXPECT_FALSE(w->gameObject()->ActiveSelf()) << "closing hides every row";
}

TEST_F(QuestScreens, DragsOnRowsScrollTheListUnlessRowDragsAreOff) {
    for (int id = 1; id <= 14; ++id) manager.Add(MakeQuest(id, S::Active));
    for (bool noDrag : {false, true}) {
        SCOPED_TRACE(noDrag ? "row drags off" : "row drags on");
        // The switch is set before opening, and the second pass relies on the reopened list
        // starting at the top again, so that row 3 is within reach.
        QuestSlate_Template::NoDrag = noDrag;
        QuestUIManager* p = Open();
        const float top = ContentY(p);
        const engine::Vector2 from = Centre(Row(p, 3)->gameObject());
        auto& events = engine::EventSystem::Get();
        events.PointerDown(from);
        // Six moves of 60 add up to 360. The check below asks for more than 200, so up to 160 of
        // the pointer's travel may be lost before the list follows.
        for (int i = 1; i <= 6; ++i) {
            events.PointerMove({from.x, from.y + 60.f * i});
            Frames(1);
        }
        events.PointerUp({from.x, from.y + 360});
        Frames(2);
        if (noDrag)
            EXPECT_FLOAT_EQ(ContentY(p), top);
        else
            EXPECT_GT(ContentY(p), top + 200) << "dragging up on a row moves the list up";
        p->ClosePopUp();
        RunUntil([] { return !PopUp_Template::IsAdvancedPopUpActive(QuestUIManager::ALIAS); });
    }
}

TEST_F(QuestScreens, ReopeningReusesThePooledRowsAndTheListStartsAtTheTop) {
    for (int id = 1; id <= 12; ++id) manager.Add(MakeQuest(id, S::Active));
    QuestUIManager* p = Open();
    const std::size_t pool = p->Pool.size();
    EXPECT_EQ(pool, 12u);
    auto reopen = [&] {
        // Normalized y runs from 1 at the top to 0 at the bottom, so this puts the list as far
        // from its starting place as it goes.
        p->ScrollView->SetNormalizedPosition({0, 0});
        Frames(2);
        EXPECT_GT(ContentY(p), 100) << "scrolled to the bottom";
        p->ClosePopUp();
        RunUntil([] { return !PopUp_Template::IsAdvancedPopUpActive(QuestUIManager::ALIAS); });
        return Open();
    };
    p = reopen();
    EXPECT_FLOAT_EQ(p->ScrollView->normalizedPosition().y, 1);
    EXPECT_NEAR(ContentY(p), 0, 0.5);
    // The open list still shows twelve rows after this, as it is not rebuilt until the next
    // opening. That is why the scroll to the bottom inside reopen() still moves it by more than
    // 100.
    manager.active.resize(5);
    p = reopen();
    EXPECT_EQ(p->Pool.size(), pool) << "no row is made while the pool has a hidden one";
    EXPECT_EQ(p->Shown(), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_NEAR(ContentY(p), 0, 0.5) << "a short list starts at the top of its view";
    for (int id = 13; id <= 15; ++id) manager.Add(MakeQuest(id, S::Active));
    // Initialize rebuilds the rows while the pop-up stays open. Five quests plus ids 13 to 15 make
    // eight, which takes three hidden rows back into use.
    p->Initialize();
    EXPECT_EQ(p->Shown().size(), 8u);
    EXPECT_EQ(p->Pool.size(), pool) << "eight rows from a pool of twelve";
}

TEST_F(QuestScreens, WithoutAManagerTheListIsNotRebuiltAndAnEmptyListSaysSo) {
    QuestUIManager* p = Open();
    EXPECT_TRUE(p->Shown().empty());
    EXPECT_TRUE(p->EmptyText->ActiveSelf());
    manager.Add(MakeQuest(5, S::Active));
    p->Initialize();
    EXPECT_EQ(p->Shown(), std::vector<int>{5});
    EXPECT_FALSE(p->EmptyText->ActiveSelf());
    // ActiveQuests stays installed and would return quest 6, so it is the empty Manager slot alone
    // that stops the rebuild.
    QuestScreensServices::Get().Manager = nullptr;
    manager.Add(MakeQuest(6, S::Active));
    p->Initialize();
    EXPECT_EQ(p->Shown(), std::vector<int>{5}) << "the rows shown stay";
}

TEST_F(QuestScreens, EveryShippedLanguageFitsTheListsTexts) {
    const std::string tables = ShippedTables();
    for (Language language : {Language::English, Language::Spanish, Language::French, Language::German,
                              Language::Portuguese, Language::Russian}) {
        SCOPED_TRACE(static_cast<int>(language));
        InstallTable(tables, language, false);
        // The previous language left its four quests here, and the first opening has to find none
        // in order to measure the empty text.
        manager.active.clear();
        manager.completed.clear();
        QuestUIManager* p = Open();
        EXPECT_TRUE(p->EmptyText->ActiveSelf());
        EXPECT_EQ(Overflowing(p->gameObject()), std::vector<std::string>{});
        p->ClosePopUp();
        RunUntil([] { return !PopUp_Template::IsAdvancedPopUpActive(QuestUIManager::ALIAS); });
        // Rows of every state with wide numbers and a long title.
        const std::string longTitle = "<QUESTS_EMPTY>";
        manager.Add(MakeQuest(1, S::ReadyToCollect, 10000, 100, 0, true, "OPTIONAL", longTitle));
        manager.Add(MakeQuest(2, S::Active, 10000, 100, 99, true, "OPTIONAL", longTitle));
        // A quest without progress uses the other active panel, so with quest 2 both active
        // layouts are measured.
        manager.Add(MakeQuest(3, S::Active, 10000, 100, 0, false, "OPTIONAL", longTitle));
        manager.Add(MakeQuest(4, S::Completed, 10000, 100, 0, true, "OPTIONAL", longTitle));
        p = Open();
        ASSERT_EQ(p->Shown(), (std::vector<int>{1, 0, 2, 3, 0, 4}));
        // A key with no translation would be left standing in the text, so this fails when the
        // language lacks <COLLECT>. The fit check alone could pass on the raw key.
        EXPECT_NE(Row(p, 1)->Collect_MoneyRewardText->text(), "<COLLECT> 10000");
        EXPECT_EQ(Overflowing(p->gameObject()), std::vector<std::string>{});
        p->ClosePopUp();
        RunUntil([] { return !PopUp_Template::IsAdvancedPopUpActive(QuestUIManager::ALIAS); });
    }
}

TEST_F(QuestScreens, TheNumberFormsFillTheTextsAndATextThatIsNoNumberReadsAsZero) {
    auto go = engine::GameObject::Create("Row");
    auto* s = go->AddComponent<QuestSlate>();
    QuestPtr q = MakeQuest(3, S::Active, 25);
    // The qualified call runs the base class's version, bypassing any override in QuestSlate, and
    // the null handler leaves the row unbound for the click at the end.
    s->QuestSlate_Template::Initialize(q, nullptr, S::Active, 5, 2);
    EXPECT_EQ(std::make_tuple(s->Max, s->Current, s->Max_float, s->Current_float, s->Reward),
              std::make_tuple(std::string("5"), std::string("2"), 5.f, 2.f, std::string("25")));
    // Fractions keep their digits and whole floats lose theirs: 2.5 becomes "2.5", and 1.0 becomes
    // "1" and not "1.0".
    s->QuestSlate_Template::Initialize(q, nullptr, S::Active, 2.5f, 1.f);
    EXPECT_EQ(std::make_tuple(s->Max, s->Current), std::make_tuple(std::string("2.5"), std::string("1")));
    // The text form keeps its strings unchanged and only the numbers are parsed, so "x7" gives 0
    // in Current_float while Current still reads "x7".
    s->QuestSlate_Template::Initialize(q, nullptr, S::Active, std::string("7"), std::string("x7"));
    EXPECT_EQ(std::make_tuple(s->Max_float, s->Current_float), std::make_tuple(7.f, 0.f));
    EXPECT_EQ(s->Current, "x7");
    // A row without a bound handler ignores the click.
    s->Click();
    // This row was made outside the pop-up's pool, so the test destroys it itself.
    engine::DestroyImmediate(go);
}

}  // namespace
