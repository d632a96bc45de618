#pragma once

// A two-dimensional integer vector (banner sizes, roulette prize ids, directions).
//
//   IntVector v(5, 3);
//   IntVector h = v / IntVector(2, 2);    // (2, 2): halves round to even
//   v.ToString();                         // "(5,3)"

#include <cstddef>
#include <functional>
#include <string>

struct IntVector {
    int X = 0;
    int Y = 0;

    constexpr IntVector() = default;
    constexpr IntVector(int x, int y) : X(x), Y(y) {}

    friend constexpr bool operator==(const IntVector&, const IntVector&) = default;
    friend constexpr IntVector operator+(IntVector a, IntVector b) {
        return {a.X + b.X, a.Y + b.Y};
    }
    friend constexpr IntVector operator-(IntVector a, IntVector b) {
        return {a.X - b.X, a.Y - b.Y};
    }
    friend constexpr IntVector operator-(IntVector a) { return {-a.X, -a.Y}; }
    friend constexpr IntVector operator*(IntVector a, IntVector b) {
        return {a.X * b.X, a.Y * b.Y};
    }
    friend constexpr IntVector operator*(IntVector a, int k) { return {a.X * k, a.Y * k}; }
    friend constexpr IntVector operator*(int k, IntVector a) { return {a.X * k, a.Y * k}; }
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
