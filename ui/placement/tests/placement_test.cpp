/*
 * Runs the placement components on small UI trees and checks the resulting positions and sizes
 * against values worked out by hand. Most cases build objects under root, set the fields, advance
 * the engine by a frame and read the RectTransform back. Where a component does its work on waking
 * or enabling, the object is usually switched off while its fields are set, so that the first run
 * already sees them. The screen size and the ResolutionChecker state are shared, so tests that
 * depend on them set or reset them.
 */
#include <gtest/gtest.h>

#include "engine/gfx/tests/ui_fixture.h"
#include "ui/placement/RectPlacement.h"
#include "ui/screen/ResolutionChecker.h"

using engine::Vector2;
using engine::Vector3;

class PlacementTest : public UiTest {};

TEST_F(PlacementTest, PathPositionBlendsBetweenNeighbouringPoints) {
    auto* go = Make("Can", root, {10, 10});
    auto* path = go->AddComponent<PathPosition>();
    path->positions = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {300, 100, 0}};
    path->enableLerp = true;
    struct Case {
        float lerp;
        Vector3 expected;
    };
    // Covers a blend inside a segment, the exact last index, and values beyond both ends, which
    // stay on the end points.
    for (Case c : {Case{2.25f, {150, 100, 0}}, Case{3.0f, {300, 100, 0}}, Case{0.5f, {50, 0, 0}},
                   Case{9.0f, {300, 100, 0}}, Case{-2.0f, {0, 0, 0}}}) {
        path->lerp = c.lerp;
        eng->RunFrame();
        Vector3 p = engine::RectTransform::Of(go)->localPosition();
        EXPECT_NEAR(p.x, c.expected.x, 1e-3f) << c.lerp;
        EXPECT_NEAR(p.y, c.expected.y, 1e-3f) << c.lerp;
    }
}

TEST_F(PlacementTest, LerpPositionOvershootsAndRecordsWhileDisabled) {
    auto* go = Make("Ball", root, {10, 10});
    engine::RectTransform::Of(go)->SetLocalPosition({20, 30, 0});
    auto* lerp = go->AddComponent<LerpPosition>();
    // lerpEnabled is still false, so this frame copies the rect's place into initial.
    eng->RunFrame();
    EXPECT_EQ(lerp->initial, Vector3(20, 30, 0));  // recorded while disabled
    lerp->final = {220, 30, 0};
    lerp->lerpEnabled = true;
    lerp->lerp = 1.5f;
    eng->RunFrame();
    // 20 + (220 - 20) * 1.5 = 320, past the final point.
    EXPECT_NEAR(engine::RectTransform::Of(go)->localPosition().x, 320, 1e-3f);
    // Clip fields under both spellings.
    EXPECT_TRUE(lerp->SetAnimatedProperty("final_y", 90));
    // The blend is enabled by now, so the next frame does not overwrite this value.
    EXPECT_TRUE(lerp->SetAnimatedProperty("initial.y", 10));
    EXPECT_FALSE(lerp->SetAnimatedProperty("nothing", 1));
    lerp->lerp = 0.5f;
    eng->RunFrame();
    // Halfway between the two y values set through the clip fields: 10 + (90 - 10) * 0.5 = 50.
    EXPECT_NEAR(engine::RectTransform::Of(go)->localPosition().y, 50, 1e-3f);
}

TEST_F(PlacementTest, CanvasCheckerNarrowsToTheScreenAspect) {
    auto* wide = Make("Wide", root, {1000, 1000});
    wide->SetActive(false);
    wide->AddComponent<CanvasChecker>();
    wide->SetActive(true);
    // 1000 * 1080 / 1920 = 562.5, the width that gives the rect the screen's aspect.
    EXPECT_NEAR(engine::RectTransform::Of(wide)->GetWidth(), 562.5f, 1e-3f);
    EXPECT_NEAR(engine::RectTransform::Of(wide)->GetHeight(), 1000, 1e-3f);

    auto* narrow = Make("Narrow", root, {100, 1000});
    narrow->AddComponent<CanvasChecker>();
    // A height ten times the width is already narrower than the screen, so the width stays.
    EXPECT_NEAR(engine::RectTransform::Of(narrow)->GetWidth(), 100, 1e-3f);
}

TEST_F(PlacementTest, CapsuleMoverShiftsOnceHoweverOftenItRuns) {
    // The screen is 480 higher than the layout set below, and a quarter of that is 120.
    engine::UIScreen::Set(1080, 2400, 0);
    auto* go = Make("Capsule", root, {200, 100});
    engine::RectTransform::Of(go)->anchoredPosition = {0, 500};
    // Direction and OriginalResolution must be in place before OnEnable runs, because it shifts
    // the rect at once.
    go->SetActive(false);
    auto* mover = go->AddComponent<UICapsuleScalerMover>();
    mover->Direction = UICapsuleScalerMover::ScalerMoverDirectionEnum::Down;
    mover->OriginalResolution = {1080, 1920};
    go->SetActive(true);
    auto* rt = engine::RectTransform::Of(go);
    // Down lowers the rect by the 120: 500 - 120 = 380.
    EXPECT_NEAR(rt->anchoredPosition.y, 380, 1e-3f);
    // Each call starts from the recorded offsets, so three more calls change nothing.
    for (int i = 0; i < 3; ++i) mover->Scale();
    EXPECT_NEAR(rt->anchoredPosition.y, 380, 1e-3f);
    EXPECT_NEAR(rt->GetHeight(), 100, 1e-3f);
    // Re-enabling does not stack a second shift.
    go->SetActive(false);
    // Switching off put the rect back at 500, so that is what gets recorded again. Recording 380
    // instead would end at 260.
    go->SetActive(true);
    EXPECT_NEAR(rt->anchoredPosition.y, 380, 1e-3f);
    // A resize moves it from the recorded place.
    engine::UIScreen::Set(1080, 1920, 0);
    // The screen now equals the layout, the shift is zero and the rect returns to its recorded
    // 500.
    mover->Scale();
    EXPECT_NEAR(rt->anchoredPosition.y, 500, 1e-3f);
}

TEST_F(PlacementTest, CapsuleMoverFollowsTheResolutionWatcher) {
    // The watcher's state is static and outlives a test, so it is reset both here and at the end.
    ResolutionChecker::ResetStaticState();
    // The watcher has to exist before the capsule is enabled, since OnEnable subscribes only when
    // it finds one.
    Make("Watcher", root, {1, 1})->AddComponent<ResolutionChecker>();
    auto* go = Make("Capsule", root, {200, 100});
    go->SetActive(false);
    auto* mover = go->AddComponent<UICapsuleScalerMover>();
    mover->Direction = UICapsuleScalerMover::ScalerMoverDirectionEnum::Right;
    mover->OriginalResolution = {1080, 1920};
    go->SetActive(true);
    auto* rt = engine::RectTransform::Of(go);
    EXPECT_NEAR(rt->anchoredPosition.x, 0, 1e-3f);
    // 400 wider than the layout, so the shift to the right is 100.
    engine::UIScreen::Set(1480, 1920, 0);
    ResolutionChecker::OnScreenResolutionChanged.Invoke();
    // The second report must leave the rect at 100 rather than add another 100.
    ResolutionChecker::OnScreenResolutionChanged.Invoke();
    EXPECT_NEAR(rt->anchoredPosition.x, 100, 1e-3f);
    go->SetActive(false);
    // OnDisable has to take its listener off the event.
    EXPECT_EQ(ResolutionChecker::OnScreenResolutionChanged.Count(), 0u);
    ResolutionChecker::ResetStaticState();
}

TEST_F(PlacementTest, RectPercentFollowsTheReference) {
    auto* ref = Make("Ref", root, {400, 800});
    auto* go = Make("Line", ref, {50, 60});
    engine::RectTransform::Of(go)->anchoredPosition = {7, 9};
    auto* pct = go->AddComponent<RectPercent>();
    pct->rectTransformReference = engine::RectTransform::Of(ref);
    pct->percentPositionEnableY = true;
    pct->percentPositionY = 0.25f;
    eng->RunFrame();
    auto* rt = engine::RectTransform::Of(go);
    // x keeps the 7 recorded in Start because only Y is enabled; y is 800 * 0.25 = 200.
    EXPECT_EQ(rt->anchoredPosition, Vector2(7, 200));
    EXPECT_EQ(rt->GetSize(), Vector2(50, 60));  // no size flag: size untouched
    pct->percentSizeEnableX = true;
    pct->percentSize = 0.5f;
    eng->RunFrame();
    // Width is 400 * 0.5 = 200, while height falls back to the recorded 60.
    EXPECT_EQ(rt->GetSize(), Vector2(200, 60));
    // Zero is a real cap, not a way to switch the cap off, and it applies to both sides.
    pct->maxSize = 0;
    eng->RunFrame();
    EXPECT_EQ(rt->GetSize(), Vector2(0, 0));
}

TEST_F(PlacementTest, RelativeRectCentresBetweenAndRemovesItself) {
    auto* a = Make("Above", root, {100, 100});
    auto* b = Make("Below", root, {100, 40});
    engine::RectTransform::Of(a)->SetLocalPosition({0, 100, 0});
    engine::RectTransform::Of(b)->SetLocalPosition({0, -100, 0});
    auto* go = Make("Mid", root, {80, 30});
    // Awake already places the rect, so the neighbours and percentages are set while the object is
    // inactive.
    go->SetActive(false);
    auto* rel = go->AddComponent<RelativeRect>();
    rel->relativism = RelativeRect::Relativism::Between;
    rel->above = engine::RectTransform::Of(a);
    rel->below = engine::RectTransform::Of(b);
    rel->aboveHeightPercent = 0.5f;  // top = 150
    rel->belowHeightPercent = 0.5f;  // bottom = -120
    go->SetActive(true);
    // The middle of 150 and -120.
    EXPECT_NEAR(engine::RectTransform::Of(go)->localPosition().y, 15, 1e-3f);
    // exapandSizeBetween is off, so the height is untouched.
    EXPECT_NEAR(engine::RectTransform::Of(go)->GetHeight(), 30, 1e-3f);
    // Awake made the first of the five runs and four frames make the rest, so six frames are
    // enough for the removal to show.
    eng->RunFrames(6);
    EXPECT_EQ(go->GetComponent<RelativeRect>(), nullptr);
}

TEST(CatmullRomSplineTest, DistanceSumsTheSegments) {
    EXPECT_EQ(CatmullRomSpline::GetDistance({}), 0);
    EXPECT_EQ(CatmullRomSpline::GetDistance({{1, 1}}), 0);
    // The segments measure 5 and 6. The empty list and the single point above have no segment to
    // add.
    EXPECT_FLOAT_EQ(CatmullRomSpline::GetDistance({{0, 0}, {3, 4}, {3, 10}}), 11);
}

TEST_F(PlacementTest, ContentSizeSpecialReportsTheFittersChanges) {
    auto* go = Make("Fitted", root, {10, 10});
    auto* label = go->AddComponent<engine::Label>();
    label->SetText("A line of text");
    auto* fitter = go->AddComponent<ContentSizeSpecial>();
    fitter->horizontalFit = engine::ContentSizeFitter::PreferredSize;
    int changes = 0;
    fitter->OnChanged = [&] { ++changes; };
    eng->RunFrame();
    // Only a lower bound is checked, so the fitter may report more than once while it settles.
    EXPECT_GE(changes, 1);
    int before = changes;
    eng->RunFrames(3);
    // Frames without a new size must not call OnChanged.
    EXPECT_EQ(changes, before);  // nothing changed
    label->SetText("A much longer line of text than before");
    eng->RunFrame();
    EXPECT_GT(changes, before);
}

TEST_F(PlacementTest, RandomPositionPlacesOnlyAfterSet) {
    auto* ref = Make("Ref", root, {400, 800});
    auto* fin = Make("Final", root, {200, 100});
    engine::RectTransform::Of(fin)->anchoredPosition = {300, 0};
    auto* go = Make("Moving", ref, {100, 100});
    auto* rp = go->AddComponent<RandomPosition>();
    rp->rectTransformReference = engine::RectTransform::Of(ref);
    rp->rectTransformFinal = engine::RectTransform::Of(fin);
    rp->percentPositionX = 0.25f;
    // Zero keeps the rect at its place on the reference, so the position and size blends are
    // checked apart.
    rp->percentFinalPosition = 0;
    rp->percentSize = 0.5f;
    eng->RunFrame();
    auto* rt = engine::RectTransform::Of(go);
    // The references are set, but Update waits for Set before it touches the rect.
    EXPECT_EQ(rt->anchoredPosition, Vector2(0, 0));  // no Set yet
    rp->Set();
    eng->RunFrame();
    // 400 * 0.25 = 100 from the reference's width.
    EXPECT_NEAR(rt->anchoredPosition.x, 100, 1e-3f);
    // Halfway from the recorded 100 to the final 200. Both heights are 100, so the height below
    // does not change.
    EXPECT_NEAR(rt->GetWidth(), 150, 1e-3f);
    EXPECT_NEAR(rt->GetHeight(), 100, 1e-3f);
}
