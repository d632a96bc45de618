// Screen tutorials: the registry, starting, finishing (deferred while parts enter), cancelling,
// the four events and the completion record.
#include <algorithm>

#include "ScreenTutorialFixture.h"
#include "tutorial/screen/TutorialParts.h"

namespace {

using Log = std::vector<std::string>;

// Parts, callbacks and events write to one shared log, so a test can compare the exact order
// across all of them.
class Lifecycle : public ScreenTutorialTest {
  protected:
    // Adds a part under the panel and to the end of the tutorial's list. Unless it is instant, the
    // part stays in its enter or exit until the test calls EnterDone or ExitDone, which lets a
    // test act in between.
    HandPart* Part(Tutorial* t, const std::string& name, bool instant = false) {
        auto* p = widgets::Stretch(name, t->MainPanel.Get())->AddComponent<HandPart>();
        p->log = &log;
        p->name = name;
        p->instant = instant;
        t->Components.push_back(p);
        return p;
    }
    // Callbacks and events that write to the log.
    std::function<void()> Note(const std::string& what) {
        return [this, what] { log.push_back(what); };
    }
    // Hooks up the handlers and the event lists for both start and finish, each with its own word,
    // so that a missing, repeated or misplaced call shows in the log.
    void Wire(Tutorial* t) {
        t->SubscribeStart(Tutorial::MakeHandler(Note("onStart")));
        t->StartedTutorialEvent.push_back(Note("startedEvent"));
        t->SubscribeFinish(Tutorial::MakeHandler(Note("onFinish")));
        t->FinishedTutorialEvent.push_back(Note("finishedEvent"));
    }
    Log log;
};

TEST_F(Lifecycle, FinishDuringEnterRunsAfterAnimationsThenTheExitThenItsCallback) {
    Tutorial* t = MakeTutorial("Tip");
    HandPart* a = Part(t, "a");
    Wire(t);
    t->StartTutorial(Note("afterEnter"), Note("whenFinished"));
    EXPECT_TRUE(t->isActive());
    // The part is still entering, so this call only sets SetToFinish and keeps its callback for
    // later.
    t->FinishTutorial(Note("finishCallback"));
    EXPECT_TRUE(t->SetToFinish);
    EXPECT_EQ(a->ends, 0) << "no exit while the part enters";
    // Ending the enter releases everything in one go: the start events and the enter's callback
    // come first, and only then does the deferred finish ask the part to exit.
    a->EnterDone();
    EXPECT_EQ(log, (Log{"a:start", "a:started", "a:allStarted", "onStart", "startedEvent", "afterEnter", "a:end"}));
    log.clear();
    // The parts are reset before anyone hears of the finish. The callback given at the start runs
    // before the one given to FinishTutorial.
    a->ExitDone();
    EXPECT_EQ(log, (Log{"a:ended", "a:reset", "onFinish", "finishedEvent", "whenFinished", "finishCallback"}));
    EXPECT_FALSE(t->isActive());
    EXPECT_FALSE(t->SetToFinish);
}

TEST_F(Lifecycle, SecondFinishDuringEnterEndsOnlyIdleParts) {
    Tutorial* t = MakeTutorial("Tip");
    HandPart* idle = Part(t, "idle", true);
    HandPart* slow = Part(t, "slow");
    t->StartTutorial(nullptr, Note("whenFinished"));
    // HandPart reads this flag at each call, so the same part can enter at once and still exit by
    // hand.
    idle->instant = false;  // it entered at once; its exit waits for the test
    t->FinishTutorial(nullptr);
    EXPECT_EQ(idle->ends, 0);
    // The first finish was deferred. A second one does not wait any longer: it starts the exit of
    // the parts that are idle and passes over the one still entering.
    t->FinishTutorial(Note("secondCallback"));
    EXPECT_EQ(idle->ends, 1);
    EXPECT_EQ(slow->ends, 0) << "a part still entering gets no exit";
    EXPECT_TRUE(t->isActive());
    // The only exit under way, so the tutorial ends here although the slow part never finished its
    // enter. That part is still reset.
    idle->ExitDone();
    EXPECT_FALSE(t->isActive());
    EXPECT_EQ(slow->resets, 1);
    // Two finish calls lead to one finish, so the callback from the start runs once.
    EXPECT_EQ(std::count(log.begin(), log.end(), "whenFinished"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "secondCallback"), 1);
}

TEST_F(Lifecycle, InstantPartsStartAndFinishInsideTheCalls) {
    Tutorial* t = MakeTutorial("Tip");
    engine::GameObject* panel = t->MainPanel.Get();
    auto* block = widgets::Stretch("Block", panel)->AddComponent<TutorialComponentBlock>();
    block->Blocker = widgets::Stretch("Catcher", panel)->AddComponent<UIRayCastReciever>();
    auto* soft = widgets::Stretch("Soft", panel)->AddComponent<TutorialComponent_Focus_Soft>();
    soft->Masked = soft->gameObject()->AddComponent<engine::CanvasGroup>();
    soft->Mask_RT = engine::RectTransform::Of(widgets::Stretch("Opening", soft->gameObject()));
    // Neither real part writes to the log, so it holds the tutorial's own callbacks and events
    // alone.
    t->Components = {block, soft};
    Wire(t);
    t->StartTutorial(Note("afterEnter"), Note("whenFinished"));
    // No frame has run: both parts report inside StartComponent, so the whole start is over when
    // StartTutorial returns.
    EXPECT_EQ(log, (Log{"onStart", "startedEvent", "afterEnter"}));
    // The blocker was on during the enter and let go when all parts had started, because
    // Block_Through_Tutorial is off.
    EXPECT_FALSE(block->Blocking()) << "not blocking through the tutorial";
    EXPECT_FALSE(soft->Giggling());
    log.clear();
    t->FinishTutorial(Note("finishCallback"));
    EXPECT_EQ(log, (Log{"onFinish", "finishedEvent", "whenFinished", "finishCallback"}));
    EXPECT_FALSE(t->isActive());
}

TEST_F(Lifecycle, EmptyListAbortsWithBothCallbacksAndNoStartEvents) {
    Tutorial* t = MakeTutorial("Empty");
    Wire(t);
    t->StartTutorial(Note("afterEnter"), Note("whenFinished"));
    EXPECT_TRUE(Logged("Tutorial 'Empty': No hay componentes!. Abortando Tutorial"));
    // An abort counts as a finish but not as a start. The enter's callback still runs, after the
    // finish events, so a caller waiting on either callback is not left hanging.
    EXPECT_EQ(log, (Log{"onFinish", "finishedEvent", "whenFinished", "afterEnter"}));
    EXPECT_FALSE(t->isActive());
    // Both lists must be empty, or the callbacks would run a second time with the next start.
    EXPECT_EQ(t->PendingAfterAnimations(), 0u);
    EXPECT_EQ(t->PendingWhenFinished(), 0u);
}

TEST_F(Lifecycle, StartWhileActiveWarnsAndDropsItsCallbacks) {
    Tutorial* t = MakeTutorial("Tip");
    HandPart* a = Part(t, "a");
    t->StartTutorial(Note("first"), nullptr);
    // Neither callback is queued, so this caller hears nothing about the run already going on.
    t->StartTutorial(Note("second"), Note("secondFinish"));
    EXPECT_TRUE(Logged("Tutorial 'Tip': Ha sido llamado. Pero ya estaba activo!."));
    EXPECT_EQ(a->starts, 1);
    // The one entry is the callback of the first start.
    EXPECT_EQ(t->PendingAfterAnimations(), 1u);
    // The first start passed no finish callback, and a null one is not queued. The second start's
    // was dropped.
    EXPECT_EQ(t->PendingWhenFinished(), 0u);
    a->EnterDone();
    EXPECT_EQ(std::count(log.begin(), log.end(), "first"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "second"), 0);
}

TEST_F(Lifecycle, HandlerSubscribedTwiceRunsOnceAndUnsubscribes) {
    Tutorial* t = MakeTutorial("Tip");
    Part(t, "a", true);
    int starts = 0, finishes = 0;
    auto onStart = Tutorial::MakeHandler([&] { ++starts; });
    auto onFinish = Tutorial::MakeHandler([&] { ++finishes; });
    t->SubscribeStart(onStart);
    // The same handler object is passed again, which is how the list can tell that it is already
    // there.
    t->SubscribeStart(onStart);
    t->SubscribeFinish(onFinish);
    t->SubscribeFinish(onFinish);
    t->StartTutorial(nullptr, nullptr);
    t->FinishTutorial(nullptr);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(finishes, 1);
    t->UnsubscribeStart(onStart);
    t->UnsubscribeStart(onStart);  // not in the list any more: nothing happens
    // The first run has finished, so this is a real start. The counter stays at 1 because the
    // handler is gone.
    t->StartTutorial(nullptr, nullptr);
    EXPECT_EQ(starts, 1);
}

TEST_F(Lifecycle, CompletionRecordFollowsAutoMarkCompletedAndListsTheAliasOnce) {
    Profile& profile = TestProfile();
    struct Case {
        const char* alias;
        bool autoMark;
        int rounds;
        long listed;
    };
    // The rounds and marks cover three results: no mark gives no entry, two finishes give one
    // entry, and one finish gives one. Each case has its own alias because the earlier tutorials
    // stay registered.
    for (const Case& c : {Case{"Quiet", false, 1, 0}, Case{"Twice", true, 2, 1}, Case{"Once", true, 1, 1}}) {
        Tutorial* t = MakeTutorial(c.alias);
        t->AutoMarkCompleted = c.autoMark;
        // An instant part lets every round start and finish without a frame in between.
        Part(t, "a", true);
        for (int r = 0; r < c.rounds; ++r) {
            t->StartTutorial(nullptr, nullptr);
            t->FinishTutorial(nullptr);
        }
        const auto& done = profile.TutorialsCompleted();
        EXPECT_EQ(std::count(done.begin(), done.end(), c.alias), c.listed) << c.alias;
        EXPECT_EQ(profile.IsTutorialCompleted(c.alias), c.listed > 0) << c.alias;
    }
}

TEST_F(Lifecycle, CompletionIsRecordedWhenTheFinishBegins) {
    Profile& profile = TestProfile();
    Tutorial* t = MakeTutorial("Early");
    HandPart* a = Part(t, "a");
    t->StartTutorial(nullptr, nullptr);
    // Once the enter is over, the finish below begins at once and does not wait.
    a->EnterDone();
    t->FinishTutorial(nullptr);
    // The exit is still running, since ExitDone is not called, yet the completion is already
    // recorded. A player who leaves during the exit has completed the tutorial all the same.
    EXPECT_TRUE(t->isActive());
    EXPECT_TRUE(profile.IsTutorialCompleted("Early"));
}

TEST_F(Lifecycle, CancelHidesAtOnceAndRecordsNothing) {
    Profile& profile = TestProfile();
    // The flag decides whether the finish events and the finish callback run. Hiding, the reset
    // and the missing record are the same both times.
    for (bool fire : {false, true}) {
        log.clear();
        Tutorial* t = MakeTutorial(fire ? "Loud" : "Silent");
        HandPart* a = Part(t, "a");
        Wire(t);
        t->StartTutorial(Note("afterEnter"), Note("whenFinished"));
        // The part is still entering here. Unlike a finish, a cancel does not wait for it.
        t->CancelTutorial(fire);
        EXPECT_FALSE(t->isActive());
        EXPECT_EQ(a->ends, 0) << "no exit animation";
        EXPECT_EQ(a->resets, 1);
        EXPECT_FALSE(profile.IsTutorialCompleted(t->Alias));
        // The reset comes before the events, in the same order as after a normal finish.
        const Log expected = fire ? Log{"a:start", "a:reset", "onFinish", "finishedEvent", "whenFinished"}
                                  : Log{"a:start", "a:reset"};
        EXPECT_EQ(log, expected);
        // The part never ended its enter, so the callback meant for that moment has not run and is
        // still queued.
        EXPECT_EQ(t->PendingAfterAnimations(), 1u) << "a cancel leaves the enter's callbacks";
    }
}

TEST_F(Lifecycle, RecordingNeedsAGameFlow) {
    // TestProfile is not called here, so no game flow exists to record the completion.
    Tutorial* t = MakeTutorial("NoFlow");
    Part(t, "a", true);
    t->StartTutorial(nullptr, nullptr);
    t->FinishTutorial(Note("done"));
    EXPECT_FALSE(t->isActive());
    EXPECT_EQ(log.back(), "done");
    // The finish must look for a game flow without creating one, and must still run its callback.
    EXPECT_TRUE(GameFlow_Template::isInstaceNull());
}

// ---- registry

TEST_F(Lifecycle, RegistrationFollowsEnableAndTheFirstKeepsItsAliasAfterADuplicateGoes) {
    std::vector<std::string> events;
    auto reg = Tutorial::MakeDelegate([&](Tutorial* t) { events.push_back("+" + t->Alias); });
    auto unreg = Tutorial::MakeDelegate([&](Tutorial* t) { events.push_back("-" + t->Alias); });
    Tutorial::SubscribeRegistered(reg);
    // Subscribed twice on purpose: each registration below may appear in the events only once.
    Tutorial::SubscribeRegistered(reg);
    Tutorial::SubscribeUnRegistered(unreg);
    engine::GameObject* firstPanel = nullptr;
    // Making the host active registers the tutorial, which gives the first event.
    Tutorial* first = MakeTutorial("Tip", &firstPanel);
    EXPECT_FALSE(firstPanel->ActiveSelf()) << "hidden at creation";
    Tutorial* duplicate = MakeTutorial("Tip");
    EXPECT_TRUE(Logged("Tutorial: Tutorial Already Existing"));
    EXPECT_EQ(Tutorial::GetTutorial("Tip"), first);
    // Disabling unregisters a tutorial, but the alias belongs to another object here, so the entry
    // has to stay.
    duplicate->gameObject()->SetActive(false);
    EXPECT_EQ(Tutorial::GetTutorial("Tip"), first) << "the duplicate's disable leaves the first registered";
    EXPECT_EQ(events, (std::vector<std::string>{"+Tip"}));
    first->gameObject()->SetActive(false);
    EXPECT_FALSE(Tutorial::IsTutorial("Tip"));
    first->gameObject()->SetActive(true);
    EXPECT_EQ(Tutorial::GetTutorial("Tip"), first);
    // Only the first tutorial's enable, disable and second enable appear. The refused duplicate
    // caused no event, neither when it came nor when it went.
    EXPECT_EQ(events, (std::vector<std::string>{"+Tip", "-Tip", "+Tip"}));
}

TEST_F(Lifecycle, RegistryAnswersByAliasAndActivity) {
    Tutorial* a = MakeTutorial("A");
    Tutorial* b = MakeTutorial("B");
    Part(a, "pa");
    Part(b, "pb");
    EXPECT_EQ(Tutorial::_RegisterTutorial(nullptr), Tutorial::RegisterTutorialResolutionEnum::TutorialIsNull);
    // The tutorial registered itself when it was enabled, so even the same object is answered as a
    // repeated name.
    EXPECT_EQ(Tutorial::_RegisterTutorial(a), Tutorial::RegisterTutorialResolutionEnum::TutorialNameRepeated);
    EXPECT_EQ(Tutorial::_UnregisterTutorial(std::string("none")),
              Tutorial::UnRegisterTutorialResolutionEnum::TutorialDidntExitsAlready);
    EXPECT_EQ(Tutorial::GetTutorial("none"), nullptr);
    EXPECT_FALSE(Tutorial::IsAnyTutorialActive());
    // The part does not finish its enter, and a tutorial counts as active from its start on.
    b->StartTutorial(nullptr, nullptr);
    EXPECT_EQ(Tutorial::ActiveTutorials(), (std::vector<Tutorial*>{b}));
    EXPECT_EQ(Tutorial::AllTutorials(), (std::vector<Tutorial*>{a, b}));
    EXPECT_TRUE(Tutorial::IsAnyTutorialActive());
}

}  // namespace
