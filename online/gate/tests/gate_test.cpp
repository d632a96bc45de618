/*
 * Exercises the gate end to end with a real engine, a real worker thread and a crash-report file
 * on disk. The fixture resets the gate's static state around each test and collects log lines in
 * log_. Most timing is steered through a promise: HoldCheck installs a check that blocks on it,
 * Release lets the check finish, and RunUntil steps frames until the outcome shows. HoldCheck must
 * come before the Initialize call it is meant to hold, because Initialize copies the check.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/MainThread.h"
#include "engine/Object.h"
#include "engine/Time.h"
#include "framework/Trace.h"
#include "online/gate/Firebase_Template.h"
#include "platform/crashreport/CrashReport.h"

namespace fs = std::filesystem;
using engine::GameObject;

namespace {

constexpr const char* kNoGate =
    "Firebase: Intentando hacer Acción de Firebase sin dependencias resueltas y sin instancia de "
    "Firebase_Template";

class GateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Firebase_Template::ResetStaticState();
        // The process id and test name keep the folders of tests running side by side apart.
        dir_ = fs::temp_directory_path() /
               ("gate_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        platform::CrashReport::SetFilePath(dir_ / "crash.jsonl");
        // The sink captures this fixture, so TearDown puts the previous one back before log_ goes
        // away.
        previous_ = engine::SetLogSink(
            [this](engine::LogLevel, std::string_view l) { log_.emplace_back(l); });
    }
    void TearDown() override {
        engine::SetLogSink(previous_);
        Firebase_Template::ResetStaticState();
        platform::CrashReport::SetFilePath({});
        fs::remove_all(dir_);
    }

    // A check held until Release().
    void HoldCheck(DependencyStatus status) {
        // Shared because std::function needs a copyable callable and a plain future is not. A
        // promise gives out its future once, so a test can call HoldCheck once.
        auto future = release_.get_future().share();
        Firebase_Template::SetDependencyCheck([future, status] {
            // The limit keeps a test that fails before Release from blocking for good when the
            // gate joins its worker. The status is returned either way.
            future.wait_for(std::chrono::seconds(10));
            return status;
        });
    }
    void Release() { release_.set_value(); }

    // A headless engine holds its next frame until the check has ended. The tests that
    // run frames while a check is held play the window's case instead: frames go on.
    static void FramesGoOnDuringTheCheck() { engine::MainThreadQueue::Get().SetFrameLocked(false); }

    // Runs frames until `done` holds, giving the check's thread time to post (at most ~10 s).
    template <typename F>
    void RunUntil(engine::Engine& e, F done) {
        for (int i = 0; i < 10000 && !done(); ++i) {
            e.RunFrame();
            if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A failed ASSERT leaves this helper, not the calling test, whose later lines still run.
        ASSERT_TRUE(done());
    }

    Firebase_Template* MakeGate() {
        return GameObject::Create("Host")->AddComponent<Firebase_Template>();
    }

    fs::path dir_;
    std::vector<std::string> log_;
    engine::LogSink previous_;
    std::promise<void> release_;
};

}  // namespace

TEST_F(GateTest, WithoutGateAndServicesTheActionIsDroppedWithOneDeviceLine) {
    engine::Engine e;
    bool ran = false;
    Firebase_Template::DoFirebaseAction([&] { ran = true; });
    Trace::LogWarning("GF: early");
    e.RunFrames(3);
    EXPECT_FALSE(ran);
    // One line comes from the direct call and one from LogWarning, whose own action passes through
    // the same gate and is dropped as well.
    EXPECT_EQ(log_, (std::vector<std::string>{kNoGate, kNoGate}));
    EXPECT_TRUE(platform::CrashReport::ReadAll().empty());
}

TEST_F(GateTest, DeferredActionRunsTheFrameAfterTheFlagWasSeenSet) {
    engine::Engine e;
    FramesGoOnDuringTheCheck();
    HoldCheck(DependencyStatus::Available);
    Firebase_Template* gate = MakeGate();
    // Zero stands for "not yet", which works because both values are recorded during a frame and
    // the count is then at least 1.
    std::uint64_t readyFrame = 0, actionFrame = 0;
    bool validRaised = false;
    Firebase_Template::OnDependenciesValid.Add([&] {
        validRaised = true;
        EXPECT_TRUE(Firebase_Template::DependenciesValid);
    });
    gate->Initialize([&] {
        EXPECT_TRUE(Firebase_Template::DependenciesValid);
        EXPECT_EQ(actionFrame, 0u);  // not inside the completion step
        readyFrame = engine::Time::FrameCount();
    });
    Firebase_Template::DoFirebaseAction([&] { actionFrame = engine::Time::FrameCount(); });
    EXPECT_EQ(gate->DeferredCount(), 1u);
    e.RunFrames(5);
    EXPECT_EQ(readyFrame, 0u);  // still checking
    Release();
    RunUntil(e, [&] { return actionFrame != 0; });
    EXPECT_TRUE(validRaised);
    // If the check completes in frame N, the waiting routine sees the flag in N+1 and runs the
    // action after its extra frame, in N+2.
    EXPECT_EQ(actionFrame, readyFrame + 2);

    bool now = false;
    Firebase_Template::DoFirebaseAction([&] { now = true; });
    EXPECT_TRUE(now);  // valid: runs before the call returns
    // An empty action is accepted and does nothing.
    Firebase_Template::DoFirebaseAction(nullptr);
}

// Headless frames repeat: the check's outcome, and the work it releases, arrive at the
// frame after Initialize however long its thread takes.
TEST_F(GateTest, AHeadlessRunTakesTheOutcomeAtTheNextFrameHoweverSlowTheCheck) {
    for (const DependencyStatus status :
         {DependencyStatus::Available, DependencyStatus::UnavailableMissing}) {
        // SetUp runs once for the whole test, so the second pass has to clear the flag, listeners
        // and check left by the first.
        Firebase_Template::ResetStaticState();
        engine::Engine e;
        Firebase_Template::SetDependencyCheck([status] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a slow machine
            return status;
        });
        Firebase_Template* gate = MakeGate();
        std::uint64_t readyFrame = 0;
        gate->Initialize([&] { readyFrame = engine::Time::FrameCount(); });
        e.RunFrame();
        // The single frame above waited out the 200 ms check, so the callback already ran in frame
        // 1, for the failing status as well.
        EXPECT_EQ(readyFrame, 1u);
        EXPECT_EQ(Firebase_Template::DependenciesValid, status == DependencyStatus::Available);
    }
}

TEST_F(GateTest, FailedCheckReportsReadyAndDropsDeferredWork) {
    engine::Engine e;
    HoldCheck(DependencyStatus::UnavailableMissing);
    Firebase_Template* gate = MakeGate();
    std::vector<DependencyStatus> checked;
    int valid = 0, ready = 0, ran = 0;
    Firebase_Template::OnDependenciesChecked.Add([&](DependencyStatus s) { checked.push_back(s); });
    Firebase_Template::OnDependenciesValid.Add([&] { ++valid; });
    gate->Initialize([&] { ++ready; });
    // These three are deferred while the check is held, and Complete stops them when it fails.
    for (int i = 0; i < 3; ++i) Firebase_Template::DoFirebaseAction([&] { ++ran; });
    Release();
    RunUntil(e, [&] { return ready == 1; });
    EXPECT_EQ(checked, (std::vector<DependencyStatus>{DependencyStatus::UnavailableMissing}));
    EXPECT_EQ(valid, 0);
    EXPECT_FALSE(Firebase_Template::DependenciesValid);
    EXPECT_EQ(gate->DeferredCount(), 0u);
    // After the failure WaitDependencies returns before it starts a coroutine, so the count stays
    // at zero.
    for (int i = 0; i < 100; ++i) Firebase_Template::DoFirebaseAction([&] { ++ran; });
    EXPECT_EQ(gate->DeferredCount(), 0u);  // nothing piles up after a failed check
    // Ten more frames would give a surviving coroutine time to run its action, or a repeated
    // callback time to show.
    e.RunFrames(10);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(ready, 1);
    ASSERT_FALSE(log_.empty());
    EXPECT_EQ(log_[0], "Could not resolve all Firebase dependencies: UnavailableMissing");
}

TEST_F(GateTest, DeferredWorkDuringALongCheckIsBounded) {
    engine::Engine e;
    HoldCheck(DependencyStatus::Available);
    Firebase_Template* gate = MakeGate();
    bool ready = false;
    gate->Initialize([&] { ready = true; });
    // Ten above the limit: of actions 0 to 1033, numbers 0 to 9 are stopped to make room and 10 to
    // 1033 remain.
    const int total = static_cast<int>(Firebase_Template::kMaxDeferred) + 10;
    std::vector<int> ran;
    for (int i = 0; i < total; ++i)
        Firebase_Template::DoFirebaseAction([&ran, i] { ran.push_back(i); });
    EXPECT_EQ(gate->DeferredCount(), Firebase_Template::kMaxDeferred);
    Release();
    RunUntil(e, [&] { return ready; });
    // RunUntil stops at the completion frame, and the deferred actions follow two frames later.
    e.RunFrames(3);
    ASSERT_EQ(ran.size(), Firebase_Template::kMaxDeferred);
    EXPECT_EQ(ran.front(), 10);  // the oldest ten were dropped
}

TEST_F(GateTest, SecondGateDestroysItselfAndTheFirstKeepsItsWaits) {
    engine::Engine e;
    FramesGoOnDuringTheCheck();
    HoldCheck(DependencyStatus::Available);
    Firebase_Template* first = MakeGate();
    bool ready = false, ran = false;
    first->Initialize([&] { ready = true; });
    Firebase_Template::DoFirebaseAction([&] { ran = true; });
    GameObject* other = GameObject::Create("Other");
    other->AddComponent<Firebase_Template>();
    // The duplicate is gone after this frame, while the check of the first gate is still held.
    e.RunFrame();
    EXPECT_EQ(Firebase_Template::i(), first);
    EXPECT_EQ(engine::FindObjectsOfType<Firebase_Template>().size(), 1u);
    Release();
    RunUntil(e, [&] { return ran; });
    // The first gate's callback ran too, so the duplicate's removal disturbed neither its check
    // nor its deferred action.
    EXPECT_TRUE(ready);
}

TEST_F(GateTest, WarningIsHeldUntilTheServicesAreValidThenDelivered) {
    engine::Engine e;
    FramesGoOnDuringTheCheck();
    HoldCheck(DependencyStatus::Available);
    Firebase_Template* gate = MakeGate();
    bool ready = false;
    gate->Initialize([&] { ready = true; });
    Trace::LogWarning("RC: held");
    e.RunFrames(2);
    EXPECT_TRUE(platform::CrashReport::ReadAll().empty());
    Release();
    RunUntil(e, [&] { return ready; });
    // The held warning is an ordinary deferred action, so it is written two frames after the
    // callback.
    e.RunFrames(2);
    auto records = platform::CrashReport::ReadAll();
    ASSERT_EQ(records.size(), 1u);
    // Searching backwards from position 0 can match at the start alone, which makes this a prefix
    // test. The trace that follows varies and is checked by name below.
    EXPECT_EQ(records[0].message.rfind("Warning: RC: held\n  at ", 0), 0u) << records[0].message;
    EXPECT_NE(records[0].message.find("WarningIsHeldUntilTheServicesAreValidThenDelivered"),
              std::string::npos);
    // No frame runs between this call and the read, so the second record proves immediate
    // delivery.
    Trace::LogError("RC: now");  // valid: delivered at once
    ASSERT_EQ(platform::CrashReport::ReadAll().size(), 2u);
    EXPECT_EQ(platform::CrashReport::ReadAll()[1].kind, "exception");
}

TEST_F(GateTest, ASecondInitializeClearsTheFlagUntilItsCheckCompletes) {
    engine::Engine e;
    FramesGoOnDuringTheCheck();
    Firebase_Template::SetDependencyCheck([] { return DependencyStatus::Available; });
    Firebase_Template* gate = MakeGate();
    int ready = 0;
    gate->Initialize([&] { ++ready; });
    RunUntil(e, [&] { return ready == 1; });
    // Replaces the check that passes at once; the first run has finished, so just the second
    // Initialize uses the held one.
    HoldCheck(DependencyStatus::Available);
    gate->Initialize([&] { ++ready; });
    // The flag falls inside Initialize itself, before any frame runs.
    EXPECT_FALSE(Firebase_Template::DependenciesValid);
    bool ran = false;
    Firebase_Template::DoFirebaseAction([&] { ran = true; });
    e.RunFrames(3);
    EXPECT_FALSE(ran);
    Release();
    RunUntil(e, [&] { return ran; });
    // One callback for each Initialize, since the first check had completed before the second
    // began.
    EXPECT_EQ(ready, 2);
}
