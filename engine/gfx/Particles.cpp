/*
 * Advances two separate simulations, sprite particles and simple 2D bodies. Both update velocity
 * first and then move by the new velocity. AdvanceAll steps emitters by the frame time, scaled or
 * unscaled as each one chooses, while StepAll cuts scaled time into fixed steps shared by all
 * bodies. Draw only reads the particles that Advance left.
 */
#include "engine/gfx/Particles.h"

#include <algorithm>
#include <cmath>

#include "engine/Time.h"
#include "engine/gfx/RectTransform.h"

namespace engine {

void ParticleEmitter::Awake() {
    raycastTarget = false;
    if (playOnAwake) Play();
}

// Restarts the emission clock and drops any fraction of a particle still owed, but keeps the
// particles already alive.
void ParticleEmitter::Play() {
    playing_ = true;
    elapsed_ = 0;
    carry_ = 0;
}

void ParticleEmitter::Stop() {
    playing_ = false;
}

void ParticleEmitter::Clear() {
    particles_.clear();
}

void ParticleEmitter::Emit(int count) {
    // Particles beyond maxParticles are dropped, not postponed. The floor on life below keeps the
    // age / life division in Draw away from zero.
    for (int i = 0; i < count && static_cast<int>(particles_.size()) < maxParticles; ++i) {
        Particle p;
        float a = Random::Range(angleMin, angleMax) * 3.14159265f / 180.0f;
        float s = Random::Range(startSpeedMin, startSpeedMax);
        p.vel = {std::cos(a) * s, std::sin(a) * s};
        p.size = Random::Range(startSizeMin, startSizeMax);
        p.life = std::max(0.001f, startLifetime);
        particles_.push_back(p);
    }
}

void ParticleEmitter::Advance(float dt) {
    if (dt <= 0) return;
    for (auto& p : particles_) {
        p.age += dt;
        p.vel += gravity * dt;
        p.pos += p.vel * dt;
    }
    particles_.erase(std::remove_if(particles_.begin(), particles_.end(),
                                    [](const Particle& p) { return p.age >= p.life; }),
                     particles_.end());
    if (isEmitting()) {
        // A one-shot emitter emits only for the part of the frame within its duration: with
        // duration 1, elapsed 0.95 and dt 0.1, the step is 0.05. This needs elapsed_ as it was
        // before the frame, so it is increased afterwards.
        float step = loop ? dt : std::min(dt, std::max(0.0f, duration - elapsed_));
        // The fraction is carried over so low rates still emit. At 10 a second and dt 0.016 each
        // frame adds 0.16; the seventh reaches 1.12, emits one and keeps 0.12.
        carry_ += rateOverTime * step;
        int n = static_cast<int>(carry_);
        carry_ -= static_cast<float>(n);
        Emit(n);
    }
    elapsed_ += dt;
    // A one-shot emitter counts as playing until its last particle has died.
    if (!loop && elapsed_ >= duration && particles_.empty()) playing_ = false;
}

void ParticleEmitter::AdvanceAll(float scaledDt, float unscaledDt) {
    for (ParticleEmitter* e : FindObjectsOfType<ParticleEmitter>())
        if (e->IsActiveAndEnabled()) e->Advance(e->useUnscaledTime ? unscaledDt : scaledDt);
}

void ParticleEmitter::Draw(DrawContext& ctx) {
    if (!sprite || particles_.empty()) return;
    const Affine2D& m = ctx.toScreen;
    // The length of the transformed x axis, used as one scale for both sides, so particles stay
    // square and upright under a rotated transform.
    float k = std::sqrt(m.a * m.a + m.b * m.b);
    for (const auto& p : particles_) {
        float t = p.age / p.life;
        float size = p.size * sizeOverLifetime.Evaluate(t) * k;
        Vector2 c = m.Apply(p.pos);
        DrawParams dp;
        dp.dst = {c.x - size / 2, c.y - size / 2, size, size};
        dp.tint = ColorMul(color, startColor);
        dp.tint.a *= alphaOverLifetime.Evaluate(t) * ctx.alpha;
        if (dp.tint.a <= 0.001f) continue;
        ctx.renderer.DrawSprite(*sprite, dp);
    }
}

// ---- Rigidbody2D -------------------------------------------------------------------

void Rigidbody2D::AddForce(Vector2 f, ForceMode mode) {
    // An impulse changes velocity at once; other forces add up until the next Step, which uses
    // them and clears them.
    if (bodyType != BodyType::Dynamic || mass <= 0) return;
    if (mode == ForceMode::Impulse)
        velocity += f / mass;
    else
        pendingForce_ += f;
}

void Rigidbody2D::Step(float h) {
    if (!simulated || bodyType == BodyType::Static || h <= 0) return;
    if (bodyType == BodyType::Dynamic) {
        if (mass > 0) velocity += pendingForce_ / mass * h;
        velocity += gravity * (gravityScale * h);
        // Dividing by 1 + h * drag slows the body without ever reversing it, however large the
        // drag. Drag 5 at h 0.02 keeps about 91% of the velocity.
        velocity = velocity * (1.0f / (1.0f + h * std::max(0.0f, drag)));
    }
    pendingForce_ = {0, 0};
    if (auto* rt = GetComponent<RectTransform>()) {
        Vector3 p = rt->position();
        rt->SetPosition({p.x + velocity.x * h, p.y + velocity.y * h, p.z});
    }
}

void Rigidbody2D::StepAll(float scaledDt) {
    static float accumulator = 0;
    float h = Time::FixedDeltaTime();
    if (h <= 0) return;
    accumulator += scaledDt;
    int steps = 0;
    // Unused time stays for the next frame: 0.05 at h 0.02 runs two steps and keeps 0.01. After 50
    // steps the backlog is discarded, so a long stall can't make later frames ever slower.
    while (accumulator >= h && steps < 50) {
        accumulator -= h;
        ++steps;
        for (Rigidbody2D* b : FindObjectsOfType<Rigidbody2D>())
            if (b->IsActiveAndEnabled()) b->Step(h);
    }
    if (steps == 50) accumulator = 0;
}

}  // namespace engine
