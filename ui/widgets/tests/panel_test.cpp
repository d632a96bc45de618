/*
 * Drives animated UI panels and their helper components through an engine stepped frame by frame,
 * then checks callbacks, animator parameters and image state. A controller built in memory gives
 * the panel tests clips of known length, with or without end events, so the same panel can be seen
 * finishing by event or by time-out. Frame counts stand for time at 60 per second, which is why
 * they are chosen around the clip lengths. One test instead reads the controllers on disk and
 * checks that their clips carry the end events the panels wait for.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/Resources.h"
#include "engine/gfx/tests/ui_fixture.h"
#include "ui/widgets/Panels.h"

namespace {

// A panel controller whose clips may lack their end events.
engine::ControllerPtr PanelController(bool withEvents) {
    auto clip = [&](const char* name, float length, const char* event) {
        // The empty track list means the clip moves nothing and matters only for its length and
        // event.
        nlohmann::json c = {{"name", name}, {"length", length}, {"tracks", nlohmann::json::array()}};
        // The event sits exactly at the clip's end, for example at 0.3 s for In. Without events
        // the key is left out altogether, which is what forces a panel onto its time-out.
        if (withEvents && event) c["events"] = {{{"time", length}, {"function", event}}};
        return c;
    };
    // Setting active takes Hidden to In and on to Shown; clearing it takes Shown to Out and back
    // to Hidden. In and Out leave by exitTime alone, so a change of active while one of them plays
    // has no transition to act on until the next resting state is reached.
    nlohmann::json j = {
        {"name", "Panel"},
        {"parameters", {{"active", {{"type", "bool"}}}}},
        {"clips", {clip("In", 0.3f, "Animator_FireInEnds"), clip("Out", 0.25f, "Animator_FireOutEnds")}},
        {"layers",
         {{{"name", "Base"},
           {"default", "Hidden"},
           {"states", {{{"name", "Hidden"}}, {{"name", "In"}, {"clip", "In"}}, {{"name", "Shown"}}, {{"name", "Out"}, {"clip", "Out"}}}},
           {"transitions",
            {{{"from", "Hidden"}, {"to", "In"}, {"conditions", {{{"parameter", "active"}, {"mode", "if"}}}}},
             {{"from", "In"}, {"to", "Shown"}, {"exitTime", 1}},
             {{"from", "Shown"}, {"to", "Out"}, {"conditions", {{{"parameter", "active"}, {"mode", "ifnot"}}}}},
             {{"from", "Out"}, {"to", "Hidden"}, {"exitTime", 1}}}}}}}};
    return engine::AnimatorController::FromJson(j);
}

}  // namespace

class PanelTest : public UiTest {
  protected:
    // Builds the object, its Animator and the panel component, and returns the panel. With
    // animatorOnChild both components go on an inactive child called Body, and animatedOut
    // receives that child rather than the outer object.
    Template_Animation_UIPanel* MakePanel(bool withEvents, engine::GameObject** animatedOut = nullptr,
                                          bool animatorOnChild = false) {
        auto* go = Make("Panel", root, {600, 400});
        engine::GameObject* animated = go;
        if (animatorOnChild) {
            animated = Make("Body", go, {600, 400});
            animated->SetActive(false);
        }
        // The Animator and its controller are in place before the panel component is added to the
        // same object.
        animated->AddComponent<engine::Animator>()->runtimeAnimatorController = PanelController(withEvents);
        auto* panel = animated->AddComponent<Template_Animation_UIPanel>();
        if (animatedOut) *animatedOut = animated;
        return panel;
    }
};

// Both exits are requested before a frame runs, so they share one pass of the Out clip.
// OnAnimationEnds therefore counts 2 in total: one for the entry and one for the pair of exits.
TEST_F(PanelTest, TwoExitCallbacksRunInOrderAtOneEndEvent) {
    Template_Animation_UIPanel* panel = MakePanel(true);
    std::vector<std::string> order;
    int inEnds = 0, ends = 0;
    panel->OnAnimationInEnds.Add([&] { ++inEnds; });
    panel->OnAnimationEnds.Add([&] { ++ends; });
    panel->StartEnterAnimation();
    // 30 frames are 0.5 s, enough for the 0.3 s In clip and, further down, the 0.25 s Out clip.
    eng->RunFrames(30);
    EXPECT_EQ(inEnds, 1);  // no callback: the events still fire
    EXPECT_EQ(ends, 1);
    panel->StartExitAnimation([&] { order.push_back("first"); });
    panel->StartExitAnimation([&] { order.push_back("second"); });
    eng->RunFrames(30);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(ends, 2);
    eng->RunFrames(120);
    EXPECT_EQ(order.size(), 2u);  // once
}

// A second panel on the active parent picks up the Animator of its inactive child. The entry
// request is held while that child is inactive and sets active within one frame of the child being
// switched on.
TEST_F(PanelTest, EnterWaitsForAnInactiveChildAnimator) {
    engine::GameObject* body = nullptr;
    Template_Animation_UIPanel* childPanel = MakePanel(true, &body, true);
    auto* owner = body->Parent()->AddComponent<Template_Animation_UIPanel>();
    EXPECT_EQ(owner->myAnimator(), body->GetComponent<engine::Animator>());
    (void)childPanel;
    bool opened = false;
    owner->StartEnterAnimation([&] { opened = true; });
    eng->RunFrames(10);
    EXPECT_FALSE(body->GetComponent<engine::Animator>()->GetBool("active"));
    body->SetActive(true);
    eng->RunFrame();
    EXPECT_TRUE(body->GetComponent<engine::Animator>()->GetBool("active"));
}

TEST_F(PanelTest, AMissingEndEventTimesOutAfterTheClipAndASecond) {
    Template_Animation_UIPanel* panel = MakePanel(false);
    int runs = 0;
    panel->StartEnterAnimation([&] { ++runs; });
    eng->RunFrames(60);  // 1 s: the 0.3 s clip has ended, its event never came
    EXPECT_EQ(runs, 0);
    // The time-out falls at 0.3 + 1 = 1.3 s, about frame 78, so it lies between the checks at 60
    // and 90 frames.
    eng->RunFrames(30);
    EXPECT_EQ(runs, 1);
    eng->RunFrames(120);
    EXPECT_EQ(runs, 1);
}

TEST_F(PanelTest, NoAnimatorDoesNothing) {
    auto* go = Make("Bare", root, {10, 10});
    auto* panel = go->AddComponent<Template_Animation_UIPanel>();
    int runs = 0;
    panel->StartEnterAnimation([&] { ++runs; });
    // Two seconds is longer than the 1.3 s time-out of the test above, so a callback that was
    // merely late would show up here.
    eng->RunFrames(120);
    EXPECT_EQ(panel->myAnimator(), nullptr);
    EXPECT_EQ(runs, 0);
}

TEST_F(PanelTest, EveryShippedPanelClipCarriesItsEndEvent) {
    namespace fs = std::filesystem;
    int checked = 0;
    // Resources::Root() must point at the real resource folder, since directory_iterator throws if
    // Animations does not exist.
    for (const auto& entry : fs::directory_iterator(engine::Resources::Root() / "Animations")) {
        std::string file = entry.path().filename().string();
        const std::string suffix = ".controller.json";
        // Requires at least one character before the suffix, because the rest of the name is what
        // Load receives: Foo.controller.json is loaded as Foo.
        if (file.size() <= suffix.size() || file.compare(file.size() - suffix.size(), suffix.size(), suffix))
            continue;
        auto controller = engine::AnimatorController::Load(file.substr(0, file.size() - suffix.size()));
        ASSERT_TRUE(controller) << file;
        if (!controller->parameters.count("active")) continue;
        // Every state entered when "active" changes plays a clip that ends with an event.
        for (const auto& layer : controller->layers)
            for (const auto& t : layer.transitions) {
                // Only the first condition is looked at, so a transition that lists active second
                // is not checked.
                if (t.conditions.empty() || t.conditions.front().parameter != "active") continue;
                const auto* state = layer.Find(t.to);
                ASSERT_TRUE(state && state->clip) << file << " " << t.to;
                const auto& events = state->clip->events;
                ASSERT_FALSE(events.empty()) << file << " " << t.to;
                EXPECT_NEAR(events.back().time, state->clip->length, 1e-4f) << file << " " << t.to;
                ++checked;
            }
    }
    // Keeps the test from passing when the loop finds no matching transitions at all.
    EXPECT_GE(checked, 4);
}

TEST_F(PanelTest, AnimatorEventsOperations) {
    auto* go = Make("Events", root, {10, 10});
    auto* target = Make("Target", root, {10, 10});
    auto* a = Make("A", root, {1, 1})->AddComponent<engine::Animator>();
    auto* b = Make("B", root, {1, 1})->AddComponent<engine::Animator>();
    // The two animators start in opposite states so that the switch shows on both.
    b->SetEnabled(false);
    auto* ev = go->AddComponent<AnimatorEvents>();
    ev->animatorA = a;
    ev->animatorB = b;
    ev->targetGameObject = target;
    int calls = 0;
    ev->callback = [&] { ++calls; };
    engine::AnimationEvent e;
    // Dispatch finds the handler by function name on go. The object being disabled is target, not
    // go, so the receiver stays active for the two Callback events that follow.
    for (const char* name : {"SwitchAnimators", "DisableGameObject", "Callback", "Callback"}) {
        e.functionName = name;
        EXPECT_TRUE(engine::AnimationEvents::Dispatch(go, e)) << name;
    }
    EXPECT_FALSE(a->Enabled());
    EXPECT_TRUE(b->Enabled());
    EXPECT_FALSE(target->ActiveSelf());
    EXPECT_EQ(calls, 2);  // the callback stays stored
}

TEST_F(PanelTest, ScreenShakeDrawsEachFrameAndSettlesBack) {
    auto* go = Make("Utils", root, {10, 10});
    auto* u = go->AddComponent<AnimatorUtils>();
    // With a value of 1 a new offset is drawn on every frame, so two successive frames can be
    // compared.
    u->screenShakeFrames = 1;
    u->screenShakeScale = {5, 5};
    ASSERT_TRUE(u->SetAnimatedProperty("screenShake", 1));
    eng->RunFrame();
    // Copied by value, because ScreenShakeOffset is static and the next frame overwrites it.
    engine::Vector2 first = AnimatorUtils::ScreenShakeOffset;
    eng->RunFrame();
    EXPECT_NE(first, AnimatorUtils::ScreenShakeOffset);
    EXPECT_LE(std::abs(AnimatorUtils::ScreenShakeOffset.x), 5);
    u->screenShake = false;
    eng->RunFrame();
    EXPECT_EQ(AnimatorUtils::ScreenShakeOffset, engine::Vector2(0, 0));
}

TEST_F(PanelTest, FlashesComeFromTheNamedCanvasAndShareOneColour) {
    // The object names and their nesting are what the lookup depends on, so renaming one here
    // would leave flash or circle unset.
    auto* canvasGo = Make("GameCanvas", root, {1080, 1920});
    canvasGo->AddComponent<engine::Canvas>();
    auto* extras = Make("Extras", canvasGo, {1080, 1920});
    auto* flash = Make("Flash", extras, {1080, 1920})->AddComponent<engine::Image>();
    Make("CicleFlash", extras, {100, 100})->AddComponent<engine::Image>();
    auto* u1 = Make("U1", root, {1, 1})->AddComponent<AnimatorUtils>();
    auto* u2 = Make("U2", root, {1, 1})->AddComponent<AnimatorUtils>();
    eng->RunFrame();
    EXPECT_EQ(u1->flash.Get(), flash);
    ASSERT_TRUE(u1->circle);
    u1->flashEnable = u2->flashEnable = true;
    u1->flashAlpha = 0.25f;
    // Both components write to the same image and the same static flashColor, so they get equal
    // values and the result does not depend on which updates last.
    u2->flashAlpha = 0.25f;
    u2->flashScale = 2;
    u1->flashScale = 2;
    eng->RunFrame();
    EXPECT_FLOAT_EQ(flash->color.a, 0.25f);
    EXPECT_FLOAT_EQ(AnimatorUtils::flashColor.a, 0.25f);
    EXPECT_FLOAT_EQ(engine::RectTransform::Of(flash->gameObject())->localScale.x, 2);
    u1->flashEnable = u2->flashEnable = false;
    // The new alpha of 1 would show on the image if a disabled flash were still written.
    u1->flashAlpha = 1;
    eng->RunFrame();
    EXPECT_FLOAT_EQ(flash->color.a, 0.25f);  // keeps its last tint
}

TEST_F(PanelTest, TheStateBehaviourClearsAbortOnEntering) {
    nlohmann::json j = {
        {"name", "Abort"},
        {"parameters", {{"abort", {{"type", "bool"}}}}},
        {"layers",
         {{{"name", "Base"},
           {"default", "Idle"},
           {"states", {{{"name", "Idle"}}, {{"name", "Run"}, {"behaviours", {"TemapleAnimationBehaviour"}}}}}}}}};
    auto* a = Make("Animated", root, {1, 1})->AddComponent<engine::Animator>();
    a->runtimeAnimatorController = engine::AnimatorController::FromJson(j);
    // Set before Play so that the entry into Run has something to clear; no frame is run in
    // between, so the behaviour acts within Play itself.
    a->SetBool("abort", true);
    a->Play("Run");
    EXPECT_FALSE(a->GetBool("abort"));
}

// Begin numbers the openings from 1, and an answer is delivered only while the opening it was
// requested under is still the current one.
TEST_F(PanelTest, AnOpeningsAnswerComesOnceAndNotAfterALaterOpening) {
    engine::GameObject* animated = nullptr;
    Template_Animation_UIPanel* panel = MakePanel(true, &animated);
    PanelOpenings showing;
    std::vector<std::string> seen;
    EXPECT_EQ(showing.Begin(), 1);
    animated->SetActive(false);
    showing.Enter(panel, [&] { seen.push_back("opened 1"); });
    EXPECT_TRUE(animated->ActiveSelf()) << "the entry shows the panel's object";
    eng->RunFrames(60);
    EXPECT_EQ(seen, (std::vector<std::string>{"opened 1"}));
    // A close in flight overtaken by a new opening: its end (here its time-out) is dropped.
    showing.Exit(panel, true, [&] { seen.push_back("closed 1"); });
    EXPECT_EQ(showing.Begin(), 2);
    EXPECT_EQ(showing.Current(), 2);
    showing.Enter(panel, [&] { seen.push_back("opened 2"); });
    // Three seconds outlasts the 1.25 s time-out of the abandoned exit, so a late "closed 1" would
    // have arrived by now.
    eng->RunFrames(180);
    EXPECT_EQ(seen, (std::vector<std::string>{"opened 1", "opened 2"}));
    // A close while the pop-up does not show, or without a panel, answers at once.
    showing.Exit(panel, false, [&] { seen.push_back("closed 2"); });
    EXPECT_EQ(seen.back(), "closed 2");
    showing.Enter(nullptr, [&] { seen.push_back("opened again"); });
    EXPECT_EQ(seen.back(), "opened again");
    // Checks that the two immediate answers are not repeated later: the four entries are opened 1,
    // opened 2, closed 2 and opened again.
    eng->RunFrames(180);
    EXPECT_EQ(seen.size(), 4u);
}
