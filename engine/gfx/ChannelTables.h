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

// Rewrites each pixel of a 32-bit surface inside rect (cut to the surface's own bounds) through
// the tables. The surface is locked around the work when it must be.
void ApplyChannelTables(SDL_Surface* surface, const SDL_Rect& rect, const ChannelTables& tables);

}  // namespace engine
