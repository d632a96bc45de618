#pragma once

// A two-dimensional integer vector (banner sizes, roulette prize ids, directions).
//
//   IntVector v(5, 3);
//   IntVector h = v / IntVector(2, 2);    // (2, 2): halves round to even
//   v.ToString();                         // "(5,3)"

#include <cstddef>
#include <functional>
#include <limits>
#include <string>

struct IntVector {
    int X = 0;
    int Y = 0;

    constexpr IntVector() = default;
    constexpr IntVector(int x, int y) : X(x), Y(y) {}

    // Component results are computed in 64 bits and clamped to the int range
    // (so -(INT_MIN) and Abs of INT_MIN give INT_MAX, not an overflow).
    static constexpr int Clamped(long long v) {
        return v > std::numeric_limits<int>::max()   ? std::numeric_limits<int>::max()
               : v < std::numeric_limits<int>::min() ? std::numeric_limits<int>::min()
                                                     : static_cast<int>(v);
    }

    friend constexpr bool operator==(const IntVector&, const IntVector&) = default;
    friend constexpr IntVector operator+(IntVector a, IntVector b) {
        return {Clamped(0LL + a.X + b.X), Clamped(0LL + a.Y + b.Y)};
    }
    friend constexpr IntVector operator-(IntVector a, IntVector b) {
        return {Clamped(0LL + a.X - b.X), Clamped(0LL + a.Y - b.Y)};
    }
    friend constexpr IntVector operator-(IntVector a) {
        return {Clamped(-(0LL + a.X)), Clamped(-(0LL + a.Y))};
    }
    friend constexpr IntVector operator*(IntVector a, IntVector b) {
        return {Clamped(1LL * a.X * b.X), Clamped(1LL * a.Y * b.Y)};
    }
    friend constexpr IntVector operator*(IntVector a, int k) {
        return {Clamped(1LL * a.X * k), Clamped(1LL * a.Y * k)};
    }
    friend constexpr IntVector operator*(int k, IntVector a) { return a * k; }
    // Divides as floats and rounds each quotient to the nearest integer, a half to
    // the even neighbour. A quotient out of the int range (division by 0) saturates;
    // 0/0 gives 0.
    friend IntVector operator/(IntVector a, IntVector b);

    IntVector Abs() const;
    bool isSquared() const;
    // Replaces each component by its sign.
    void Normalize();
    std::string ToString() const;
    std::size_t Hash() const;

    static const IntVector Zero;
    static const IntVector DIR_NONE;
    static const IntVector DIR_HORIZONTAL_FW;
    static const IntVector DIR_VERTICAL_FW;
    static const IntVector DIR_DIAGONAL_UP_FW;
    static const IntVector DIR_DIAGONAL_DOWN_FW;
    static const IntVector DIR_HORIZONTAL_BW;
    static const IntVector DIR_VERTICAL_BW;
    static const IntVector DIR_DIAGONAL_DOWN_BW;
    static const IntVector DIR_DIAGONAL_UP_BW;
};

template <>
struct std::hash<IntVector> {
    std::size_t operator()(const IntVector& v) const { return v.Hash(); }
};
