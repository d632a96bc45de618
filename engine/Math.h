/*
 * Provides small float value types whose arithmetic works component by component and returns new
 * values. Everything except the Magnitude methods, which call std::sqrt, is constexpr.
 */
#pragma once

// Small value types shared by the engine and the screens.
//   engine::Rect safe{0, 80, 1080, 1740};  // x, y (bottom-left origin), width, height

#include <cmath>

namespace engine {

struct Vector2 {
    float x = 0, y = 0;
    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
    // The divisor is not checked; zero gives infinities or NaN under IEEE floats.
    constexpr Vector2 operator/(float s) const { return {x / s, y / s}; }
    constexpr Vector2& operator+=(Vector2 o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    constexpr Vector2& operator-=(Vector2 o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    // Exact comparison without tolerance: results that differ by rounding are unequal, and a NaN
    // component makes a vector unequal even to itself.
    constexpr bool operator==(const Vector2&) const = default;
    float Magnitude() const { return std::sqrt(x * x + y * y); }
};

struct Vector3 {
    float x = 0, y = 0, z = 0;
    constexpr Vector3() = default;
    // z may be left out, so a 2D position gives a point at depth 0.
    constexpr Vector3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
    constexpr Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr bool operator==(const Vector3&) const = default;
    float Magnitude() const { return std::sqrt(x * x + y * y + z * z); }
};

// Colour with float channels in 0..1.
struct Color {
    // A default colour is opaque white.
    float r = 1, g = 1, b = 1, a = 1;
    constexpr bool operator==(const Color&) const = default;
};

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    constexpr float xMax() const { return x + width; }
    constexpr float yMax() const { return y + height; }
    // Half-open: for {0, 80, 1080, 1740}, y = 80 is inside and y = 1820 outside, so a point on the
    // shared edge of two adjoining rectangles belongs to one of them. A zero width or height
    // contains nothing.
    constexpr bool Contains(Vector2 p) const {
        return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
    }
    constexpr bool operator==(const Rect&) const = default;
};

}  // namespace engine
