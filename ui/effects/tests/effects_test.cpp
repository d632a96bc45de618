/*
 * Checks the image effects by stepping an engine frame by frame and reading back meshes, materials
 * and component state. The expected numbers rest on 60 frames per second, so 180 frames make one
 * default gradient cycle. The gradient formula is tested on bare objects without an engine, while
 * the other tests build scene objects, since they depend on enabling, coroutines or events.
 */
#include <gtest/gtest.h>

#include "engine/gfx/tests/ui_fixture.h"
#include "framework/GEvents.h"
#include "ui/effects/Effects.h"

using engine::Color;
using engine::Rect;

namespace {
constexpr Color kRed{1, 0, 0, 1};
constexpr Color kBlue{0, 0, 1, 1};

void ExpectColor(Color got, Color want, const char* what) {
    // The tolerance leaves room for the gradient's rounding to bytes, where one step is 1/255,
    // about 0.004.
    EXPECT_NEAR(got.r, want.r, 0.01f) << what;
    EXPECT_NEAR(got.g, want.g, 0.01f) << what;
    EXPECT_NEAR(got.b, want.b, 0.01f) << what;
    EXPECT_NEAR(got.a, want.a, 0.01f) << what;
}
}  // namespace

class EffectsTest : public UiTest {};

TEST_F(EffectsTest, UIDefaultFeedsTheColourTreatmentEvenWhenDisabled) {
    auto* go = Make("Tile", root, {100, 100});
    auto* img = go->AddComponent<engine::Image>();
    auto* fx = go->AddComponent<Shaders::UIDefault>();
    EXPECT_EQ(fx->image.Get(), img);
    EXPECT_EQ(fx->uv3().x, 1.0f);
    fx->_saturacion = 0;
    fx->_white = 0.25f;
    fx->SetDirty();
    EXPECT_EQ(fx->uv3().x, 0.0f);
    EXPECT_EQ(img->BuildMesh().adjust.saturation, 0);
    EXPECT_FLOAT_EQ(img->BuildMesh().adjust.white, 0.25f);
    // UIDefault returns true from ModifiesWhenDisabled, so the grey must survive disabling.
    fx->SetEnabled(false);
    EXPECT_EQ(img->BuildMesh().adjust.saturation, 0);
}

TEST_F(EffectsTest, ShinySweepsOnceFromZeroToTwo) {
    auto* go = Make("Shine", root, {100, 100});
    go->AddComponent<engine::Image>();
    auto* shiny = go->AddComponent<Shiny>();
    shiny->waitTime = 1;
    // Start runs in this frame and creates the material, as the image has none.
    eng->RunFrame();
    ASSERT_TRUE(shiny->imageMaterial);
    auto loc = [&] { return shiny->imageMaterial->GetFloat("_ShineLocation"); };
    eng->RunFrames(55);  // under 1 s: still waiting
    EXPECT_FALSE(shiny->imageMaterial->HasProperty("_ShineLocation"));
    eng->RunFrames(10);
    EXPECT_GT(loc(), 0);
    EXPECT_LT(loc(), 0.3f);
    eng->RunFrames(120);  // about 3 s after start
    EXPECT_FLOAT_EQ(loc(), 2);
    EXPECT_TRUE(shiny->finished());
    // A marker value: any further sweep would overwrite it.
    shiny->imageMaterial->SetFloat("_ShineLocation", 0.5f);
    eng->RunFrames(30);
    EXPECT_FLOAT_EQ(loc(), 0.5f);  // never again
}

TEST_F(EffectsTest, DisablingShinyIsFinal) {
    auto* go = Make("Shine", root, {100, 100});
    go->AddComponent<engine::Image>();
    auto* shiny = go->AddComponent<Shiny>();
    eng->RunFrames(10);
    float at = shiny->imageMaterial->GetFloat("_ShineLocation");
    shiny->SetEnabled(false);
    shiny->SetEnabled(true);
    // A sweep still running would move the location by about 0.5 in these 30 frames.
    eng->RunFrames(30);
    EXPECT_FLOAT_EQ(shiny->imageMaterial->GetFloat("_ShineLocation"), at);
}

TEST(UIGradientTest, VertexColoursFollowTheFormula) {
    const Rect r{-50, -100, 100, 200};
    struct Case {
        float angle, offset;
        engine::Vector2 point;
        Color expected;
        const char* what;
    };
    const Color mix{0.5f, 0, 0.5f, 1};
    // At angle 0 the gradient runs up the height, at 90 across the width. With offset 0.5 both
    // ends lie 0.5 away from it, so both get the mix and the middle is pure blue.
    const Case cases[] = {
        {0, 0, {-50, -100}, kBlue, "bottom"},
        {0, 0, {50, 100}, kRed, "top"},
        {0, 0, {0, 0}, mix, "middle"},
        {0, 0.5f, {0, 0}, kBlue, "offset middle"},
        {0, 0.5f, {-50, -100}, mix, "offset bottom"},
        {0, 0.5f, {50, 100}, mix, "offset top"},
        {90, 0, {-50, 0}, kBlue, "left at 90"},
        {90, 0, {50, 0}, kRed, "right at 90"},
    };
    for (const Case& c : cases) {
        UIGradient g;
        g.m_color1(kRed);
        g.m_color2(kBlue);
        // With Multiply off the grey vertex colour passed below must leave no trace.
        g.Multiply = false;
        g.m_angle(c.angle);
        g.m_offset(c.offset);
        ExpectColor(g.VertexColor(r, c.point, {0.2f, 0.2f, 0.2f, 1}), c.expected, c.what);
    }
    // m_color2 stays white, but the top edge is at position 1, so the gradient is pure red there
    // and multiplies the vertex colour to (0.5, 0, 0, 0.5).
    UIGradient m;
    m.m_color1(kRed);
    ExpectColor(m.VertexColor(r, {0, 100}, {0.5f, 1, 1, 0.5f}), {0.5f, 0, 0, 0.5f}, "multiply");
}

TEST_F(EffectsTest, GradientPaintsTheCornersOnlyWhileEnabled) {
    auto* go = Make("Bar", root, {100, 200});
    auto* img = go->AddComponent<engine::Image>();
    auto* g = go->AddComponent<UIGradient>();
    g->m_color1(kRed);
    g->m_color2(kBlue);
    engine::GraphicMesh mesh = img->BuildMesh();
    ASSERT_TRUE(mesh.useCorners);
    ExpectColor(mesh.corners[0], kRed, "top-left");
    ExpectColor(mesh.corners[2], kBlue, "bottom-right");
    // Unlike UIDefault, the gradient does not ask to run while disabled, so the mesh keeps no
    // corner colours.
    g->SetEnabled(false);
    EXPECT_FALSE(img->BuildMesh().useCorners);
}

TEST_F(EffectsTest, GradientAnimationCyclesTheOffsetAndSwapsColours) {
    for (bool reverse : {false, true}) {
        auto* go = Make("Anim", root, {100, 100});
        // The object stays inactive during setup, so that OnEnable finds the gradient and Run
        // starts from the offset set below.
        go->SetActive(false);
        go->AddComponent<engine::Image>();
        auto* g = go->AddComponent<UIGradient>();
        g->m_color1(kRed);
        g->m_color2(kBlue);
        g->m_offset(reverse ? 0.5f : 0);
        auto* anim = go->AddComponent<UIGradient_Anim>();
        anim->ReverseAnim = reverse;
        go->SetActive(true);
        eng->RunFrames(reverse ? 60 : 170);  // forward: 2.83 s; reverse: 1 s, down to 0.17
        EXPECT_NEAR(g->m_offset(), reverse ? 0.5f - 1 / 3.0f : 170 / 180.0f, 0.02f);
        ExpectColor(g->m_color1(), kRed, "before the wrap");
        // Forward reaches 210 / 180 and wraps to about 0.17; reverse falls to about -0.06 and
        // wraps to about 0.94. Either way the wrap swaps the colours once.
        eng->RunFrames(40);
        EXPECT_LT(g->m_offset(), reverse ? 1.0f : 0.2f);
        EXPECT_GT(g->m_offset(), reverse ? 0.8f : 0.0f);
        ExpectColor(g->m_color1(), kBlue, "swapped");
        ExpectColor(g->m_color2(), kRed, "swapped");
        go->SetActive(false);
        // OnDisable calls Stop, which also clears the handle.
        EXPECT_FALSE(anim->Animation);
        engine::DestroyImmediate(go);
    }
}

TEST_F(EffectsTest, BackgroundStartsOnTheFirstInitializeEventOnly) {
    auto* go = Make("Background", root, {100, 100});
    // Awake stops the material's motion and hides the particles, so both are assigned before
    // activation.
    go->SetActive(false);
    auto* particles = Make("Particles", go, {10, 10});
    auto* bg = go->AddComponent<Background>();
    bg->backgroundMat = std::make_shared<engine::Material>();
    bg->backgroundSpeed = {0.1f, 0.2f};
    bg->particles = particles;
    go->SetActive(true);
    EXPECT_EQ(Background::thisGameObject.Get(), go);
    EXPECT_FALSE(particles->ActiveSelf());
    EXPECT_EQ(bg->backgroundMat->GetFloat("_AnimSpeedX"), 0);
    GEvent_InitializeBackground().FireEvent();
    EXPECT_TRUE(particles->ActiveSelf());
    EXPECT_FLOAT_EQ(bg->backgroundMat->GetFloat("_AnimSpeedY"), 0.2f);
    // Both values now differ from what Begin would set, so a second start would show up in the
    // checks below.
    particles->SetActive(false);
    bg->backgroundMat->SetFloat("_AnimSpeedX", 0.7f);
    GEvent_InitializeBackground().FireEvent();
    EXPECT_FALSE(particles->ActiveSelf());
    EXPECT_FLOAT_EQ(bg->backgroundMat->GetFloat("_AnimSpeedX"), 0.7f);
}
