#pragma once

// An integer range, both ends included.
//
//   RangedInt r{2, 5};
//   int v = r.GetRandomValue();   // 2..5

struct RangedInt {
    int minValue = 0;
    int maxValue = 0;

    // Uniform in [minValue, maxValue] from a fresh time-seeded generator; minValue
    // when the range is reversed.
    int GetRandomValue() const;
};

// Marks a float field of a settings record as a range for the settings editor.
struct MinMaxRangeAttribute {
    MinMaxRangeAttribute(float min, float max) : Min(min), Max(max) {}
    float Min;
    float Max;
};
