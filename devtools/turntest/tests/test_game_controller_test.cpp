// The turn test's controller on a headless engine, its services replaced: the ticks of the time
// service are delivered by the test, the record writes and the way home are recorded.
#include <gtest/gtest.h>

#include <set>

#include "devtools/turntest/TestGameController.h"
#include "engine/gfx/tests/ui_fixture.h"
#include "framework/FrameworkRandom.h"
#include "framework/time/TimeSystem.h"
#include "match3/records/OnlineEvents.h"
#include "ui/widgets/Builders.h"
#include "ui/widgets/TButton.h"

namespace {

// Each test changes the match record, calls Build, then drives the controller with Tick, Update
// and Paused. The hooks feed it that record and collect what it does in sent and homes, so no
// network or real clock takes part.
class TurnTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        // The tick event is static and outlives a test, so subscribers are cleared before and
        // after each one. A leftover controller would otherwise count this test's ticks as well.
        TimeSystem::OnTimerUpdate.Clear();
        auto& hooks = TestGameController::Hooks();
        // The hook reads the fixture's record when it is called and returns a copy. A test can
        // therefore edit match until Build, and the controller's later changes do not reach it.
        hooks.currentMatch = [this] { return match; };
        hooks.send = [this](const GameData& g) { sent.push_back(g); };
        hooks.localUserId = [] { return std::string("me"); };
        hooks.backToMenu = [this] { ++homes; };
        match.id = "turns";
        match.players[0] = VelmorUser("me", "Me");
        match.players[1] = VelmorUser("rival", "Rival");
        match.data.player = "me";
        match.data.turnTime = 3;
    }
    void TearDown() override {
        // The hooks capture this fixture, so they are reset before it is destroyed.
        TestGameController::ResetHooks();
        TimeSystem::OnTimerUpdate.Clear();
        UiTest::TearDown();
    }
    // The controller with its labels and roll button; it starts with the next frame.
    void Build() {
        engine::GameObject* go = Make("Match", root, {1080, 1920});
        // Kept off while the fields are filled, as in the real scene, so the controller starts
        // only when its labels and button are there. The round label and the two name labels are
        // left unset here.
        go->SetActive(false);
        controller = go->AddComponent<TestGameController>();
        controller->timerText = widgets::AddLabel(Make("Timer", go, {200, 100}), "", {});
        controller->resultText = widgets::AddLabel(Make("Result", go, {200, 100}), "", {});
        engine::GameObject* finished = Make("Finished", go, {200, 100});
        finished->SetActive(false);
        controller->gameFinishedText = finished;
        controller->button = widgets::AddSpriteButton(Make("Roll", go, {300, 100}), "White");
        go->SetActive(true);
        // The controller starts in this frame, so a listener for its first event has to be
        // registered before Build.
        eng->RunFrame();
    }
    // One call stands for one second of the countdown, without waiting: a timer at 3 shows 2 after
    // the first tick.
    static void Tick(int n = 1) {
        for (int i = 0; i < n; ++i) TimeSystem::OnTimerUpdate.Invoke(DateTime{});
    }
    // Delivers a record as if it had come back from the online service. The controller learns of a
    // new turn this way.
    static void Update(const GameData& game) {
        GEvent_OnMatchDataUpdated e;
        e.currentGame = game;
        e.FireEvent();
    }
    static void Paused(bool paused) {
        GEvent_OnGamePausedChanged e;
        e.gamePaused = paused;
        e.FireEvent();
    }
    std::string TimerText() const { return controller->timerText->text(); }

    GameData match;
    std::vector<GameData> sent;
    int homes = 0;
    // The game object owns the component; this is only a view of it and is valid after Build.
    TestGameController* controller = nullptr;
};

// Traces a local turn of 3 seconds: the ticks show 2, 1 and 0, and at 0 the turn goes to the rival
// with a fresh 30 seconds in a single send.
TEST_F(TurnTest, ThreeSecondsOfTheLocalTurnShowTwoOneZeroThenTheTurnPassesWithThirtyAndIsSentOnce) {
    std::vector<std::string> initialized;
    auto token = GEvent_OnGameInitialized::RegisterListener(
        [&](GEvent_OnGameInitialized& e) { initialized.push_back(e.Description + " " + e.currentGame.id); });
    Build();
    // Unregistered at once, since the callback refers to a vector that lives only in this test.
    GEvent_OnGameInitialized::UnregisterListener(token);
    EXPECT_EQ(initialized, (std::vector<std::string>{"GE: Initialize game turns"}));
    EXPECT_TRUE(controller->button->Interactable());
    std::vector<std::string> texts;
    for (int i = 0; i < 3; ++i) {
        Tick();
        texts.push_back(TimerText());
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"2", "1", "0"}));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].data.player, "rival");
    EXPECT_FLOAT_EQ(sent[0].data.turnTime, 30);
    // The controller's own copy changes along with the sent one, without waiting for the record to
    // return.
    EXPECT_EQ(controller->currentMatch.data.player, "rival");
    EXPECT_FALSE(controller->TimerRunning());
    // The timer is off until the record comes back: no more ticks count, nothing more is sent.
    Tick(5);
    EXPECT_EQ(controller->ShownTimes(), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(sent.size(), 1u);
    // The other device's record arrives: its turn, 30 s, the roll button off.
    Update(sent[0]);
    EXPECT_FALSE(controller->button->Interactable());
    EXPECT_TRUE(controller->TimerRunning());
}

// Only the device whose turn it is may pass the turn on. If both did, the change would be sent
// twice.
TEST_F(TurnTest, OnTheOpponentsTurnTheTimerReachingZeroNeitherPassesNorSends) {
    match.data.player = "rival";
    Build();
    EXPECT_FALSE(controller->button->Interactable());
    // Four ticks give three shown values: the timer stops at 0, so the fourth is not counted.
    Tick(4);
    EXPECT_EQ(controller->ShownTimes(), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(controller->currentMatch.data.player, "rival");
    EXPECT_EQ(controller->currentMatch.data.turnTime, 0);
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(controller->TimerRunning());
}

TEST_F(TurnTest, APauseHoldsOnlyTheOpponentsTimerAndAnUnpauseRestartsIt) {
    match.data.turnTime = 20;
    Build();
    Paused(true);
    EXPECT_TRUE(controller->gamePaused);
    // The local player's timer ignores the pause and goes from 20 to 19.
    EXPECT_TRUE(controller->TimerRunning());
    Tick();
    EXPECT_EQ(TimerText(), "19");
    // The opponent's turn comes while the match is paused: its timer is held from the start.
    GameData theirs = match;
    theirs.data.player = "rival";
    theirs.data.turnTime = 10;
    Update(theirs);
    EXPECT_FALSE(controller->TimerRunning());
    // Three ticks while held leave the value at 10, and the first tick after the unpause gives 9,
    // so held time is neither counted nor made up.
    Tick(3);
    EXPECT_EQ(TimerText(), "10");
    Paused(false);
    EXPECT_TRUE(controller->TimerRunning());
    Tick();
    EXPECT_EQ(TimerText(), "9");
    // A pause during the opponent's turn holds it again.
    Paused(true);
    Tick(2);
    EXPECT_EQ(TimerText(), "9");
    EXPECT_TRUE(sent.empty());
}

TEST_F(TurnTest, TheRollShowsADieAndSendsTheRecordUnchangedAndTheButtonIsOffOnTheOpponentsTurn) {
    match.data.turnTime = 12;
    Build();
    ASSERT_TRUE(controller->button->Interactable());
    // The fixed seed gives the same rolls in every run. With 120 fair rolls the chance of missing
    // one of the six faces is about two in a billion, so the full set can be expected.
    FrameworkRandom::Seed(7);
    std::set<int> seen;
    for (int i = 0; i < 120; ++i) {
        controller->SimulatePlayer1();
        ASSERT_TRUE(controller->LastRoll());
        seen.insert(*controller->LastRoll());
        EXPECT_EQ(controller->resultText->text(), std::to_string(*controller->LastRoll()));
    }
    EXPECT_EQ(seen, (std::set<int>{1, 2, 3, 4, 5, 6}));
    // Every roll sends the record once, and no tick has run, so the turn time is still 12 and the
    // turn is still the local player's.
    ASSERT_EQ(sent.size(), 120u);
    EXPECT_EQ(sent.back().data.player, "me");
    EXPECT_FLOAT_EQ(sent.back().data.turnTime, 12);
    EXPECT_TRUE(controller->LocalTurn());
    GameData theirs = match;
    theirs.data.player = "rival";
    // This unfinished record sends nothing. The finished one after it adds the single send that
    // makes 121.
    Update(theirs);
    EXPECT_FALSE(controller->button->Interactable());
    // A finished record is sent again whenever a turn is prepared.
    theirs.data.gameFinished = true;
    Update(theirs);
    EXPECT_EQ(sent.size(), 121u);
}

TEST_F(TurnTest, TheMatchsEndShowsGameOverStopsListeningAndGoesHomeThreeSecondsLater) {
    auto* ts = engine::GameObject::Create("Time")->AddComponent<TimeSystem>();
    ts->Initialize(TimeSystemSettings{});
    bool otherFired = false;
    // An unrelated timer on the same service. It must never fire, because the end of the match
    // stops the running timers before the one for the way home starts.
    ts->StartTimerWithID(1, {}, [&](Timer&) { otherFired = true; });
    Build();
    GEvent_OnGameFinished finished;
    finished.FireEvent();
    EXPECT_TRUE(controller->gameFinishedText->ActiveSelf());
    EXPECT_FALSE(controller->TimerRunning());
    GameData later = match;
    later.data.player = "rival";
    // This record would hand the turn to the rival if the controller still listened. The player
    // staying "me" shows that it does not.
    Update(later);
    EXPECT_EQ(controller->currentMatch.data.player, "me");
    for (int i = 0; i < 170; ++i) eng->RunFrame();   // 2.8 s of game time
    EXPECT_EQ(homes, 0);
    // At 60 frames a second, 170 frames are about 2.83 s, too early to go home. Up to 30 more
    // reach 3.33 s, so the call must fall in that window.
    for (int i = 0; i < 30 && homes == 0; ++i) eng->RunFrame();
    EXPECT_EQ(homes, 1);
    EXPECT_FALSE(otherFired) << "every other timer of the time service was stopped";
}

}  // namespace
