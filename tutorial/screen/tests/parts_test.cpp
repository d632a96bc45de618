// The kinds of parts: blocker, focus and its pulse, the four-blocker mask, the arrow, the
// label and the finish button.
#include <algorithm>
#include <cmath>

#include "ScreenTutorialFixture.h"
#include "tutorial/screen/TutorialArrow.h"
#include "tutorial/screen/TutorialButtons.h"
#include "tutorial/screen/TutorialParts.h"

namespace {

// Builds tutorial parts by hand on a simulated screen and checks what they show while they enter,
// stay and exit. The helpers create the nodes, fill in the references a part needs and list it in
// the tutorial's Components before StartTutorial; Mask and Arrow extend this fixture with builders
// of their own. Frames then moves time on and FinishTutorial begins the exit. Durations are
// counted in frames at sixty to the second, so the half-second animations need about 30, and the
// usual wait of 40 leaves a margin.
class Parts : public ScreenTutorialTest {
  protected:
    void SetUp() override {
        ScreenTutorialTest::SetUp();
        Frames(1);
    }
    // Anchors the node at its parent's centre, so pos counts from there: under the 1080 by 1920
    // root, {0, 300} lies at (540, 1260).
    engine::RectTransform* Rect(const char* name, engine::GameObject* parent, engine::Vector2 pos,
                                engine::Vector2 size) {
        return engine::RectTransform::Of(widgets::Node(name, parent, {0.5f, 0.5f}, pos, size));
    }
    // Appends to the tutorial's Components, so it has to run before StartTutorial. The opening
    // starts at 50 by 50, a size no target here has, so a matching size later proves that the
    // focus resized it.
    TutorialComponent_Focus* Focus(Tutorial* t, engine::RectTransform* target) {
        engine::GameObject* layer = widgets::Stretch("Layer", t->MainPanel.Get());
        auto* f = layer->AddComponent<TutorialComponent_Focus>();
        f->Masked = layer->AddComponent<engine::CanvasGroup>();
        f->Mask_RT = Rect("Opening", layer, {0, 0}, {50, 50});
        f->_Target.RectTransform = target;
        t->Components.push_back(f);
        return f;
    }
    TutorialComponent_FinishButton* Button(Tutorial* t) {
        engine::GameObject* go = widgets::Node("Button", t->MainPanel.Get(), {0.5f, 0.5f}, {0, -300}, {300, 120});
        auto* b = go->AddComponent<TutorialComponent_FinishButton>();
        b->canvasGroup = go->AddComponent<engine::CanvasGroup>();
        b->Button_RT = engine::RectTransform::Of(go);
        t->Components.push_back(b);
        return b;
    }
};

// The label is there to make the enter and the exit last some frames; the blocker's state is read
// inside both, between them and after the reset.
TEST_F(Parts, BlockerSwallowsDuringEnterAndExitAndThroughoutOnlyWhenAsked) {
    for (bool through : {false, true}) {
        Tutorial* t = MakeTutorial(through ? "Through" : "Edges");
        auto* block = widgets::Stretch("Block", t->MainPanel.Get())->AddComponent<TutorialComponentBlock>();
        auto* catcher = widgets::Stretch("Catcher", t->MainPanel.Get())->AddComponent<UIRayCastReciever>();
        // Starts switched off, so any blocking seen later comes from the tutorial's start and not
        // from the setup.
        catcher->SetEnabled(false);
        block->Blocker = catcher;
        block->Block_Through_Tutorial = through;
        auto* label = widgets::Stretch("Label", t->MainPanel.Get())->AddComponent<TutorialComponent_Label>();
        label->Label_CG = label->gameObject()->AddComponent<engine::CanvasGroup>();
        t->Components = {block, label};
        t->StartTutorial(nullptr, nullptr);
        EXPECT_TRUE(block->Blocking()) << "entering";
        // Long enough for the enter to end. From here the two cases differ: the edges-only blocker
        // has let go, the other holds on until the reset.
        Frames(40);
        EXPECT_EQ(block->Blocking(), through) << "shown";
        t->FinishTutorial(nullptr);
        EXPECT_TRUE(block->Blocking()) << "exiting";
        Frames(40);
        EXPECT_FALSE(t->isActive());
        EXPECT_FALSE(block->Blocking()) << "reset";
    }
}

TEST_F(Parts, FocusOpeningTakesTheTargetsSizePlusTheOffset) {
    struct Case {
        bool squared;
        float w, h;
    };
    // The target is 200 by 80 and the offset adds 20 to each side, giving 220 by 100. Squared uses
    // the longer side for both, hence 220 by 220. With equal offsets the test can't tell whether
    // the offset is added before or after the longer side is picked.
    for (const Case& c : {Case{true, 220, 220}, Case{false, 220, 100}}) {
        Tutorial* t = MakeTutorial(c.squared ? "Square" : "Plain");
        engine::RectTransform* target = Rect("Target", root, {120, 340}, {200, 80});
        target->localRotation = 15;
        TutorialComponent_Focus* f = Focus(t, target);
        f->Offset_Vector = {20, 20};
        f->Squared = c.squared;
        t->StartTutorial(nullptr, nullptr);
        Frames(1);  // placed at the end of the start frame
        engine::RectTransform* o = f->Mask_RT.Get();
        EXPECT_FLOAT_EQ(o->sizeDelta.x, c.w);
        EXPECT_FLOAT_EQ(o->sizeDelta.y, c.h);
        // The opening and the target have different parents, so the place is compared in world
        // positions, while the anchors must stay at the centre for sizeDelta to be the real size.
        EXPECT_FLOAT_EQ(o->anchorMin.x, 0.5f);
        EXPECT_FLOAT_EQ(o->anchorMax.y, 0.5f);
        EXPECT_FLOAT_EQ(o->localRotation, 15);
        EXPECT_NEAR(o->position().x, target->position().x, 1e-3);
        EXPECT_NEAR(o->position().y, target->position().y, 1e-3);
    }
}

TEST_F(Parts, FocusFadesAndGrowsInThenPulses) {
    Tutorial* t = MakeTutorial("Focus");
    TutorialComponent_Focus* f = Focus(t, Rect("Target", root, {0, 0}, {100, 100}));
    // Set before the start because the fade must aim at the scene's own alpha, not at 1, and the
    // reset must return to it.
    f->Masked->alpha = 0.8f;
    t->StartTutorial(nullptr, nullptr);
    EXPECT_FLOAT_EQ(f->Masked->alpha, 0);
    EXPECT_FLOAT_EQ(f->Mask_RT->localScale.x, 0);
    Frames(15);
    // Fifteen frames are a quarter of a second, about halfway through the fade; half of 0.8 is
    // 0.4, and the wide bounds leave room for easing.
    EXPECT_GT(f->Masked->alpha, 0.2f);
    EXPECT_LT(f->Masked->alpha, 0.6f);
    EXPECT_FALSE(f->Giggling());
    Frames(20);
    EXPECT_FLOAT_EQ(f->Masked->alpha, 0.8f);
    EXPECT_TRUE(f->Giggling());
    // The exit starts from the pulse's scale; the reset brings back the scene's values.
    t->FinishTutorial(nullptr);
    EXPECT_FALSE(f->Giggling());
    Frames(40);
    EXPECT_FALSE(t->isActive());
    EXPECT_FLOAT_EQ(f->Masked->alpha, 0.8f);
    EXPECT_FLOAT_EQ(f->Mask_RT->localScale.x, 1);
}

TEST_F(Parts, PulseStartsAboveTheScaleAndSwingsByTheDeltaInHalfSecondLegs) {
    // The third argument is the progress of a leg from 0.9 to 1.1. Halfway gives 1.05 and not 1.0:
    // three quarters of the 0.2 swing is already done, so the curve is fast first and slow at the
    // end.
    EXPECT_FLOAT_EQ(PulseValue(1, 0.1f, 0.5f), 1.05f);
    EXPECT_FLOAT_EQ(PulseValue(1, 0.1f, 0), 0.9f);
    EXPECT_FLOAT_EQ(PulseValue(1, 0.1f, 1), 1.1f);
    // The label only lends its object to run the coroutine; it belongs to no tutorial and its own
    // animation plays no part.
    auto* host = widgets::Stretch("Host", root)->AddComponent<TutorialComponent_Label>();
    engine::RectTransform* r = Rect("Pulsed", root, {0, 0}, {10, 10});
    host->StartCoroutine(PulseScale(r, 0.1f, 0.5f));
    // The coroutine takes its first step inside StartCoroutine. One frame is 1/60 s of a 0.5 s
    // leg, so progress is already 0.5 + 1/30 before any frame is run.
    EXPECT_NEAR(r->localScale.x, PulseValue(1, 0.1f, 0.5f + 1 / 30.f), 1e-4);
    std::vector<float> xs;
    for (int k = 0; k < 150; ++k) {
        Frames(1);
        xs.push_back(r->localScale.x);
        EXPECT_FLOAT_EQ(r->localScale.x, r->localScale.y);
    }
    EXPECT_NEAR(*std::max_element(xs.begin(), xs.end()), 1.1f, 1e-4);
    EXPECT_NEAR(*std::min_element(xs.begin(), xs.end()), 0.9f, 1e-4);
    // Top after a quarter second, bottom half a second later, top again after another half.
    const auto top = std::max_element(xs.begin(), xs.begin() + 40) - xs.begin();
    // Each search range holds just one extreme of its kind. Sample k has progress 0.5 + (k +
    // 2)/30, which reaches 1 at k = 13; the bottom follows near 43 and the next top near 73.
    // Widening a range could let in a repeat, such as the bottom near 103.
    const auto bottom = std::min_element(xs.begin(), xs.begin() + 80) - xs.begin();
    const auto top2 = std::max_element(xs.begin() + 50, xs.begin() + 120) - xs.begin();
    EXPECT_NEAR(top, 13, 1);
    EXPECT_NEAR(bottom - top, 30, 1);
    EXPECT_NEAR(top2 - bottom, 30, 1);
}

TEST_F(Parts, SoftFocusIsPlacedButNeverAnimates) {
    Tutorial* t = MakeTutorial("Soft");
    engine::GameObject* layer = widgets::Stretch("Layer", t->MainPanel.Get());
    auto* f = layer->AddComponent<TutorialComponent_Focus_Soft>();
    f->Masked = layer->AddComponent<engine::CanvasGroup>();
    f->Mask_RT = Rect("Opening", layer, {0, 0}, {50, 50});
    f->_Target.RectTransform = Rect("Target", root, {-200, 100}, {90, 60});
    t->Components = {f};
    int started = 0;
    f->OnComponentStarted.Add([&] { ++started; });
    t->StartTutorial(nullptr, nullptr);
    // Nothing has to animate, so the part reports started within the StartTutorial call, before a
    // frame has run.
    EXPECT_EQ(started, 1);
    EXPECT_FALSE(f->IsAnimating());
    Frames(60);
    EXPECT_FALSE(f->Giggling());
    // The width is the target's 90, with no offset set, so the opening was placed even though its
    // scale stays at 1.
    EXPECT_FLOAT_EQ(f->Mask_RT->sizeDelta.x, 90);
    EXPECT_FLOAT_EQ(f->Mask_RT->localScale.x, 1);
}

// ---- four-blocker mask

class Mask : public Parts {
  protected:
    // The opening covers the middle half of the area's width and the middle fifth of its height.
    // The number of blockers is a parameter so that a test can give the mask a wrong count.
    TutorialComponent_RCMask* MakeMask(Tutorial* t, int blockers) {
        engine::GameObject* area = widgets::Stretch("Area", t->MainPanel.Get());
        auto* m = area->AddComponent<TutorialComponent_RCMask>();
        engine::RectTransform* opening = engine::RectTransform::Of(widgets::Stretch("Opening", area));
        opening->anchorMin = {0.25f, 0.4f};
        opening->anchorMax = {0.75f, 0.6f};
        m->Mask = opening;
        for (int k = 0; k < blockers; ++k)
            m->Blockers.push_back(engine::RectTransform::Of(widgets::Stretch("Blocker" + std::to_string(k), area)));
        t->Components = {m};
        return m;
    }
};

TEST_F(Mask, BlockersSurroundTheOpening) {
    Tutorial* t = MakeTutorial("Mask");
    TutorialComponent_RCMask* m = MakeMask(t, 4);
    int started = 0;
    t->StartTutorial([&] { ++started; }, nullptr);
    EXPECT_EQ(started, 0) << "laid out at the end of the frame";
    Frames(1);
    EXPECT_EQ(started, 1);
    struct Want {
        engine::Vector2 min, max, pivot;
    };
    // In list order: right, left, above, below. Each pivot sits on the edge that touches the
    // opening, such as x = 0 for the right one, which begins at 0.75. The outer edges run to -1
    // and 2, a whole area's size past the border, so the sides overlap at the corners but never
    // cover the opening.
    const Want want[4] = {{{0.75f, -1}, {2, 2}, {0, 0.5f}},
                          {{-1, -1}, {0.25f, 2}, {1, 0.5f}},
                          {{-1, 0.6f}, {2, 2}, {0.5f, 0}},
                          {{-1, -1}, {2, 0.4f}, {0.5f, 1}}};
    for (int k = 0; k < 4; ++k) {
        engine::RectTransform* b = m->Blockers[static_cast<std::size_t>(k)].Get();
        EXPECT_NEAR(b->anchorMin.x, want[k].min.x, 1e-5) << k;
        EXPECT_NEAR(b->anchorMin.y, want[k].min.y, 1e-5) << k;
        EXPECT_NEAR(b->anchorMax.x, want[k].max.x, 1e-5) << k;
        EXPECT_NEAR(b->anchorMax.y, want[k].max.y, 1e-5) << k;
        EXPECT_NEAR(b->pivot.x, want[k].pivot.x, 1e-5) << k;
        EXPECT_NEAR(b->pivot.y, want[k].pivot.y, 1e-5) << k;
    }
}

TEST_F(Mask, OffsetsBecomeAnchorsAndATargetMovesTheOpening) {
    Tutorial* t = MakeTutorial("Mask");
    TutorialComponent_RCMask* m = MakeMask(t, 4);
    // Both anchors collapse to one point, so the rectangle no longer lies in the anchors and the
    // mask has to work them out itself.
    m->Mask->anchorMin = m->Mask->anchorMax = {0.5f, 0.5f};
    m->_Target.RectTransform = Rect("Target", root, {270, 480}, {216, 192});  // centre (810, 1440)
    t->StartTutorial(nullptr, nullptr);
    Frames(1);
    engine::RectTransform* o = m->Mask.Get();
    // The target's half size is 108 by 96. Horizontally that is 702/1080 = 0.65 to 918/1080 =
    // 0.85, vertically 1344/1920 = 0.7 to 1536/1920 = 0.8.
    EXPECT_NEAR(o->anchorMin.x, (810 - 108) / 1080.f, 1e-4);
    EXPECT_NEAR(o->anchorMax.x, (810 + 108) / 1080.f, 1e-4);
    EXPECT_NEAR(o->anchorMin.y, (1440 - 96) / 1920.f, 1e-4);
    EXPECT_NEAR(o->anchorMax.y, (1440 + 96) / 1920.f, 1e-4);
    // Once the anchors hold the whole rectangle the offsets must be zero, or they would be added
    // on top of it.
    EXPECT_NEAR(o->offsetMin().x, 0, 1e-3);
    EXPECT_NEAR(o->offsetMax().y, 0, 1e-3);
}

TEST_F(Mask, ThreeBlockersLogAndNeverReportStarted) {
    Tutorial* t = MakeTutorial("Mask");
    TutorialComponent_RCMask* m = MakeMask(t, 3);
    int started = 0;
    m->OnComponentStarted.Add([&] { ++started; });
    int afterEnter = 0;
    t->StartTutorial([&] { ++afterEnter; }, nullptr);
    Frames(5);
    EXPECT_TRUE(Logged("TutorialComponent_Blocker: No hay 4 blockers!"));
    EXPECT_EQ(started, 0);
    // The tutorial's after-enter callback waits for the part's started report, so with three
    // blockers neither arrives.
    EXPECT_EQ(afterEnter, 0);
    // Finishing still works.
    t->FinishTutorial(nullptr);
    // Checked without running a frame: a tutorial that never completed its enter closes within the
    // FinishTutorial call.
    EXPECT_FALSE(t->isActive());
}

// ---- arrow

class Arrow : public Parts {
  protected:
    TutorialComponent_Arrow* MakeArrow(Tutorial* t) {
        engine::GameObject* go = widgets::Node("Arrow", t->MainPanel.Get(), {0.5f, 0.5f}, {0, 0}, {100, 100});
        auto* a = go->AddComponent<TutorialComponent_Arrow>();
        a->Arrow_CG = go->AddComponent<engine::CanvasGroup>();
        a->Arrow_RT = engine::RectTransform::Of(go);
        // Both end points have no size, since only their positions matter; the path is 200 units
        // straight down.
        a->InitialPos.RectTransform = Rect("From", root, {0, 300}, {0, 0});  // (540, 1260)
        a->FinalPos.RectTransform = Rect("To", root, {0, 100}, {0, 0});      // (540, 1060)
        t->Components = {a};
        return a;
    }
    float Y(TutorialComponent_Arrow* a) { return a->Arrow_RT->position().y; }
};

TEST_F(Arrow, DefaultsFadeInPushLoopingAndFadeOut) {
    Tutorial* t = MakeTutorial("Arrow");
    TutorialComponent_Arrow* a = MakeArrow(t);
    int started = 0, ended = 0;
    a->OnComponentStarted.Add([&] { ++started; });
    a->OnComponentEnded.Add([&] { ++ended; });
    t->StartTutorial(nullptr, nullptr);
    EXPECT_FLOAT_EQ(a->Arrow_CG->alpha, 0);
    EXPECT_FLOAT_EQ(a->Arrow_RT->localScale.x, 0);
    Frames(1);
    EXPECT_FLOAT_EQ(Y(a), 1260) << "at the start point one frame later";
    // Begins at 1 because a frame has already run since the start. That one plus the 30 of the
    // half-second enter gives the expected 31.
    int frame = 1;
    while (!started && frame < 100) {
        Frames(1);
        ++frame;
    }
    EXPECT_NEAR(frame, 31, 2) << "half a second in";
    EXPECT_FLOAT_EQ(a->Arrow_CG->alpha, 1);
    EXPECT_TRUE(a->Pointing());
    // One push takes a second, then the arrow jumps back and pushes again.
    float lowest = 1e9f;
    int jumpAt = -1;
    float last = Y(a);
    for (int k = 1; k <= 90; ++k) {
        Frames(1);
        lowest = std::min(lowest, Y(a));
        // The push moves down, so y falls from frame to frame; a rise of more than 100, half the
        // 200-unit path, can only be the jump back. The check on jumpAt keeps the first one.
        if (jumpAt < 0 && Y(a) > last + 100) jumpAt = k;
        last = Y(a);
    }
    // The tolerance allows for the last frame before the jump, which may stop a little short of
    // the end point.
    EXPECT_NEAR(lowest, 1060, 5);
    EXPECT_NEAR(jumpAt, 60, 2);
    t->FinishTutorial(nullptr);
    EXPECT_FALSE(a->Pointing());
    int out = 0;
    while (!ended && out < 100) {
        Frames(1);
        ++out;
    }
    EXPECT_NEAR(out, 30, 2) << "half a second out";
    EXPECT_FALSE(t->isActive());
}

TEST_F(Arrow, PingPongReturnsInAQuarterSecondAtHalfAlpha) {
    Tutorial* t = MakeTutorial("Arrow");
    TutorialComponent_Arrow* a = MakeArrow(t);
    a->PingPong = true;
    a->Arrow_CG->alpha = 0.9f;
    t->StartTutorial(nullptr, nullptr);
    // One frame past the 31 or so of the enter, so that counting starts close to the beginning of
    // a forward leg.
    Frames(32);
    ASSERT_TRUE(a->Pointing());
    int forward = 0, back = 0;
    for (int k = 0; k < 150; ++k) {
        Frames(1);
        if (a->Returning()) {
            ++back;
            // The return uses a fixed 0.5, not half of the scene's 0.9, which would be 0.45. Each
            // forward leg has to bring 0.9 back.
            EXPECT_FLOAT_EQ(a->Arrow_CG->alpha, 0.5f);
        } else {
            ++forward;
            EXPECT_FLOAT_EQ(a->Arrow_CG->alpha, 0.9f);
        }
    }
    // 150 frames: forward legs of 60 frames, return legs of 15.
    EXPECT_NEAR(back, 30, 3);
    EXPECT_NEAR(forward, 120, 3);
}

TEST_F(Arrow, PivotSwapDoesNotMoveItAndASecondStartRestoresItsLook) {
    Tutorial* t = MakeTutorial("Arrow");
    TutorialComponent_Arrow* a = MakeArrow(t);
    // Pointing and scaling are turned off because either would move the corners, and the pivot
    // swap could no longer be judged by them.
    a->_UsePointing = false;
    a->AnimateScale = false;
    // A corner pivot makes the swap visible. Going to the centre of a 100-unit arrow at scale 1.5
    // shifts the pivot by 0.5 * 100 * 1.5 = 75 units on each axis, and the position must shift
    // equally to keep the corners still.
    a->Arrow_RT->pivot = {0, 0};
    a->Arrow_RT->localScale = {1.5f, 1.5f, 1};
    a->Arrow_CG->alpha = 0.8f;
    engine::Vector3 before[4];
    // Taken once, before the first start, and compared in both rounds, so a small drift left by
    // one round would add up and show in the next.
    a->Arrow_RT->GetWorldCorners(before);
    auto same = [&](const char* when) {
        engine::Vector3 now[4];
        a->Arrow_RT->GetWorldCorners(now);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(now[k].x, before[k].x, 1e-3) << when;
            EXPECT_NEAR(now[k].y, before[k].y, 1e-3) << when;
        }
    };
    for (int round = 0; round < 2; ++round) {
        t->StartTutorial(nullptr, nullptr);
        Frames(5);
        EXPECT_FLOAT_EQ(a->Arrow_RT->pivot.x, 0.5f) << "centred while it enters";
        same("entering");
        Frames(40);
        EXPECT_FLOAT_EQ(a->Arrow_RT->pivot.x, 0) << "back once started";
        same("shown");
        EXPECT_FLOAT_EQ(a->Arrow_CG->alpha, 0.8f);
        EXPECT_FLOAT_EQ(a->Arrow_RT->localScale.x, 1.5f);
        t->FinishTutorial(nullptr);
        Frames(40);
        EXPECT_FALSE(t->isActive());
        EXPECT_FLOAT_EQ(a->Arrow_CG->alpha, 0.8f) << "the reset gives back the scene's alpha";
        EXPECT_FLOAT_EQ(a->Arrow_RT->localScale.x, 1.5f);
    }
}

// ---- label and finish button

TEST_F(Parts, LabelReportsOnceWhateverItAnimates) {
    struct Case {
        bool alpha, scale;
        int frames;
    };
    // With neither animation the label reports during StartTutorial, so the loop below runs no
    // frame. With both it must still report once, after the same half second, and not once per
    // animation.
    for (const Case& c : {Case{false, true, 31}, Case{false, false, 0}, Case{true, true, 31}}) {
        Tutorial* t = MakeTutorial("Label");
        auto* label = widgets::Stretch("Label", t->MainPanel.Get())->AddComponent<TutorialComponent_Label>();
        label->Label_CG = label->gameObject()->AddComponent<engine::CanvasGroup>();
        label->Label_RT = engine::RectTransform::Of(label->gameObject());
        label->AnimateAlpha = c.alpha;
        label->AnimateScale = c.scale;
        t->Components = {label};
        int started = 0, ended = 0, frames = 0;
        label->OnComponentStarted.Add([&] { ++started; });
        label->OnComponentEnded.Add([&] { ++ended; });
        t->StartTutorial(nullptr, nullptr);
        while (!started && frames < 100) {
            Frames(1);
            ++frames;
        }
        EXPECT_NEAR(frames, c.frames, 1);
        t->FinishTutorial(nullptr);
        // The counts are read only after these frames, so a late second report would be caught
        // too.
        Frames(40);
        EXPECT_EQ(started, 1);
        EXPECT_EQ(ended, 1);
        // Hides this case's tutorial before the next one is built under the same name on the same
        // screen.
        t->gameObject()->SetActive(false);
    }
}

TEST_F(Parts, TwoTapsInOneFrameFinishOnce) {
    Tutorial* t = MakeTutorial("Button");
    TutorialComponent_FinishButton* b = Button(t);
    int finishes = 0;
    // Counts completed finishes, which separates one accepted tap from two, as isActive alone
    // would not.
    t->SubscribeFinish(Tutorial::MakeHandler([&] { ++finishes; }));
    b->FinishButton();  // never started: no tutorial to finish
    t->StartTutorial(nullptr, nullptr);
    b->FinishButton();  // entering: ignored
    EXPECT_FALSE(t->SetToFinish);
    Frames(40);
    EXPECT_TRUE(b->Giggling());
    b->FinishButton();
    b->FinishButton();
    // The first accepted tap stops the pulse at once; the second arrives in the same frame, when
    // the exit has already begun, and must not start another.
    EXPECT_FALSE(b->Giggling());
    Frames(40);
    EXPECT_FALSE(t->isActive());
    EXPECT_EQ(finishes, 1);
    // The flag must be down again after the exit, or it would carry over into a later start.
    EXPECT_FALSE(t->SetToFinish);
    b->FinishButton();  // hidden: ignored
    EXPECT_EQ(finishes, 1);
}

TEST_F(Parts, BackgroundTapFinishesOnlyWhenAllowed) {
    for (bool allowed : {false, true}) {
        Tutorial* t = MakeTutorial(allowed ? "Allowed" : "Refused");
        TutorialComponent_FinishButton* b = Button(t);
        b->ClickOnBackFinishes = allowed;
        t->StartTutorial(nullptr, nullptr);
        Frames(40);
        b->BackPanelClicked();
        Frames(40);
        // The refused tutorial is still showing after the wait, which is why the next line
        // switches its object off before the other case begins.
        EXPECT_EQ(t->isActive(), !allowed);
        t->gameObject()->SetActive(false);
    }
}

}  // namespace
