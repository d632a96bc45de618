/*
 * Checks when coroutines resume by recording the frame number at each step. StartCoroutine runs a
 * body at once up to its first wait, and later steps happen inside RunFrame, so an entry such as
 * "next@1" fixes both order and frame. Routines are started on a Host component, and deactivating
 * or destroying its object ends them. Further tests cover scaled time and tasks awaited from a
 * routine.
 */
#include "engine/Routine.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Object.h"
#include "engine/Time.h"

using engine::GameObject;
using engine::Routine;

namespace {

class Host : public engine::ComponentT<Host> {};

// Routines hold this by reference, so it has to live as long as any of their steps can still run.
struct Trace {
    std::vector<std::string> steps;
    void Add(const std::string& s) {
        steps.push_back(s + "@" + std::to_string(engine::Time::FrameCount()));
    }
};

// The end-of-frame wait resumes within the frame that reached it, so "next" and "eof" share frame
// 1. The NextFrame after it then leads to frame 2.
Routine Steps(Trace& t) {
    t.Add("begin");
    co_await engine::NextFrame();
    t.Add("next");
    co_await engine::WaitForEndOfFrame();
    t.Add("eof");
    co_await engine::NextFrame();
    t.Add("end");
}

TEST(Routines, RunSynchronouslyToTheFirstWaitThenOncePerFrame) {
    engine::Engine engine;
    Host* host = GameObject::Create("H")->AddComponent<Host>();
    Trace t;
    engine::Coroutine c = host->StartCoroutine(Steps(t));
    EXPECT_EQ(t.steps, (std::vector<std::string>{"begin@0"}));
    EXPECT_TRUE(c.IsRunning());
    // One frame more than the routine needs, to show that nothing follows "end".
    engine.RunFrames(3);
    EXPECT_EQ(t.steps, (std::vector<std::string>{"begin@0", "next@1", "eof@1", "end@2"}));
    EXPECT_FALSE(c.IsRunning());
}

Routine Seconds(Trace& t, double s, bool real) {
    if (real)
        co_await engine::WaitForSecondsRealtime(s);
    else
        co_await engine::WaitForSeconds(s);
    t.Add(real ? "real" : "scaled");
}

TEST(Routines, ScaledWaitsStopAtTimeScaleZeroRealWaitsDoNot) {
    engine::Engine engine;
    Host* host = GameObject::Create("H")->AddComponent<Host>();
    Trace t;
    engine::Time::SetTimeScale(0);
    host->StartCoroutine(Seconds(t, 0.5, false));
    host->StartCoroutine(Seconds(t, 0.5, true));
    // A headless frame lasts 1/60 s, so 0.5 s of real time is over at frame 30. The scaled clock
    // has not moved in all 120 frames.
    engine.RunFrames(120);
    EXPECT_EQ(t.steps, (std::vector<std::string>{"real@30"}));
    engine::Time::SetTimeScale(1);
    // The scaled wait starts counting only now. 29 frames give about 0.483 s, just short of 0.5;
    // the 30th, frame 150, ends it.
    engine.RunFrames(29);
    EXPECT_EQ(t.steps.size(), 1u);
    engine.RunFrame();
    EXPECT_EQ(t.steps, (std::vector<std::string>{"real@30", "scaled@150"}));
}

// The flag is taken by reference because the test changes it between frames; a copy would never
// show the change.
Routine Predicates(Trace& t, const bool& flag) {
    co_await engine::WaitUntil([&flag] { return flag; });
    t.Add("until");
    co_await engine::WaitWhile([&flag] { return flag; });
    t.Add("while");
}

TEST(Routines, UntilAndWhilePredicates) {
    engine::Engine engine;
    Host* host = GameObject::Create("H")->AddComponent<Host>();
    Trace t;
    bool flag = false;
    host->StartCoroutine(Predicates(t, flag));
    engine.RunFrames(3);
    EXPECT_TRUE(t.steps.empty());
    flag = true;
    engine.RunFrames(3);
    // Set after frame 3, the flag is noticed in frame 4. It stays true through frame 6, which
    // holds the second wait until it is cleared and frame 7 runs.
    EXPECT_EQ(t.steps, (std::vector<std::string>{"until@4"}));
    flag = false;
    engine.RunFrame();
    EXPECT_EQ(t.steps, (std::vector<std::string>{"until@4", "while@7"}));
}

Routine Inner(Trace& t) {
    t.Add("inner-begin");
    co_await engine::NextFrame();
    t.Add("inner-end");
}
Routine Quick(Trace& t) {
    t.Add("quick");
    co_return;
}
// An awaited routine runs as part of the outer one. Inner begins in frame 0 without an extra wait,
// and Outer goes on in the same frame in which Inner ends. Quick has no wait at all, so everything
// after "inner-end" still falls in frame 1.
Routine Outer(Trace& t) {
    t.Add("outer-begin");
    co_await Inner(t);
    t.Add("outer-after-inner");
    co_await Quick(t);
    t.Add("outer-end");
}

TEST(Routines, NestedRoutineRunsToItsEndInsideTheOuterOne) {
    engine::Engine engine;
    Host* host = GameObject::Create("H")->AddComponent<Host>();
    Trace t;
    host->StartCoroutine(Outer(t));
    engine.RunFrames(2);
    EXPECT_EQ(t.steps, (std::vector<std::string>{"outer-begin@0", "inner-begin@0", "inner-end@1",
                                                 "outer-after-inner@1", "quick@1", "outer-end@1"}));
}

// Ticks once at the start and once per frame, so n frames give n + 1 ticks.
Routine Forever(int& ticks) {
    for (;;) {
        ++ticks;
        co_await engine::NextFrame();
    }
}
// Its only waits are inside Inner, so stopping it has to tear down a nested routine as well.
Routine Looping(Trace& t) {
    for (;;) {
        co_await Inner(t);
    }
}

TEST(Routines, StopOneStopAllDeactivateAndDestroy) {
    engine::Engine engine;
    GameObject* go = GameObject::Create("H");
    Host* host = go->AddComponent<Host>();
    int a = 0, b = 0;
    engine::Coroutine ca = host->StartCoroutine(Forever(a));
    host->StartCoroutine(Forever(b));
    engine.RunFrames(2);
    EXPECT_EQ(a, 3);
    host->StopCoroutine(ca);
    engine.RunFrames(2);
    EXPECT_EQ(a, 3);
    // Only b moved on: 3 ticks after the first two frames, then 2 more, while a stayed at 3.
    EXPECT_EQ(b, 5);
    host->StopAllCoroutines();
    engine.RunFrame();
    EXPECT_EQ(b, 5);

    // Deactivation stops routines (a nested one included); they do not come back.
    Trace t;
    host->StartCoroutine(Looping(t));
    int c = 0;
    host->StartCoroutine(Forever(c));
    go->SetActive(false);
    // The routines are gone as soon as the object is deactivated, with no frame needed. Each had
    // run just up to its first wait, which is why c stays at 1 and the trace at one step below.
    EXPECT_EQ(engine::RoutineScheduler::Count(), 0u);
    go->SetActive(true);
    engine.RunFrames(2);
    EXPECT_EQ(c, 1);
    EXPECT_EQ(t.steps.size(), 1u);

    // Disabling the component does not; destroying the object does.
    host->StartCoroutine(Forever(c));
    host->SetEnabled(false);
    engine.RunFrame();
    // c was 1, the new start made it 2, and the frame with the component disabled made it 3.
    EXPECT_EQ(c, 3);
    engine::Destroy(go);
    engine.RunFrames(2);
    EXPECT_EQ(c, 4);  // ran in the destroy frame, then stopped
    EXPECT_EQ(engine::RoutineScheduler::Count(), 0u);
}

TEST(Routines, StartOnInactiveObjectDoesNothing) {
    engine::Engine engine;
    auto previous = engine::SetLogSink([](engine::LogLevel, std::string_view) {});
    GameObject* go = GameObject::Create("H");
    Host* host = go->AddComponent<Host>();
    go->SetActive(false);
    int ticks = 0;
    engine::Coroutine c = host->StartCoroutine(Forever(ticks));
    engine::SetLogSink(previous);
    // The handle is empty and the body did not run even to its first wait, or ticks would be 1.
    EXPECT_FALSE(c);
    EXPECT_EQ(ticks, 0);
}

TEST(Routines, LambdaCapturesLiveAsLongAsTheRoutine) {
    engine::Engine engine;
    Host* host = GameObject::Create("H")->AddComponent<Host>();
    std::vector<int> seen;
    {
        std::string text = "captured";
        // A coroutine lambda keeps its captures in the closure object and not in the coroutine
        // frame. This closure is a temporary that ends with the statement, so StartCoroutine has
        // to keep it alive for text to be readable after the wait.
        host->StartCoroutine([text, &seen]() -> Routine {
            co_await engine::NextFrame();
            seen.push_back(static_cast<int>(text.size()));
        });
    }
    engine.RunFrame();
    EXPECT_EQ(seen, (std::vector<int>{8}));
}

Routine SelfStop(Host* host, int& after) {
    co_await engine::NextFrame();
    // Called while this very routine is running, so its frame cannot be freed on the spot; the
    // stop takes effect at the next wait and the second increment is not reached.
    host->StopAllCoroutines();
    ++after;  // the routine runs on to its next wait, then is gone
    co_await engine::NextFrame();
    ++after;
}
Routine Throws() {
    co_await engine::NextFrame();
    throw std::runtime_error("boom");
}

TEST(Routines, StoppingItselfAndThrowingEndTheRoutineCleanly) {
    engine::Engine engine;
    Host* host = GameObject::Create("H")->AddComponent<Host>();
    int after = 0;
    host->StartCoroutine(SelfStop(host, after));
    std::vector<std::string> errors;
    auto previous =
        engine::SetLogSink([&](engine::LogLevel, std::string_view m) { errors.emplace_back(m); });
    // A separate host, so that the StopAllCoroutines in SelfStop does not end this routine before
    // it throws.
    Host* other = GameObject::Create("O")->AddComponent<Host>();
    engine::Coroutine c = other->StartCoroutine(Throws());
    engine.RunFrames(3);
    // The sink refers to the local errors vector, so it is replaced before the vector goes out of
    // scope.
    engine::SetLogSink(previous);
    EXPECT_EQ(after, 1);
    EXPECT_FALSE(c.IsRunning());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("boom"), std::string::npos);
    EXPECT_EQ(engine::RoutineScheduler::Count(), 0u);
}

TEST(Time, HeadlessStepsAndScale) {
    engine::Engine engine;
    engine.RunFrames(60);
    // 60 frames of 1/60 s add up to 1 s; the tolerance absorbs floating-point rounding.
    EXPECT_NEAR(engine::Time::SinceStart(), 1.0, 1e-9);
    EXPECT_NEAR(engine::Time::UnscaledSinceStart(), 1.0, 1e-9);
    EXPECT_EQ(engine::Time::FrameCount(), 60u);
    engine::Time::SetTimeScale(0.5f);
    engine.RunFrame();
    EXPECT_FLOAT_EQ(engine::Time::DeltaTime(), 0.5f / 60);
    EXPECT_FLOAT_EQ(engine::Time::UnscaledDeltaTime(), 1.0f / 60);
}

}  // namespace

namespace {

// The task is taken by value, which keeps it in the coroutine frame for both awaits.
Routine AwaitTask(engine::Task<int> task, std::vector<std::string>& log) {
    log.push_back("waiting@" + std::to_string(engine::Time::FrameCount()));
    int v = co_await task;
    log.push_back("got " + std::to_string(v) + "@" + std::to_string(engine::Time::FrameCount()));
    int again = co_await task;  // done: no suspension
    log.push_back("again " + std::to_string(again) + "@" +
                  std::to_string(engine::Time::FrameCount()));
}

TEST(Routines, AwaitTasksThroughTheFrameLoopAndStopSafely) {
    engine::Engine engine;
    Host* host = GameObject::Create("H")->AddComponent<Host>();
    engine::TaskCompletionSource<int> source;
    std::vector<std::string> log;
    host->StartCoroutine(AwaitTask(source.GetTask(), log));
    engine.RunFrames(2);
    // Setting the result between frames does not resume the routine on the spot. It continues in
    // frame 3, and the second await finds the task done and goes on in the same frame.
    source.SetResult(7);
    engine.RunFrame();
    EXPECT_EQ(log, (std::vector<std::string>{"waiting@0", "got 7@3", "again 7@3"}));

    // A routine stopped while it waits is never resumed by the task.
    engine::TaskCompletionSource<int> late;
    GameObject* go = GameObject::Create("G");
    std::vector<std::string> log2;
    go->AddComponent<Host>()->StartCoroutine(AwaitTask(late.GetTask(), log2));
    engine::DestroyImmediate(go);
    // The routine was destroyed while waiting on this task, so resuming it now would touch a dead
    // coroutine frame. The log must keep its single entry, made at frame 3.
    late.SetResult(1);
    engine.RunFrames(2);
    EXPECT_EQ(log2, (std::vector<std::string>{"waiting@3"}));
}

}  // namespace
