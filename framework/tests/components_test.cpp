/*
 * Checks the component framework in small scenes: the singleton rules, the object pool, the
 * command queue, the Haldo helpers, signals and the define-management types. Tests that need
 * objects or frames create a local engine::Engine first and step it by hand, so time moves only
 * inside RunFrame and RunFrames. The helper components count calls or carry coroutines, and
 * ScriptedCommand logs its name, so that an execution order can be compared as a list. The queue
 * test and the DoVoidAfter test put back the static gate and host they replace.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Object.h"
#include "engine/Scene.h"
#include "engine/Task.h"
#include "engine/Time.h"
#include "framework/CommandQueue.h"
#include "framework/CustomDefineManagement2.h"
#include "framework/Haldo.h"
#include "framework/Pool.h"
#include "framework/Signal.h"
#include "framework/Singleton.h"
#include "framework/Trace.h"

using engine::GameObject;
using Names = std::vector<std::string>;

namespace {

// Has no behaviour of its own; coroutines need a component to run on.
class Host : public engine::ComponentT<Host> {};

// Fixed frame duration for the animation tests.
class StepBackend : public engine::Backend {
  public:
    // The same step is returned for each frame, which makes progress predictable: with 0.1, an
    // animation of length 0.5 takes five frames.
    explicit StepBackend(double step) : step_(step) {}
    bool Headless() const override { return true; }
    double FrameDelta() override { return step_; }

  private:
    double step_;
};

// The three managers differ only in their base, which decides who wins when a second one appears:
// here the first is kept across scenes and a later one is marked as a duplicate.
class PersistentManager
    : public engine::ComponentT<PersistentManager, SingletonPersistant<PersistentManager>> {};
// The newest one takes over as the instance, unless isPersistent was set before it first
// activated.
class LatestManager : public engine::ComponentT<LatestManager, Singleton<LatestManager>> {};
// The first one stays the instance for as long as its scene lives; a later scene may then set its
// own.
class FirstOfScene : public engine::ComponentT<FirstOfScene, SingletonNonPersistant<FirstOfScene>> {
};

// Counts the pool's notifications, so a test can tell how often a row was handed out or released.
class Row : public engine::ComponentT<Row, PoolObject> {
  public:
    void GetPoolObject() override { ++got; }
    void ReleasePoolObject() override { ++released; }
    int got = 0;
    int released = 0;
};

}  // namespace

TEST(Singletons, CreationRules) {
    engine::Engine e;
    engine::SceneManager::RegisterScene("SingletonA", [](engine::Scene&) {});
    engine::SceneManager::RegisterScene("SingletonB", [](engine::Scene&) {});
    engine::SceneManager::LoadScene("SingletonA");
    // The frame carries out the requested load, so the objects below are created in the new scene.
    e.RunFrame();

    auto* first = GameObject::Create("P1")->AddComponent<PersistentManager>();
    EXPECT_EQ(PersistentManager::i(), first);
    auto* latest1 = GameObject::Create("L1")->AddComponent<LatestManager>();
    auto* own1 = GameObject::Create("F1")->AddComponent<FirstOfScene>();
    auto* own2 = GameObject::Create("F2")->AddComponent<FirstOfScene>();
    EXPECT_EQ(FirstOfScene::i(), own1);
    (void)own2;
    auto* latest2 = GameObject::Create("L2")->AddComponent<LatestManager>();
    EXPECT_EQ(LatestManager::i(), latest2);
    (void)latest1;

    engine::SceneManager::LoadScene("SingletonB");
    e.RunFrame();
    auto* duplicate = GameObject::Create("P2")->AddComponent<PersistentManager>();
    // The duplicate is marked as soon as it is added; that it is gone is checked only after the
    // next frame.
    EXPECT_TRUE(duplicate->IsDuplicate());
    e.RunFrame();
    EXPECT_EQ(PersistentManager::i(),
              first);  // the first survives the scene change, the second went
    EXPECT_EQ(engine::FindObjectsOfType<PersistentManager>().size(), 1u);
    // Surviving the load comes from living in the persistent scene, which a scene change leaves
    // alone.
    EXPECT_EQ(first->gameObject()->GetScene(), &engine::SceneManager::PersistentScene());
    EXPECT_EQ(LatestManager::i(), nullptr);  // not persistent: gone with its scene
    auto* own3 = GameObject::Create("F3")->AddComponent<FirstOfScene>();
    EXPECT_EQ(FirstOfScene::i(), own3);  // the stored one died with its scene

    // isPersistent (set before the object first activates) takes the persistent rule.
    GameObject* p1 = GameObject::Create("FlagFirst");
    // The object is made inactive before the component is added, which postpones the singleton's
    // start. On an active object the rule would be picked while isPersistent was still false.
    p1->SetActive(false);
    auto* flagged = p1->AddComponent<LatestManager>();
    flagged->isPersistent = true;
    LatestManager::SetInstance(nullptr);
    // Removes leftovers of the type so that the flagged one meets no rival. The search passes over
    // inactive objects, so flagged itself is not destroyed here.
    for (auto* l : engine::FindObjectsOfType<LatestManager>())
        engine::DestroyImmediate(l->gameObject());
    p1->SetActive(true);
    EXPECT_EQ(LatestManager::i(), flagged);
    GameObject* p2 = GameObject::Create("FlagSecond");
    p2->SetActive(false);
    auto* flaggedDuplicate = p2->AddComponent<LatestManager>();
    flaggedDuplicate->isPersistent = true;
    p2->SetActive(true);
    // Without the flag the second LatestManager would have replaced the first; with it, the second
    // is the one that goes.
    EXPECT_TRUE(flaggedDuplicate->IsDuplicate());
    e.RunFrame();
    EXPECT_EQ(LatestManager::i(), flagged);
    EXPECT_EQ(flagged->gameObject()->GetScene(), &engine::SceneManager::PersistentScene());
    EXPECT_EQ(engine::FindObjectsOfType<LatestManager>().size(), 1u);

    // The flagged object lives in the persistent scene and would not go with a scene change, so it
    // is destroyed by hand before the search case.
    engine::DestroyImmediate(flagged->gameObject());
    LatestManager::SetInstance(nullptr);
    auto* found = GameObject::Create("L3")->AddComponent<LatestManager>();
    LatestManager::SetInstance(nullptr);
    EXPECT_EQ(LatestManager::i(), found);  // nothing stored: a scene search
}

TEST(Pool, MakesReusesAndReleases) {
    engine::Engine e;
    GameObject* content = GameObject::Create("Content");
    Row* templ = GameObject::Create("RowTemplate")->AddComponent<Row>();
    // Three rows are made in advance under content; the template is not one of its children.
    Pool<Row> pool(templ, content, 3);
    EXPECT_EQ(pool.Count(), 3);
    EXPECT_EQ(content->ChildCount(), 3u);
    std::vector<Row*> taken;
    // Taking four from a pool of three forces one more row to be made, which raises Count from 3
    // to 4.
    for (int n = 0; n < 4; ++n) taken.push_back(pool.GetPoolObject());
    EXPECT_EQ(pool.Count(), 4);
    EXPECT_EQ(taken[0]->released, 1);  // released once right after it was made
    EXPECT_EQ(taken[3]->released, 0);  // made on demand: handed out at once
    for (Row* r : taken) EXPECT_TRUE(r->InUse);
    pool.ReleasePoolObject(taken[1]);
    // Releasing a row twice is not filtered out. The count of 3 is one release at creation plus
    // these two.
    pool.ReleasePoolObject(taken[1]);
    EXPECT_EQ(taken[1]->released, 3);
    // The other three rows are still in use, so the released one is the only candidate and no
    // fifth is made.
    EXPECT_EQ(pool.GetPoolObject(), taken[1]);
    // ClearPool marks the rows as free but keeps them, so the next request starts again from the
    // first one made.
    pool.ClearPool();
    for (Row* r : taken) EXPECT_FALSE(r->InUse);
    EXPECT_EQ(pool.GetPoolObject(), taken[0]);  // the first one made
    engine::DestroyImmediate(taken[1]->gameObject());
    pool.ClearPool();  // a destroyed object is skipped
    // Count still includes the destroyed row: four were made and none has been taken off the list.
    EXPECT_EQ(pool.Count(), 4);
}

namespace {

// A command whose outcome is chosen by the test. AtOnce returns a finished task, Wait returns one
// that the test completes through done, Throw leaves Execute before there is a task, and Fail
// returns a task that already holds an exception. The queue has to survive both kinds of failure.
class ScriptedCommand : public VelmorCommands::ICommand {
  public:
    enum class Mode { AtOnce, Wait, Throw, Fail };
    ScriptedCommand(std::string name, Names* log, Mode mode)
        : name_(std::move(name)), log_(log), mode_(mode) {}
    engine::Task<void> Execute() override {
        // Logged before the mode is looked at, so the log lists commands that were started, not
        // commands that finished.
        log_->push_back(name_);
        if (mode_ == Mode::Throw) throw std::runtime_error(name_ + " broke");
        if (mode_ == Mode::Fail) {
            engine::TaskCompletionSource<> failed;
            failed.SetException(std::make_exception_ptr(std::runtime_error(name_ + " failed")));
            return failed.GetTask();
        }
        if (mode_ == Mode::Wait) return done.GetTask();
        engine::TaskCompletionSource<> now;
        now.SetResult();
        return now.GetTask();
    }
    engine::TaskCompletionSource<> done;

  private:
    std::string name_;
    // Not owned; the list must outlive every command that may still be executed.
    Names* log_;
    Mode mode_;
};

using Mode = ScriptedCommand::Mode;

// A trace gate that discards the action it is given without running it, so the provoked failures
// write no trace.
void DropEntry(std::function<void()>) {}

}  // namespace

TEST(CommandQueue, RunsStrictlyOneAfterAnotherAndSurvivesFailures) {
    engine::Engine e;
    Trace::Gate previous = Trace::GetGate();
    Trace::SetGate(&DropEntry);
    Names log;
    auto waiting = std::make_shared<ScriptedCommand>("wait", &log, Mode::Wait);
    // The constructor starts the queue by itself; no frame is run and no start call is made in
    // this test.
    auto queue = std::make_unique<CommandQueue>(std::vector<CommandQueue::Command>{
        std::make_shared<ScriptedCommand>("a", &log, Mode::AtOnce), waiting,
        std::make_shared<ScriptedCommand>("b", &log, Mode::AtOnce)});
    EXPECT_EQ(log, (Names{"a", "wait"}));  // a finished at once, so wait started in the same call
    EXPECT_TRUE(queue->runningCommand());
    // While "wait" is unfinished, added commands are only lined up, so the log below stays
    // unchanged.
    queue->AddCommand(std::make_shared<ScriptedCommand>("throws", &log, Mode::Throw));
    queue->AddCommand(std::make_shared<ScriptedCommand>("fails", &log, Mode::Fail));
    queue->AddCommand(std::make_shared<ScriptedCommand>("c", &log, Mode::AtOnce));
    EXPECT_EQ(log, (Names{"a", "wait"}));
    // Completing the task resumes the queue inside this call. The four commands behind it run one
    // after another, and neither the thrown exception nor the failed task stops the next one.
    waiting->done.SetResult();
    EXPECT_EQ(log, (Names{"a", "wait", "b", "throws", "fails", "c"}));
    EXPECT_FALSE(queue->runningCommand());

    CommandQueue idle(std::vector<CommandQueue::Command>{});
    EXPECT_FALSE(idle.runningCommand());
    // An idle queue starts an added command within AddCommand.
    idle.AddCommand(std::make_shared<ScriptedCommand>("late", &log, Mode::AtOnce));
    EXPECT_EQ(log.back(), "late");

    // Dropping a queue while a command runs leaves nothing dangling.
    auto last = std::make_shared<ScriptedCommand>("last", &log, Mode::Wait);
    queue->AddCommand(last);
    queue->AddCommand(std::make_shared<ScriptedCommand>("after", &log, Mode::AtOnce));
    // Only the queue object goes away. The commands already accepted still run once "last"
    // completes, so that work cannot depend on the CommandQueue object being alive.
    queue.reset();
    last->done.SetResult();
    EXPECT_EQ(log.back(), "after");
    Trace::SetGate(previous);
}

TEST(HaldoUtils, AnimateCallsOncePerFrameUpToOne) {
    engine::Engine e(std::make_unique<StepBackend>(0.1));
    Host* host = GameObject::Create("H")->AddComponent<Host>();
    std::vector<float> values;
    std::vector<std::uint64_t> frames;
    auto c = host->StartCoroutine(Haldo::Utils::Animate(0, 0.5f, [&](float t) {
        values.push_back(t);
        frames.push_back(engine::Time::FrameCount());
    }));
    e.RunFrames(10);
    // Each frame adds 0.1 / 0.5 = 0.2, so five calls reach 1. Running ten frames would expose a
    // call too many.
    ASSERT_EQ(values.size(), 5u);
    const float expected[] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(values[i], expected[i], 1e-5f);
    // Compared exactly, unlike the steps before it: callers may rely on the last call being 1 and
    // not a rounded neighbour.
    EXPECT_EQ(values.back(), 1.0f);
    for (std::size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(frames[i], frames[i - 1] + 1);
    EXPECT_FALSE(c.IsRunning());

    std::vector<float> zero;
    // A length of zero must not end in a division by zero; it gives a single call with 1.
    host->StartCoroutine(Haldo::Utils::Animate(0.3f, 0, [&](float t) { zero.push_back(t); }));
    e.RunFrames(10);
    EXPECT_EQ(zero, (std::vector<float>{1.0f}));
}

TEST(HaldoUtils, DoAfterVariants) {
    engine::Engine e;
    Host* host = GameObject::Create("H")->AddComponent<Host>();
    Names log;
    // A RefBool starts out true, and DoAfter holds its action back until the value turns false.
    auto flag = std::make_shared<Haldo::Utils::RefBool>();
    host->StartCoroutine(Haldo::Utils::DoAfter(flag, [&] { log.push_back("flag"); }));
    host->StartCoroutine(Haldo::Utils::DoAfter(0.5f, [&] { log.push_back("time"); }));
    // The outer DoAfter waits for the inner coroutine to end, so "inner" always precedes "outer".
    host->StartCoroutine(
        Haldo::Utils::DoAfter(Haldo::Utils::DoAfter(0.1f, [&] { log.push_back("inner"); }),
                              [&] { log.push_back("outer"); }));
    auto released = std::make_shared<Haldo::Utils::RefBool>();
    released->value = false;
    // The flag is already false, so the action runs inside StartCoroutine, before any frame.
    host->StartCoroutine(Haldo::Utils::DoAfter(released, [&] { log.push_back("at once"); }));
    EXPECT_EQ(log, (Names{"at once"}));
    // Ten frames of the default backend cover the 0.1 wait but not the 0.5 one; the thirty frames
    // further down cover that too.
    e.RunFrames(10);
    EXPECT_EQ(log, (Names{"at once", "inner", "outer"}));
    flag->value = false;
    e.RunFrame();
    EXPECT_EQ(log.back(), "flag");
    e.RunFrames(30);
    EXPECT_EQ(log.back(), "time");

    // DoVoidAfter takes no component, so it asks this function for one to run on. The function
    // holds a bare pointer to host and is removed before the engine goes.
    Haldo::Utils::SetDoVoidAfterHost([host] { return host; });
    bool voided = false;
    Haldo::Utils::DoVoidAfter(0, [&] { voided = true; });
    e.RunFrames(2);
    EXPECT_TRUE(voided);
    Haldo::Utils::SetDoVoidAfterHost({});
}

TEST(HaldoUtils, AnglesRotationAndCanvasConversions) {
    struct Case {
        float x, y, degrees;
    };
    // Angles are measured clockwise from up: right is 90, down 180, left 270, and up gives 0, not
    // 360.
    for (const Case& c : {Case{1, 0, 90}, Case{0, -1, 180}, Case{-1, 0, 270}, Case{0, 1, 0}})
        EXPECT_NEAR(Haldo::Utils::Angle360(c.x, c.y), c.degrees, 1e-4f);
    engine::Vector2 r = Haldo::Utils::Rotate({0, 1}, 90);  // clockwise: up becomes right
    EXPECT_NEAR(r.x, 1, 1e-5f);
    EXPECT_NEAR(r.y, 0, 1e-5f);

    Haldo::Utils::Initialize(0.5f, 10, {1080, 1920});
    // The world height is 10 / 0.5 = 20. It does not follow from the canvas shape, so the two axes
    // are scaled separately.
    EXPECT_EQ(Haldo::Utils::wordlSize, (engine::Vector2{10, 20}));
    engine::Vector2 c = Haldo::Utils::World2Canvas({0, 0});
    EXPECT_EQ(c, (engine::Vector2{540, 960}));
    // World zero is the canvas centre. The canvas point (1080, 0) is the right edge at the bottom,
    // half a world size away on each axis: 5 and -10.
    engine::Vector2 w = Haldo::Utils::Canvas2World({1080, 0});
    EXPECT_EQ(w, (engine::Vector2{5, -10}));
    // A size has no centre offset: 540 / 1080 * 10 = 5 and 960 / 1920 * 20 = 10.
    EXPECT_EQ(Haldo::Utils::Canvas2WorldSize({540, 960}), (engine::Vector2{5, 10}));
}

TEST(HaldoBlock, RunsOncePerSet) {
    engine::Engine e;
    auto* block = GameObject::Create("B")->AddComponent<Haldo::Block>();
    int runs = 0;
    block->Action();  // nothing stored
    block->Set([&] {
        ++runs;
        // The stored action has to be given up before it is run; otherwise this call would recurse
        // without end.
        block->Action();  // re-entry does nothing
    });
    block->Action();
    block->Action();
    EXPECT_EQ(runs, 1);
    // A new Set arms the block again, so runs goes from 1 to 2.
    block->Set([&] { ++runs; });
    block->Action();
    EXPECT_EQ(runs, 2);
}

TEST(Signal, SnapshotOwnersAndTokens) {
    Signal<int> s;
    std::vector<int> got;
    int owner = 0;
    GEventListenerToken second{};
    s.Add([&](int v) {
        got.push_back(v);
        // Added while Invoke is under way, so it is first called by the next Invoke. The empty
        // token keeps it from being added twice.
        if (!second) second = s.Add([&](int v2) { got.push_back(v2 * 10); });
    });
    s.Add([&](int v) { got.push_back(-v); }, &owner);
    s.Invoke(1);
    EXPECT_EQ(got, (std::vector<int>{1, -1}));
    EXPECT_TRUE(s.Remove(&owner));
    EXPECT_FALSE(s.Remove(&owner));
    s.Invoke(2);
    // The owner's listener is gone, so no -2 appears; 20 comes from the listener added during the
    // first Invoke.
    EXPECT_EQ(got, (std::vector<int>{1, -1, 2, 20}));
    EXPECT_TRUE(s.Remove(second));
    EXPECT_EQ(s.Count(), 1u);
}

TEST(CustomDefines, FlagsAndNames) {
    using Group = BuildTargetGroupExtensions::Group;
    auto both = static_cast<Group>(static_cast<std::uint32_t>(Group::Android) |
                                   static_cast<std::uint32_t>(Group::iOS));
    EXPECT_TRUE(BuildTargetGroupExtensions::HasFlag(both, Group::iOS));
    // All bits of the checked flag must be set; sharing one of the two is not enough.
    EXPECT_FALSE(BuildTargetGroupExtensions::HasFlag(Group::Android, both));
    enum class Other { A = 1 };
    try {
        // An enum of another type is refused by an exception, even where its number would match a
        // bit.
        BuildTargetGroupExtensions::HasFlag(both, Other::A);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(),
                     "The checked flag is not from the same type as the checked variable.");
    }
    // The icon name is not always the enumerator's name: iOS differs, tvOS does not.
    EXPECT_EQ(BuildTargetGroupExtensions::ToIconName(Group::iOS), "iPhone");
    EXPECT_EQ(BuildTargetGroupExtensions::ToIconName(Group::tvOS), "tvOS");
    CustomDefineManagement2::Directive d;
    d.name = "VM_IAP";
    d.targets = both;
    EXPECT_TRUE(d.enabled);
    EXPECT_EQ(d.ToString(), "VM_IAP : iOS, Android");
}
