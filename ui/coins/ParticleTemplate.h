#pragma once

// The coin burst's object template "Particles/ParticleSystem": an overlay canvas above every
// screen with the ParticleManager, the node coins fly under and the coin template (the "Coin"
// image on a weightless 2D body with a "Sparkle" trail). Registered for the current engine.
void RegisterParticleTemplate();

// The template's name, as the shipped "ParticleManagerSettings" give it.
inline constexpr const char* kParticleTemplateName = "Particles/ParticleSystem";
