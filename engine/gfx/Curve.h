#pragma once
// Keyframed float curves evaluated with cubic Hermite segments.
//
//   engine::AnimationCurve c = engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
//   float v = c.Evaluate(0.25f);
// Outside the first and last key the curve holds the end values.

#include <nlohmann/json_fwd.hpp>
#include <vector>

namespace engine {

struct Keyframe {
    float time = 0;
    float value = 0;
    float inTangent = 0;
    float outTangent = 0;
};

class AnimationCurve {
  public:
    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Keyframe> keys);

    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);
    static AnimationCurve Constant(float t0, float t1, float v);

    float Evaluate(float time) const;
    // Adds a key keeping the keys sorted by time; a key at an existing time replaces it.
    void AddKey(const Keyframe& key);
    // Rewrites every tangent so each segment is a straight line.
    void SetCurveLinear();

    const std::vector<Keyframe>& keys() const { return keys_; }
    int length() const { return static_cast<int>(keys_.size()); }
    // Time of the last key (0 when empty).
    float Duration() const;

    // JSON form: [[time, value, inTangent, outTangent], ...] or [[time, value], ...]
    // (a curve with two-number keys is made linear).
    static AnimationCurve FromJson(const nlohmann::json& j);

  private:
    std::vector<Keyframe> keys_;
};

}  // namespace engine
