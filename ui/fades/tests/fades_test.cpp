/*
 * Checks the faders by stepping frames in a small UI scene: a cover with a canvas group over a
 * content object whose picture shows whether the disabler has acted. The fixture wires the cover,
 * the group and the disabler together, and the tests add a fake canvas or a pop-up as needed.
 * Alphas, callback counts and enabled flags are then compared at chosen points of a fade.
 */
#include <gtest/gtest.h>

#include "engine/Time.h"
#include "engine/gfx/tests/ui_fixture.h"
#include "ui/fades/Fades.h"

class FadeTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        // The stored instances are static and would carry over from one test to the next, so both
        // ends of the fixture clear them.
        GraphicDisabler::ResetStaticState();
        FakeFadeCanvas::ResetStaticState();
        content = Make("Content", root, {1080, 1920});
        picture = Make("Picture", content, {100, 100})->AddComponent<engine::Image>();
        disabler = content->AddComponent<GraphicDisabler>();
        auto* coverGo = Make("Cover", root, {1080, 1920});
        cg = coverGo->AddComponent<engine::CanvasGroup>();
        coverGo->AddComponent<engine::Image>()->color = {0, 0, 0, 1};
        fade = coverGo->AddComponent<FadeCanvas>();
        fade->myCG = cg;
        fade->disabler = disabler;
    }
    void TearDown() override {
        // The cover test changes the time scale, which is shared by the tests, so it is set back
        // here.
        engine::Time::SetTimeScale(1);
        GraphicDisabler::ResetStaticState();
        FakeFadeCanvas::ResetStaticState();
        UiTest::TearDown();
    }
    engine::GameObject* content = nullptr;
    engine::Image* picture = nullptr;
    GraphicDisabler* disabler = nullptr;
    engine::CanvasGroup* cg = nullptr;
    FadeCanvas* fade = nullptr;
};

TEST_F(FadeTest, CoverEndsAtExactlyOneWithTheContentOff) {
    EXPECT_EQ(FadeCanvas::i(), fade);
    int calls = 0;
    fade->FadeTo(0, 1, 0.5f, [&] { ++calls; });
    EXPECT_EQ(cg->alpha, 0);
    // At 1/60 s a frame, 15 frames make 0.25 s of 0.5 s, which is alpha 0.5; the bounds leave room
    // for a step's delay.
    eng->RunFrames(15);
    EXPECT_GT(cg->alpha, 0.4f);
    EXPECT_LT(cg->alpha, 0.6f);
    EXPECT_TRUE(picture->Enabled());
    engine::Time::SetTimeScale(0);  // stands still while time is stopped
    eng->RunFrame();                // (the step already counted is drawn)
    float held = cg->alpha;
    eng->RunFrames(60);
    EXPECT_EQ(cg->alpha, held);
    EXPECT_EQ(calls, 0);
    engine::Time::SetTimeScale(1);
    eng->RunFrames(20);
    EXPECT_EQ(cg->alpha, 1.0f);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(picture->Enabled());
    // The next fade switches the content on again at once.
    fade->FadeTo(1, 0, 0.5f, nullptr);
    EXPECT_TRUE(picture->Enabled());
    eng->RunFrames(40);
    EXPECT_EQ(cg->alpha, 0.0f);
    EXPECT_EQ(calls, 1);
}

TEST_F(FadeTest, ValuesAreClampedAndZeroTimeEndsAtOnce) {
    float got = -1;
    // -3 and 7 become 0 and 1. With no time there is no wait, so the callback has already run when
    // StartCoroutine returns.
    fade->StartCoroutine(fade->fadeTo(-3, 7, 0, [&](float a) { got = a; }));
    EXPECT_EQ(got, 1.0f);
    EXPECT_EQ(cg->alpha, 1.0f);
}

TEST_F(FadeTest, FakeCanvasRunsTheComplementAndHidesItsList) {
    auto* fakeGo = Make("Fake", root, {1080, 1920});
    // Kept inactive until the references are set, so that OnEnable finds them and can copy the
    // colour.
    fakeGo->SetActive(false);
    auto* real = Make("RealBackground", root, {1080, 1920})->AddComponent<engine::Image>();
    real->color = {0.2f, 0.4f, 0.6f, 1};
    auto* copy = Make("Copy", fakeGo, {1080, 1920})->AddComponent<engine::Image>();
    auto* listed = Make("Listed", root, {10, 10});
    auto* fake = fakeGo->AddComponent<FakeFadeCanvas>();
    fake->RealBackground = real;
    fake->FakeBackground = copy;
    fake->objetsToDisable = {listed};
    fakeGo->SetActive(true);
    EXPECT_EQ(FakeFadeCanvas::i(), fake);
    EXPECT_FLOAT_EQ(copy->color.b, 0.6f);

    fake->SetAlpha(0.25f);
    EXPECT_FLOAT_EQ(fake->alpha(), 0.75f);
    EXPECT_TRUE(copy->gameObject()->ActiveSelf());
    fake->SetAlpha(1);
    EXPECT_FALSE(copy->gameObject()->ActiveSelf());

    fade->UseFakeInstead = true;
    int calls = 0;
    fade->FadeTo(1, 0, 0.5f, [&] { ++calls; });
    // `to` is 0, so the copy starts clear and ends opaque at 1.
    EXPECT_FLOAT_EQ(fake->alpha(), 0);
    eng->RunFrames(40);
    EXPECT_FLOAT_EQ(fake->alpha(), 1);
    EXPECT_FALSE(listed->ActiveSelf());
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(picture->Enabled());  // the completion got 1
}

TEST_F(FadeTest, PopUpFaderWaitsOnGameTime) {
    auto* go = Make("PopUp", root, {500, 500});
    auto* pcg = go->AddComponent<engine::CanvasGroup>();
    auto* f = go->AddComponent<FadePopUp>();
    f->myCG = pcg;
    int calls = 0;
    f->WaitFor(0.3f, [&] { ++calls; });
    // At 1/60 s a frame, 17 frames are about 0.28 s and 20 are 0.33 s, either side of the 0.3 s
    // wait.
    eng->RunFrames(17);
    EXPECT_EQ(calls, 0);
    eng->RunFrames(3);
    EXPECT_EQ(calls, 1);
    f->FadeTo(1, 0, 0.2f, 0.1f, [&] { ++calls; });
    eng->RunFrames(25);
    EXPECT_EQ(pcg->alpha, 0);
    EXPECT_EQ(calls, 2);
}

TEST_F(FadeTest, DisablerSkipsInactiveBranchesAndGoneGraphics) {
    auto* hidden = Make("Hidden", content, {10, 10});
    auto* hiddenImage = hidden->AddComponent<engine::Image>();
    hidden->SetActive(false);
    disabler->SetGraphics(false);
    EXPECT_FALSE(picture->Enabled());
    // Stays enabled because its branch was inactive when the list was built.
    EXPECT_TRUE(hiddenImage->Enabled());
    engine::DestroyImmediate(picture->gameObject());
    disabler->SetGraphics(true);
    EXPECT_EQ(disabler->graphics.size(), 0u);
}
