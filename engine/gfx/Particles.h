#pragma once
// A small particle emitter drawn as one graphic, and the tiny 2D body coins use.
//
//   auto* fx = go->AddComponent<engine::ParticleEmitter>();
//   fx->sprite = engine::SpriteLibrary::Get().Load("Sparkle");
//   fx->startLifetime = 0.6f;  fx->rateOverTime = 30;  fx->Play();
//   auto* body = coin->AddComponent<engine::Rigidbody2D>();
//   body->gravityScale = 0;  body->AddForce({300, 120}, engine::Rigidbody2D::ForceMode::Impulse);
// Particles live in the emitter's local space; bodies move their object's world
// position in fixed steps of engine::Time::FixedDeltaTime() (none while it is 0).

#include <vector>

#include "engine/Math.h"
#include "engine/gfx/Curve.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/Random.h"

namespace engine {

class ParticleEmitter : public ComponentT<ParticleEmitter, Graphic> {
  public:
    SpritePtr sprite;
    float startLifetime = 1;
    float startSpeedMin = 50, startSpeedMax = 150;
    float startSizeMin = 20, startSizeMax = 40;
    float angleMin = 0,
          angleMax = 360;     // emission directions, degrees (0 = right, counter-clockwise)
    float rateOverTime = 10;  // particles per second while playing
    int maxParticles = 200;
    Vector2 gravity{0, 0};  // local units per second squared
    bool loop = true;
    float duration = 1;  // emission time when not looping
    bool useUnscaledTime = false;
    bool playOnAwake = false;
    Color startColor{1, 1, 1, 1};
    AnimationCurve alphaOverLifetime = AnimationCurve::Linear(0, 1, 1, 0);
    AnimationCurve sizeOverLifetime = AnimationCurve::Constant(0, 1, 1);

    void Play();
    void Stop();  // stops emitting; live particles finish
    void Clear();
    void Emit(int count);
    bool isPlaying() const { return playing_; }
    bool isEmitting() const { return playing_ && (loop || elapsed_ < duration); }
    int particleCount() const { return static_cast<int>(particles_.size()); }
    bool IsAlive() const { return isEmitting() || !particles_.empty(); }

    void Awake() override;
    void Advance(float dt);
    static void AdvanceAll(float scaledDt, float unscaledDt);
    void Draw(DrawContext& ctx) override;
    bool HitLocal(Vector2, const Rect&) const override { return false; }

  private:
    struct Particle {
        Vector2 pos, vel;
        float age = 0, life = 1, size = 10;
    };
    std::vector<Particle> particles_;
    bool playing_ = false;
    float elapsed_ = 0;
    float carry_ = 0;
};

class Rigidbody2D : public ComponentT<Rigidbody2D> {
  public:
    enum class BodyType { Dynamic, Kinematic, Static };
    enum class ForceMode { Force, Impulse };
    BodyType bodyType = BodyType::Dynamic;
    bool simulated = true;
    float mass = 1;
    float drag = 0;  // linear drag
    float gravityScale = 1;
    Vector2 velocity{0, 0};
    static inline Vector2 gravity{0, -9.81f};

    // Force: velocity += F / m × fixed step; Impulse: velocity += F / m.
    void AddForce(Vector2 force, ForceMode mode = ForceMode::Force);
    void Step(float h);
    // Runs the fixed steps a frame of scaled time owes.
    static void StepAll(float scaledDt);

  private:
    Vector2 pendingForce_{0, 0};
};

}  // namespace engine
