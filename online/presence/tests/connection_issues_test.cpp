/*
 * Checks the overlay that counts down to a technical win or loss while a duel is paused by a lost
 * connection. The tests fire pause events, step the overlay frame by frame, and then read its
 * texts and the results and resumes it announces through global events. Hooks answer from flags on
 * the fixture, so a test decides what the overlay learns about the game. Each test calls
 * Initialize itself, because the single-player flag has to be set before that call.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/Engine.h"
#include "engine/Object.h"
#include "match3/duel/DuelEvents.h"
#include "online/presence/ConnectionIssues.h"
#include "match3/records/OnlineEvents.h"
#include "online/presence/AliveManager.h"

namespace {

using Type = AliveManager::NoConnectionType;
using Result = AliveManager::ConnectionIssuesResult;

// The hooks and listeners capture this fixture, so TearDown must remove them before it is
// destroyed. The hooks read the flags anew at each call, which lets a test change them between two
// frames.
class ConnectionIssuesTest : public ::testing::Test {
  protected:
    std::unique_ptr<engine::Engine> eng;
    ConnectionIssues* overlay = nullptr;
    bool single = false, recordFinished = false, unplayed = false;
    std::vector<Result> results;
    std::vector<bool> resumes;
    GEventListenerToken finishToken, pauseToken;

    void SetUp() override {
        eng = std::make_unique<engine::Engine>();
        ConnectionIssues::SetHooks({[this] { return single; }, [this] { return recordFinished; },
                                    [this] { return unplayed; }});
        finishToken = GEvent_OnGameFinished::RegisterListener([this](GEvent_OnGameFinished& e) {
            EXPECT_TRUE(e.isTechnicalResult);
            results.push_back(e.result);
        });
        pauseToken = GEvent_OnGamePausedChanged::RegisterListener(
            [this](GEvent_OnGamePausedChanged& e) { resumes.push_back(!e.gamePaused); });
        auto* go = engine::GameObject::Create("Overlay");
        overlay = go->AddComponent<ConnectionIssues>();
        overlay->connectionIssues = engine::GameObject::Create("ConnectionIssues", go);
        overlay->connectionIssues->SetActive(false);
    }
    // The listeners go first, so nothing announced while the engine shuts down reaches results or
    // resumes. The hooks stay in place until the engine is gone.
    void TearDown() override {
        GEvent_OnGameFinished::UnregisterListener(finishToken);
        GEvent_OnGamePausedChanged::UnregisterListener(pauseToken);
        eng.reset();
        ConnectionIssues::ResetHooks();
    }
    static void Report(bool paused, Type type) {
        GEvent_ShowConnectionIssues e;
        e.gamePausedData.gamePaused = paused;
        e.gamePausedData.type = type;
        e.FireEvent();
    }
    // Converts seconds to whole 60 Hz frames; the added 0.5 makes the truncation round to the
    // nearest. 1.0 / 60 gives 1.5 and so one frame, and 24.9 gives 1494.
    void Seconds(double s) {
        for (int f = 0, n = static_cast<int>(s * 60 + 0.5); f < n; ++f) overlay->Step(1.f / 60);
    }
};

TEST_F(ConnectionIssuesTest, TheBudgetIsSharedByThePausesAndNeverRefilled) {
    overlay->Initialize();
    Report(true, Type::OPPONENT_DISCONNECTED);
    EXPECT_TRUE(overlay->connectionIssues->ActiveSelf());
    EXPECT_EQ(overlay->TopText(), ConnectionIssues::OPPONENT_DISCONNECTED);
    EXPECT_EQ(overlay->BottomText(), "TECHNICAL WIN IN 45s");
    Seconds(20);
    Report(false, Type::OPPONENT_DISCONNECTED);
    Seconds(10);  // not paused: nothing is spent
    EXPECT_NEAR(overlay->timeLeft, 25, 0.01);
    EXPECT_FALSE(overlay->connectionIssues->ActiveSelf());
    Report(true, Type::NO_INTERNET);
    EXPECT_EQ(overlay->TopText(), ConnectionIssues::NO_INTERNET);
    // Only the leading digit is compared: 1200 float steps leave about 25 s rather than exactly
    // 25, and the report line prints fractions.
    EXPECT_EQ(overlay->BottomText().rfind("TECHNICAL LOST IN 2", 0), 0u) << overlay->BottomText();
    Seconds(24.9);
    EXPECT_TRUE(results.empty());
    // 24.9 s and 0.2 s make 25.1 s, just past the 25 s left, so the loss must fall within these 12
    // frames.
    Seconds(0.2);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], Result::TECHNICAL_LOSS);
    // Staying paused after the result must not announce it again.
    Seconds(5);
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(ConnectionIssuesTest, OpponentGoneOutlastingTheBudgetIsATechnicalWin) {
    overlay->Initialize();
    Report(true, Type::OPPONENT_DISCONNECTED);
    // 2706 frames, six more than 45 s needs, which absorbs the float error of the summed steps.
    Seconds(45.1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], Result::TECHNICAL_WIN);
}

TEST_F(ConnectionIssuesTest, CountdownLinesRoundHalvesToEven) {
    struct Case {
        float left;
        const char* win;
        const char* loss;
    } cases[] = {{12.4f, "TECHNICAL WIN IN 12s", "TECHNICAL LOSS IN 12s"},
                 {12.5f, "TECHNICAL WIN IN 12s", "TECHNICAL LOSS IN 12s"},
                 {13.5f, "TECHNICAL WIN IN 14s", "TECHNICAL LOSS IN 14s"}};
    for (const auto& c : cases) {
        EXPECT_EQ(ConnectionIssues::FrameLine(true, c.left), c.win);
        EXPECT_EQ(ConnectionIssues::FrameLine(false, c.left), c.loss);
    }
    // The report line keeps the fraction and says LOST where the frame line says LOSS, so the two
    // are not interchangeable.
    EXPECT_EQ(ConnectionIssues::ReportLine(true, 12.4f), "TECHNICAL WIN IN 12.4s");
    EXPECT_EQ(ConnectionIssues::ReportLine(false, 45.f), "TECHNICAL LOST IN 45s");
}

TEST_F(ConnectionIssuesTest, AFinishedRecordEndsThePauseOnceNothingIsLeftToReplay) {
    overlay->Initialize();
    Report(true, Type::OPPONENT_DISCONNECTED);
    Seconds(1);
    // The opponent surrendered and finished: its surrender is replayed first.
    recordFinished = true;
    unplayed = true;
    // One frame is enough to announce the resume, while the pending replay holds the result back.
    Seconds(1.0 / 60);
    EXPECT_TRUE(results.empty());
    ASSERT_EQ(resumes.size(), 1u);
    EXPECT_TRUE(resumes[0]);
    // Nothing left to replay: a loss the next frame.
    unplayed = false;
    Seconds(1.0 / 60);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], Result::TECHNICAL_LOSS);
}

TEST_F(ConnectionIssuesTest, SinglePlayerRegistersNothing) {
    single = true;
    overlay->Initialize();
    EXPECT_FALSE(overlay->Registered());
    Report(true, Type::NO_INTERNET);
    // Longer than the 45 s budget, so a countdown that had started would have produced a result by
    // now.
    Seconds(50);
    EXPECT_FALSE(overlay->connectionIssues->ActiveSelf());
    EXPECT_TRUE(results.empty());
}

}  // namespace
