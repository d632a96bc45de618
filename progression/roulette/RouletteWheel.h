#pragma once

// The wheel's arithmetic, apart from any screen: where a spin stops, how far it turns, the
// angle along its eased motion, the tick sound's rule and the running lights' chase. The wheel
// view (progression/roulette/screens) drives these frame by frame.
//
//   SpinDraw d = CalculateSpinResult(table, true, true, r, 0.5f);      // r: the drawn number
//   float D = CalculateAmountOfDegrees(right, z, d.SpinResult, turns); // z: angle now
//   float rest = Mod360(FinalAngle(right, z, D));                      // 180 - 360 * SpinResult
//
// Angles are degrees counter-clockwise on the screen. The slices fill counter-clockwise from
// the wheel's bottom, so at rest the winning point stands at the top, under the pointer.

#include <functional>
#include <vector>

#include "progression/roulette/RouletteLoot.h"

namespace roulette {

// What callers ask for.
enum class RouletteDirection { Random = 0, Right = 1, Left = 2, Default = 3 };
// The wheel's own setting.
enum class RouletteDirection_internal { Random = 0, Right = 1, Left = 2 };
enum class RotationState { Stopped = 0, Infinte = 1, Finite = 2 };

// The eased progress of a spin over [0, 1] (the wheel's first curve).
using AnimCurve = std::function<float(float)>;
// Quick at the start, slowing to rest: 1 - (1 - t)^3.
float EaseOutCubic(float t);

// Angle in [0, 360).
float Mod360(float degrees);

// Where the wheel stops for the drawn number r, and which slice wins.
struct SpinDraw {
    float SpinResult = 0;      // fraction of a turn
    float DataSpinResult = 0;  // r
    int Index = 0;             // the winning slice (the first when none wins by the sums)
};
// With autoSize every slice has the same size, and the stop fraction is (i + m) / n, m = 0.5
// with middleSlice, else `m`. Without, the slices have their chances' sizes and it is r.
SpinDraw CalculateSpinResult(const Roulette_Loot_Table& table, bool autoSize, bool middleSlice, float r, float m);

// Degrees to turn from the angle z (0 <= z < 360) so the wheel rests at 180 - 360 * spinResult.
float CalculateAmountOfDegrees(bool spinToRight, float z, float spinResult, int turns);
// The angle at eased progress p of a spin from `offset` over `totalDegrees`, kept in a turn.
float AngleAt(bool spinToRight, float offset, float totalDegrees, float p);
// The angle set at the end: offset + D to the right, offset - D to the left.
float FinalAngle(bool spinToRight, float offset, float totalDegrees);

// The tick sound: at most every fifth frame, after at least 60 degrees, and only while the
// wheel turns at least 5 degrees a frame.
struct TickRule {
    float currentRotZ = 0;  // last angle set, as an absolute value
    float deltaSoundZ = 0;  // degrees since the last tick
    int soundFrame = 0;     // frames to stay silent
    void Reset(float angle);
    // Records the new angle; true when a tick plays.
    bool Set(float angle);
};

// The running lights: floor(L / 3) lit, indices 0, 3, 6, ..., all moving one step at a time.
struct LightChase {
    std::vector<int> lit;
    void Init(int lights);
    void Step(bool right, int lights);
    bool IsOn(int index) const;
};

}  // namespace roulette
