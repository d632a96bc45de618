/*
 * Replaces each byte of the 32-bit pixels in a rectangle by its entry in one of four tables, in
 * place. FindLinear first looks for a multiply-and-add form that reproduces all four tables
 * exactly; if there is one and SSE2 is available, four pixels are done at a time. The plain table
 * lookup handles whatever remains, so both paths have to give identical bytes.
 */
#include "engine/gfx/ChannelTables.h"

#include <initializer_list>

#include "engine/gfx/RowBands.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {

namespace {

// floor(x / 255) for every x up to 255 * 256 (checked against the tables for each byte value).
inline unsigned Div255(unsigned x) { return (x + 1 + (x >> 8)) >> 8; }

// The sum is compared unwrapped with a byte, so a match also proves that c plus the scaled value
// stays within 255. The vector code relies on this.
bool Fits(const std::uint8_t* t, unsigned c, unsigned m, bool byShift) {
    for (unsigned v = 0; v < 256; ++v)
        if (c + (byShift ? (m * v) >> 8 : Div255(m * v)) != t[v]) return false;
    return true;
}

}  // namespace

// All four tables must fit with the same rounding, since the vector code uses one for the whole
// pixel. After a false return, out may be partly written.
bool FindLinear(const ChannelTables& tables, LinearBytes& out) {
    for (bool byShift : {false, true}) {
        bool all = true;
        for (int k = 0; k < 4 && all; ++k) {
            const std::uint8_t* t = tables.byte[k];
            bool found = false;
            // At v = 0 the product is 0, so the addend can only be t[0]. For t[0] 64 and t[255]
            // 191, division by 255 needs m 127 and the shift needs 128. Testing the end value
            // first spares a wrong m the full check.
            for (unsigned m = 0; m <= 256 && !found; ++m)
                if (t[0] + (byShift ? (m * 255) >> 8 : Div255(m * 255)) == t[255] && Fits(t, t[0], m, byShift)) {
                    out.add[k] = t[0];
                    out.mul[k] = static_cast<std::uint16_t>(m);
                    found = true;
                }
            all = found;
        }
        if (all) {
            out.byShift = byShift;
            return true;
        }
    }
    return false;
}

// This file is compiled with optimisation in every build type: it is the inner loop of every
// see-through rectangle the software renderer draws, several full screens a frame.
void ApplyChannelTables(SDL_Surface* surface, const SDL_Rect& rect, const ChannelTables& tables) {
    if (!surface || surface->format->BytesPerPixel != 4) return;
    const SDL_Rect all{0, 0, surface->w, surface->h};
    SDL_Rect r;
    if (!SDL_IntersectRect(&rect, &all, &r)) return;
    const bool lock = SDL_MUSTLOCK(surface);
    if (lock && SDL_LockSurface(surface) != 0) return;
    auto* base = static_cast<std::uint8_t*>(surface->pixels);
    LinearBytes form;
    const bool linear = FindLinear(tables, form);
    const std::uint8_t* add = form.add;
    const std::uint16_t* mul = form.mul;
    // Rows in bands side by side: each pixel depends on itself alone.
    RowBands::Shared().Run(r.h, long(r.w) * r.h, [&](int first, int last) {
    for (int y = r.y + first; y < r.y + last; ++y) {
        // The pitch is in bytes, so the row offset is added before the cast to pixels.
        auto* row = reinterpret_cast<std::uint32_t*>(base + static_cast<long>(y) * surface->pitch) + r.x;
        int x = 0;
#if defined(__SSE2__)
        if (linear) {
            // Four pixels at a time, each byte as the form says.
            const __m128i m = _mm_setr_epi16(short(mul[0]), short(mul[1]), short(mul[2]), short(mul[3]), short(mul[0]),
                                             short(mul[1]), short(mul[2]), short(mul[3]));
            const __m128i c = _mm_setr_epi8(char(add[0]), char(add[1]), char(add[2]), char(add[3]), char(add[0]),
                                            char(add[1]), char(add[2]), char(add[3]), char(add[0]), char(add[1]),
                                            char(add[2]), char(add[3]), char(add[0]), char(add[1]), char(add[2]),
                                            char(add[3]));
            const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1);
            const bool byShift = form.byShift;
            auto div255 = [&](__m128i v) {
                if (byShift) return _mm_srli_epi16(v, 8);
                return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, one), _mm_srli_epi16(v, 8)), 8);
            };
            for (; x + 4 <= r.w; x += 4) {
                __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
                // Products reach at most 256 * 255 = 65280, so the low 16 bits hold them whole.
                __m128i lo = div255(_mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), m));
                __m128i hi = div255(_mm_mullo_epi16(_mm_unpackhi_epi8(p, zero), m));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_add_epi8(_mm_packus_epi16(lo, hi), c));
            }
        }
#endif
        const std::uint8_t* t0 = tables.byte[0];
        const std::uint8_t* t1 = tables.byte[1];
        const std::uint8_t* t2 = tables.byte[2];
        const std::uint8_t* t3 = tables.byte[3];
        // Takes the leftover columns, or the whole row without a linear form: of 10 pixels, 8 are
        // done above and 2 here.
        for (; x < r.w; ++x) {
            const std::uint32_t p = row[x];
            row[x] = std::uint32_t(t0[p & 0xFF]) | std::uint32_t(t1[(p >> 8) & 0xFF]) << 8 |
                     std::uint32_t(t2[(p >> 16) & 0xFF]) << 16 | std::uint32_t(t3[p >> 24]) << 24;
        }
    }
    });
    // The bands write to the surface and use locals by reference, so they must all be finished by
    // now.
    if (lock) SDL_UnlockSurface(surface);
}

}  // namespace engine
