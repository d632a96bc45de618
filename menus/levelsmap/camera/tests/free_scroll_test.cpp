// The map camera in free scroll: drag, glide, pinch, bounds and the scripted moves.
#include <cmath>
#include <string>

#include "menus/levelsmap/camera/tests/MapCameraFixture.h"

using namespace engine;

namespace {

using Skip = LevelsMenuScrollManager_Template::PlayerCanSkipEnum;

// Only fills the page list; each test calls Start itself, so it can still change settings such as
// UseLerp or the smallest zoom beforehand.
class FreeScroll : public MapCameraFixture {
  protected:
    void SetUp() override {
        MapCameraFixture::SetUp();
        FreeScrollMap();
    }
};

TEST_F(FreeScroll, BoundsSpanFromTheLastPageToTheFirst) {
    Start();
    // Page centres at 0, -10 and -20 with half a page (5) beyond the outer ones reach from 5 down
    // to -25: y is the lower edge and the height is 30.
    const Rect b = scroll->bounds_Portrait;
    EXPECT_NEAR(b.x, -1215 * kPageScale / 2, 1e-4f);
    EXPECT_NEAR(b.y, -25, 1e-4f);
    EXPECT_NEAR(b.width, 1215 * kPageScale, 1e-4f);
    EXPECT_NEAR(b.height, 30, 1e-4f);
    // The lists are sorted: portrait pages by height, the highest first.
    std::swap(scroll->TileCanvases_Portrait[0], scroll->TileCanvases_Portrait[2]);
    scroll->ReBound();
    EXPECT_EQ(scroll->TileCanvases_Portrait[0].go()->Name(), "Page0");
    EXPECT_EQ(scroll->TileCanvases_Portrait[2].go()->Name(), "Page2");
}

TEST_F(FreeScroll, ADragKeepsTheTouchedPointUnderThePointer) {
    Start();
    // Taken before the drag, because the same screen point maps to another world point once the
    // camera has moved.
    const Vector3 touched = WorldAt(540, 600);
    std::string s = "1 down 540 600\n";
    for (int k = 1; k <= 10; ++k) s += std::to_string(1 + k) + " move 540 " + std::to_string(600 + 60 * k) + "\n";
    Script(s, 90);  // held still at (540, 1200) while the camera catches up
    EXPECT_TRUE(scroll->isDragging);
    const Vector3 under = WorldAt(540, 1200);
    EXPECT_NEAR(under.y, touched.y, 0.02f);
    // 1920 pixels show 10 units, so a unit is 192 pixels; the pointer rises 600 pixels and the
    // camera sinks 3.125 units. The tolerance leaves room for the easing, which only approaches
    // its goal.
    EXPECT_NEAR(CamPos().y, -600.0f / 192.0f, 0.02f);
    EXPECT_NEAR(CamPos().x, 0, 1e-4f);  // the view is as wide as the bounds: no sideways move
}

TEST_F(FreeScroll, AGlideFromTheLargestStepRunsFifteenFramesAndAboutSixPointSixFourUnits) {
    // Without easing the camera sits on LerpPosition after each frame, so the glide can be
    // measured there and compared with the camera at the end.
    scroll->UseLerp = false;
    Start();
    eng->RunFrame();  // the pinch countdown runs out
    scroll->isDragging = true;
    scroll->OriginalMousePos = scroll->LastMousePos = {0, 0, 0};
    scroll->EndDrag({0, 3, 0});  // 3 units in the last frame, towards the bottom of the map
    ASSERT_TRUE(scroll->inertiaCo.IsRunning());
    const float start = scroll->LerpPosition.y;
    // Counts the frames that changed the position; 60 frames are far more than the glide takes, so
    // the loop also covers the rest after it.
    int moving = 0;
    float last = start;
    for (int f = 0; f < 60; ++f) {
        eng->RunFrame();
        if (scroll->LerpPosition.y != last) ++moving;
        last = scroll->LerpPosition.y;
    }
    EXPECT_EQ(moving, 15);
    EXPECT_NEAR(start - last, 6.635f, 0.01f);
    EXPECT_NEAR(CamPos().y, last, 1e-4f);
    EXPECT_FALSE(scroll->inertiaCo.IsRunning());
}

TEST_F(FreeScroll, NoGlideFromATapOrASlowReleaseOrSoonAfterAPinch) {
    Start();
    eng->RunFrame();
    // Each case fails a different condition for a glide: the tap has not moved at all, the slow
    // release covers 3 units in total but only 0.5 in its last step, and the last one has a fast
    // step while the pinch countdown is still above zero. A pinch value of -1 means that the
    // countdown has run out.
    struct Case {
        const char* what;
        Vector3 last, release;
        float pinch;
    } cases[] = {
        {"tap", {0, 0, 0}, {0, 0, 0}, -1},
        {"slow", {0, 2.5f, 0}, {0, 3, 0}, -1},
        {"after a pinch", {0, 0, 0}, {0, 3, 0}, 0.5f},
    };
    for (const Case& c : cases) {
        scroll->isDragging = true;
        scroll->OriginalMousePos = {0, 0, 0};
        scroll->LastMousePos = c.last;
        scroll->countDownFromPinch = c.pinch;
        const Vector2 before = scroll->LerpPosition;
        scroll->EndDrag(c.release);
        eng->RunFrames(3);
        EXPECT_FALSE(scroll->inertiaCo.IsRunning()) << c.what;
        EXPECT_EQ(scroll->LerpPosition, before) << c.what;
        EXPECT_FALSE(scroll->isDragging) << c.what;
    }
    // A scripted tap: down and up at one point.
    Script("1 down 540 900\n2 up 540 900\n", 5);
    EXPECT_FALSE(scroll->inertiaCo.IsRunning());
    EXPECT_NEAR(CamPos().y, 0, 1e-4f);
}

TEST_F(FreeScroll, AFlickGlidesOnAfterTheRelease) {
    Start();
    // The last step is 400 pixels, about 2.08 units, enough for a glide. Only four frames are run,
    // so the release has just been handled and the glide is still under way.
    Script("1 down 540 300\n2 move 540 400\n3 move 540 500\n4 up 540 900\n", 4);
    EXPECT_TRUE(scroll->inertiaCo.IsRunning());
    const float atRelease = scroll->LerpPosition.y;
    eng->RunFrames(60);
    EXPECT_FALSE(scroll->inertiaCo.IsRunning());
    EXPECT_LT(scroll->LerpPosition.y, atRelease - 1);
    EXPECT_NEAR(CamPos().y, scroll->LerpPosition.y, 0.05f);
}

TEST_F(FreeScroll, AViewLargerThanTheBoundsSitsOnTheRightAndTopEdges) {
    Start();
    // The right edge is at -1 + 2 = 1 and half the view is 2.8125 wide, so the camera's centre
    // lands at -1.8125.
    scroll->bounds_Portrait = {-1, -25, 2, 30};  // narrower than the 5.625-unit view
    scroll->CheckCameraPosition();
    EXPECT_NEAR(CamPos().x, 1 - 1215 * kPageScale / 2, 1e-4f);
    // The top edge is at -3 + 4 = 1, which puts the centre at 1 - 5 = -4. LerpPosition has to move
    // along, or easing would draw the camera back out.
    scroll->bounds_Portrait = {-10, -3, 20, 4};  // lower than the 10-unit view
    scroll->CheckCameraPosition();
    EXPECT_NEAR(CamPos().y, 1 - 5, 1e-4f);
    EXPECT_NEAR(scroll->LerpPosition.y, 1 - 5, 1e-4f);
}

TEST_F(FreeScroll, AGlideThatMeetsAnEdgeTurnsAlongIt) {
    Start();
    // At size 5 the centre may only be at x 0 and between y -20 and 0, so each start lies past one
    // edge. A strong glide puts both speeds on the free axis and keeps that axis's sign: (-0.6,
    // 1.0) at the top becomes -(0.6 + 1.0) = -1.6 sideways. Otherwise the blocked axis drops to 0
    // and the other keeps its speed.
    struct Case {
        Vector2 at, potency, after;
    } cases[] = {
        {{1, -5}, {1.0f, 0.6f}, {0, 1.6f}},      // side edge, strong: on vertically with both speeds
        {{1, -5}, {0.3f, 0.15f}, {0, 0.15f}},    // side edge, weak: stops sideways
        {{1, -5}, {1.0f, -0.1f}, {0, -0.1f}},    // side edge, hardly vertical: stops sideways only
        {{0, 3}, {-0.6f, 1.0f}, {-1.6f, 0}},     // top edge, strong: on sideways
        {{0, -30}, {0.1f, -0.3f}, {0.1f, 0}},    // bottom edge, weak
    };
    for (const Case& c : cases) {
        RectTransform::Of(camObj)->SetPosition({c.at.x, c.at.y, 0});
        // Set anew for each case, since CheckCameraPosition rewrites it.
        scroll->InertiaCurrentPotency = c.potency;
        scroll->CheckCameraPosition();
        EXPECT_NEAR(scroll->InertiaCurrentPotency.x, c.after.x, 1e-5f) << c.at.x << "," << c.at.y;
        EXPECT_NEAR(scroll->InertiaCurrentPotency.y, c.after.y, 1e-5f) << c.at.x << "," << c.at.y;
    }
}

TEST_F(FreeScroll, AScriptedMoveClosesASixthPerFrameThenHalfThenSnaps) {
    Start();
    scroll->GoTo_Animated(Vector3{0, -12, 0}, -3, -1, Skip::No);
    EXPECT_TRUE(scroll->Animating);
    // The distance left before the coming frame, which decides the step: 12 goes to 10, then 8.33,
    // and falls below 0.5 after 18 such steps; from there it halves.
    float d = 12;
    int sixth = 0, half = 0;
    for (int f = 0; f < 200 && scroll->Animating; ++f) {
        eng->RunFrame();
        const float now = std::fabs(CamPos().y + 12);
        // The frame that ends the move lands on the target, so its ratio would be 0 and fit
        // neither rule.
        if (!scroll->Animating) break;
        const float ratio = now / d;
        if (d >= 0.5f) {
            EXPECT_NEAR(ratio, 5.0f / 6.0f, 1e-3f) << d;
            ++sixth;
        } else {
            EXPECT_NEAR(ratio, 0.5f, 1e-3f) << d;
            ++half;
        }
        d = now;
    }
    EXPECT_FALSE(scroll->Animating);
    EXPECT_GT(sixth, 10);
    EXPECT_GE(half, 1);
    EXPECT_EQ(CamPos().y, -12);  // the last step snaps onto the target
    EXPECT_LE(d, 0.1f * 2);
    // -12 lies on the second page, which spans -5 to -15.
    EXPECT_EQ(scroll->currentPageIndex, 1);
}

TEST_F(FreeScroll, PressesDuringAScriptedMoveFollowTheSkipRule) {
    Start();
    scroll->GoTo_Animated(Vector3{0, -18, 0}, -3, -1, Skip::No);
    Script("1 down 540 900\n2 move 540 1000\n3 up 540 1000\n", 5);
    // Five frames leave about 7 of the 18 units to go, so the move is still running because the
    // press was ignored, not because it had no time to end.
    EXPECT_TRUE(scroll->Animating);
    EXPECT_FALSE(scroll->isDragging);
    // Starting another move while the first is running also replaces the skip rule.
    scroll->GoTo_Animated(Vector3{0, -18, 0}, -3, -1, Skip::Yes);
    Script("1 down 540 900\n", 2);
    EXPECT_FALSE(scroll->Animating);
    EXPECT_TRUE(scroll->isDragging);
    // The finger stays down and still from here on, so neither a drag nor the dropped move may
    // shift the camera.
    const float y = CamPos().y;
    eng->RunFrames(30);
    EXPECT_NEAR(CamPos().y, y, 0.01f);  // interrupted: the camera stays where it was
}

TEST_F(FreeScroll, PageStepsGlideToTheNextPageAndBack) {
    Start();
    scroll->GoToNextPage();
    EXPECT_TRUE(scroll->Animating);
    eng->RunFrames(120);
    EXPECT_FALSE(scroll->Animating);
    // Exact equality holds because the move ends by snapping onto the page's centre.
    EXPECT_EQ(CamPos().y, -10);
    EXPECT_EQ(scroll->currentPageIndex, 1);
    scroll->GoToPreviousPage();
    eng->RunFrames(120);
    EXPECT_EQ(CamPos().y, 0);
    EXPECT_EQ(scroll->currentPageIndex, 0);
    scroll->GoToPreviousPage();  // none before the first
    EXPECT_FALSE(scroll->Animating);
}

TEST_F(FreeScroll, EasingClosesItsFractionOfTheGapEachFrame) {
    Start();
    scroll->LerpPosition = {0, -10};
    eng->RunFrame();
    // The fraction is frame time times 10: a sixth at 60 frames per second, so the first frame
    // covers 1.667 of the 10 units.
    EXPECT_NEAR(CamPos().y, -10 * (1.0f / 60 * 10), 1e-4f);
    scroll->UseLerp = false;
    eng->RunFrame();
    EXPECT_EQ(CamPos().y, -10);
}

// The pair holds the smallest zoom to set and the orthographic size expected after spreading.
class Pinch : public FreeScroll, public ::testing::WithParamInterface<std::pair<float, float>> {};

TEST_P(Pinch, SpreadingZoomsInToAtLeastAPointOneThenTheSmallestSize) {
    scroll->Min_Portrait_Zoom = GetParam().first;
    Start();
    // Two fingers 200 px apart spread to 1000 px: (200 - 1000) * 0.5 * 0.05 = -20.
    Script("1 down 540 860 0\n1 down 540 1060 1\n3 move 540 460 0\n3 move 540 1460 1\n", 4);
    // 5 - 20 would be negative; it is held at the smallest zoom, or at 0.1 when that is set to 0,
    // so the view never gets an empty or inverted size here.
    EXPECT_FLOAT_EQ(cam->orthographicSize, GetParam().second);
    EXPECT_GT(scroll->countDownFromPinch, 0.9f);
    // Pinching back (1000 px to 600 px) widens the view by 400 * 0.025 = 10, held at the largest size.
    Script("1 move 540 660 0\n1 move 540 1260 1\n", 2);
    // The second script has no "down" because both fingers are still held from the first. The sum
    // gives 10.1 or 12, both above the limit of 5.
    EXPECT_FLOAT_EQ(cam->orthographicSize, 5);
}
INSTANTIATE_TEST_SUITE_P(Smallest, Pinch, ::testing::Values(std::pair{0.0f, 0.1f}, std::pair{2.0f, 2.0f}));

TEST_F(FreeScroll, ZoomIsCheckedAgainstTheBounds) {
    Start();
    scroll->Max_Portrait_Zoom = 4;
    cam->orthographicSize = 3;
    // At size 3 the view is 3.375 by 6 units and fits the 5.625 by 30 bounds, so nothing is
    // corrected. Size 6 exceeds the maximum of 4: it is brought down to it and the result is true.
    EXPECT_FALSE(scroll->CheckZoom());
    cam->orthographicSize = 6;  // taller and wider than the map
    EXPECT_TRUE(scroll->CheckZoom());
    EXPECT_FLOAT_EQ(cam->orthographicSize, 4);
}

}  // namespace
