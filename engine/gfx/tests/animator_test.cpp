/*
 * Tests how animation clips, state machines and one-shot animations advance through time, fire
 * events and write properties. The fixture puts an event sink and an animator on one object; clip
 * events reach the sink's handlers, which append to a log that the tests compare with the expected
 * order. Most tests load a controller from inline JSON, advance by a chosen number of seconds and
 * then check the log and the current state. Others sample a clip directly, run whole engine frames
 * or drive a one-shot animation.
 */
#include "engine/gfx/Animator.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/gfx/Graphic.h"
#include "ui_fixture.h"

using namespace engine;

namespace {
class EventSink : public ComponentT<EventSink>, public IAnimatedProperties {
  public:
    // Points at the fixture's log and must be set before an event fires, since the handlers use it
    // without a null check.
    std::vector<std::string>* log = nullptr;
    float lerp = 0;
    // Accepts the one name "lerp" and returns false for others, leaving the field as it was.
    bool SetAnimatedProperty(std::string_view p, float v) override {
        if (p != "lerp") return false;
        lerp = v;
        return true;
    }
};

// Attached to the Out state of kChain by its registered name; entering that state resets "abort".
class ClearFlag : public StateMachineBehaviour {
  public:
    void OnStateEnter(Animator& a, const AnimatorStateInfo&, int) override {
        a.SetBool("abort", false);
    }
};

class AnimatorTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        // SetUp runs before each test, but the handlers and the behaviour are registered once per
        // process. They capture nothing from the fixture, so they stay valid for later tests.
        static bool registered = false;
        if (!registered) {
            registered = true;
            AnimationEvents::Register<EventSink>("Hit", [](EventSink& s, const AnimationEvent& e) {
                // Logs the event's own time within the clip in hundredths of a second, cut to a
                // whole number: 0.125 is logged as 12.
                s.log->push_back(e.stringParameter + "@" +
                                 std::to_string(static_cast<int>(e.time * 100)));
            });
            AnimationEvents::Register<EventSink>("Hide", [](EventSink& s, const AnimationEvent&) {
                s.log->push_back("hide");
                s.gameObject()->SetActive(false);
            });
            StateMachineBehaviour::Register("ClearFlag",
                                            [] { return std::make_unique<ClearFlag>(); });
        }
        go = Make("Panel", root, {100, 100});
        sink = go->AddComponent<EventSink>();
        sink->log = &log;
        animator = go->AddComponent<Animator>();
    }
    // Swaps in a new controller and starts the default state of its first layer. The log is left
    // alone, so a test that calls this twice must clear it.
    void Use(const char* controllerJson) {
        animator->runtimeAnimatorController =
            AnimatorController::FromJson(nlohmann::json::parse(controllerJson));
        animator->Play(animator->runtimeAnimatorController->layers[0].defaultState);
    }
    GameObject* go = nullptr;
    EventSink* sink = nullptr;
    Animator* animator = nullptr;
    std::vector<std::string> log;
};

// In plays once and hands over to Loop at its end; Loop repeats until "active" is false, then Out
// plays and has no way onward. In has events at its start, middle and end to cover both clip
// edges.
const char* kChain = R"({
  "clips": [
    {"name": "In", "length": 0.5, "events": [{"time": 0, "function": "Hit", "string": "in"},
                                             {"time": 0.25, "function": "Hit", "string": "in"},
                                             {"time": 0.5, "function": "Hit", "string": "in"}],
     "tracks": [{"property": "localScale", "curve": [[0, 0], [0.5, 1]]}]},
    {"name": "Loop", "length": 0.2, "loop": true, "events": [{"time": 0.1, "function": "Hit", "string": "loop"}]},
    {"name": "Out", "length": 0.3, "events": [{"time": 0.3, "function": "Hit", "string": "out"}]}
  ],
  "parameters": {"active": {"type": "bool", "default": true}, "abort": {"type": "bool"}},
  "layers": [{"default": "In",
    "states": [{"name": "In", "clip": "In"}, {"name": "Loop", "clip": "Loop"},
               {"name": "Out", "clip": "Out", "behaviours": ["ClearFlag"]}],
    "transitions": [{"from": "In", "to": "Loop", "exitTime": 1},
                    {"from": "Loop", "to": "Out", "conditions": [{"parameter": "active", "mode": "ifnot"}]}]}]
})";
}  // namespace

TEST_F(AnimatorTest, OneLongFrameFiresEveryCrossedEventInOrder) {
    Use(kChain);
    // 0.5 s of In, then 0.6 s of Loop: three loop events.
    animator->Advance(1.1f);
    EXPECT_EQ(
        log, (std::vector<std::string>{"in@0", "in@25", "in@50", "loop@10", "loop@10", "loop@10"}));
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).name, "Loop");
    // Normalized time keeps counting across cycles instead of wrapping: 0.6 s over a 0.2 s clip is
    // 3.
    EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 3.0f, 1e-4);
    EXPECT_FLOAT_EQ(RectTransform::Of(go)->localScale.x, 1.0f);  // In sampled at its end
    log.clear();
    animator->SetBool("active", false);
    // Set to true so that the final check can only pass if entering Out cleared it.
    animator->SetBool("abort", true);
    animator->Advance(5.0f);
    // No further "loop" entry appears: the transition has no exit time, so it is taken before Loop
    // plays on. Out then runs past its 0.3 s end and fires its event once.
    EXPECT_EQ(log, (std::vector<std::string>{"out@30"}));
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).name, "Out");
    EXPECT_FALSE(animator->GetBool("abort"));  // the state-enter behaviour cleared it
}

TEST_F(AnimatorTest, FramesOfTheLoopDriveTheSameEventsAsOneLongFrame) {
    Use(kChain);
    // Steps of 1/60 s. The last loop event falls at 1.0 s, well before the 1.1 s total, so
    // rounding in the summed steps cannot change the expected count.
    for (int i = 0; i < 66; ++i) animator->Advance(1.1f / 66);
    EXPECT_EQ(
        log, (std::vector<std::string>{"in@0", "in@25", "in@50", "loop@10", "loop@10", "loop@10"}));
}

TEST_F(AnimatorTest, RealTimeAnimatorRunsWhileTimeIsStopped) {
    Use(kChain);
    auto* other = Make("Other", root, {10, 10})->AddComponent<Animator>();
    // Both animators share one controller, yet each keeps its own state and time. This one stays
    // in the default update mode and must not move while the scale is 0.
    other->runtimeAnimatorController = animator->runtimeAnimatorController;
    animator->updateMode = Animator::UpdateMode::UnscaledTime;
    Time::SetTimeScale(0);
    eng->RunFrames(31);  // just over half a second of unscaled time
    EXPECT_GE(log.size(), 3u);
    EXPECT_EQ(log[2], "in@50");
    EXPECT_EQ(other->GetCurrentAnimatorStateInfo(0).name, "In");
    EXPECT_FLOAT_EQ(other->GetCurrentAnimatorStateInfo(0).normalizedTime, 0);
}

// Both events lie inside the single one-second step, so the second is dropped because the first
// deactivated the object, not because time ran out.
TEST_F(AnimatorTest, EventThatHidesTheObjectStopsTheRest) {
    Use(R"({"clips": [{"name": "A", "length": 1, "events": [{"time": 0.2, "function": "Hide"},
                                                           {"time": 0.4, "function": "Hit", "string": "late"}]}],
            "layers": [{"states": [{"name": "A", "clip": "A"}]}]})");
    animator->Advance(1);
    EXPECT_EQ(log, (std::vector<std::string>{"hide"}));
    EXPECT_FALSE(go->ActiveSelf());
}

TEST_F(AnimatorTest, ClipsDriveTransformsColoursActiveFlagsAndComponentFields) {
    GameObject* icon = Make("Icon", go, {10, 10});
    auto* img = icon->AddComponent<Image>();
    auto clip =
        AnimationClip::FromJson(nlohmann::json::parse(R"({"name": "Mix", "length": 1, "tracks": [
        {"path": "Icon", "property": "color.a", "curve": [[0, 1], [1, 0]]},
        {"path": "Icon", "property": "anchoredPosition.x", "curve": [[0, 0], [1, 100]]},
        {"path": "Icon", "property": "active", "curve": [[0, 1], [0.5, 1], [0.6, 0], [1, 0]]},
        {"component": "EventSink", "property": "lerp", "curve": [[0, 0], [1, 2]]},
        {"property": "rotation", "curve": [[0, 0], [1, 90]]}]})"));
    // Sampling needs no animator. Paths are relative to the given object, and a track without a
    // path acts on that object itself. At 0.25 the straight curves give alpha 0.75, x 25, lerp 0.5
    // and rotation 22.5.
    clip->Sample(go, 0.25f);
    EXPECT_NEAR(img->color.a, 0.75f, 1e-4);
    EXPECT_NEAR(RectTransform::Of(icon)->anchoredPosition.x, 25, 1e-3);
    EXPECT_TRUE(icon->ActiveSelf());
    EXPECT_NEAR(sink->lerp, 0.5f, 1e-4);
    EXPECT_NEAR(RectTransform::Of(go)->localRotation, 22.5f, 1e-3);
    // The "active" curve has been 0 since 0.6, so the icon is switched off.
    clip->Sample(go, 0.8f);
    EXPECT_FALSE(icon->ActiveSelf());
    // A track with a curve but no property name must be rejected.
    EXPECT_THROW(
        AnimationClip::FromJson(nlohmann::json::parse(R"({"tracks": [{"curve": [[0, 1]]}]})")),
        std::exception);
}

TEST_F(AnimatorTest, SharedControllerFileLoadsAndOneShotAnimationPlaysByName) {
    // Depends on the shared Panel controller: it needs an "active" parameter and must reach
    // "Shown" within 60 frames.
    auto c = AnimatorController::Load("Panel");
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->parameters.count("active"));
    EXPECT_FALSE(c->animationClips().empty());
    animator->runtimeAnimatorController = c;
    animator->SetBool("active", true);
    eng->RunFrames(60);
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).name, "Shown");
    // A name that climbs out of the folder gives null, not an exception.
    EXPECT_EQ(AnimatorController::Load("../etc/passwd"), nullptr);

    auto* one = go->AddComponent<SimpleAnimation>();
    // PopIn must end within the 60 frames below and leave the scale at 1.
    ASSERT_TRUE(one->Play("PopIn"));
    EXPECT_TRUE(one->isPlaying());
    eng->RunFrames(60);
    EXPECT_FALSE(one->isPlaying());
    EXPECT_NEAR(RectTransform::Of(go)->localScale.x, 1.0f, 1e-4);
    EXPECT_FALSE(one->Play("NoSuchClip"));
}

TEST_F(AnimatorTest, ExitTimeAlreadyBehindStartsTheNextStateAtThisFrame) {
    Use(R"({"clips": [{"name": "Shown", "length": 0.5},
                      {"name": "Hide", "length": 0.5, "events": [{"time": 0.5, "function": "Hit", "string": "end"}]}],
            "parameters": {"active": {"type": "bool", "default": true}},
            "layers": [{"default": "Shown", "states": [{"name": "Shown", "clip": "Shown"}, {"name": "Hide", "clip": "Hide"}],
              "transitions": [{"from": "Shown", "to": "Hide", "exitTime": 1,
                               "conditions": [{"parameter": "active", "mode": "ifnot"}]}]}]})");
    // Shown is now at ten times its length, far past exit time 1, but the condition still holds it
    // there.
    animator->Advance(5);
    animator->SetBool("active", false);
    animator->Advance(1.0f / 60);
    AnimatorStateInfo info = animator->GetCurrentAnimatorStateInfo(0);
    EXPECT_EQ(info.name, "Hide");
    // Hide gets just this frame's 1/60 s, about 0.033 of its length. Counting from the missed exit
    // time would have finished it and logged "end".
    EXPECT_NEAR(info.normalizedTime, (1.0f / 60) / 0.5f, 1e-4);
    EXPECT_TRUE(log.empty());
}

TEST_F(AnimatorTest, LoopEndEventFiresOncePerCompletedCycle) {
    // The events are listed out of time order on purpose; the log must still show "mid" before
    // "end".
    const char* json = R"({"clips": [{"name": "Spin", "length": 0.25, "loop": true,
                                      "events": [{"time": 0.25, "function": "Hit", "string": "end"},
                                                 {"time": 0.125, "function": "Hit", "string": "mid"}]}],
                           "layers": [{"states": [{"name": "Spin", "clip": "Spin"}]}]})";
    // With 64 frames each step is exactly 1/64 s, so every 16th frame ends right on the loop
    // point, where an event could be lost or fired twice. One frame covers the same four cycles in
    // a single step.
    for (int frames : {1, 64}) {
        SCOPED_TRACE(frames);
        log.clear();
        Use(json);
        for (int i = 0; i < frames; ++i) animator->Advance(1.0f / frames);  // four cycles
        EXPECT_EQ(log, (std::vector<std::string>{"mid@12", "end@25", "mid@12", "end@25", "mid@12",
                                                 "end@25", "mid@12", "end@25"}));
    }
}

TEST_F(AnimatorTest, TinyLoopsAreRefusedAndLongFramesFireBoundedEvents) {
    // The lengths are spliced in as JSON text. A looping clip this short would need a huge number
    // of cycles per frame, so loading refuses it.
    for (const char* len : {"1e-8", "1e-12", "1e-30", "0"})
        EXPECT_THROW(AnimationClip::FromJson(nlohmann::json::parse(
                         std::string(R"({"loop": true, "length": )") + len + "}")),
                     std::invalid_argument)
            << len;
    // Zero length is fine without looping, as there are no cycles to repeat.
    EXPECT_NO_THROW(AnimationClip::FromJson(nlohmann::json::parse(R"({"length": 0})")));
    // A clip built in code escapes the file check: one long frame still ends.
    auto clip = std::make_shared<AnimationClip>();
    clip->name = "Tiny";
    clip->loop = true;
    clip->length = 1e-8f;
    clip->events.push_back({0, "Hit", "t"});
    auto c = std::make_shared<AnimatorController>();
    AnimatorStateData tiny;
    tiny.name = "Tiny";
    tiny.clip = clip;
    c->layers.push_back({"Base", "Tiny", {tiny}, {}});
    animator->runtimeAnimatorController = c;
    animator->Play("Tiny");
    // Ten seconds over a 1e-8 s clip is 1e9 cycles, each with an event at time 0. The bounds below
    // ask for some events but a limited number.
    animator->Advance(10);
    EXPECT_GT(log.size(), 0u);
    EXPECT_LT(log.size(), 300u);  // not the 1e9 the frame crossed
}

// A layer's default must name one of its own states, and this is checked at load, before anything
// plays.
TEST_F(AnimatorTest, ControllerWithoutItsDefaultStateIsRefused) {
    EXPECT_THROW(AnimatorController::FromJson(nlohmann::json::parse(
                     R"({"layers": [{"default": "Gone", "states": [{"name": "Here"}]}]})")),
                 std::invalid_argument);
}

TEST_F(AnimatorTest, OneShotLoopFiresInTimeOrderAndStopsWhenHidden) {
    auto* one = go->AddComponent<SimpleAnimation>();
    one->AddClip(AnimationClip::FromJson(nlohmann::json::parse(
        R"({"name": "XY", "length": 0.5, "loop": true,
            "events": [{"time": 0.1, "function": "Hit", "string": "x"},
                       {"time": 0.3, "function": "Hit", "string": "y"}]})")));
    ASSERT_TRUE(one->Play("XY"));
    one->Advance(1);
    // Two cycles fit in one second. Events must alternate cycle by cycle, not come grouped as both
    // x and then both y.
    EXPECT_EQ(log, (std::vector<std::string>{"x@10", "y@30", "x@10", "y@30"}));

    log.clear();
    one->AddClip(AnimationClip::FromJson(nlohmann::json::parse(
        R"({"name": "HideLoop", "length": 0.5, "loop": true,
            "events": [{"time": 0.1, "function": "Hide"}, {"time": 0.3, "function": "Hit", "string": "y"}]})")));
    ASSERT_TRUE(one->Play("HideLoop"));
    one->Advance(1);
    // Hiding ends playback at once: neither "y" in the same cycle nor a second "hide" in the next
    // one is logged.
    EXPECT_EQ(log, (std::vector<std::string>{"hide"}));
}
