/*
 * Implements the rounding division, magnitude, sign, text and hash operations of the integer
 * vector, and defines its constants. Quotients and magnitudes that leave the int range saturate
 * instead of overflowing.
 */
#include "framework/IntVector.h"

#include <cmath>
#include <limits>

namespace {

int RoundHalfEven(float quotient) {
    // NaN would fail both range tests below, and casting it to int is undefined.
    if (std::isnan(quotient)) return 0;
    double r = std::nearbyint(static_cast<double>(quotient));  // default mode: half to even
    if (r >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (r <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

int Sign(int v) {
    return (v > 0) - (v < 0);
}

}  // namespace

const IntVector IntVector::Zero{0, 0};
const IntVector IntVector::DIR_NONE{0, 0};
const IntVector IntVector::DIR_HORIZONTAL_FW{1, 0};
const IntVector IntVector::DIR_VERTICAL_FW{0, 1};
// Y grows downward: the UP diagonals carry -1.
const IntVector IntVector::DIR_DIAGONAL_UP_FW{1, -1};
const IntVector IntVector::DIR_DIAGONAL_DOWN_FW{1, 1};
const IntVector IntVector::DIR_HORIZONTAL_BW{-1, 0};
const IntVector IntVector::DIR_VERTICAL_BW{0, -1};
const IntVector IntVector::DIR_DIAGONAL_DOWN_BW{-1, 1};
const IntVector IntVector::DIR_DIAGONAL_UP_BW{-1, -1};

IntVector operator/(IntVector a, IntVector b) {
    return {RoundHalfEven(static_cast<float>(a.X) / static_cast<float>(b.X)),
            RoundHalfEven(static_cast<float>(a.Y) / static_cast<float>(b.Y))};
}

IntVector IntVector::Abs() const {
    // Adding 0LL widens before negating, so INT_MIN becomes 2147483648 and clamps to INT_MAX.
    return {Clamped(X < 0 ? -(0LL + X) : X), Clamped(Y < 0 ? -(0LL + Y) : Y)};
}

bool IntVector::isSquared() const {
    // 64 bits let INT_MIN be negated.
    const long long x = X, y = Y;
    return (x < 0 ? -x : x) == (y < 0 ? -y : y);
}

void IntVector::Normalize() {
    X = Sign(X);
    Y = Sign(Y);
}

std::string IntVector::ToString() const {
    return "(" + std::to_string(X) + "," + std::to_string(Y) + ")";
}

std::size_t IntVector::Hash() const {
    // No separator: (1, 23) and (12, 3) both hash "123", so equal hashes don't imply equal
    // vectors.
    return std::hash<std::string>{}(std::to_string(X) + std::to_string(Y));
}
