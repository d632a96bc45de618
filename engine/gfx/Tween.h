#pragma once
// Easing, interpolation and the critically damped smoothing used by counters.
//
//   float vel = 0;
//   shown = engine::SmoothDamp(shown, target, vel, 0.75f, dt);
//   engine::Tween t(0, 100, 0.5f, engine::Ease::OutQuad);
//   while (!t.Done()) value = t.Advance(dt);

#include <functional>
#include <limits>

namespace engine {

enum class Ease {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    OutBack,
    OutElastic
};

float Lerp(float a, float b, float t);  // t clamped to [0, 1]
float LerpUnclamped(float a, float b, float t);
float InverseLerp(float a, float b, float v);  // clamped to [0, 1]; 0 when a == b
float Clamp01(float v);
float ApplyEase(Ease ease, float t);  // t clamped to [0, 1]

// Critically damped spring towards target. velocity is kept by the caller.
// When the result would pass the target it lands on it with zero velocity.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                 float maxSpeed = std::numeric_limits<float>::infinity());

// A value moving from one number to another over a duration.
class Tween {
  public:
    Tween() = default;
    Tween(float from, float to, float duration, Ease ease = Ease::Linear);

    // Moves time forward and answers the new value.
    float Advance(float dt);
    float Value() const;
    bool Done() const { return elapsed_ >= duration_; }
    float Progress() const;

  private:
    float from_ = 0, to_ = 0, duration_ = 0, elapsed_ = 0;
    Ease ease_ = Ease::Linear;
};

}  // namespace engine
