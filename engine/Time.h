#pragma once

// Frame clocks, advanced once per frame by the engine.
//   pos += speed * engine::Time::DeltaTime();          // scaled: 0 while TimeScale() is 0
//   timer += engine::Time::UnscaledDeltaTime();        // runs on while time is stopped
//   engine::Time::SetTimeScale(0);                     // stops scaled time and scaled waits
//
// Headless runs step exactly 1/60 s of unscaled time per frame; the window measures real frame
// time (capped at MaximumDeltaTime for the scaled clock).

#include <cstdint>

namespace engine {

class Time {
  public:
    static float DeltaTime();
    static float UnscaledDeltaTime();
    static float TimeScale();
    // Negative values are taken as 0.
    static void SetTimeScale(float scale);
    // The physics step (0.02 s by default); callers set it to 0 while time is stopped.
    static float FixedDeltaTime();
    static void SetFixedDeltaTime(float step);
    static float MaximumDeltaTime() { return 1.0f / 3.0f; }
    // Scaled seconds since the engine started.
    static double SinceStart();
    // Unscaled seconds since the engine started (the frame clock, not the wall clock).
    static double UnscaledSinceStart();
    // Wall-clock seconds since the engine started.
    static double RealtimeSinceStartup();
    // Frames begun since the engine started (1 during the first frame).
    static std::uint64_t FrameCount();

    // Engine use.
    static void Reset();
    static void BeginFrame(double unscaledDelta);
};

}  // namespace engine
