// The testers on a headless engine: the level list (labels, the list's height, a second Show
// that leaves no old buttons, Escape), the daily-gift widget over a manager on a hand-set clock
// (ready, the gift, the countdown that runs out by itself, the frame-time counter), the gesture
// logger's lines and its listening only while enabled with a detector, and the frame-rate
// read-out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "devtools/testers/NivelesTest.h"
#include "devtools/testers/Test_DailyGiftWG.h"
#include "devtools/testers/TouchManager_tester.h"
#include "devtools/testers/fps.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/RectTransform.h"
#include "engine/gfx/tests/ui_fixture.h"
#include "framework/BackKey.h"
#include "framework/time/TimeSystem.h"
#include "match3/levels/SinglePlayerController.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "progression/dailygift/DailyGiftManager.h"
#include "ui/widgets/TButton.h"

namespace {

// Base of the fixtures here: it gathers every log line in logged, so a test can compare the exact
// output of a component.
class TestersTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        // The sink captures this fixture, so TearDown must put the former one back before the
        // fixture goes; it does so before the base class tears the engine down.
        before = engine::SetLogSink([this](engine::LogLevel, std::string_view line) { logged.emplace_back(line); });
    }
    void TearDown() override {
        engine::SetLogSink(before);
        UiTest::TearDown();
    }
    // Sends Escape through the scripted input rather than calling a handler, so the whole key path
    // is tested. The event is set for the frame after the current one, and three frames leave room
    // for it to be read and acted on.
    void Escape() {
        std::vector<engine::ScriptedEvent> events;
        std::string error;
        ASSERT_TRUE(engine::ScriptedInput::Parse(std::to_string(engine::Time::FrameCount() + 1) + " key Escape\n",
                                                 events, error))
            << error;
        engine::ScriptedInput::Set(std::move(events));
        eng->RunFrames(3);
    }
    static std::string Text(const engine::Weak<engine::Label>& l) { return l.Get() ? l->text() : "<none>"; }
    engine::LogSink before;
    std::vector<std::string> logged;
};

// ---- the level list ----

class NivelesTestTest : public TestersTest {
  protected:
    void SetUp() override {
        TestersTest::SetUp();
        // AllLevels is static and outlives the test, so the former list is kept here and put back
        // in TearDown.
        kept = SinglePlayerController::AllLevels;
        // Three levels, split by "|". In each, the number before "i" comes back as the ID, "p" as
        // the position and "g" as the page: "2i;2p;1g" is listed as ID 2, page 1, position 2, and
        // "11i;1p;2g" opens page 2.
        ASSERT_TRUE(SinglePlayerController::InitializeAllLevels(
                        "1i;1p;1g;7w;7h;5c;25a;0s;(12N_1)fn;()fc|2i;2p;1g;7w;7h;5c;25a;0s;(15N_2)fn;()fc|"
                        "11i;1p;2g;7w;7h;6c;26a;0s;(15N_1)fn;()fc")
                        .empty());
        list = BuildNivelesTest(root);
        eng->RunFrame();
    }
    void TearDown() override {
        SinglePlayerController::AllLevels = kept;
        TestersTest::TearDown();
    }
    std::vector<SingleLevel> kept;
    NivelesTest* list = nullptr;
};

TEST_F(NivelesTestTest, ShowListsEveryLevelByPageAndPositionAndASecondShowLeavesNoOldButtons) {
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(NivelesTest::instance.Get(), list);
    EXPECT_FALSE(list->gameObject()->ActiveSelf()) << "hidden as soon as it is made";
    // The second round shows a list that the first has already filled and hidden, so buttons left
    // over from round one would appear in the counts.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("Show " + std::to_string(round));
        NivelesTest::Show();
        eng->RunFrame();
        EXPECT_TRUE(list->Open());
        nlohmann::json dump;
        list->DumpState(dump);
        EXPECT_EQ(dump["labels"], (nlohmann::json{"ID: 1\nPage: 1, Position: 1", "ID: 2\nPage: 1, Position: 2",
                                                  "ID: 11\nPage: 2, Position: 1"}));
        // Old buttons kept by the second Show would make this 6.
        EXPECT_EQ(list->content->ChildCount(), 3u) << "only this Show's buttons";
        // The height grows by 200 for each level on top of a fixed 450: three levels give 1050.
        EXPECT_FLOAT_EQ(engine::RectTransform::Of(list->content.Get())->sizeDelta.y, 200 * 3 + 450);
        EXPECT_FLOAT_EQ(engine::RectTransform::Of(list->content.Get())->sizeDelta.x, 900);
        EXPECT_FALSE(list->prefab->ActiveSelf());
        EXPECT_EQ(Text(list->nextText), "Go Next\nPage: 1, Position: 1");
        NivelesTest::Hide();
        EXPECT_FALSE(list->Open());
    }
}

TEST_F(NivelesTestTest, EscapeClosesTheOpenListAndTheBackKeyIsItsOwnWhileItShows) {
    // The count is static, so the test compares with its value before Show instead of assuming
    // zero.
    const int panels = BackKey::PanelsShowing;
    NivelesTest::Show();
    eng->RunFrame();
    EXPECT_EQ(BackKey::PanelsShowing, panels + 1);
    EXPECT_TRUE(BackKey::PopUpShowing());
    Escape();
    EXPECT_FALSE(list->Open());
    EXPECT_EQ(BackKey::PanelsShowing, panels);
}

TEST_F(NivelesTestTest, WithoutTheHomeScreenALevelButtonStartsNothingAndClosesTheList) {
    NivelesTest::Show();
    eng->RunFrame();
    ASSERT_EQ(list->Buttons().size(), 3u);
    // The call is made directly first, to show that it reports failure; the button below then goes
    // the same way through its click event.
    EXPECT_FALSE(NivelesTest::StartLevel(1, 2));
    // Index 1 is the second button, the level on page 1 at position 2.
    list->Buttons()[1]->GetComponent<TButton>()->OnClick_zero.Invoke();
    EXPECT_FALSE(list->Open());
}

// ---- the daily-gift widget ----

class GiftManager : public engine::ComponentT<GiftManager, DailyGiftManager_Template> {
  public:
    // Three gifts in order; the tests below take the first two and expect 50 and then 150 in the
    // chest.
    std::string DailyGifts_Serialized() const override { return "50,150,300"; }
    int ResetOnFail() const override { return 0; }
};

// Runs the widget over a real manager with everything outside it replaced: the clock is a number
// the test moves, the online time is answered at once and the chest only notes amounts.
class DailyGiftWidgetTest : public TestersTest {
  protected:
    void SetUp() override {
        TestersTest::SetUp();
        // A fixed zone keeps the results independent of the machine's own; tzset makes the C
        // library take up the changed variable.
        setenv("TZ", "UTC", 1);
        tzset();
        clock = DateTime(2026, 3, 10, 12, 0, 0).Ticks();
        DateTime::SetUtcClock([this] { return clock; });
        // Static state and services are reset before the hooks are set, so nothing from an earlier
        // test mixes with the ones installed below.
        TimeSystem::ResetStaticState();
        DailyGiftManager_Template::ResetStaticState();
        DailyGiftServices::Reset();
        ProfileServices::Reset();
        ProfileServices::Get().CurrentProfile = [this] { return &profile; };
        // Answers within the call itself, with the device time in all three places and marked as
        // offline, so no test has to wait for a network reply.
        DailyGiftServices::Get().OnlineTime = [](DailyGiftServices::OnlineAnswer answer) {
            const DateTime device = DateTime::Now();
            answer(DateTime_Online(device, device, device), TimeType::Offline);
        };
        DailyGiftServices::Get().ShowChest = [this](std::vector<RewardData>& rewards, const std::string&,
                                                    const std::string&) {
            // Only the first reward's amount is noted; -1 stands for an empty list, which no
            // expected value matches.
            chests.push_back(rewards.empty() ? -1 : rewards.front().Amount);
        };
        host = engine::GameObject::Create("VelmorHost");
        DailyGiftSettings s;
        s.Type = DailyGiftType::CountPeriod;
        s.DailyGiftPeriod = 3;
        // The manager is initialized last, once the clock, profile and services it may ask for are
        // in place.
        host->AddComponent<GiftManager>()->Initialize(s);
    }
    void TearDown() override {
        // The host goes first, while the clock, profile and service hooks that capture this
        // fixture are still set; they are cleared only afterwards.
        engine::DestroyImmediate(host);
        DailyGiftManager_Template::ResetStaticState();
        DailyGiftServices::Reset();
        ProfileServices::Reset();
        TimeSystem::ResetStaticState();
        DateTime::SetUtcClock(nullptr);
        unsetenv("TZ");
        tzset();
        TestersTest::TearDown();
    }
    // Builds the widget with its two state objects and its clock label. The references are set
    // after AddComponent, so callers run a frame before they check what it shows.
    Test_DailyGiftWG* Widget() {
        engine::GameObject* go = Make("Widget", root, {900, 900});
        auto* w = go->AddComponent<Test_DailyGiftWG>();
        w->ActiveGO = Make("Ready", go, {10, 10});
        w->DisabledGO = Make("Waiting", go, {10, 10});
        w->ClockText = Make("Clock", go, {600, 100})->AddComponent<engine::Label>();
        return w;
    }
    // Game seconds pass on the frames and the device clock alike.
    void Seconds(int s) {
        for (int f = 0; f < s * 60; ++f) {
            // The clock moves before the frame runs, so the frame sees the new time. The clock
            // holds whole ticks, so a second made of 60 steps can fall short by less than 60
            // ticks.
            clock += TimeSpan::TicksPerSecond / 60;
            eng->RunFrame();
        }
    }
    Profile profile;
    engine::GameObject* host = nullptr;
    std::int64_t clock = 0;
    std::vector<int> chests;
};

TEST_F(DailyGiftWidgetTest, ADueGiftShowsReadyTheGiftGoesThroughTheChestAndTheCountdownRunsOutByItself) {
    Test_DailyGiftWG* w = Widget();
    eng->RunFrame();
    EXPECT_TRUE(w->ActiveGO->ActiveSelf()) << "a new profile's gift is due";
    EXPECT_FALSE(w->DisabledGO->ActiveSelf());

    w->GetGift();
    EXPECT_EQ(chests, std::vector<int>{50});
    EXPECT_FALSE(w->ActiveGO->ActiveSelf());
    EXPECT_TRUE(w->DisabledGO->ActiveSelf());
    // The period is three seconds and the clock has not moved since the gift was taken, so the
    // full period shows.
    EXPECT_EQ(Text(w->ClockText), "00h 00m 03s");
    Seconds(1);
    EXPECT_EQ(Text(w->ClockText), "00h 00m 02s") << "the wake writes the clock";
    // Once less than a second is left, the widget asks again and finds the next gift due.
    Seconds(3);
    // Four seconds have now passed since the gift, one more than the period.
    EXPECT_TRUE(w->ActiveGO->ActiveSelf());
    EXPECT_FALSE(w->DisabledGO->ActiveSelf());
    w->GetGift();
    EXPECT_EQ(chests, (std::vector<int>{50, 150}));
}

TEST_F(DailyGiftWidgetTest, TheCounterAddsTheFrameTimeOfEachWakeAndPastFiveSecondsEveryWakeAsksAgain) {
    Test_DailyGiftWG* w = Widget();
    eng->RunFrame();
    w->GetGift();   // waiting: the countdown alone asks now and then
    // Read after GetGift, so the asking done while starting up and taking the gift stays out of
    // the differences below.
    const int asked = w->Asked();
    Seconds(10);
    // Ten wakes add 1/60 s each, about 0.167 in all; adding the waited seconds would give 10.
    EXPECT_NEAR(w->Counter(), 10.0f / 60, 1e-4f) << "one frame's time per wake, not the second waited";
    // The counter passes 5 after about 300 wakes; from then on each wake asks once more.
    const int quiet = w->Asked() - asked;
    // 301 wakes of 1/60 s come to about 5.017, just past the limit. Ten are already done, so the
    // loop adds the other 291.
    const int wakes = static_cast<int>(5.0f * 60) + 1;
    for (int i = 0; i < wakes - 10; ++i) Seconds(1);
    ASSERT_GT(w->Counter(), 5.0f);
    const int at = w->Asked();
    // Four more seconds bring about four more wakes, and each must now raise the count by at least
    // one.
    Seconds(4);
    EXPECT_GE(w->Asked() - at, 4) << "every wake past five seconds asks";
    EXPECT_LE(quiet, 4) << "before, only the runs of the countdown asked";
}

// ---- the gesture logger ----

TEST_F(TestersTest, TheGestureLinesAreTheLoggersOwnAndKindsOutsideTheTableLogNothing) {
    using T = TouchManager_tester;
    // Both parts of b are exact in binary, so -3.25 is a true tie at one decimal and prints as
    // -3.2, not -3.3.
    const engine::Vector2 a{540, 960}, b{12.5f, -3.25f};
    EXPECT_EQ(T::DragLine(a, b, DragType::DragBegin), "Drag BEGINS: (540.0, 960.0) started at: (12.5, -3.2)");
    EXPECT_EQ(T::DragLine(a, b, DragType::Drag), "Drag: (540.0, 960.0) started at: (12.5, -3.2)");
    EXPECT_EQ(T::DragLine(a, b, DragType::DragEnds), "Drag ENDED: (540.0, 960.0) started at: (12.5, -3.2)");
    // A value outside the enum matches no case and falls through to the empty line.
    EXPECT_EQ(T::DragLine(a, b, static_cast<DragType>(7)), "");
    EXPECT_EQ(T::SwipeLine(Swipe::Left, {-20, 0}), "SWIPE: Left vel: (-20.0, 0.0)");
    EXPECT_EQ(T::HoldLine(a), "Hold Click: (540.0, 960.0)");
    EXPECT_EQ(T::TouchLine(a, SimpleTouchType::TouchBegin), "Touch Begin at (540.0, 960.0)");
    EXPECT_EQ(T::TouchLine(a, SimpleTouchType::TouchEnd), "Touch ended at (540.0, 960.0)");
    EXPECT_EQ(T::TouchLine(a, static_cast<SimpleTouchType>(5)), "");
}

TEST_F(TestersTest, TheLoggerListensOnlyWhileEnabledWithADetector) {
    TouchManager::ResetStaticState();
    // Baselines: the events are static, so the checks below count the listeners added rather than
    // absolute numbers.
    const std::size_t touch = TouchManager::OnTouch.Count(), swipe = TouchManager::OnSwipeDetected.Count();
    // No detector: nothing subscribed.
    auto* lonely = Make("Lonely", root, {10, 10})->AddComponent<TouchManager_tester>();
    EXPECT_FALSE(lonely->Listening());
    EXPECT_EQ(TouchManager::OnTouch.Count(), touch);
    engine::DestroyImmediate(lonely->gameObject());

    // The detector is made before the logger, so the logger finds it as soon as it is enabled,
    // with no need for the second look in Start.
    engine::GameObject* detector = engine::GameObject::Create("TouchManager");
    detector->AddComponent<TouchManager>();
    auto* logger = Make("Logger", root, {10, 10})->AddComponent<TouchManager_tester>();
    ASSERT_TRUE(logger->Listening());
    EXPECT_EQ(TouchManager::OnTouch.Count(), touch + 1);
    EXPECT_EQ(TouchManager::OnSwipeDetected.Count(), swipe + 1);
    TouchManager::OnTouch.Invoke({100, 200}, SimpleTouchType::TouchBegin);
    // Kind 9 gives an empty line that Report drops, so three events leave only two lines in the
    // log.
    TouchManager::OnDrag.Invoke({150, 200}, {100, 200}, static_cast<DragType>(9));
    TouchManager::OnHold.Invoke({100, 200});
    EXPECT_EQ(logged, (std::vector<std::string>{"Touch Begin at (100.0, 200.0)", "Hold Click: (100.0, 200.0)"}));
    EXPECT_EQ(logger->Recent().front(), "Hold Click: (100.0, 200.0)");
    // Switching the object off disables the component, which takes its listeners out again.
    logger->gameObject()->SetActive(false);
    EXPECT_EQ(TouchManager::OnTouch.Count(), touch);
    EXPECT_EQ(TouchManager::OnDrag.Count(), TouchManager::OnHold.Count());
    TouchManager::OnTouch.Invoke({1, 2}, SimpleTouchType::TouchEnd);
    EXPECT_EQ(logged.size(), 2u) << "switched off, it hears nothing";
    engine::DestroyImmediate(detector);
    TouchManager::ResetStaticState();
}

// ---- the frame rate ----

TEST_F(TestersTest, TheFrameRateHidesItselfAndOnceStartedWritesTheLastFramesRateEachRealSecond) {
    EXPECT_EQ(fps::Rate(1.0f / 60, 1.0f / 60), "60.00");
    // 1 / 0.018 is 55.555..., rounded to two decimals.
    EXPECT_EQ(fps::Rate(0.018f, 0.018f), "55.56");
    EXPECT_EQ(fps::Rate(0, 1.0f / 30), "30.00") << "a paused frame counts its real time";
    EXPECT_EQ(fps::Rate(0, 0), "");
    engine::GameObject* go = Make("Fps", root, {600, 200});
    auto* counter = go->AddComponent<fps>();
    counter->texto = go->AddComponent<engine::Label>();
    EXPECT_FALSE(go->ActiveSelf());
    // The object switched itself off on creation, so it has to be switched on before the coroutine
    // is started on it.
    go->SetActive(true);
    counter->StartCoroutine([counter] { return counter->FPSCOUNTER(); });
    // Thirty frames are half a second, too short for the first wake, so the label is still empty.
    eng->RunFrames(30);
    EXPECT_EQ(counter->texto->text(), "");
    engine::Time::SetTimeScale(0);   // real time goes on while the game stands still
    // With the 30 before, 70 frames pass one real second. The scaled frame time is 0 by then, so
    // the rate comes from the real 1/60 s.
    eng->RunFrames(40);
    EXPECT_EQ(counter->texto->text(), "60.00");
}

}  // namespace
