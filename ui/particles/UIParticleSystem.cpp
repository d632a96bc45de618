/*
 * Spawns copies of a template object and moves, tints and scales them until their life runs out.
 * Each GameUpdate first advances the live particles and then emits, so a new particle takes its
 * first step one frame later. Colours, scales, speed and lifetime are copied into a particle at
 * spawn, while the two curves are read from the emitter on every update. The particle list and
 * particlesCount must change together.
 */
#include "ui/particles/UIParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/Time.h"
#include "engine/gfx/Color.h"
#include "engine/gfx/Random.h"

using engine::Vector2;
using engine::Vector3;

// Copies the settings only: the particle list, its count and burstEmited keep their defaults, so a
// copy starts empty and can do its own burst. A new setting must be added to this list by hand or
// copies lose it.
UIParticleSystem::UIParticleSystem(const UIParticleSystem& o)
    : ComponentT(o),
      emit(o.emit),
      burst(o.burst),
      particlePrefab(o.particlePrefab),
      particleParent(o.particleParent),
      emitPosition(o.emitPosition),
      lifeTime(o.lifeTime),
      velocity(o.velocity),
      positionVariation(o.positionVariation),
      radialDirection(o.radialDirection),
      spawnQuantity(o.spawnQuantity),
      minAngle(o.minAngle),
      maxAngle(o.maxAngle),
      birthColor(o.birthColor),
      deathColor(o.deathColor),
      colorCurve(o.colorCurve),
      birthScale(o.birthScale),
      deathScale(o.deathScale),
      scaleVariation(o.scaleVariation),
      scaleCurve(o.scaleCurve),
      random(o.random) {}

void UIParticleSystem::Awake() {
    if (engine::GameObject* t = particlePrefab.Get()) t->SetActive(false);
}

void UIParticleSystem::OnDestroy() {
    particles.clear();
    particlesCount = 0;
}

void UIParticleSystem::Emit() {
    for (int i = 0; i < spawnQuantity; ++i) SpawnParticle();
}

void UIParticleSystem::GameUpdate() {
    const float dt = engine::Time::DeltaTime();
    // Runs from the back because UpdateParticle may erase its entry; only entries already updated
    // shift down, so none is skipped or updated twice.
    for (std::size_t i = particles.size(); i-- > 0;) UpdateParticle(i, dt);
    if (!emit) return;
    if (burst) {
        // Nothing here clears burstEmited, so switching emit off and on does not bring a second
        // burst. A direct call to Emit is not held back by it.
        if (!burstEmited) Emit();
        burstEmited = true;
    } else {
        Emit();
    }
}

float UIParticleSystem::Value() { return random ? random->Value() : engine::Random::value(); }

// The factor turns degrees into radians. Sine goes to x and cosine to y, so 0 points up and 90
// gives (1, 0), to the right.
Vector2 UIParticleSystem::GetRandomDirection() {
    float theta = (minAngle + (maxAngle - minAngle) * Value()) * 0.0174532924f;
    return {std::sin(theta), std::cos(theta)};
}

void UIParticleSystem::SpawnParticle() {
    engine::GameObject* prefab = particlePrefab.Get();
    engine::RectTransform* parent = particleParent.Get();
    if (!prefab || !parent) return;
    engine::GameObject* go = engine::Instantiate(prefab, parent->gameObject());
    go->SetActive(true);
    auto* rt = engine::RectTransform::Of(go);
    rt->localScale = {birthScale, birthScale, 1};
    rt->SetLocalPosition(parent->localPosition());
    Particle p;
    p.gameObject = go;
    p.image = go->GetComponent<engine::Image>();
    if (p.image) p.image->color = birthColor;
    // Value() - 0.5 centres the offset: a variation of 900 spreads x from -450 to 450. Each spawn
    // makes four draws (x, y, angle, scale) whatever the settings, so changing their order or
    // number changes what a seed produces.
    Vector3 o{positionVariation.x * (Value() - 0.5f), positionVariation.y * (Value() - 0.5f), 1};
    Vector3 origin = emitPosition ? emitPosition->localPosition() : Vector3{0, 0, 0};
    p.position = origin + o;
    p.lifeTime = p.lifeRemaining = lifeTime;
    p.velocity = velocity;
    p.direction = GetRandomDirection();
    if (radialDirection) {
        // The offset's z is 1, so m is at least 1 and a zero positionVariation causes no division
        // by zero; the direction is then (0, 0) and the particle stays in place.
        float m = o.Magnitude();
        p.direction = {o.x / m, o.y / m};
    }
    p.birthColor = birthColor;
    p.deathColor = deathColor;
    // Negative draws are cut to 0, so about half the particles keep the base size. The same v goes
    // to both ends of the life.
    float v = std::max(scaleVariation * (Value() - 0.5f), 0.0f);
    p.birthScale = birthScale + v;
    p.deathScale = deathScale + v;
    particles.push_back(p);
    ++particlesCount;
}

bool UIParticleSystem::UpdateParticle(std::size_t index, float dt) {
    Particle& p = particles[index];
    engine::GameObject* go = p.gameObject.Get();
    if (!go) {  // destroyed from outside
        RemoveParticle(index);
        return false;
    }
    p.lifeRemaining -= dt;
    p.position = p.position + Vector3{p.direction.x, p.direction.y, 0} * (p.velocity * dt);
    auto* rt = engine::RectTransform::Of(go);
    rt->SetLocalPosition(p.position);
    // A particle without a lifetime is at its death values (no 0/0).
    const float f = p.lifeTime > 0 ? p.lifeRemaining / p.lifeTime : 0;
    // f falls from 1 at birth to 0 at death, so a curve value of 1 means the birth look. With
    // scales 1 and 0.4 and a linear curve, f = 0.5 gives 0.4 + 0.6 * 0.5 = 0.7.
    float s = std::clamp(scaleCurve.Evaluate(f), 0.0f, 1.0f);
    float scale = p.deathScale + (p.birthScale - p.deathScale) * s;
    rt->localScale = {scale, scale, 1};
    float c = std::clamp(colorCurve.Evaluate(f), 0.0f, 1.0f);
    if (engine::Image* img = p.image.Get()) img->color = engine::LerpColor(p.deathColor, p.birthColor, c);
    // Checked after the final look is applied, so the object ends at its death values.
    // RemoveParticle erases the entry p refers to, so p must not be used after it.
    if (p.lifeRemaining <= 0) {
        RemoveParticle(index);
        return false;
    }
    return true;
}

void UIParticleSystem::RemoveParticle(std::size_t index) {
    if (engine::GameObject* go = particles[index].gameObject.Get()) engine::Destroy(go);
    particles.erase(particles.begin() + static_cast<std::ptrdiff_t>(index));
    --particlesCount;
}
