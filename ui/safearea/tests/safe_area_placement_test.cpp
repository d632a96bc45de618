/*
 * Checks the placing arithmetic of SafeArea on a 1080 x 1920 screen whose canvas measures 540 x
 * 960 units. One test lets a splash instance record the sizes first, the other places with nothing
 * recorded, and both must arrive at the ratio 0.5. Recorded sizes and the shake offset are static,
 * so the fixture clears them before and after each test.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/Engine.h"
#include "engine/Screen.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/UISystem.h"
#include "ui/safearea/SafeArea.h"
#include "ui/widgets/Panels.h"

namespace {

class Placement : public ::testing::Test {
  protected:
    void SetUp() override {
        // The rect is measured from the bottom: 80 pixels lie below it, and 1920 - 80 - 1740 = 100
        // above.
        engine::Screen::Configure(1080, 1920, 0, engine::Rect{0, 80, 1080, 1740});
        Game::SafeArea::ResetStaticState();
        AnimatorUtils::ScreenShakeOffset = {0, 0};
        eng = std::make_unique<engine::Engine>();
        engine::UISystem::Get().Install(*eng);
        canvasObject = engine::GameObject::Create("Canvas");
        canvas = canvasObject->AddComponent<engine::Canvas>();
        // A canvas half the screen's pixels: k = 0.5.
        auto* scaler = canvasObject->AddComponent<engine::CanvasScaler>();
        scaler->scaleFactor = 2;
        // Gives the canvas its size now, because a placement may read it before any frame has run.
        engine::UISystem::Get().UpdateLayout();
    }
    void TearDown() override {
        AnimatorUtils::ScreenShakeOffset = {0, 0};
        Game::SafeArea::ResetStaticState();
        // The UI system is installed on the engine, so it is taken off before the engine is
        // destroyed.
        engine::UISystem::Get().Uninstall();
        eng.reset();
        engine::Screen::Reset();
    }
    engine::RectTransform* Rect(const char* name) {
        auto* rt = engine::RectTransform::Of(engine::GameObject::Create(name, canvasObject));
        // With the pivot at the top centre, anchoredPosition tells where the top edge sits.
        rt->pivot = {0.5f, 1};
        return rt;
    }
    // A placing instance; Awake runs when its object becomes active.
    Game::SafeArea* Place(engine::RectTransform* target, bool maxWidth, float cap) {
        engine::GameObject* go = engine::GameObject::Create("Placer", canvasObject);
        // Awake places once and then removes the component, so the object stays inactive until
        // every field is filled in.
        go->SetActive(false);
        auto* s = go->AddComponent<Game::SafeArea>();
        s->safeAreas.push_back({maxWidth, target});
        s->maxSafeAreaWidth = cap;
        s->topNotch = top;
        s->botNotch = bottom;
        s->verticalNotchSize = {100, 80};
        go->SetActive(true);
        return s;
    }
    std::unique_ptr<engine::Engine> eng;
    engine::GameObject* canvasObject = nullptr;
    engine::Canvas* canvas = nullptr;
    engine::RectTransform* top = nullptr;
    engine::RectTransform* bottom = nullptr;
};

TEST_F(Placement, TheSplashRecordsAndLaterRectsSitUnderTheTopInset) {
    engine::GameObject* cam = engine::GameObject::Create("Main Camera");
    cam->AddComponent<engine::Camera>();
    engine::GameObject* splashObject = engine::GameObject::Create("Splash", canvasObject);
    // Inactive for the same reason: Awake looks at isSplash, and without it this instance would
    // place and remove itself.
    splashObject->SetActive(false);
    auto* splash = splashObject->AddComponent<Game::SafeArea>();
    splash->isSplash = true;
    splash->canvas = canvas;
    splashObject->SetActive(true);
    eng->RunFrame();
    EXPECT_EQ(Game::SafeArea::ScreenSize, engine::Vector2(1080, 1920));
    EXPECT_EQ(Game::SafeArea::CanvasSize, engine::Vector2(540, 960));

    top = Rect("TopNotch");
    bottom = Rect("BottomNotch");
    engine::RectTransform* panel = Rect("Panel");
    engine::RectTransform* capped = Rect("Capped");
    // Set before placing, as the offset is read once and added after the scaling.
    AnimatorUtils::ScreenShakeOffset = {3, -2};
    Place(panel, false, 0);
    Place(capped, true, 400);
    // 100 pixels above the safe area (1920 - 80 - 1740), times k = 0.5; centred; shaken.
    EXPECT_EQ(panel->anchorMin, engine::Vector2(0.5f, 1));
    EXPECT_EQ(panel->anchorMax, engine::Vector2(0.5f, 1));
    EXPECT_EQ(panel->anchoredPosition, engine::Vector2(3, -50 - 2));
    EXPECT_EQ(panel->sizeDelta, engine::Vector2(540, 870));
    EXPECT_EQ(capped->sizeDelta, engine::Vector2(400, 870));  // the cap keeps the height
    // The bars are given in pixels, 100 and 80, and come out at half that.
    EXPECT_EQ(top->sizeDelta, engine::Vector2(0, 50));
    EXPECT_EQ(bottom->sizeDelta, engine::Vector2(0, 40));
    // The removal requested in Awake has taken effect after a frame.
    eng->RunFrame();
    // Placing instances go once they have placed; the splash stays.
    EXPECT_EQ(canvasObject->Find("Placer")->GetComponent<Game::SafeArea>(), nullptr);
    EXPECT_NE(splashObject->GetComponent<Game::SafeArea>(), nullptr);
}

TEST_F(Placement, BeforeAnyRecordingTheCurrentScreenAndCanvasAreUsed) {
    // Scaled by 0.5, the 960 x 1820 area becomes 480 x 910, and the equal side insets leave x at
    // 0.
    engine::Screen::SetSafeArea({60, 0, 960, 1820});  // insets left 60, right 60, top 100
    engine::RectTransform* panel = Rect("Panel");
    Place(panel, false, 0);
    EXPECT_EQ(panel->anchoredPosition, engine::Vector2(0, -50));
    EXPECT_EQ(panel->sizeDelta, engine::Vector2(480, 910));
    // An off-centre safe area moves the rect sideways by its centre.
    engine::Screen::SetSafeArea({100, 0, 900, 1920});
    // The area's centre is 100 + 900 / 2 = 550, ten pixels right of the screen's 540, which makes
    // 5 units.
    engine::RectTransform* side = Rect("Side");
    Place(side, false, 0);
    EXPECT_EQ(side->anchoredPosition, engine::Vector2((550 - 540) * 0.5f, 0));
}

}  // namespace
