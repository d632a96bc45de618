/*
 * Covers the canvas scalers, the scaled grid, centring and fading in a scroll list, the version
 * label and the camera manager. The tests build small object trees on a 1080x1920 screen, run a
 * frame where the result is worked out during the frame, and read the scale, position or text
 * back. Components that read their fields on waking are added to an inactive object, which is
 * switched on once the fields are set. A second fixture extends the first with a scroll view for
 * the list tests.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/Engine.h"
#include "engine/Scene.h"
#include "engine/Screen.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/EventSystem.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/UISystem.h"
#include "framework/BasicTools.h"
#include "framework/SettingsResources.h"
#include "ui/screen/CanvasScaling.h"

namespace {

// Screen, engine and UI system for one test. The UI system is detached before the engine it was
// installed on is destroyed.
class Scaling : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Screen::Configure(1080, 1920, 0);
        eng = std::make_unique<engine::Engine>();
        engine::UISystem::Get().Install(*eng);
    }
    void TearDown() override {
        engine::UISystem::Get().Uninstall();
        eng.reset();
        engine::Screen::Reset();
    }
    engine::GameObject* Canvas(const char* name) {
        engine::GameObject* go = engine::GameObject::Create(name);
        go->AddComponent<engine::Canvas>();
        return go;
    }
    std::unique_ptr<engine::Engine> eng;
};

// The width sets the scale, w / 1080, unless that leaves fewer units of height than minHeight;
// then the height decides. At 2160x1920 the width gives 2 and 1920 / 2 = 960 units, below 1000, so
// the scale drops to 1920 / 1000 = 1.92. A minHeight of 0 never takes effect.
TEST_F(Scaling, CustomScalerKeepsTheMinimumHeight) {
    struct Case {
        int w, h;
        float minHeight;
        float expected;
    } cases[] = {
        {1080, 1920, 2400, 0.8f},  // 1920 / 2400, not 1
        {1080, 1920, 0, 1},
        {540, 960, 0, 0.5f},
        {2160, 1920, 1000, 1.92f},  // 2 would leave 960 units
    };
    for (const Case& c : cases) {
        engine::Screen::SetSize(c.w, c.h);
        engine::GameObject* go = Canvas("C");
        auto* scaler = go->AddComponent<CustomCanvasScaler>();
        scaler->m_UiScaleMode = CustomCanvasScaler::ScaleWithScreenSize;
        scaler->referenceResolution({1080, 1920});
        scaler->minHeight = c.minHeight;
        eng->RunFrame();
        EXPECT_FLOAT_EQ(go->GetComponent<engine::Canvas>()->scaleFactor(), c.expected)
            << c.w << "x" << c.h << " min " << c.minHeight;
        // Takes the canvas away before the next case resizes the screen.
        engine::DestroyImmediate(go);
    }
}

// The setters keep later divisions away from zero. A reference side too close to 0 is moved to
// 0.00001 with its sign kept, and 0 counts as positive; the scale factor stops at 0.01 and the
// sprite dpi at 1.
TEST_F(Scaling, CustomScalerPropertiesAndPhysicalSize) {
    engine::GameObject* go = Canvas("C");
    auto* scaler = go->AddComponent<CustomCanvasScaler>();
    scaler->referenceResolution({0, -0.000001f});
    EXPECT_EQ(scaler->referenceResolution().x, 0.00001f);
    EXPECT_EQ(scaler->referenceResolution().y, -0.00001f);
    scaler->scaleFactor(0);
    EXPECT_EQ(scaler->scaleFactor(), 0.01f);
    scaler->defaultSpriteDPI(0);
    EXPECT_EQ(scaler->defaultSpriteDPI(), 1);
    scaler->defaultSpriteDPI(96);
    scaler->m_UiScaleMode = CustomCanvasScaler::ConstantPhysicalSize;
    eng->RunFrame();  // no dpi reported: the fallback 96, in points
    auto* canvas = go->GetComponent<engine::Canvas>();
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 96.0f / 72);
    // A point is 1/72 inch, so the canvas scale is 96 / 72, and the 100 pixels per unit become 72
    // * 100 / 96 = 75 to match sprites of 96 dpi.
    EXPECT_FLOAT_EQ(canvas->referencePixelsPerUnit, 72 * 100.0f / 96);
    // Switching the scaler off gives the canvas its neutral scale back, without another frame.
    scaler->SetEnabled(false);
    EXPECT_EQ(canvas->scaleFactor(), 1);
}

// The expected values are the chosen side over 1920, but not below 1: 2340 / 1920 = 1.21875, while
// a side of 1080 would give 0.5625 and stays at 1.
TEST_F(Scaling, CanvasRescalerMeasuresTheChosenSide) {
    struct Case {
        int w, h;
        bool vertical;
        float expected;
    } cases[] = {
        {1080, 2340, true, 1.21875f},
        {2340, 1080, true, 1},
        {1080, 2340, false, 1},
        {2340, 1080, false, 2340 / 1920.0f},
    };
    for (const Case& c : cases) {
        engine::Screen::SetSize(c.w, c.h);
        engine::GameObject* go = Canvas("C");
        go->SetActive(false);
        auto* scaler = go->AddComponent<engine::CanvasScaler>();
        go->AddComponent<CanvasRescaler>()->isVertical = c.vertical;
        go->SetActive(true);
        // Read straight after activation with no frame in between, so the rescaler must have done
        // its work on waking.
        EXPECT_FLOAT_EQ(scaler->scaleFactor, c.expected) << c.w << "x" << c.h;
        engine::DestroyImmediate(go);
    }
}

// The children keep their 100x100 size and are shrunk by 50 / 100 = 0.5 to fit the cells, where a
// plain grid would resize them.
TEST_F(Scaling, GridScaleKeepsChildrenAtTheirSizeAndScalesThem) {
    engine::GameObject* root = Canvas("C");
    engine::GameObject* gridObject = engine::GameObject::Create("Grid", root);
    engine::RectTransform::Of(gridObject)->sizeDelta = {500, 500};
    auto* grid = gridObject->AddComponent<GridScale>();
    grid->cellSize = {50, 50};
    grid->spacing = {10, 10};
    grid->constraint = engine::GridLayoutGroup::FixedColumnCount;
    grid->constraintCount = 3;
    std::vector<engine::RectTransform*> kids;
    for (int i = 0; i < 4; ++i)
        kids.push_back(engine::RectTransform::Of(engine::GameObject::Create("Cell", gridObject)));
    eng->RunFrame();
    EXPECT_EQ(grid->ScaleSize_X(), 0.5f);
    for (auto* k : kids) {
        EXPECT_EQ(k->sizeDelta, engine::Vector2(100, 100));
        EXPECT_EQ(k->localScale.x, 0.5f);
        EXPECT_EQ(k->localScale.y, 0.5f);
    }
    // Cells 50 apart plus the spacing; the scaled child fills its cell exactly.
    EXPECT_EQ(kids[1]->anchoredPosition.x - kids[0]->anchoredPosition.x, 60);
    // With three columns the fourth child begins the second row, one cell and one gap lower: -(50
    // + 10).
    EXPECT_EQ(kids[3]->anchoredPosition.y - kids[0]->anchoredPosition.y, -60);
    // Half a cell in from the top left corner, so the position is that of the child's centre.
    EXPECT_EQ(kids[0]->anchoredPosition, engine::Vector2(25, -25));
}

// A 400x600 scroll view with a column of items. Build may be called again in one test once the old
// tree is destroyed and itemRects is emptied, because it appends to that list.
class ScrollFixture : public Scaling {
  protected:
    void Build(int items) {
        engine::GameObject* root = Canvas("C");
        scrollObject = engine::GameObject::Create("Scroll", root);
        engine::RectTransform::Of(scrollObject)->sizeDelta = {400, 600};
        viewport = engine::RectTransform::Of(engine::GameObject::Create("Viewport", scrollObject));
        viewport->anchorMin = {0, 0};
        viewport->anchorMax = {1, 1};
        viewport->sizeDelta = {0, 0};
        content = engine::RectTransform::Of(engine::GameObject::Create("Content", viewport->gameObject()));
        // Hung from the top centre, so the content grows downwards and item offsets can be counted
        // from its upper edge.
        content->anchorMin = content->anchorMax = content->pivot = {0.5f, 1};
        content->sizeDelta = {400, 200.0f * items};
        for (int i = 0; i < items; ++i) {
            auto* item = engine::RectTransform::Of(
                engine::GameObject::Create("Item" + std::to_string(i), content->gameObject()));
            item->anchorMin = item->anchorMax = {0.5f, 1};
            item->sizeDelta = {100, 180};
            // Rows are 200 apart with the first centre at -100, so item 3 lies at -700. Odd items
            // are shifted 150 to the right, which lets a test tell whether the horizontal axis
            // moved.
            item->anchoredPosition = {150.0f * (i % 2), -100.0f - 200.0f * i};
            itemRects.push_back(item);
        }
        scroll = scrollObject->AddComponent<engine::ScrollRect>();
        scroll->content = content;
        scroll->viewport = viewport;
        // No pulling back to the edges, so items near either end can be centred exactly too.
        scroll->movementType = engine::ScrollRect::MovementType::Unrestricted;
        ensure = scrollObject->AddComponent<ScrollRectEnsureVisible>();
        ensure->_MaskTransform = viewport;
        eng->RunFrame();
    }
    // The world position of the middle of the rectangle, whatever the pivot is; items and viewport
    // have to be compared in one common space.
    engine::Vector3 CentreOf(engine::RectTransform* rt) {
        engine::Rect r = rt->rect();
        return rt->TransformPoint({r.x + r.width / 2, r.y + r.height / 2, 0});
    }
    engine::GameObject* scrollObject = nullptr;
    engine::RectTransform *viewport = nullptr, *content = nullptr;
    std::vector<engine::RectTransform*> itemRects;
    engine::ScrollRect* scroll = nullptr;
    ScrollRectEnsureVisible* ensure = nullptr;
};

// Item 3 is off to the side, so an unchanged x shows that the lock, which is on by default, held
// the horizontal axis.
TEST_F(ScrollFixture, CenterOnItemWithLockXMovesOnlyVertically) {
    Build(6);
    const float x0 = content->localPosition().x;
    // A list still coasting would drift away from the item just centred, so the movement has to be
    // stopped as well.
    scroll->velocity = {0, 500};
    ensure->CenterOnItem(itemRects[3]);
    EXPECT_EQ(content->localPosition().x, x0);
    EXPECT_NEAR(CentreOf(itemRects[3]).y, CentreOf(viewport).y, 0.01f);
    // Twice on the same item changes nothing.
    const float y = content->localPosition().y;
    ensure->CenterOnItem(itemRects[3]);
    EXPECT_NEAR(content->localPosition().y, y, 0.01f);
    eng->RunFrame();
    EXPECT_EQ(scroll->velocity, engine::Vector2(0, 0));  // stopped at the end of the frame
    scroll->velocity = {0, 300};
    eng->RunFrame();
    EXPECT_EQ(scroll->velocity, engine::Vector2(0, 0));  // and at the end of the next one

    // Without the lock, the 150 units of sideways offset of item 1 are taken up too.
    ensure->_LockX = false;
    ensure->CenterOnItem(itemRects[1]);
    EXPECT_NEAR(CentreOf(itemRects[1]).x, CentreOf(viewport).x, 0.01f);
}

TEST_F(ScrollFixture, CenterOnItemWorksWhileAnAncestorIsScaledToNothing) {
    // A pop-up opens at scale 0 and centres its list before the entry animation grows it.
    Build(6);
    ensure->_LockX = false;
    engine::RectTransform* holder = engine::RectTransform::Of(scrollObject->Parent());
    // At scale 0 all world positions below the holder fall together, so a distance measured there
    // would be zero. The centring has to work from values that do not pass through this scale, and
    // it can be measured only once the scale is back at 1.
    holder->localScale = {0, 0, 1};
    ensure->CenterOnItem(itemRects[4]);
    holder->localScale = {1, 1, 1};
    EXPECT_NEAR(CentreOf(itemRects[4]).x, CentreOf(viewport).x, 0.01f);
    EXPECT_NEAR(CentreOf(itemRects[4]).y, CentreOf(viewport).y, 0.01f);
}

TEST_F(ScrollFixture, CheckAlphaSkipsTheFirstAndLastChild) {
    // Two children are just the first and the last, so the callback has nothing to report.
    Build(2);
    int calls = 0;
    ensure->CheckAlpha([&](int, engine::GameObject*, float) { ++calls; });
    EXPECT_EQ(calls, 0);
    engine::DestroyImmediate(scrollObject->Root());
    // These pointers belong to the tree just destroyed; kept, they would stand in front of the new
    // items.
    itemRects.clear();
    Build(4);
    std::vector<int> seen;
    ensure->alphaMaskSize = 1000;
    ensure->CheckAlpha([&](int i, engine::GameObject*, float v) {
        seen.push_back(i);
        EXPECT_GT(v, 0.8f);  // within 150 units of the mask's centre: the curve near 1
    });
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST_F(Scaling, VersionLabelShowsTheShippedVersion) {
    // Uses the settings resource that ships with the program, so the expected text changes
    // together with it.
    SettingsAsset asset = SettingsResources::Load(VersionCodeSettings::ResourcesLocation);
    ASSERT_TRUE(asset);
    VersionCode::settings = std::make_shared<VersionCodeSettings>(asset->get<VersionCodeSettings>());
    engine::GameObject* go = engine::GameObject::Create("Version", Canvas("C"));
    go->SetActive(false);
    auto* label = go->AddComponent<engine::Label>();
    go->AddComponent<VersionCodeLabel>();
    go->SetActive(true);
    EXPECT_EQ(label->text(), "v 0.1.0");
    // The settings are static and would otherwise stay set for the tests that follow.
    VersionCode::settings.reset();
}

TEST_F(Scaling, CameraManagerKeepsTheLatestAcrossScenes) {
    engine::GameObject* a = engine::GameObject::Create("CamA");
    auto* cam = a->AddComponent<engine::Camera>();
    // Switched off first, so mainCamera is assigned before the manager wakes and registers itself.
    a->SetActive(false);
    a->AddComponent<CameraManager>()->mainCamera = cam;
    a->SetActive(true);
    EXPECT_EQ(CameraManager::GetMainCamera(), cam);
    EXPECT_EQ(a->GetScene()->Name(), "DontDestroyOnLoad");
    // This manager is awake as soon as it is added, with no camera assigned. The latest manager
    // counts even so, which is why the result is null and not the camera of the first.
    engine::GameObject* b = engine::GameObject::Create("CamB");
    b->AddComponent<CameraManager>();
    EXPECT_EQ(CameraManager::GetMainCamera(), nullptr);  // the new one replaced it
}

}  // namespace
