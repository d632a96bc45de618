#pragma once
// Colour helpers over engine::Color (float channels in [0, 1]).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Math.h"

namespace engine {

constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kBlack{0, 0, 0, 1};
constexpr Color kClear{0, 0, 0, 0};

Color ColorFromRGBA8(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255);
// "#RRGGBB" or "#RRGGBBAA" (the '#' is optional); nullopt when malformed.
std::optional<Color> ColorFromHex(std::string_view hex);
std::string ColorToHex(const Color& c);  // "#RRGGBBAA"
std::uint8_t ToByte(float channel);      // clamped, rounded
Color ColorMul(const Color& a, const Color& b);
Color LerpColor(const Color& a, const Color& b, float t);

}  // namespace engine
