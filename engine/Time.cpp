/*
 * Keeps one process-wide set of frame clocks. BeginFrame must run once at the start of each frame;
 * it alone advances them, and the getters return what it stored. The real-time reading bypasses it
 * and asks the steady clock.
 */
#include "engine/Time.h"

#include <algorithm>
#include <chrono>

namespace engine {
namespace {

struct Clock {
    float delta = 0;
    float unscaledDelta = 0;
    float scale = 1;
    float fixedDelta = 0.02f;
    double time = 0;
    double unscaledTime = 0;
    std::uint64_t frames = 0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

Clock g_clock;

}  // namespace

float Time::DeltaTime() {
    return g_clock.delta;
}
float Time::UnscaledDeltaTime() {
    return g_clock.unscaledDelta;
}
float Time::TimeScale() {
    return g_clock.scale;
}
void Time::SetTimeScale(float scale) {
    // A NaN fails the comparison too and becomes 0.
    g_clock.scale = scale > 0 ? scale : 0;
}
float Time::FixedDeltaTime() {
    return g_clock.fixedDelta;
}
void Time::SetFixedDeltaTime(float step) {
    g_clock.fixedDelta = step > 0 ? step : 0;
}
double Time::SinceStart() {
    return g_clock.time;
}
double Time::UnscaledSinceStart() {
    return g_clock.unscaledTime;
}
double Time::RealtimeSinceStartup() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - g_clock.start).count();
}
std::uint64_t Time::FrameCount() {
    return g_clock.frames;
}

void Time::Reset() {
    // Also restores the scale and the fixed step and restarts the real-time origin.
    g_clock = Clock{};
}

void Time::BeginFrame(double unscaledDelta) {
    if (unscaledDelta < 0) unscaledDelta = 0;
    ++g_clock.frames;
    g_clock.unscaledDelta = static_cast<float>(unscaledDelta);
    g_clock.unscaledTime += unscaledDelta;
    // The cap applies before the scale: 0.5 s at scale 2 gives 1/3 * 2 = 0.667 s.
    double scaled = std::min<double>(unscaledDelta, MaximumDeltaTime()) * g_clock.scale;
    g_clock.delta = static_cast<float>(scaled);
    g_clock.time += scaled;
}

}  // namespace engine
