#pragma once
// Per-byte lookup tables for 32-bit pixels: what one drawing operation of a single colour does
// to each byte of a target pixel, as a function of that byte alone. Blending one colour over a
// surface (any SDL blend mode) changes every channel independently of the others, so four
// tables of 256 entries stand for the whole operation.
//
//   engine::ChannelTables t;   // t.byte[k][v]: byte k (0 lowest) holding v becomes this
//   engine::ApplyChannelTables(surface, rect, t);

#include <SDL2/SDL.h>

#include <cstdint>

namespace engine {

struct ChannelTables {
    std::uint8_t byte[4][256];
};

// A colour blended over the target keeps, in each byte, a part of what is there and adds its
// own: v -> add + floor(mul * v / 255), or add + (mul * v >> 8) as SDL's faster blitters round.
// Tables of that form are blended several pixels at a time.
struct LinearBytes {
    bool byShift = false;  // (mul * v) >> 8 instead of floor(mul * v / 255)
    std::uint8_t add[4]{};
    std::uint16_t mul[4]{};
};
// The form the tables follow for all 256 values of every byte, if either.
bool FindLinear(const ChannelTables& tables, LinearBytes& out);

// Rewrites each pixel of a 32-bit surface inside rect (cut to the surface's own bounds) through
// the tables. The surface is locked around the work when it must be.
void ApplyChannelTables(SDL_Surface* surface, const SDL_Rect& rect, const ChannelTables& tables);

}  // namespace engine
