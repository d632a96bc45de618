#include "engine/gfx/ShineBand.h"

#include "engine/gfx/RowBands.h"

namespace engine {

void PaintShineBand(const SDL_Surface* src, SDL_Surface* out, float centre, float half) {
    const float W = static_cast<float>(src->w), H = static_cast<float>(src->h);
    // With 8-bit alpha on both sides the alpha is read and written straight from the pixel words.
    const SDL_PixelFormat* sf = src->format;
    const SDL_PixelFormat* of = out->format;
    const bool direct = sf->BytesPerPixel == 4 && sf->Amask != 0 && sf->Aloss == 0 && of->BytesPerPixel == 4 &&
                        of->Aloss == 0;
    const Uint32 white = SDL_MapRGBA(of, 255, 255, 255, 0);
    const float span = W + H * 0.5f;
    // Rows in bands side by side: each pixel depends on its own place and alpha alone.
    RowBands::Shared().Run(src->h, long(src->w) * src->h, [&](int first, int last) {
    for (int y = first; y < last; ++y) {
        auto* srow = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(src->pixels) + y * src->pitch);
        auto* drow = reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) + y * out->pitch);
        for (int x = 0; x < src->w; ++x) {
            // Position along x shifted by height.
            float u = (x + (H - y) * 0.5f) / span;
            float d = (u > centre ? u - centre : centre - u) / half;
            float k = d >= 1 ? 0 : (1 - d * d);
            if (direct) {
                const Uint32 a = (srow[x] & sf->Amask) >> sf->Ashift;
                drow[x] = white | (static_cast<Uint32>(static_cast<Uint8>(a * k)) << of->Ashift);
            } else {
                Uint8 r, g, b, a;
                SDL_GetRGBA(srow[x], sf, &r, &g, &b, &a);
                drow[x] = SDL_MapRGBA(of, 255, 255, 255, static_cast<Uint8>(a * k));
            }
        }
    }
    });
}

}  // namespace engine
