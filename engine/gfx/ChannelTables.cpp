#include "engine/gfx/ChannelTables.h"

namespace engine {

// This file is compiled with optimisation in every build type: it is the inner loop of every
// see-through rectangle the software renderer draws, several full screens a frame.
void ApplyChannelTables(SDL_Surface* surface, const SDL_Rect& rect, const ChannelTables& tables) {
    if (!surface || surface->format->BytesPerPixel != 4) return;
    const SDL_Rect all{0, 0, surface->w, surface->h};
    SDL_Rect r;
    if (!SDL_IntersectRect(&rect, &all, &r)) return;
    const bool lock = SDL_MUSTLOCK(surface);
    if (lock && SDL_LockSurface(surface) != 0) return;
    const std::uint8_t* t0 = tables.byte[0];
    const std::uint8_t* t1 = tables.byte[1];
    const std::uint8_t* t2 = tables.byte[2];
    const std::uint8_t* t3 = tables.byte[3];
    auto* base = static_cast<std::uint8_t*>(surface->pixels);
    for (int y = r.y; y < r.y + r.h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(base + static_cast<long>(y) * surface->pitch) + r.x;
        for (int x = 0; x < r.w; ++x) {
            const std::uint32_t p = row[x];
            row[x] = std::uint32_t(t0[p & 0xFF]) | std::uint32_t(t1[(p >> 8) & 0xFF]) << 8 |
                     std::uint32_t(t2[(p >> 16) & 0xFF]) << 16 | std::uint32_t(t3[p >> 24]) << 24;
        }
    }
    if (lock) SDL_UnlockSurface(surface);
}

}  // namespace engine
