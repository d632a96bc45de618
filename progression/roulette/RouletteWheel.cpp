/*
 * The result is settled before any motion: CalculateSpinResult turns the drawn number into a stop
 * fraction, CalculateAmountOfDegrees turns that into a distance, and AngleAt and FinalAngle turn
 * the distance into angles. TickRule and LightChase carry state from call to call, so Reset and
 * Init come before the first Set and Step.
 */
#include "progression/roulette/RouletteWheel.h"

#include <algorithm>
#include <cmath>

namespace roulette {

float EaseOutCubic(float t) {
    t = std::clamp(t, 0.f, 1.f);
    const float u = 1 - t;
    return 1 - u * u * u;
}

float Mod360(float d) {
    float m = std::fmod(d, 360.f);
    if (m < 0) m += 360.f;
    // A tiny negative remainder plus 360 can round to 360 itself, which is outside the range.
    if (m >= 360.f) m -= 360.f;
    return m;
}

SpinDraw CalculateSpinResult(const Roulette_Loot_Table& table, bool autoSize, bool middleSlice, float r, float m) {
    SpinDraw d;
    d.DataSpinResult = r;
    d.Index = std::max(0, RouletteLootManager::Draw(table, r));
    if (!autoSize) {
        d.SpinResult = r;
    } else {
        // An empty table counts as one slice, so nothing divides by 0. Index 2 of 8 with
        // middleSlice gives 2.5 / 8 = 0.3125.
        const float n = static_cast<float>(std::max<std::size_t>(1, table.Loots.size()));
        d.SpinResult = (static_cast<float>(d.Index) + (middleSlice ? 0.5f : m)) / n;
    }
    return d;
}

// For z = 30, spinResult = 0.25 and 3 turns, left gives 1020 and right 1500; 30 - 1020 and 30 +
// 1500 both come to 90.
float CalculateAmountOfDegrees(bool right, float z, float spinResult, int turns) {
    const float S = spinResult * 360.f;
    if (!right) return z + 360.f * static_cast<float>(turns) + S - 180.f;
    return (360.f - z) + 360.f * static_cast<float>(turns) + (360.f - S) - 180.f;
}

float AngleAt(bool right, float offset, float D, float p) {
    if (right) {
        float a = offset + p * D;
        while (a >= 360.f) a -= 360.f;
        return a;
    }
    float a = p * D - offset;
    while (a >= 360.f) a -= 360.f;
    return -a;
}

float FinalAngle(bool right, float offset, float D) { return right ? offset + D : offset - D; }

void TickRule::Reset(float angle) {
    currentRotZ = std::fabs(angle);
    deltaSoundZ = 0;
    soundFrame = 0;
}

bool TickRule::Set(float v) {
    const float step = std::fabs(std::fabs(v) - currentRotZ);
    currentRotZ = std::fabs(v);
    deltaSoundZ += step;
    // Degrees go on adding up during the silent frames, so a fast wheel ticks again once
    // soundFrame is back at 0.
    if (step >= 5 && deltaSoundZ >= 60) {
        if (soundFrame > 0) {
            --soundFrame;
            return false;
        }
        soundFrame = 4;
        deltaSoundZ = 0;
        return true;
    }
    if (soundFrame > 0) --soundFrame;
    return false;
}

void LightChase::Init(int lights) {
    lit.clear();
    for (int i = 0; i < lights / 3; ++i) lit.push_back(3 * i);
}

void LightChase::Step(bool right, int lights) {
    for (int& i : lit) {
        i += right ? 1 : -1;
        if (i < 0) i = lights - 1;
        if (i > lights - 1) i = 0;
    }
}

bool LightChase::IsOn(int index) const { return std::find(lit.begin(), lit.end(), index) != lit.end(); }

}  // namespace roulette
