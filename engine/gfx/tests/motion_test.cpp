/*
 * Checks the parts of the engine that change over time or convert between coordinate spaces: rigid
 * bodies, particle emitters, scroll views, cameras, the state dump and cloning. The tests build
 * objects under the fixture's root, then either step one component directly (Step, Advance) or run
 * whole frames through eng, and compare the result with values worked out by hand. Direct stepping
 * gives exact counts, while RunFrames also covers the frame loop's own use of the fixed step.
 * Time, Random and EventSystem are reached through static calls, so a value set there is shared by
 * all code running in the test.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/DumpState.h"
#include "engine/gfx/Animator.h"
#include "engine/gfx/EventSystem.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/Particles.h"
#include "ui_fixture.h"

using namespace engine;

TEST_F(UiTest, BodyForcesFollowTheFixedStepAndStopWithTime) {
    GameObject* coin = Make("Coin", root, {40, 40});
    auto* body = coin->AddComponent<Rigidbody2D>();
    // Gravity is off so that the forces alone explain the velocities checked below.
    body->gravityScale = 0;
    body->mass = 2;
    Time::SetFixedDeltaTime(0.02f);
    // 100 / 2 x 0.02 = 1, so the step length has to be set before the force is used.
    body->AddForce({100, 0});  // velocity += F / m x step = 1 per step
    body->Step(0.02f);
    EXPECT_NEAR(body->velocity.x, 1.0f, 1e-5);
    // An impulse ignores the step length and shows in velocity at once, without a Step: 1 + 10 / 2
    // = 6 in x and 20 / 2 = 10 in y.
    body->AddForce({10, 20}, Rigidbody2D::ForceMode::Impulse);
    EXPECT_NEAR(body->velocity.x, 6.0f, 1e-5);
    EXPECT_NEAR(body->velocity.y, 10.0f, 1e-5);
    // Drag slows it; gravity pulls it.
    body->drag = 5;
    body->gravityScale = 1;
    Vector3 before = RectTransform::Of(coin)->position();
    body->Step(0.02f);
    // Drag must lower the speed without reversing it in one step, so x still grows while velocity
    // falls below 6.
    EXPECT_LT(body->velocity.x, 6.0f);
    EXPECT_GT(RectTransform::Of(coin)->position().x, before.x);
    // A zero step (time stopped) moves nothing.
    Time::SetFixedDeltaTime(0);
    before = RectTransform::Of(coin)->position();
    eng->RunFrames(10);
    EXPECT_EQ(RectTransform::Of(coin)->position(), before);
    // Giving the step its length back proves that the body was only held still: the same ten
    // frames now move it.
    Time::SetFixedDeltaTime(0.02f);
    eng->RunFrames(10);
    EXPECT_NE(RectTransform::Of(coin)->position(), before);
}

TEST_F(UiTest, EmitterSpawnsAtItsRateAndParticlesDie) {
    // A fixed seed keeps any random spawn values the same from run to run.
    Random::InitState(5);
    GameObject* go = Make("Trail", root, {10, 10});
    auto* fx = go->AddComponent<ParticleEmitter>();
    fx->rateOverTime = 60;
    fx->startLifetime = 0.5f;
    fx->Play();
    // 15 steps of 1/60 s are 0.25 s, and 60 per second x 0.25 s = 15 particles. The lifetime of
    // 0.5 s is longer than that, so none has died yet.
    for (int i = 0; i < 15; ++i) fx->Advance(1 / 60.0f);
    EXPECT_EQ(fx->particleCount(), 15);
    fx->Stop();
    EXPECT_FALSE(fx->isEmitting());
    // Stop ends spawning but leaves live particles to age. 40 steps are about 0.67 s, longer than
    // the 0.5 s lifetime, so even the youngest is gone.
    for (int i = 0; i < 40; ++i) fx->Advance(1 / 60.0f);
    EXPECT_EQ(fx->particleCount(), 0);
    // Emit adds its particles directly, even while the emitter is stopped.
    fx->Emit(3);
    EXPECT_EQ(fx->particleCount(), 3);
    EXPECT_EQ(EventSystem::Get().RaycastTopmost({540, 960}),
              nullptr);  // particles catch no pointer
}

TEST_F(UiTest, ScrollViewDragsWithinItsLimitsAndCoastsToAStop) {
    GameObject* view = Make("Scroll", root, {400, 400});
    view->AddComponent<Image>();
    view->AddComponent<RectMask2D>();
    auto* scroll = view->AddComponent<ScrollRect>();
    GameObject* content = Make("Content", view, {400, 1600});
    auto* crt = RectTransform::Of(content);
    // With anchor and pivot both at the top edge, anchoredPosition.y is 0 at the top of the
    // content and grows as the content moves up. The largest offset is 1600 - 400 = 1200.
    crt->anchorMin = crt->anchorMax = {0.5f, 1};
    crt->pivot = {0.5f, 1};
    crt->anchoredPosition = {0, 0};
    scroll->content = crt;
    scroll->horizontal = false;
    scroll->movementType = ScrollRect::MovementType::Clamped;
    EXPECT_NEAR(scroll->normalizedPosition().y, 1.0f, 1e-4);  // at the top
    auto& es = EventSystem::Get();
    es.PointerDown({540, 900});
    es.PointerMove({540, 950});
    es.PointerMove({540, 1100});
    es.PointerUp({540, 1100});
    // The sum is 200, the pointer's travel from 900 to 1100. The tolerance of 60 leaves room for
    // the distance used up before a drag begins, so 140 to 260 passes.
    EXPECT_NEAR(crt->anchoredPosition.y, 200 - 50 + 50 - 0,
                60);  // followed the pointer (threshold aside)
    // Dragging down past the top is clamped.
    es.PointerDown({540, 900});
    // Screen y grows upwards here, so falling values drag down. The 700 pixels of travel far
    // exceed the 200 or so of offset, and Clamped movement must stop at exactly 0.
    es.PointerMove({540, 700});
    es.PointerMove({540, 200});
    es.PointerUp({540, 200});
    EXPECT_NEAR(crt->anchoredPosition.y, 0, 1e-3);
    // A fling coasts and slows down to rest.
    scroll->velocity = {0, 2000};
    eng->RunFrames(5);
    float moving = crt->anchoredPosition.y;
    EXPECT_GT(moving, 0);
    // 600 frames are enough for the coasting to end in a true zero rather than an ever smaller
    // velocity, and the content must not pass its lower limit of 1200.
    eng->RunFrames(600);
    EXPECT_FLOAT_EQ(scroll->velocity.y, 0);
    EXPECT_LE(crt->anchoredPosition.y, 1200 + 1e-3);
    // Normalized y runs from 1 at the top to 0 at the bottom, so 0 gives the full offset of 1200.
    scroll->SetNormalizedPosition({0, 0});
    EXPECT_NEAR(crt->anchoredPosition.y, 1200, 1e-3);
    scroll->StopMovement();
    EXPECT_EQ(scroll->velocity, (Vector2{0, 0}));
}

TEST_F(UiTest, CameraMapsWorldViewportAndScreen) {
    GameObject* camGo = GameObject::Create("Main Camera");
    RectTransform::Of(camGo)->anchoredPosition = {2, 1};
    auto* cam = camGo->AddComponent<Camera>();
    // orthographicSize is half the visible height: 2 x 5 = 10 units over 1920 pixels gives 192.
    cam->orthographicSize = 5;  // 192 pixels per unit at 1920 high
    EXPECT_EQ(Camera::main(), cam);
    EXPECT_FLOAT_EQ(cam->PixelsPerWorldUnit(), 192);
    Vector3 s = cam->WorldToScreenPoint({3, 1, 0});
    // The camera stands at (2, 1), so the point (3, 1) is one unit right of the screen centre and
    // level with it.
    EXPECT_NEAR(s.x, 540 + 192, 1e-3);
    EXPECT_NEAR(s.y, 960, 1e-3);
    Vector3 w = cam->ScreenToWorldPoint(s);
    EXPECT_NEAR(w.x, 3, 1e-4);
    EXPECT_NEAR(cam->ViewportToScreenPoint({0.5f, 1, 0}).y, 1920, 1e-3);
    // A camera canvas: world units, 192 canvas units per unit at scale factor 1.
    canvas->renderMode = Canvas::RenderMode::ScreenSpaceCamera;
    canvas->worldCamera = cam;
    UISystem::Get().UpdateLayout();
    // One canvas unit must measure 1/192 of a world unit, so the root's scale times 192 is 1.
    EXPECT_NEAR(RectTransform::Of(root)->localScale.x * 192, 1.0f, 1e-5);
    EXPECT_TRUE(canvas->Visible());
    // A canvas drawn through a camera is visible only while that camera is enabled.
    cam->SetEnabled(false);
    EXPECT_FALSE(canvas->Visible());
}

TEST_F(UiTest, StateDumpCarriesRectSpriteTextAnimatorAlphaAndSaturation) {
    GameObject* go = Make("Tile", root, {136, 136});
    auto* img = go->AddComponent<Image>();
    img->SetSprite("Tile_Rojo");
    img->color.a = 0.5f;
    go->AddComponent<ColorEffect>()->saturation = 25;
    auto* label = Make("Points", root, {200, 80})->AddComponent<Label>();
    label->SetText("1250");
    auto* anim = go->AddComponent<Animator>();
    anim->runtimeAnimatorController = AnimatorController::Load("Panel");
    eng->RunFrame();
    // dump() without an indent writes compact JSON, which is why the wanted fragments have no
    // space after the colon. The rect starts at -68 because its origin is the pivot in the middle
    // of 136.
    std::string text = DumpState().dump();
    for (const char* want :
         {"\"sprite\":\"Tile_Rojo\"", "\"saturation\":25", "\"alpha\":0.5", "\"text\":\"1250\"",
          "\"state\":\"Hidden\"", "\"rect\":[-68.0,-68.0,136.0,136.0]"})
        EXPECT_NE(text.find(want), std::string::npos) << want;
}

TEST_F(UiTest, ClonesOfScrollViewsAndButtonsPointAtTheirOwnParts) {
    GameObject* view = Make("Scroll", root, {400, 400});
    auto* scroll = view->AddComponent<ScrollRect>();
    GameObject* port = Make("Viewport", view, {400, 400});
    GameObject* content = Make("Content", port, {400, 1600});
    // Both references point inside the subtree being cloned, so the copy has to swap them for its
    // own children instead of keeping the original's.
    scroll->content = RectTransform::Of(content);
    scroll->viewport = RectTransform::Of(port);
    auto* button = view->AddComponent<Button>();
    int clicks = 0;
    button->AddListener([&clicks] { ++clicks; });

    GameObject* copy = Instantiate(view, root);
    auto* copyScroll = copy->GetComponent<ScrollRect>();
    GameObject* copyPort = copy->Find("Viewport");
    ASSERT_NE(copyPort, nullptr);
    EXPECT_EQ(copyScroll->viewport.Get(), RectTransform::Of(copyPort));
    EXPECT_EQ(copyScroll->content.Get(), RectTransform::Of(copyPort->Find("Content")));
    // Scrolling the copy to its end would move the original content if the reference were still
    // shared.
    copyScroll->SetNormalizedPosition({0, 0});
    EXPECT_NEAR(RectTransform::Of(content)->anchoredPosition.y, 0, 1e-3);  // the original stays
    // Listeners added from code stay with the original and are not carried into the clone.
    EXPECT_TRUE(copy->GetComponent<Button>()->onClick.empty());
    EXPECT_EQ(button->onClick.size(), 1u);
}
