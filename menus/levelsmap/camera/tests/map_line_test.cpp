// The map's path lines: scaling the authored samples into the line's rect, the spaced marks,
// the travelling marks and the drawn line.
#include <gtest/gtest.h>

#include <memory>

#include "engine/Engine.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Renderer2D.h"
#include "engine/gfx/Surface.h"
#include "engine/gfx/UISystem.h"
#include "menus/levelsmap/camera/LevelsMenuScrollManager.h"
#include "menus/levelsmap/camera/MapLine.h"
#include "ui/screen/ResolutionChecker.h"

using namespace engine;

namespace {

// Each test gets a plain canvas with no camera as the root; tests that need a world-space page
// build their own.
class MapLines : public ::testing::Test {
  protected:
    std::unique_ptr<Engine> eng;
    GameObject* root = nullptr;
    void SetUp() override {
        Screen::Configure(1080, 1920, 420);
        ResolutionChecker::ResetStaticState();
        LevelsMenuScrollManager_Template::ResetStaticState();
        eng = std::make_unique<Engine>();
        UISystem::Get().Install(*eng);
        root = GameObject::Create("Canvas");
        root->AddComponent<Canvas>();
    }
    void TearDown() override {
        UISystem::Get().Uninstall();
        // The renderer belongs to a target local to the drawing test, already destroyed by now, so
        // the pointer must not survive into the next test.
        UISystem::Get().SetRenderer(nullptr);
        eng.reset();
        // The time scale is global, and the travelling marks test leaves it at 0.
        Time::SetTimeScale(1);
        ResolutionChecker::ResetStaticState();
        LevelsMenuScrollManager_Template::ResetStaticState();
        Screen::Reset();
    }
    // A line object in `parent` with a rect of the given size and the samples.
    GameObject* Line(GameObject* parent, Vector2 size, std::vector<Vector2> samples, bool enabled = true) {
        auto* go = GameObject::Create("Line", parent);
        // Kept inactive while it is put together: MapLine scales its samples when enabled, so the
        // rect, renderer and samples must be there first. With `enabled` false the caller can
        // change more before activating it.
        go->SetActive(false);
        RectTransform::Of(go)->sizeDelta = size;
        go->AddComponent<UILineRenderer>();
        go->AddComponent<CatmullRomSpline>()->points = std::move(samples);
        go->AddComponent<MapLine>();
        if (enabled) go->SetActive(true);
        return go;
    }
};

TEST_F(MapLines, SamplesScaleFromTheAuthoredResolutionIntoTheRect) {
    auto* go = Line(root, {540, 960}, {{540, 960}, {1080, 0}});
    auto& pts = go->GetComponent<UILineRenderer>()->Points;
    ASSERT_EQ(pts.size(), 2u);
    // The authored resolution is 1080x1920 here and the rect is half of it on each axis, so (540,
    // 960) becomes (270, 480).
    EXPECT_EQ(pts[0], (Vector2{270, 480}));
    EXPECT_EQ(pts[1], (Vector2{540, 0}));
}

TEST_F(MapLines, AnUnsetResolutionFollowsTheScreenShape) {
    Screen::Configure(1920, 1080, 420);
    auto* go = Line(root, {960, 540}, {{960, 540}}, false);
    // Must come before activation, which replaces the zero size with the landscape one; the
    // half-size rect then halves the sample.
    go->GetComponent<MapLine>()->OriginalResolution = {0, 0};
    go->SetActive(true);
    EXPECT_EQ(go->GetComponent<MapLine>()->OriginalResolution, (Vector2{1920, 1080}));
    EXPECT_EQ(go->GetComponent<UILineRenderer>()->Points[0], (Vector2{480, 270}));
}

TEST_F(MapLines, OnACameraCanvasBothAxesScaleByTheRectHeight) {
    auto* camGo = GameObject::Create("Main Camera");
    auto* cam = camGo->AddComponent<Camera>();
    auto* page = GameObject::Create("Page");
    auto* canvas = page->AddComponent<Canvas>();
    canvas->renderMode = Canvas::RenderMode::WorldSpace;
    canvas->worldCamera = cam;
    auto* keep = Line(page, {10, 10}, {{1080, 1920}});
    EXPECT_EQ(keep->GetComponent<UILineRenderer>()->Points[0], (Vector2{10, 10}));  // x 10 / 10
    auto* taller = Line(page, {10, 20}, {{1080, 960}});
    // By axis the sample first gives 1080/1080 * 10 = 10 and 960/1920 * 20 = 10; both are then
    // doubled. The square rect above has a factor of 1 and shows only the first part.
    EXPECT_EQ(taller->GetComponent<UILineRenderer>()->Points[0], (Vector2{20, 20}));  // (10, 10) x 20 / 10
}

TEST_F(MapLines, TheLineIsRedrawnOnScreenChangesAndAfterThePagesStretch) {
    auto* camGo = GameObject::Create("Main Camera");
    camGo->AddComponent<Camera>();
    auto* scroll = camGo->AddComponent<LevelsMenuScrollManager>();
    auto* go = Line(root, {540, 960}, {{540, 960}});
    auto* line = go->GetComponent<MapLine>();
    // One redraw comes from enabling, then one from each of the two events, which makes 3.
    EXPECT_EQ(line->redraws(), 1);
    ResolutionChecker::OnScreenResolutionChanged.Invoke();
    scroll->OnStretchFinished.Invoke();
    EXPECT_EQ(line->redraws(), 3);
    RectTransform::Of(go)->sizeDelta = {1080, 1920};
    // The new rect size reaches the points through the stretch event this call raises, the fourth
    // redraw. The disabled line must ignore both later events, so the count stays at 4.
    scroll->StretchCanvases();
    EXPECT_EQ(go->GetComponent<UILineRenderer>()->Points[0], (Vector2{540, 960}));
    go->SetActive(false);
    ResolutionChecker::OnScreenResolutionChanged.Invoke();
    scroll->OnStretchFinished.Invoke();
    EXPECT_EQ(line->redraws(), 4);
}

TEST(UILineRendererMarks, MarksAreLaidAlongThePathAtTheSpacing) {
    // Needs no object or engine, since the points are computed from the fields set here.
    UILineRenderer l;
    l.Points = {{0, 0}, {10, 0}, {10, 10}, {20, 10}};  // 30 units long
    l.UseSpacedMarks = true;
    // Marks sit at offset, offset + spacing and so on, measured along the path across its corners.
    // With offset 4 they are at 4, 14 and 24 units: the second is 4 up the middle part, the third
    // 4 into the last.
    struct Case {
        float spacing, offset;
        std::vector<Vector2> marks;
    } cases[] = {
        {10, 0, {{10, 0}, {10, 10}, {20, 10}}},       // offset 0: the first mark at one spacing
        {10, 4, {{4, 0}, {10, 4}, {14, 10}}},
        {10, 25, {{10, 0}, {10, 10}, {20, 10}}},      // an offset above the spacing is the spacing
        {0, 0.5f, {}},                                 // spacing 0 counts as 1: 30 marks
    };
    for (const Case& c : cases) {
        l.MarkSpacing = c.spacing;
        l.MarkOffset = c.offset;
        auto got = l.DrawnPoints();
        if (c.spacing == 0) {
            // With a spacing of 1 and an offset of 0.5 the marks run from 0.5 to 29.5, which is 30
            // on a path of 30 units.
            ASSERT_EQ(got.size(), 30u);
            EXPECT_EQ(got[0], (Vector2{0.5f, 0}));
            EXPECT_EQ(got[29], (Vector2{19.5f, 10}));
        } else {
            EXPECT_EQ(got, c.marks) << c.spacing << " " << c.offset;
        }
    }
    // Fewer than four points are drawn as they are.
    l.Points = {{0, 0}, {10, 0}, {20, 0}};
    // Spaced marks are still switched on here, so the point count alone decides.
    EXPECT_EQ(l.DrawnPoints(), l.Points);
    // Line list: the points in pairs.
    l.UseSpacedMarks = false;
    l.LineList = true;
    l.Points = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};
    // Five points make the pairs 0-1 and 2-3, and the fifth has no partner; as a connected line
    // the same points make four segments.
    EXPECT_EQ(l.Segments().size(), 2u);
    l.LineList = false;
    EXPECT_EQ(l.Segments().size(), 4u);
}

TEST_F(MapLines, MarksTravelOnUnscaledTimeAndWrap) {
    // The offset wraps at twice the spacing in line-list mode (2 * 4 = 8) and at the spacing
    // itself otherwise (4).
    struct Case {
        bool lineList;
        MapLineAnimated::AnimateLine2DDirection dir;
        float low, high;
    } cases[] = {
        {true, MapLineAnimated::AnimateLine2DDirection::Forward, 0, 8},
        {true, MapLineAnimated::AnimateLine2DDirection::Backwards, 0, 8},
        {false, MapLineAnimated::AnimateLine2DDirection::Forward, 0, 4},
    };
    Time::SetTimeScale(0);  // the game's time stands still; the marks do not
    for (const Case& c : cases) {
        auto* go = Line(root, {1080, 1920}, {{0, 0}, {0, 100}, {100, 100}, {100, 0}}, false);
        auto* r = go->GetComponent<UILineRenderer>();
        r->UseSpacedMarks = true;
        r->MarkSpacing = 4;
        r->LineList = c.lineList;
        auto* anim = go->AddComponent<MapLineAnimated>();
        anim->speed = 27;  // 0.45 per frame, 0.9 per frame in line-list mode
        anim->direction = c.dir;
        // Set before activation, because enabling the object is what starts the routine.
        anim->Animate = true;
        go->SetActive(true);
        ASSERT_TRUE(anim->AnimRoutine.IsRunning());
        // The extremes start outside the range, so the first frame replaces both.
        float lo = 100, hi = -100, prev = anim->offset();
        int wraps = 0;
        for (int f = 0; f < 40; ++f) {
            eng->RunFrame();
            const float o = anim->offset();
            lo = std::min(lo, o);
            hi = std::max(hi, o);
            const float step = o - prev;
            // A step against the direction of travel can only be a wrap. Forty frames cover 36
            // units in line-list mode and 18 otherwise, over four full ranges in either case.
            if (c.dir == MapLineAnimated::AnimateLine2DDirection::Forward ? step < 0 : step > 0) ++wraps;
            prev = o;
        }
        EXPECT_GE(lo, c.low);
        EXPECT_LE(hi, c.high);
        // Steps of up to 0.9 seldom hit the ends of the range exactly, hence the allowance of
        // about one unit.
        EXPECT_GT(hi - lo, c.high - c.low - 1.01f);
        EXPECT_GE(wraps, 2);
        if (c.dir == MapLineAnimated::AnimateLine2DDirection::Backwards) {
            EXPECT_GT(hi, 7);  // from below 0 to just under 8
        }
        // Stopping ends the movement.
        anim->StopAnimating();
        const float stopped = anim->offset();
        eng->RunFrames(3);
        EXPECT_EQ(anim->offset(), stopped);
        // Removed at once, so the next case runs with its own line only.
        DestroyImmediate(go);
    }
}

TEST_F(MapLines, TheLineIsDrawnWhereItsPointsAre) {
    RenderTarget target(1080, 1920);
    UISystem::Get().SetRenderer(&target.renderer());
    RectTransform::Of(root);
    auto* go = Line(root, {1080, 1920}, {});
    // Anchored to the canvas's lower left corner, so the position below counts in screen pixels
    // from there.
    RectTransform::Of(go)->anchorMin = {0, 0};
    RectTransform::Of(go)->anchorMax = {0, 0};
    RectTransform::Of(go)->anchoredPosition = {540, 960};  // centre pivot at the screen's centre
    auto* r = go->GetComponent<UILineRenderer>();
    r->color = {1, 0, 0, 1};
    r->lineThickness = 20;
    // Points from the pivot: (100, 200), (900, 200), (900, 1600) on the screen.
    go->GetComponent<CatmullRomSpline>()->points = {{-440, -760}, {360, -760}, {360, 640}};
    // The line was enabled with no samples, so it has to be rebuilt by hand after they are
    // assigned.
    go->GetComponent<MapLine>()->ResetTheLineOnEnable();
    eng->RunFrame();
    eng->RenderNow();
    auto red = [&](int x, int yUp) {
        // Surface rows count from the top while the test's heights count from the bottom: 200 up
        // is row 1719.
        SDL_Color c = PixelAt(target.surface(), x, 1920 - 1 - yUp);
        return c.r > 200 && c.g < 50 && c.b < 50;
    };
    EXPECT_TRUE(red(500, 200));   // on the first segment
    EXPECT_TRUE(red(900, 900));   // on the second
    EXPECT_TRUE(red(900, 200));   // the joint
    // A thickness of 20 reaches 10 pixels to either side of height 200, so 260 is well clear of
    // it.
    EXPECT_FALSE(red(500, 260));  // beside the line
    EXPECT_FALSE(red(500, 900));
}

}  // namespace
