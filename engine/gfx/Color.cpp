/*
 * Converts colours between float channels, bytes and hex text, and combines them channel by
 * channel. Hex output goes through ToByte, so a trip through text keeps 8 bits per channel and
 * flattens values outside 0 to 1.
 */
#include "engine/gfx/Color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace engine {

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

// Clamping comes first so the cast cannot wrap: 1.2 gives 255, and 0.5 gives 127.5, which rounds
// to 128.
std::uint8_t ToByte(float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

Color ColorFromRGBA8(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}

std::optional<Color> ColorFromHex(std::string_view hex) {
    if (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
    if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
    // Alpha starts at 255 so six digits give an opaque colour: "#FF8000" fills 255, 128, 0 and
    // leaves alpha alone.
    std::uint8_t c[4] = {0, 0, 0, 255};
    for (std::size_t i = 0; i < hex.size() / 2; ++i) {
        int hi = HexDigit(hex[2 * i]), lo = HexDigit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        c[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return ColorFromRGBA8(c[0], c[1], c[2], c[3]);
}

std::string ColorToHex(const Color& c) {
    // Exactly '#', eight digits and the terminating null.
    char buf[10];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", ToByte(c.r), ToByte(c.g), ToByte(c.b),
                  ToByte(c.a));
    return buf;
}

Color ColorMul(const Color& a, const Color& b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

Color LerpColor(const Color& a, const Color& b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

}  // namespace engine
