#include <gtest/gtest.h>

#include "engine/gfx/Graphic.h"
#include "engine/gfx/HoleShade.h"
#include "engine/gfx/Renderer2D.h"
#include "ui_fixture.h"

using namespace engine;

namespace {
// A white picture under a dark layer whose opening follows a second rect.
class HoleShadeTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        target = std::make_unique<RenderTarget>(1080, 1920);
        UISystem::Get().SetRenderer(&target->renderer());
        UISystem::Get().clearColor = {0, 0, 0, 1};
        GameObject* back = Make("Back", root, {0, 0});
        RectTransform::Of(back)->FillParent();
        back->AddComponent<Image>()->color = {1, 1, 1, 1};
        GameObject* layer = Make("Layer", root, {0, 0});
        RectTransform::Of(layer)->FillParent();
        shade = layer->AddComponent<HoleShade>();
        shade->color = {0, 0, 0, 0.8f};
        shade->softness = 0.25f;
        GameObject* opening = Make("Opening", layer, {400, 200});
        hole = RectTransform::Of(opening);
        hole->anchoredPosition = {0, 300};  // centre at (540, 960 - 300) from the top
        shade->hole = hole;
    }
    void TearDown() override {
        UiTest::TearDown();
        target.reset();
    }
    void Draw() {
        eng->RunFrame();
        eng->RenderNow();
    }
    int Grey(int x, int y) { return PixelAt(target->surface(), x, y).r; }
    std::unique_ptr<RenderTarget> target;
    HoleShade* shade = nullptr;
    RectTransform* hole = nullptr;
};
}  // namespace

TEST_F(HoleShadeTest, OpeningIsClearTheRimSoftAndTheRestDark) {
    Draw();
    const int dark = 51;  // white under 80 % black
    EXPECT_GE(Grey(540, 660), 250);           // centre of the opening
    EXPECT_GE(Grey(540 + 150, 660), 250);     // inside the ellipse along x
    EXPECT_NEAR(Grey(20, 20), dark, 3);       // a far corner
    EXPECT_NEAR(Grey(540, 1500), dark, 3);    // below the opening
    EXPECT_NEAR(Grey(540 + 265, 660), dark, 3);  // beyond the rim (half width 200, rim 50)
    // Half way through the rim along x: between clear and dark.
    const int mid = Grey(540 + 225, 660);
    EXPECT_GT(mid, dark + 20);
    EXPECT_LT(mid, 250);
    // The corner of the opening's box lies outside the ellipse: covered.
    EXPECT_LT(Grey(540 + 195, 660 - 95), 200);
}

TEST_F(HoleShadeTest, OpeningFollowsPositionSizeAndScale) {
    hole->anchoredPosition = {-300, -500};  // centre (240, 1460) from the top
    hole->sizeDelta = {100, 100};
    Draw();
    EXPECT_GE(Grey(240, 1460), 250);
    EXPECT_NEAR(Grey(540, 660), 51, 3);  // the old place is dark now
    EXPECT_NEAR(Grey(240 + 80, 1460), 51, 3);
    hole->localScale = {2, 2, 1};
    Draw();
    EXPECT_GE(Grey(240 + 80, 1460), 250);
    hole->localScale = {0, 0, 1};  // closed
    Draw();
    EXPECT_NEAR(Grey(240, 1460), 51, 3);
    const Rect r = shade->HoleWorldRect();
    EXPECT_FLOAT_EQ(r.width, 0);
}

TEST_F(HoleShadeTest, CoverAtMatchesTheDrawnOpening) {
    Draw();
    const Vector3 c = hole->position();
    EXPECT_FLOAT_EQ(shade->CoverAt({c.x, c.y}), 0);
    EXPECT_FLOAT_EQ(shade->CoverAt({c.x + 260, c.y}), 1);
    const float rim = shade->CoverAt({c.x + 225, c.y});
    EXPECT_GT(rim, 0.2f);
    EXPECT_LT(rim, 0.8f);
    shade->hole = nullptr;
    EXPECT_FLOAT_EQ(shade->CoverAt({c.x, c.y}), 1);
}
