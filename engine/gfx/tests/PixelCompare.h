#pragma once
// Pixel look-ups and comparisons of 32-bit surfaces, for the copy loops' fixtures.

#include <SDL2/SDL.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace pixeltest {

inline std::uint32_t& Pixel(SDL_Surface* s, int x, int y) {
    return *reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch + x * 4);
}

// How many pixels of two surfaces of one size differ; `first` tells the first of them, with
// each side under its name.
inline int Differences(SDL_Surface* a, SDL_Surface* b, std::string& first, const char* aName = "got",
                       const char* bName = "expected") {
    int n = 0;
    for (int y = 0; y < a->h; ++y)
        for (int x = 0; x < a->w; ++x)
            if (Pixel(a, x, y) != Pixel(b, x, y) && n++ == 0) {
                char buf[128];
                std::snprintf(buf, sizeof buf, "(%d,%d): %s %08X, %s %08X", x, y, aName, Pixel(a, x, y), bName,
                              Pixel(b, x, y));
                first = buf;
            }
    return n;
}

}  // namespace pixeltest
