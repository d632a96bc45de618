/*
 * Provides interpolation, easing curves and damped smoothing as plain functions, and a small timer
 * that runs a value along a curve. Tween stores only its elapsed time; each value is worked out
 * afresh by turning that time into progress, easing it and interpolating between the ends.
 */
#include "engine/gfx/Tween.h"

#include <algorithm>
#include <cmath>

namespace engine {

float Clamp01(float v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}
float LerpUnclamped(float a, float b, float t) {
    return a + (b - a) * t;
}
float Lerp(float a, float b, float t) {
    return LerpUnclamped(a, b, Clamp01(t));
}
float InverseLerp(float a, float b, float v) {
    return a == b ? 0.0f : Clamp01((v - a) / (b - a));
}

float ApplyEase(Ease ease, float t) {
    t = Clamp01(t);
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return 1 - (1 - t) * (1 - t);
        case Ease::InOutQuad:
            return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
        case Ease::InCubic:
            return t * t * t;
        case Ease::OutCubic:
            return 1 - (1 - t) * (1 - t) * (1 - t);
        case Ease::InOutCubic:
            return t < 0.5f ? 4 * t * t * t : 1 - 4 * (1 - t) * (1 - t) * (1 - t);
        // Overshoots before settling: at t = 0.5, u is -0.5 and the result is about 1.088.
        case Ease::OutBack: {
            const float c1 = 1.70158f, c3 = c1 + 1;
            float u = t - 1;
            return 1 + c3 * u * u * u + c1 * u * u;
        }
        case Ease::OutElastic: {
            // The formula gives about 1.0005 at t = 1, so both ends are returned exactly.
            if (t == 0 || t == 1) return t;
            const float c4 = 2.0943951f;  // 2*pi/3
            return std::pow(2.0f, -10 * t) * std::sin((t * 10 - 0.75f) * c4) + 1;
        }
    }
    return t;
}

float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                 float maxSpeed) {
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float originalTarget = target;
    float maxChange = maxSpeed * smoothTime;
    change = std::clamp(change, -maxChange, maxChange);
    target = current - change;
    float tmp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * tmp) * e;
    float out = target + (change + tmp) * e;
    // True when the result lies beyond the target on the side away from the start.
    if ((originalTarget - current > 0.0f) == (out > originalTarget)) {
        out = originalTarget;
        velocity = deltaTime > 0 ? (out - originalTarget) / deltaTime : 0.0f;
    }
    return out;
}

Tween::Tween(float from, float to, float duration, Ease ease)
    : from_(from), to_(to), duration_(std::max(0.0f, duration)), ease_(ease) {}

float Tween::Progress() const {
    // A zero duration counts as finished, which also avoids dividing by zero.
    return duration_ <= 0 ? 1.0f : Clamp01(elapsed_ / duration_);
}

float Tween::Value() const {
    // Must be unclamped, or the overshoot of OutBack and OutElastic would be cut off.
    return LerpUnclamped(from_, to_, ApplyEase(ease_, Progress()));
}

float Tween::Advance(float dt) {
    // Negative steps are ignored, and time stops at the duration.
    elapsed_ = std::min(duration_, elapsed_ + std::max(0.0f, dt));
    return Value();
}

}  // namespace engine
