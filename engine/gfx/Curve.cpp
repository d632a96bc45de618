/*
 * Builds, edits and samples a curve held as keys in ascending time order. Evaluate finds its
 * segment by binary search, so the constructor and AddKey both keep that order. FromJson checks
 * the shape of the data, then builds through the constructor.
 */
#include "engine/gfx/Curve.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace engine {

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) : keys_(std::move(keys)) {
    // The stable sort leaves keys with equal times in the order given, which Evaluate sees as a
    // step in value.
    std::stable_sort(keys_.begin(), keys_.end(),
                     [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    // Equal times would divide by zero, so they get a flat slope.
    float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.0f;
    return AnimationCurve({{t0, v0, 0, slope}, {t1, v1, slope, 0}});
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
    return AnimationCurve({{t0, v0, 0, 0}, {t1, v1, 0, 0}});
}

AnimationCurve AnimationCurve::Constant(float t0, float t1, float v) {
    return AnimationCurve({{t0, v, 0, 0}, {t1, v, 0, 0}});
}

float AnimationCurve::Evaluate(float time) const {
    if (keys_.empty()) return 0.0f;
    if (time <= keys_.front().time) return keys_.front().value;
    if (time >= keys_.back().time) return keys_.back().value;
    // Finds the first key later than time. The two returns above leave only times strictly between
    // the ends, so both this key and the one before it exist.
    auto it = std::upper_bound(keys_.begin(), keys_.end(), time,
                               [](float t, const Keyframe& k) { return t < k.time; });
    const Keyframe& b = *it;
    const Keyframe& a = *(it - 1);
    float dt = b.time - a.time;
    if (dt <= 0.0f) return b.value;
    float s = (time - a.time) / dt;
    float s2 = s * s;
    float s3 = s2 * s;
    float h00 = 2 * s3 - 3 * s2 + 1;
    float h10 = s3 - 2 * s2 + s;
    float h01 = -2 * s3 + 3 * s2;
    float h11 = s3 - s2;
    // Tangents are slopes per unit of time while s runs from 0 to 1, hence the factor dt.
    // EaseInOut(0, 0, 1, 1) at 0.25 has zero tangents and h01 = 0.15625, so it returns 0.15625.
    return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

void AnimationCurve::AddKey(const Keyframe& key) {
    auto it = std::lower_bound(keys_.begin(), keys_.end(), key.time,
                               [](const Keyframe& k, float t) { return k.time < t; });
    if (it != keys_.end() && it->time == key.time) {
        *it = key;
    } else {
        keys_.insert(it, key);
    }
}

void AnimationCurve::SetCurveLinear() {
    // Writing i + 1 < size avoids unsigned wraparound on an empty curve. The first inTangent and
    // last outTangent stay as they were; Evaluate reads neither.
    for (std::size_t i = 0; i + 1 < keys_.size(); ++i) {
        float dt = keys_[i + 1].time - keys_[i].time;
        float slope = dt > 0 ? (keys_[i + 1].value - keys_[i].value) / dt : 0.0f;
        keys_[i].outTangent = slope;
        keys_[i + 1].inTangent = slope;
    }
}

float AnimationCurve::Duration() const {
    return keys_.empty() ? 0.0f : keys_.back().time;
}

AnimationCurve AnimationCurve::FromJson(const nlohmann::json& j) {
    if (!j.is_array()) throw std::invalid_argument("curve: expected an array of keys");
    std::vector<Keyframe> keys;
    bool linear = false;
    for (const auto& k : j) {
        if (!k.is_array() || (k.size() != 2 && k.size() != 4))
            throw std::invalid_argument("curve: a key is [time, value] or [time, value, in, out]");
        Keyframe key{k[0].get<float>(), k[1].get<float>(), 0, 0};
        if (k.size() == 4) {
            key.inTangent = k[2].get<float>();
            key.outTangent = k[3].get<float>();
        } else {
            linear = true;
        }
        keys.push_back(key);
    }
    AnimationCurve c(std::move(keys));
    // One two-number key makes the whole curve linear, replacing tangents given by other keys.
    // This runs after the constructor has sorted, because each slope depends on the neighbouring
    // key.
    if (linear) c.SetCurveLinear();
    return c;
}

}  // namespace engine
