/*
 * Runs the particle emitter on a small UI scene and checks its counts, directions, sizes and
 * random draws. MakeEmitter builds a layer with an origin and a template, and each test then sets
 * what it needs, since a new emitter has no lifetime and does not emit by itself. Some tests run
 * whole engine frames of 1/60 s; others call Emit or GameUpdate directly to look at a state
 * between frames. Where the numbers depend on chance, a fixed seed makes them repeatable.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/gfx/Random.h"
#include "engine/gfx/tests/ui_fixture.h"
#include "ui/particles/UIParticleSystem.h"

class ParticlesTest : public UiTest {
  protected:
    UIParticleSystem* MakeEmitter() {
        auto* layer = Make("Layer", root, {1080, 1920});
        auto* origin = Make("Origin", layer, {0, 0});
        auto* spark = Make("Spark", layer, {20, 20});
        spark->AddComponent<engine::Image>();
        auto* go = Make("Emitter", root, {0, 0});
        // Inactive until the references are set, so that Awake finds the template and can hide it;
        // the first test relies on that.
        go->SetActive(false);
        auto* fx = go->AddComponent<UIParticleSystem>();
        fx->particlePrefab = spark;
        fx->particleParent = engine::RectTransform::Of(layer);
        fx->emitPosition = engine::RectTransform::Of(origin);
        go->SetActive(true);
        return fx;
    }
};

TEST_F(ParticlesTest, ContinuousEmitterAddsTenAFrameAndTheyDie) {
    engine::Random::InitState(7);
    UIParticleSystem* fx = MakeEmitter();
    EXPECT_FALSE(fx->particlePrefab->ActiveSelf());
    fx->lifeTime = 0.5f;
    fx->velocity = 100;
    fx->emit = true;
    eng->RunFrame();
    EXPECT_EQ(fx->particlesCount, 10);
    eng->RunFrame();
    EXPECT_EQ(fx->particlesCount, 20);
    EXPECT_TRUE(fx->particles.front().gameObject->ActiveSelf());
    // Far more frames than the 30 a particle lives, so births and deaths are in balance and the
    // count no longer depends on the start.
    eng->RunFrames(60);
    EXPECT_EQ(fx->particlesCount, 300);  // 30 frames of life at 10 a frame
    EXPECT_EQ(fx->particles.size(), 300u);
    fx->emit = false;
    // 40 frames outlast the 30 frames of life left to the youngest particle, so the emitter must
    // run empty.
    eng->RunFrames(40);
    EXPECT_EQ(fx->particlesCount, 0);
    eng->RunFrame();
    EXPECT_EQ(fx->particleParent->gameObject()->ChildCount(), 2u);  // origin and template
}

TEST_F(ParticlesTest, DirectionsFollowTheCone) {
    engine::Random::InitState(3);
    UIParticleSystem* fx = MakeEmitter();
    fx->Emit();
    for (const auto& p : fx->particles) {
        // atan2 takes x first here to undo the sine and cosine of the spawn code, which gives the
        // angle from straight up; the factor turns it into degrees.
        float angle = std::atan2(p.direction.x, p.direction.y) * 57.2957795f;
        EXPECT_LE(std::fabs(angle), 30.001f);
    }
    // Equal limits take chance out of the direction, so an exact vector can be expected.
    fx->minAngle = fx->maxAngle = 90;
    fx->spawnQuantity = 1;
    fx->Emit();
    EXPECT_NEAR(fx->particles.back().direction.x, 1, 1e-5f);
    EXPECT_NEAR(fx->particles.back().direction.y, 0, 1e-5f);
}

TEST_F(ParticlesTest, ZeroLifetimeParticleLeavesAtOnceWithoutNaN) {
    UIParticleSystem* fx = MakeEmitter();
    fx->spawnQuantity = 1;
    fx->deathColor = {1, 0, 0, 0};
    fx->deathScale = 0.5f;
    fx->Emit();
    // Fetched before the update, because the particle's entry is gone from the list afterwards.
    engine::GameObject* go = fx->particles.front().gameObject.Get();
    engine::Image* img = go->GetComponent<engine::Image>();
    fx->GameUpdate();  // the object itself goes at the frame's destroy phase
    EXPECT_EQ(fx->particlesCount, 0);
    ASSERT_TRUE(go->IsDestroying());
    EXPECT_FALSE(std::isnan(img->color.a));
    // lifeTime is left at 0, so the single update goes straight to the death values: alpha 0 and
    // scale 0.5.
    EXPECT_EQ(img->color.a, 0);
    EXPECT_EQ(engine::RectTransform::Of(go)->localScale.x, 0.5f);
}

TEST_F(ParticlesTest, ScaleVariationOnlyGrows) {
    engine::Random::InitState(11);
    UIParticleSystem* fx = MakeEmitter();
    fx->scaleVariation = 2;
    fx->spawnQuantity = 400;
    fx->Emit();
    int grown = 0;
    // With a variation of 2 the added size is 2 * (draw - 0.5) cut at 0, so from 0 to 1 on a base
    // of 1. Both base scales are 1 and get the same addition, hence the equal birth and death
    // scales.
    for (const auto& p : fx->particles) {
        EXPECT_GE(p.birthScale, 1);
        EXPECT_LE(p.birthScale, 2);
        EXPECT_FLOAT_EQ(p.deathScale, p.birthScale);
        grown += p.birthScale > 1;
    }
    // Half of the 400 draws, about 200, should lie above 0.5; the limits leave wide room around
    // that.
    EXPECT_GT(grown, 150);
    EXPECT_LT(grown, 250);
}

TEST_F(ParticlesTest, RemovalsInTheMiddleLeaveTheOthersUpdatedOnce) {
    UIParticleSystem* fx = MakeEmitter();
    fx->spawnQuantity = 5;
    fx->lifeTime = 1;
    fx->Emit();
    // Less than one frame of life, so entries 1 and 3 go in the same pass while their neighbours
    // stay.
    fx->particles[1].lifeRemaining = 0.001f;
    fx->particles[3].lifeRemaining = 0.001f;
    eng->RunFrame();
    ASSERT_EQ(fx->particlesCount, 3);
    // A survivor skipped by the loop would still have 1 s left, and one updated twice would have
    // lost 2/60 s.
    for (const auto& p : fx->particles) EXPECT_NEAR(p.lifeRemaining, 1 - 1 / 60.0f, 1e-5f);
}

TEST_F(ParticlesTest, BurstEmitsOnceButEmitStillWorks) {
    UIParticleSystem* fx = MakeEmitter();
    // Long enough that no particle dies during the test, so the counts show spawns alone.
    fx->lifeTime = 10;
    fx->burst = true;
    fx->emit = true;
    // Three frames with emit on would give 30 particles without the burst limit.
    eng->RunFrames(3);
    EXPECT_EQ(fx->particlesCount, 10);
    fx->Emit();
    EXPECT_EQ(fx->particlesCount, 20);
}

// An emitter with a stream of its own leaves the engine's shared draws as they were, and draws
// the same particles from the same seed.
TEST_F(ParticlesTest, AnOwnStreamLeavesTheSharedDrawsAlone) {
    engine::Random::InitState(11);
    const float first = engine::Random::value();
    // Seeds again, so that the next shared draw must be the value just noted. A single draw taken
    // by the emitter from the shared generator would shift it.
    engine::Random::InitState(11);
    UIParticleSystem* fx = MakeEmitter();
    fx->random.emplace(42u);
    fx->positionVariation = {500, 500};
    fx->Emit();
    EXPECT_EQ(engine::Random::value(), first);
    UIParticleSystem* twin = MakeEmitter();
    twin->random.emplace(42u);
    twin->positionVariation = {500, 500};
    twin->Emit();
    ASSERT_EQ(fx->particles.size(), twin->particles.size());
    // Exact equality is right here: the same seed and settings go through the same arithmetic.
    for (std::size_t i = 0; i < fx->particles.size(); ++i) {
        EXPECT_EQ(fx->particles[i].position.x, twin->particles[i].position.x);
        EXPECT_EQ(fx->particles[i].direction.x, twin->particles[i].direction.x);
    }
}
