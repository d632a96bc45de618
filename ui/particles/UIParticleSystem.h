#pragma once
// Particles drawn as UI images: each one a copy of a template object under a parent node,
// moving straight at a constant speed, blending colour and size over its life.
//
//   auto* fx = go->AddComponent<UIParticleSystem>();
//   fx->particlePrefab = sparkTemplate;  fx->particleParent = layer;  fx->emitPosition = origin;
//   fx->lifeTime = 1;  fx->velocity = 300;  fx->emit = true;   // 10 a frame
//   fx->Emit();                                                 // one burst on demand

#include <optional>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/gfx/Curve.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/Random.h"
#include "engine/gfx/RectTransform.h"
#include "ui/placement/ExecuteInEditor.h"

class UIParticleSystem : public engine::ComponentT<UIParticleSystem, ExecuteInEditor> {
  public:
    struct Particle {
        engine::Weak<engine::GameObject> gameObject;
        engine::Weak<engine::Image> image;
        engine::Vector3 position{0, 0, 0};
        float lifeTime = 0, lifeRemaining = 0;
        float velocity = 0;
        engine::Vector2 direction{0, 1};
        engine::Color birthColor{1, 1, 1, 1}, deathColor{1, 1, 1, 1};
        float birthScale = 1, deathScale = 1;
    };

    bool emit = false;
    bool burst = false;
    engine::Weak<engine::GameObject> particlePrefab;
    engine::Weak<engine::RectTransform> particleParent;
    engine::Weak<engine::RectTransform> emitPosition;
    float lifeTime = 0;
    float velocity = 0;
    engine::Vector2 positionVariation{0, 0};
    bool radialDirection = false;
    int spawnQuantity = 10;
    float minAngle = -30, maxAngle = 30;  // degrees clockwise from straight up
    engine::Color birthColor{1, 1, 1, 1}, deathColor{1, 1, 1, 1};
    engine::AnimationCurve colorCurve = engine::AnimationCurve::Linear(0, 0, 1, 1);
    float birthScale = 1, deathScale = 1;
    float scaleVariation = 0;
    engine::AnimationCurve scaleCurve = engine::AnimationCurve::Linear(0, 0, 1, 1);
    std::vector<Particle> particles;
    int particlesCount = 0;
    // Draws from a stream of its own when given (a screen's decoration that must not shift the
    // engine's shared draws), else from the engine's shared generator.
    std::optional<engine::RandomGenerator> random;

    // Spawns spawnQuantity particles now.
    void Emit();
    void GameUpdate();
    void ExecuteUpdate() override { GameUpdate(); }
    void Awake() override;
    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override { out["particles"] = particlesCount; }

    UIParticleSystem() = default;
    // Live particles belong to the original.
    UIParticleSystem(const UIParticleSystem& o);
    void RemapReferences(const engine::CloneMap& map) override {
        map.RemapField(particlePrefab);
        map.RemapField(particleParent);
        map.RemapField(emitPosition);
    }

  private:
    void SpawnParticle();
    // False when the particle was removed.
    bool UpdateParticle(std::size_t index, float dt);
    void RemoveParticle(std::size_t index);
    engine::Vector2 GetRandomDirection();
    float Value();
    bool burstEmited = false;
};
