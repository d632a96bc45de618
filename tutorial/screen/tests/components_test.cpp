// The parts' shared base: the three lerps on scaled time, the conversion of targets into the
// part's canvas space, and a part whose object goes away mid-lerp.
#include <cmath>

#include "ScreenTutorialFixture.h"
#include "engine/Time.h"
#include "tutorial/screen/TutorialButtons.h"

namespace {

// A part that only lends its lerps to the test.
class LerpHost : public TutorialComponent {
  public:
    // Returned by AnimTime() and AnimationDelay(), so a test sets them before it starts a lerp.
    float time = 0.5f, delay = 0;
    void StartComponent(Tutorial*, std::function<void()> cb) override { ReportStarted(cb); }
    void EndComponent(std::function<void()> cb) override { ReportEnded(cb); }
    float AnimTime() const override { return time; }
    float AnimationDelay() const override { return delay; }
};

// One host runs the lerps on targets that are separate objects: a group for alpha, a rect for
// scale and an image for colour.
class Base : public ScreenTutorialTest {
  protected:
    void SetUp() override {
        ScreenTutorialTest::SetUp();
        host = widgets::Stretch("Host", root)->AddComponent<LerpHost>();
        group = widgets::Stretch("Group", root)->AddComponent<engine::CanvasGroup>();
        rect = engine::RectTransform::Of(widgets::Node("Rect", root, {0.5f, 0.5f}, {0, 0}, {100, 100}));
        image = widgets::AddImage(widgets::Stretch("Image", root), "");
        // Three different channel values, so that an alpha lerp which disturbed the colour would
        // be noticed.
        image->color = {0.2f, 0.4f, 0.6f, 1};
        Frames(1);  // the lerps start inside a frame, as in the game
    }
    LerpHost* host = nullptr;
    engine::CanvasGroup* group = nullptr;
    engine::RectTransform* rect = nullptr;
    engine::Image* image = nullptr;
    int finished = 0;
};

TEST_F(Base, ZeroTimeShowsTheInitialValueForOneFrame) {
    host->time = 0;
    host->StartCoroutine(host->LerpScale(rect, {0, 0}, {2, 2}, [this] { ++finished; }));
    // StartCoroutine runs the lerp up to its first wait, so the initial value is already there
    // before a frame has passed.
    EXPECT_FLOAT_EQ(rect->localScale.x, 0);
    EXPECT_TRUE(host->IsAnimating());
    // Even a lerp of zero length takes this one frame before it writes its final value and calls
    // back.
    Frames(1);
    EXPECT_FLOAT_EQ(rect->localScale.x, 2);
    EXPECT_FLOAT_EQ(rect->localScale.y, 2);
    EXPECT_FALSE(host->IsAnimating());
    EXPECT_EQ(finished, 1);
}

TEST_F(Base, DelayHoldsTheInitialValueThenMoves) {
    // Half a second of delay plus the default half second of movement makes one second in all,
    // about 60 frames.
    host->delay = 0.5f;
    host->StartCoroutine(host->LerpAlphaColor(group, 0, 1, [this] { ++finished; }));
    EXPECT_FLOAT_EQ(group->alpha, 0);
    Frames(29);  // 0.48 s
    EXPECT_FLOAT_EQ(group->alpha, 0);
    // That is 39 frames or 0.65 s, so about 0.15 s of the 0.5 s movement has passed. The wide
    // bounds below leave room for a frame more or less.
    Frames(10);
    EXPECT_GT(group->alpha, 0.1f);
    EXPECT_LT(group->alpha, 0.9f);
    // 69 frames or 1.15 s in all, past the end of both the delay and the movement.
    Frames(30);
    EXPECT_FLOAT_EQ(group->alpha, 1);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(host->IsAnimating());
}

TEST_F(Base, TimeScaleZeroHoldsTheLerp) {
    host->StartCoroutine(host->LerpAlphaColor(image, 1, 0, [this] { ++finished; }));
    // A third of the 30 frames that the lerp needs, so it is stopped well before its end.
    Frames(10);
    EXPECT_LT(image->color.a, 1);
    engine::Time::SetTimeScale(0);
    Frames(1);  // writes the step taken before time stopped
    const float held = image->color.a;
    // Twice the full length of the lerp: had it been counting unscaled time, it would be over by
    // now.
    Frames(60);
    EXPECT_FLOAT_EQ(image->color.a, held);
    EXPECT_TRUE(host->IsAnimating());
    engine::Time::SetTimeScale(1);
    // More than the roughly 20 frames still missing. The lerp goes on from the held value and does
    // not restart.
    Frames(40);
    EXPECT_FLOAT_EQ(image->color.a, 0);
    EXPECT_EQ(finished, 1);
    // The graphic's colour kept its red, green and blue.
    EXPECT_FLOAT_EQ(image->color.r, 0.2f);
    EXPECT_FLOAT_EQ(image->color.b, 0.6f);
}

TEST_F(Base, SecondLerpOnATargetEndsAtOnceAndTheFirstRunsOn) {
    int second = 0;
    host->StartCoroutine(host->LerpScale(rect, {0, 0}, {1, 1}, [this] { ++finished; }));
    // Neither 5 nor 6 can come from the first lerp, so a write by the second one would show in the
    // scale.
    host->StartCoroutine(host->LerpScale(rect, {5, 5}, {6, 6}, [&] { ++second; }));
    // The refused lerp still calls back, and does so inside StartCoroutine; a part that counts its
    // finished effects would otherwise wait for it without end.
    EXPECT_EQ(second, 1);
    EXPECT_FLOAT_EQ(rect->localScale.x, 0) << "the second lerp wrote nothing";
    // 40 frames are about 0.67 s, enough for the first lerp to reach its own goal.
    Frames(40);
    EXPECT_FLOAT_EQ(rect->localScale.x, 1);
    EXPECT_EQ(finished, 1);
}

TEST_F(Base, PartHiddenMidLerpNoLongerAnimatesAndAFinishIsNotDeferred) {
    // The label of a tutorial is hidden while it fades in.
    Tutorial* t = MakeTutorial("Tip");
    engine::GameObject* labelGo = widgets::Stretch("Label", t->MainPanel.Get());
    auto* label = labelGo->AddComponent<TutorialComponent_Label>();
    label->Label_CG = labelGo->AddComponent<engine::CanvasGroup>();
    label->Label_RT = engine::RectTransform::Of(labelGo);
    t->Components = {label};
    int finishedTip = 0;
    t->StartTutorial(nullptr, [&] { ++finishedTip; });
    // Few enough frames that the label is still fading in when it is hidden.
    Frames(5);
    EXPECT_TRUE(label->IsAnimating());
    // Hiding the object stops its coroutine, so the lerp never gets to its own end. The part must
    // still stop counting as animating, or the finish below would be put off for an enter that
    // cannot complete.
    labelGo->SetActive(false);
    EXPECT_FALSE(label->IsAnimating());
    EXPECT_FALSE(t->isAnimating());
    // With no part animating, the finish is not deferred, and the hidden label does not hold up
    // the exit either.
    t->FinishTutorial(nullptr);
    EXPECT_FALSE(t->SetToFinish) << "the finish ran at once";
    EXPECT_FALSE(t->isActive());
    EXPECT_EQ(finishedTip, 1);
    // Shown again, the label fades in from the start.
    labelGo->SetActive(true);
    // The object is active again before the start, since the fade needs a running coroutine.
    // Nothing left from the interrupted lerp may make this one end at once as a second lerp on the
    // same target.
    t->StartTutorial(nullptr, nullptr);
    EXPECT_TRUE(label->IsAnimating());
    Frames(40);
    EXPECT_FALSE(label->IsAnimating());
    EXPECT_FLOAT_EQ(label->Label_CG->alpha, 1);
}

// ---- positions

class Positions : public ScreenTutorialTest {
  protected:
    // Adds a camera and a world-space canvas to the fixture's overlay canvas, so a part and its
    // target can be put on either side of the conversion.
    void SetUp() override {
        ScreenTutorialTest::SetUp();
        engine::GameObject* camGo = engine::GameObject::Create("Main Camera");
        cam = camGo->AddComponent<engine::Camera>();
        cam->orthographicSize = 9.6f;
        worldRoot = engine::GameObject::Create("WorldCanvas");
        auto* wc = worldRoot->AddComponent<engine::Canvas>();
        wc->renderMode = engine::Canvas::RenderMode::WorldSpace;
        engine::RectTransform::Of(worldRoot)->sizeDelta = {10, 10};
        Frames(1);
    }
    // A part at depth z under the given canvas. The tests give part and target different depths to
    // see whose depth a result carries.
    LerpHost* HostOn(engine::GameObject* parent, float z) {
        engine::GameObject* go = widgets::Node("Part", parent, {0.5f, 0.5f}, {0, 0}, {1, 1});
        engine::RectTransform::Of(go)->localZ = z;
        return go->AddComponent<LerpHost>();
    }
    engine::RectTransform* TargetOn(engine::GameObject* parent, engine::Vector2 pos, float z) {
        engine::GameObject* go = widgets::Node("Target", parent, {0.5f, 0.5f}, pos, {1, 1});
        engine::RectTransform::Of(go)->localZ = z;
        return engine::RectTransform::Of(go);
    }
    engine::Camera* cam = nullptr;
    engine::GameObject* worldRoot = nullptr;
};

TEST_F(Positions, SameKindTargetsComeBackUnchanged) {
    struct Case {
        const char* what;
        bool partOnWorld, targetOnWorld;
        AnimPositionType type;
    };
    for (const Case& c : {Case{"UI target on the part's own canvas", false, false, AnimPositionType::UI_Element},
                          Case{"world target for a world-canvas part", true, true, AnimPositionType::World_Element},
                          Case{"UI target on another world canvas", true, true, AnimPositionType::UI_Element}}) {
        // Part at 3 and target at 9: a position that took over the part's depth would fail the
        // check on z.
        LerpHost* part = HostOn(c.partOnWorld ? worldRoot : root, 3);
        engine::RectTransform* target = TargetOn(c.targetOnWorld ? worldRoot : root, {2, -1.5f}, 9);
        TutorialPosition tp;
        tp.Type = c.type;
        (c.type == AnimPositionType::UI_Element ? tp.RectTransform : tp.Transform) = target;
        const engine::Vector3 want = target->position(), got = part->GiveMeCorrectPosition(tp);
        EXPECT_FLOAT_EQ(got.x, want.x) << c.what;
        EXPECT_FLOAT_EQ(got.y, want.y) << c.what;
        EXPECT_FLOAT_EQ(got.z, want.z) << c.what;
    }
}

TEST_F(Positions, OverlayTargetForAWorldPartIsTheCameraUnprojectionAtThePartsDepth) {
    LerpHost* part = HostOn(worldRoot, 4);
    // Overlay positions are screen pixels: on the 1080 x 1920 screen this target lies at (540 +
    // 300, 960 - 200) = (840, 760).
    engine::RectTransform* target = TargetOn(root, {300, -200}, 0);
    TutorialPosition tp;
    tp.RectTransform = target;
    const engine::Vector3 p = target->position();
    const engine::Vector3 want = cam->ScreenToWorldPoint(p);
    const engine::Vector3 got = part->GiveMeCorrectPosition(tp);
    EXPECT_FLOAT_EQ(got.x, want.x);
    EXPECT_FLOAT_EQ(got.y, want.y);
    // The depth is the part's own, not the one the camera gives, so the part stays in its plane.
    EXPECT_FLOAT_EQ(got.z, 4);
    EXPECT_GT(std::fabs(got.x - p.x), 1) << "a screen point is not a world point";
    // The other way: a world target for an overlay part is projected to the screen.
    LerpHost* overlayPart = HostOn(root, 2);
    TutorialPosition world;
    world.Type = AnimPositionType::World_Element;
    world.Transform = TargetOn(worldRoot, {1, 2}, 0);
    // The expected point comes from the camera itself, so the test holds no numbers that depend on
    // the camera's setup.
    const engine::Vector3 shown = cam->WorldToScreenPoint(world.Transform->position());
    const engine::Vector3 back = overlayPart->GiveMeCorrectPosition(world);
    EXPECT_FLOAT_EQ(back.x, shown.x);
    EXPECT_FLOAT_EQ(back.y, shown.y);
    // Here too the depth is that of the part, now 2, and not the projected one.
    EXPECT_FLOAT_EQ(back.z, 2);
}

TEST_F(Positions, ScreenCanvasWithoutACameraCountsAsAnOverlay) {
    auto* camCanvas = engine::GameObject::Create("CameraCanvas");
    auto* c = camCanvas->AddComponent<engine::Canvas>();
    c->renderMode = engine::Canvas::RenderMode::ScreenSpaceCamera;
    EXPECT_FALSE(IsCameraSpace(c));
    // Only the camera changes between the two checks, so it alone decides the answer for this
    // render mode.
    c->worldCamera = cam;
    EXPECT_TRUE(IsCameraSpace(c));
    // SetUp gives the world canvas no camera, yet it counts as camera space through its render
    // mode.
    EXPECT_TRUE(IsCameraSpace(worldRoot->GetComponent<engine::Canvas>()));
    EXPECT_FALSE(IsCameraSpace(canvas));
}

TEST_F(Positions, GetPosWithoutAReferenceLogsAndGivesTheOrigin) {
    TutorialPosition tp;
    const engine::Vector2 p = tp.GetPos();
    EXPECT_FLOAT_EQ(p.x, 0);
    EXPECT_FLOAT_EQ(p.y, 0);
    EXPECT_TRUE(Logged("TutorialPositionSetting: Se configuró una posición sin referencia!, vamos a 0,0"));
    tp.RectTransform = TargetOn(root, {100, 50}, 0);
    // The screen's centre is (540, 960), so an offset of (100, 50) from it gives (640, 1010).
    EXPECT_FLOAT_EQ(tp.GetPos().x, 640);
    EXPECT_FLOAT_EQ(tp.GetPos().y, 1010);
}

}  // namespace
