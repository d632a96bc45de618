/*
 * Checks the widget builders against a canvas of 1080 by 1920 units: where nodes land, what
 * images, texts and labels take from their look, and how screen canvases scale. Layout tests build
 * nodes under the fixture's root, update the layout and compare corners measured from the canvas.
 * The localization test also changes static tables, so it resets them before and after itself.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/gfx/Animator.h"
#include "engine/gfx/tests/ui_fixture.h"
#include "ui/localization/LocalizedComponents.h"
#include "ui/localization/tests/InstallTable.h"
#include "ui/widgets/Builders.h"
#include "ui/widgets/TButton.h"

namespace {

// Bottom-left and top-right corners of `go` relative to the canvas's bottom-left.
struct Box {
    float x0, y0, x1, y1;
};

// World corners run from the bottom left clockwise, so index 0 is the bottom left and index 2 the
// top right. Subtracting the canvas's own corner makes the result independent of where the canvas
// lies in the world.
Box Corners(engine::GameObject* go, engine::GameObject* canvas) {
    engine::Vector3 c[4], base[4];
    engine::RectTransform::Of(go)->GetWorldCorners(c);
    engine::RectTransform::Of(canvas)->GetWorldCorners(base);
    return {c[0].x - base[0].x, c[0].y - base[0].y, c[2].x - base[0].x, c[2].y - base[0].y};
}

class Builders : public UiTest {};

TEST_F(Builders, NodesSitWhereTheirAnchorsPutThem) {
    struct Case {
        const char* what;
        engine::GameObject* (*make)(engine::GameObject*);
        Box expected;
    };
    // Expected boxes come from anchor, offset and size around a central pivot. The first: x = 540
    // ± 450 gives 90 to 990 and y = 260 ± 40 gives 220 to 300. The corner case is centred on (100,
    // 1920 - 50). In the strip the size is relative to the anchored span, so the width is 1080 -
    // 40 = 1040, from 20 to 1060.
    const Case cases[] = {
        {"one point, bottom centre",
         [](engine::GameObject* p) { return widgets::Node("A", p, {0.5f, 0}, {0, 260}, {900, 80}); },
         {90, 220, 990, 300}},
        {"one point, top-left corner",
         [](engine::GameObject* p) { return widgets::Node("B", p, {0, 1}, {100, -50}, {200, 100}); },
         {0, 1820, 200, 1920}},
        {"spanning the bottom strip",
         [](engine::GameObject* p) { return widgets::Node("C", p, {0, 0}, {1, 0}, {0, 150}, {-40, 300}); },
         {20, 0, 1060, 300}},
        {"filling the parent", [](engine::GameObject* p) { return widgets::Stretch("D", p); },
         {0, 0, 1080, 1920}},
    };
    engine::UISystem::Get().UpdateLayout();
    for (const Case& c : cases) {
        engine::GameObject* go = c.make(root);
        // Corners are read only after a layout pass that includes the new node.
        engine::UISystem::Get().UpdateLayout();
        const Box b = Corners(go, root);
        EXPECT_FLOAT_EQ(b.x0, c.expected.x0) << c.what;
        EXPECT_FLOAT_EQ(b.y0, c.expected.y0) << c.what;
        EXPECT_FLOAT_EQ(b.x1, c.expected.x1) << c.what;
        EXPECT_FLOAT_EQ(b.y1, c.expected.y1) << c.what;
    }
}

TEST_F(Builders, ImagesTakeTheirLookAndStayOutOfThePointersWay) {
    // Passing no look checks the defaults: a simple image that ignores the pointer, so decoration
    // does not block the button under it.
    auto* plain = widgets::AddImage(widgets::Node("Plain", root, {0.5f, 0.5f}, {0, 0}, {300, 120}), "Frame");
    ASSERT_NE(plain->sprite, nullptr);
    EXPECT_EQ(plain->type, engine::ImageType::Simple);
    EXPECT_FALSE(plain->raycastTarget);
    EXPECT_FALSE(plain->preserveAspect);

    const engine::Color tint{0.2f, 0.4f, 0.6f, 0.5f};
    auto* sliced = widgets::AddImage(widgets::Node("Sliced", root, {0.5f, 0.5f}, {0, 0}, {300, 120}), "Frame",
                                     {.color = tint, .sliced = true, .raycastTarget = true});
    EXPECT_EQ(sliced->type, engine::ImageType::Sliced);
    EXPECT_TRUE(sliced->raycastTarget);
    EXPECT_EQ(sliced->color, tint);

    // An empty name means no sprite, yet the image component is still created.
    auto* none = widgets::AddImage(widgets::Node("None", root, {0.5f, 0.5f}, {0, 0}, {10, 10}), "");
    EXPECT_EQ(none->sprite, nullptr);

    // A picture rasterised at its node's size, not at the sprite's default.
    auto* atRect = widgets::AddImage(widgets::Node("AtRect", root, {0.5f, 0.5f}, {0, 0}, {37, 37}), "Frame",
                                     {.preserveAspect = true, .rectSized = true});
    ASSERT_NE(atRect->sprite, nullptr);
    EXPECT_EQ(atRect->sprite->width(), 37);
    EXPECT_EQ(atRect->sprite->height(), 37);
    EXPECT_TRUE(atRect->preserveAspect);
    // Guards the test itself: if the default raster were also 37 wide, the checks above would
    // prove nothing about rectSized.
    EXPECT_NE(plain->sprite->width(), 37);
}

TEST_F(Builders, TextLooksSetOnlyTheirOwnFields) {
    // The settings start with values the look does not carry, so anything it overwrites by mistake
    // shows up.
    engine::TextSettings s;
    s.font = "Mono";
    s.resizeTextMinSize = 7;
    s.resizeTextMaxSize = 9;
    widgets::TextLook{.size = 50, .outline = 3}.ApplyTo(s);
    EXPECT_EQ(s.font, "Mono");
    EXPECT_EQ(s.fontSize, 50);
    EXPECT_EQ(s.fontStyle, engine::FontBold);
    EXPECT_EQ(s.alignment, engine::TextAnchor::MiddleCenter);
    EXPECT_EQ(s.outlineWidth, 3);
    EXPECT_FALSE(s.resizeTextForBestFit);
    EXPECT_EQ(s.resizeTextMinSize, 7);  // no fitting asked: the range is left alone
    EXPECT_EQ(s.resizeTextMaxSize, 9);

    // Applied over the first result. A minimum size turns fitting on with the range 30 to 60, the
    // upper end being the font size. The outline goes from 3 back to 0, so a look writes its
    // outline even when it was not given one.
    widgets::TextLook{.size = 60,
                      .overflow = engine::HorizontalWrapMode::Overflow,
                      .align = engine::TextAnchor::MiddleLeft,
                      .minSize = 30,
                      .outlineColor = {0, 0, 0, 0.5f}}
        .ApplyTo(s);
    EXPECT_TRUE(s.resizeTextForBestFit);
    EXPECT_EQ(s.resizeTextMinSize, 30);
    EXPECT_EQ(s.resizeTextMaxSize, 60);
    EXPECT_EQ(s.horizontalOverflow, engine::HorizontalWrapMode::Overflow);
    EXPECT_EQ(s.alignment, engine::TextAnchor::MiddleLeft);
    EXPECT_EQ(s.outlineWidth, 0);
    EXPECT_FLOAT_EQ(s.outlineColor.a, 0.5f);
}

TEST_F(Builders, LabelsShowTheirTextInTheirLook) {
    const engine::Color gold{1, 0.8f, 0.2f, 1};
    auto* l = widgets::AddLabel(widgets::Stretch("L", root), "120", {.size = 44, .outline = 2, .minSize = 22}, gold);
    EXPECT_EQ(l->text(), "120");
    EXPECT_EQ(l->color, gold);
    EXPECT_FALSE(l->raycastTarget);
    EXPECT_EQ(l->settings.fontSize, 44);
    EXPECT_EQ(l->settings.resizeTextMinSize, 22);
    EXPECT_EQ(l->settings.outlineWidth, 2);
}

TEST_F(Builders, LocalizedLabelsTranslateThemselvesOnceTheTablesAreUp) {
    // Static tables left by an earlier test would translate the key at once and hide the
    // placeholder.
    Localization::ResetStaticState();
    engine::GameObject* go = widgets::Stretch("Title", root);
    auto* l = widgets::AddLocalizedLabel(go, "<TITLE>", "...", {.size = 40});
    EXPECT_EQ(l->Key, "<TITLE>");
    EXPECT_EQ(l->text(), "...");  // no tables yet
    EXPECT_FALSE(l->raycastTarget);

    // The label already exists at this point; installing the tables must reach it without another
    // call on the label.
    InstallTable("KEY,EN,ES\n<TITLE>,Title,Titulo\n", Language::English, true);
    EXPECT_EQ(l->text(), "Title");

    Localization::OnLanguageChange.Invoke(Language::Spanish);
    EXPECT_EQ(l->text(), "Titulo");
    Localization::ResetStaticState();
}

TEST_F(Builders, AnimatedButtonsPulseOnUnscaledTime) {
    engine::GameObject* go = widgets::Node("Play", root, {0.5f, 0.5f}, {0, 0}, {300, 120});
    TButton* b = widgets::AddAnimatedButton(go);
    auto* anim = go->GetComponent<engine::Animator>();
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(b->myAnimator.Get(), anim);
    // Unscaled time keeps the press animation running while the game's time scale is 0, in step
    // with the button's real-time waits.
    EXPECT_EQ(anim->updateMode, engine::Animator::UpdateMode::UnscaledTime);
}

TEST_F(Builders, ScreenCanvasesCoverTheScreenFromTheReferenceSize) {
    struct Case {
        int w, h;
        float scale;
    };
    // Each expected scale is the smaller of width / 1080 and height / 1920, so the whole reference
    // area fits. For 1920 by 1080 that is min(1.78, 0.5625) = 0.5625, and for 1080 by 2400 it is
    // min(1, 1.25) = 1.
    for (const Case c : {Case{540, 960, 0.5f}, Case{1920, 1080, 0.5625f}, Case{1080, 2400, 1.0f}}) {
        engine::UIScreen::Set(c.w, c.h, 0);
        engine::GameObject* screen = engine::GameObject::Create("Screen");
        engine::Canvas* cv = widgets::AddScreenCanvas(screen, 40);
        EXPECT_EQ(cv->sortingOrder, 40);
        engine::UISystem::Get().UpdateLayout();
        EXPECT_FLOAT_EQ(cv->scaleFactor(), c.scale) << c.w << "x" << c.h;
        // Destroyed at once so that the next size is measured without this canvas.
        engine::DestroyImmediate(screen);
    }
}

}  // namespace
