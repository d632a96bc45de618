/*
 * Lays out small trees of UI objects and compares the resulting rectangles with numbers worked out
 * by hand. The early tests set anchors, pivots and sizes directly and read the geometry straight
 * back. The later ones add scalers, layout groups and fitters, whose results appear only after
 * UpdateLayout or ForceRebuildLayoutImmediate has run. Groups place and size their children, while
 * fitters take a size from the content, so the last test nests the two to check the order within a
 * single rebuild.
 */
#include "engine/gfx/Layout.h"

#include <gtest/gtest.h>

#include "engine/gfx/Graphic.h"
#include "engine/gfx/RectTransform.h"
#include "ui_fixture.h"

using namespace engine;

namespace {
// The tolerance of a thousandth of a unit absorbs float rounding in chained transforms.
void ExpectRect(const Rect& r, const Rect& want, const char* what) {
    EXPECT_NEAR(r.x, want.x, 1e-3) << what;
    EXPECT_NEAR(r.y, want.y, 1e-3) << what;
    EXPECT_NEAR(r.width, want.width, 1e-3) << what;
    EXPECT_NEAR(r.height, want.height, 1e-3) << what;
}
}  // namespace

TEST_F(UiTest, AnchorsAndPivotsGiveTheComputedRect) {
    // Parent 400 x 300 at the screen centre (540, 960), pivot in its middle.
    GameObject* parent = Make("Parent", root, {400, 300});
    // The parent spans (340, 810) to (740, 1110) on screen, with y upwards. For the top-left case
    // the pivot lands at 340 + 10 and 1110 - 20, and the box hangs 50 below it, so its bottom left
    // is (350, 1040). Where the anchors are apart, sizeDelta is added to the stretch between them:
    // 400 - 20 = 380 wide and 300 - 40 = 260 high.
    struct Case {
        const char* name;
        Vector2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
        Rect rect;                // local, about the pivot
        Vector2 worldBottomLeft;  // screen pixels
    } cases[] = {
        {"centre",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0, 0},
         {100, 50},
         {-50, -25, 100, 50},
         {490, 935}},
        {"top-left corner",
         {0, 1},
         {0, 1},
         {0, 1},
         {10, -20},
         {100, 50},
         {0, -50, 100, 50},
         {350, 1040}},
        {"stretch both",
         {0, 0},
         {1, 1},
         {0.5f, 0.5f},
         {0, 0},
         {-20, -40},
         {-190, -130, 380, 260},
         {350, 830}},
        {"stretch width, bottom",
         {0, 0},
         {1, 0},
         {0.5f, 0},
         {0, 5},
         {0, 40},
         {-200, 0, 400, 40},
         {340, 815}},
        {"pivot right-top",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {1, 1},
         {0, 0},
         {60, 60},
         {-60, -60, 60, 60},
         {480, 900}},
    };
    for (const auto& c : cases) {
        GameObject* go = Make(c.name, parent, c.sizeDelta);
        auto* rt = RectTransform::Of(go);
        rt->anchorMin = c.anchorMin;
        rt->anchorMax = c.anchorMax;
        rt->pivot = c.pivot;
        rt->anchoredPosition = c.anchoredPosition;
        // rect() is measured from the object's own pivot, so it depends on size and pivot but not
        // on where the object stands.
        ExpectRect(rt->rect(), c.rect, c.name);
        Vector3 corners[4];
        rt->GetWorldCorners(corners);
        // Corner 0 is the bottom left and corner 2 the top right; the test below relies on that
        // order too.
        EXPECT_NEAR(corners[0].x, c.worldBottomLeft.x, 1e-3) << c.name;
        EXPECT_NEAR(corners[0].y, c.worldBottomLeft.y, 1e-3) << c.name;
        // World and local conversions are inverse.
        Vector3 w = rt->TransformPoint({7, 9, 0});
        Vector3 back = rt->InverseTransformPoint(w);
        EXPECT_NEAR(back.x, 7, 1e-3);
        EXPECT_NEAR(back.y, 9, 1e-3);
    }
}

TEST_F(UiTest, SizeAndPivotHelpersKeepThePlacement) {
    GameObject* go = Make("Box", root, {200, 100});
    auto* rt = RectTransform::Of(go);
    rt->pivot = {0, 0};
    rt->anchoredPosition = {10, 10};
    Vector3 before[4];
    rt->GetWorldCorners(before);
    // Moving the pivot from the bottom left to the top right of a 200 x 100 box needs an equal
    // shift of anchoredPosition, from (10, 10) to (210, 110). Without it the box would jump by its
    // own size.
    rt->SetPivot({1, 1});
    Vector3 after[4];
    rt->GetWorldCorners(after);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(after[i].x, before[i].x, 1e-3);
        EXPECT_NEAR(after[i].y, before[i].y, 1e-3);
    }
    // SetWidth grows about the pivot (right edge here).
    rt->SetWidth(300);
    rt->GetWorldCorners(after);
    // The pivot is now on the right edge, so that edge stays and the extra 100 goes to the left.
    EXPECT_NEAR(after[2].x, before[2].x, 1e-3);
    EXPECT_NEAR(after[0].x, before[0].x - 100, 1e-3);
    EXPECT_FLOAT_EQ(rt->GetWidth(), 300);
    // Offsets move one edge.
    rt->SetOffsetMax(rt->offsetMax() + Vector2{0, 20});
    EXPECT_FLOAT_EQ(rt->GetHeight(), 120);
    // SetAnchors keeps size and local position.
    Vector3 lp = rt->localPosition();
    // Moving the anchors changes what anchoredPosition and sizeDelta are measured from, so both
    // must be recomputed for the box to stay where it is.
    rt->SetAnchors({0, 0}, {0, 0});
    EXPECT_NEAR(rt->localPosition().x, lp.x, 1e-3);
    EXPECT_NEAR(rt->localPosition().y, lp.y, 1e-3);
    EXPECT_FLOAT_EQ(rt->GetWidth(), 300);
    // A scaled, rotated child converts world points both ways.
    rt->localScale = {2, 2, 1};
    rt->localRotation = 90;
    // Scale applies before rotation: (10, 0) becomes (20, 0), and a quarter turn anticlockwise
    // makes that (0, 20) from the pivot. Rotation is given in degrees.
    Vector3 w = rt->TransformPoint({10, 0, 0});
    Vector3 p = rt->position();
    EXPECT_NEAR(w.x - p.x, 0, 1e-3);
    EXPECT_NEAR(w.y - p.y, 20, 1e-3);
}

TEST_F(UiTest, CanvasScalerScaleFactorTable) {
    // Against the 1080 x 1920 reference, a 1080 x 2400 screen has ratios of 1 and 1.25: Expand
    // takes the smaller and Shrink the larger. Physical size divides the dpi by 72, so 144 gives
    // 2, and a dpi of 0 falls back to 96.
    struct Case {
        CanvasScaler::ScaleMode mode;
        CanvasScaler::ScreenMatchMode match;
        float weight;
        Vector2 screen;
        float dpi;
        float want;
    } cases[] = {
        {CanvasScaler::ConstantPixelSize,
         CanvasScaler::MatchWidthOrHeight,
         0,
         {1080, 1920},
         0,
         1.5f},
        {CanvasScaler::ScaleWithScreenSize,
         CanvasScaler::MatchWidthOrHeight,
         0,
         {540, 1920},
         0,
         0.5f},
        {CanvasScaler::ScaleWithScreenSize,
         CanvasScaler::MatchWidthOrHeight,
         1,
         {540, 960},
         0,
         0.5f},
        // Halfway on a log scale: sqrt(0.5 * 2) = 1.
        {CanvasScaler::ScaleWithScreenSize,
         CanvasScaler::MatchWidthOrHeight,
         0.5f,
         {540, 3840},
         0,
         1.0f},
        {CanvasScaler::ScaleWithScreenSize, CanvasScaler::Expand, 0, {1080, 2400}, 0, 1.0f},
        {CanvasScaler::ScaleWithScreenSize, CanvasScaler::Shrink, 0, {1080, 2400}, 0, 1.25f},
        {CanvasScaler::ConstantPhysicalSize,
         CanvasScaler::MatchWidthOrHeight,
         0,
         {1080, 1920},
         144,
         2.0f},
        {CanvasScaler::ConstantPhysicalSize,
         CanvasScaler::MatchWidthOrHeight,
         0,
         {1080, 1920},
         0,
         96 / 72.0f},
    };
    auto* scaler = root->AddComponent<CanvasScaler>();
    scaler->referenceResolution = {1080, 1920};
    // Used by the constant pixel mode alone: the rows that scale with the screen expect 0.5, not
    // 0.75.
    scaler->scaleFactor = 1.5f;
    for (const auto& c : cases) {
        scaler->uiScaleMode = c.mode;
        scaler->screenMatchMode = c.match;
        scaler->matchWidthOrHeight = c.weight;
        // Screen and dpi are passed in, so the table can try sizes the fixture's screen does not
        // have.
        EXPECT_NEAR(scaler->ComputeScaleFactor(c.screen, c.dpi), c.want, 1e-4)
            << "mode " << c.mode << " match " << c.match << " screen " << c.screen.x << "x"
            << c.screen.y;
    }
    // Applied through the layout phase: the canvas covers the screen in its own units.
    scaler->uiScaleMode = CanvasScaler::ScaleWithScreenSize;
    scaler->screenMatchMode = CanvasScaler::MatchWidthOrHeight;
    scaler->matchWidthOrHeight = 0;
    scaler->referenceResolution = {720, 1280};
    UISystem::Get().UpdateLayout();
    // The screen is 1080 x 1920, and 1080 / 720 = 1.5. Dividing the screen by that factor gives
    // the canvas its 720 x 1280 units.
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 1.5f);
    EXPECT_NEAR(RectTransform::Of(root)->rect().width, 720, 1e-3);
    EXPECT_NEAR(RectTransform::Of(root)->rect().height, 1280, 1e-3);
}

TEST_F(UiTest, GridPlacesCellsByCornerAndAxis) {
    GameObject* board = Make("Board", root, {952, 952});
    auto* grid = board->AddComponent<GridLayoutGroup>();
    grid->cellSize = {136, 136};
    grid->constraint = GridLayoutGroup::FixedColumnCount;
    grid->constraintCount = 7;
    std::vector<RectTransform*> cells;
    // The cells start at 10 x 10, so the width of 136 checked later can only come from the grid.
    // Seven of them fill the 952 board exactly.
    for (int i = 0; i < 49; ++i) cells.push_back(RectTransform::Of(Make("Cell", board, {10, 10})));
    // Index 8 is the second cell of the second row, at 136 both ways, and index 48 ends at 6 * 136
    // = 816. From the lower right, index 2 is two cells to the left of 816, at 544. The vertical
    // axis fills a column first, so index 1 lies below index 0.
    struct Case {
        GridLayoutGroup::Corner corner;
        GridLayoutGroup::Axis axis;
        int index;
        Vector2 topLeft;  // of the cell, from the board's top-left, y down
    } cases[] = {
        {GridLayoutGroup::UpperLeft, GridLayoutGroup::Horizontal, 0, {0, 0}},
        {GridLayoutGroup::UpperLeft, GridLayoutGroup::Horizontal, 8, {136, 136}},
        {GridLayoutGroup::UpperLeft, GridLayoutGroup::Horizontal, 48, {816, 816}},
        {GridLayoutGroup::UpperLeft, GridLayoutGroup::Vertical, 1, {0, 136}},
        {GridLayoutGroup::UpperRight, GridLayoutGroup::Horizontal, 0, {816, 0}},
        {GridLayoutGroup::LowerLeft, GridLayoutGroup::Horizontal, 0, {0, 816}},
        {GridLayoutGroup::LowerRight, GridLayoutGroup::Horizontal, 2, {544, 816}},
    };
    for (const auto& c : cases) {
        grid->startCorner = c.corner;
        grid->startAxis = c.axis;
        // Setting a field of the grid does not move the cells by itself here; the rebuild applies
        // the new corner and axis before the positions are read.
        LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform::Of(board));
        RectTransform* cell = cells[c.index];
        // Board local: x from -476, top at +476.
        Vector3 tl = cell->TransformPoint({cell->rect().x, cell->rect().yMax(), 0});
        Vector3 local = RectTransform::Of(board)->InverseTransformPoint(tl);
        EXPECT_NEAR(local.x + 476, c.topLeft.x, 1e-3)
            << c.corner << "/" << c.axis << " #" << c.index;
        EXPECT_NEAR(476 - local.y, c.topLeft.y, 1e-3)
            << c.corner << "/" << c.axis << " #" << c.index;
        EXPECT_FLOAT_EQ(cell->GetWidth(), 136);
    }
    // Spacing, padding and centring of a partial row.
    grid->startCorner = GridLayoutGroup::UpperLeft;
    grid->startAxis = GridLayoutGroup::Horizontal;
    grid->spacing = {4, 4};
    grid->padding = {10, 10, 10, 10};
    grid->childAlignment = TextAnchor::UpperCenter;
    grid->constraintCount = 3;
    // Inactive children take no slot, which leaves a single row of three.
    for (int i = 3; i < 49; ++i) cells[i]->gameObject()->SetActive(false);
    LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform::Of(board));
    // Three cells + two gaps = 416 wide, centred in 932: starts at 10 + 258.
    Vector3 first = RectTransform::Of(board)->InverseTransformPoint(
        cells[0]->TransformPoint({cells[0]->rect().x, cells[0]->rect().yMax(), 0}));
    EXPECT_NEAR(first.x + 476, 268, 1e-3);
    EXPECT_NEAR(476 - first.y, 10, 1e-3);
    Vector3 second = RectTransform::Of(board)->InverseTransformPoint(
        cells[1]->TransformPoint({cells[1]->rect().x, cells[1]->rect().yMax(), 0}));
    // The step between neighbours is the cell plus the gap, 136 + 4.
    EXPECT_NEAR(second.x - first.x, 140, 1e-3);
    // Padding of 10 on both sides counts towards the size: 20 + 408 + 8 = 436 wide, and 20 + 136 =
    // 156 high for one row.
    EXPECT_EQ(grid->PreferredSize(), (Vector2{20 + 3 * 136 + 2 * 4, 20 + 136}));
}

TEST_F(UiTest, ContentSizeFitterAndHorizontalGroupFollowTheContent) {
    GameObject* strip = Make("Strip", root, {10, 10});
    auto* h = strip->AddComponent<HorizontalLayoutGroup>();
    // The order is left, right, top, bottom, as the width and the positions below bear out.
    h->padding = {20, 30, 5, 5};
    h->spacing = 10;
    h->childForceExpandWidth = false;
    auto* fitter = strip->AddComponent<ContentSizeFitter>();
    fitter->horizontalFit = ContentSizeFitter::PreferredSize;
    fitter->verticalFit = ContentSizeFitter::PreferredSize;
    int changes = 0;
    // Counts notifications rather than sides: width and height both change in the first layout,
    // and one call is expected.
    fitter->onDimensionsChanged = [&] { ++changes; };
    GameObject* a = Make("A", strip, {100, 40});
    GameObject* b = Make("B", strip, {50, 60});
    auto* le = Make("C", strip, {1, 1})->AddComponent<LayoutElement>();
    // This child is left out of the sums below, which hold neither its width nor a second gap.
    le->ignoreLayout = true;
    UISystem::Get().UpdateLayout();
    auto* rt = RectTransform::Of(strip);
    EXPECT_FLOAT_EQ(rt->GetWidth(), 20 + 100 + 10 + 50 + 30);
    // Across its direction the strip takes the tallest child, 60, not the sum.
    EXPECT_FLOAT_EQ(rt->GetHeight(), 5 + 60 + 5);
    EXPECT_EQ(changes, 1);
    // Children side by side from the left padding.
    Vector3 aLeft = rt->InverseTransformPoint(
        RectTransform::Of(a)->TransformPoint({RectTransform::Of(a)->rect().x, 0, 0}));
    Vector3 bLeft = rt->InverseTransformPoint(
        RectTransform::Of(b)->TransformPoint({RectTransform::Of(b)->rect().x, 0, 0}));
    EXPECT_NEAR(aLeft.x - rt->rect().x, 20, 1e-3);
    // 20 of padding, the first child's 100 and the gap of 10.
    EXPECT_NEAR(bLeft.x - rt->rect().x, 130, 1e-3);
    UISystem::Get().UpdateLayout();
    EXPECT_EQ(changes, 1);  // nothing changed the second time
    b->SetActive(false);
    UISystem::Get().UpdateLayout();
    // With one child left there is no gap to add: 20 + 100 + 30 = 150.
    EXPECT_FLOAT_EQ(rt->GetWidth(), 150);
    EXPECT_EQ(changes, 2);

    // A label's preferred size drives a fitter too.
    GameObject* l = Make("Label", root, {10, 10});
    auto* label = l->AddComponent<Label>();
    label->settings.fontSize = 40;
    label->SetText("Hello");
    auto* lf = l->AddComponent<ContentSizeFitter>();
    lf->horizontalFit = ContentSizeFitter::PreferredSize;
    UISystem::Get().UpdateLayout();
    // A rough lower bound, well above the initial 10, so a label that measured as nearly nothing
    // could not pass the comparison that follows.
    EXPECT_GT(RectTransform::Of(l)->GetWidth(), 60);
    EXPECT_NEAR(RectTransform::Of(l)->GetWidth(), label->preferredWidth(), 1e-3);
}

TEST_F(UiTest, OneRebuildSizesChildrenBeforeTheirParentsPlaceThem) {
    // Both ways into the layout, the per-frame update and the forced rebuild, must settle the same
    // tree in one run. The lambdas capture nothing, so they convert to plain function pointers.
    struct Pass {
        const char* name;
        void (*run)(GameObject* root);
    } passes[] = {
        {"frame", [](GameObject*) { UISystem::Get().UpdateLayout(); }},
        {"forced",
         [](GameObject* r) { LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform::Of(r)); }},
    };
    for (const Pass& pass : passes) {
        SCOPED_TRACE(pass.name);
        // A fitted strip around a fitted one-line label.
        GameObject* strip = Make("Strip", root, {10, 10});
        auto* h = strip->AddComponent<HorizontalLayoutGroup>();
        h->childForceExpandWidth = false;
        h->childForceExpandHeight = false;
        // The strip's width depends on the word's, which the word's own fitter sets. If the strip
        // were measured first, it would keep the stale 50 until another rebuild.
        strip->AddComponent<ContentSizeFitter>()->horizontalFit = ContentSizeFitter::PreferredSize;
        GameObject* word = Make("Word", strip, {50, 50});
        auto* label = word->AddComponent<Label>();
        label->settings.fontSize = 40;
        label->SetText("Collect rewards");
        word->AddComponent<ContentSizeFitter>()->horizontalFit = ContentSizeFitter::PreferredSize;

        // A fitted column of three wrapped labels, each fitted to its height.
        GameObject* column = Make("Column", root, {300, 10});
        auto* v = column->AddComponent<VerticalLayoutGroup>();
        // The column hands its width of 300 down to the rows. That has to happen before their
        // heights are measured, because the wrapping, and so the height, follows from the width;
        // rows still 10 wide would break into more than two lines.
        v->childControlWidth = true;
        // Spare height is not shared out, so a row stays as tall as its own fitter makes it.
        v->childForceExpandHeight = false;
        v->spacing = 4;
        column->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::PreferredSize;
        std::vector<RectTransform*> rows;
        for (int i = 0; i < 3; ++i) {
            GameObject* row = Make("Row", column, {10, 10});
            auto* l = row->AddComponent<Label>();
            l->settings.fontSize = 32;
            l->SetText("Two lines of text here");
            row->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::PreferredSize;
            rows.push_back(RectTransform::Of(row));
        }

        pass.run(root);
        // Far above the initial 50, so the two equalities below cannot hold with a stale width.
        EXPECT_GT(label->preferredWidth(), 200);
        EXPECT_NEAR(RectTransform::Of(word)->GetWidth(), label->preferredWidth(), 1e-3);
        EXPECT_NEAR(RectTransform::Of(strip)->GetWidth(), label->preferredWidth(), 1e-3);
        // Running offset of the next row's top from the top of the column: the heights so far plus
        // a gap of 4 after each row.
        float total = 0;
        for (int i = 0; i < 3; ++i) {
            RectTransform* rt = rows[i];
            EXPECT_NEAR(rt->GetWidth(), 300, 1e-3);
            auto* l = rt->gameObject()->GetComponent<Label>();
            EXPECT_EQ(l->GetLayout().lines.size(), 2u);
            EXPECT_NEAR(rt->GetHeight(), l->preferredHeight(), 1e-3);
            // Each row starts below the one before it.
            EXPECT_NEAR(-rt->anchoredPosition.y - rt->GetHeight() * (1 - rt->pivot.y),
                        total, 1e-3);
            total += rt->GetHeight() + 4;
        }
        // The loop adds a gap after the last row as well, which the column does not have.
        EXPECT_NEAR(RectTransform::Of(column)->GetHeight(), total - 4, 1e-3);
        // Both trees go before the next pass, so it starts from fresh objects instead of ones
        // already laid out.
        DestroyImmediate(strip);
        DestroyImmediate(column);
    }
}
