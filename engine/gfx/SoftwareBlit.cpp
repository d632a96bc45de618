/*
 * Copies ARGB pictures onto an ARGB surface with blending or adding, either one to one or turned
 * by an angle. Both entry points cut the drawn area to the target and the clip first, then hand
 * rows to the shared RowBands, and each run of pixels ends in BlendSpan, which picks one of two
 * blend formulas. Turned copies first gather source pixels into a small stack buffer, so the blend
 * loops see straight runs in either case. An answer of false means that nothing was drawn and the
 * caller may draw by other means. ClearTiles lets a turned copy pass over stretches where the
 * picture has nothing to show.
 */
#include "engine/gfx/SoftwareBlit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/gfx/RowBands.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {

namespace {

// Surfaces that need locking (RLE ones, for example) are refused, because the loops read and write
// the pixel memory directly without a lock.
bool Argb(const SDL_Surface* s) {
    return s && s->format && s->format->format == SDL_PIXELFORMAT_ARGB8888 && !SDL_MUSTLOCK(s);
}

// The blend of SDL's per-pixel-alpha blitter: each byte (alpha too, with a factor of 255) is
// (s * a >> 8) + (d * (255 - a) >> 8); fully clear pixels leave the target, fully opaque ones
// replace it.
inline Uint32 ShiftBlend(Uint32 s, Uint32 d) {
    const Uint32 a = s >> 24;
    // Both ends need their own case: the shifted formula would turn an opaque 255 into 255 * 255
    // >> 8 = 254, and would darken the target under a clear pixel.
    if (a == 0) return d;
    if (a == 255) return s;
    const Uint32 inv = 255 - a;
    auto byte = [&](int shift, Uint32 factor) {
        // Example with a = 128, source 200 and target 100: (200 * 128 >> 8) + (100 * 127 >> 8) =
        // 100 + 49 = 149. In the alpha byte an opaque target gives 127 + 126 = 253, so alpha may
        // drop slightly.
        const Uint32 v = ((((s >> shift) & 255) * factor) >> 8) + ((((d >> shift) & 255) * inv) >> 8);
        return (v > 255 ? 255 : v) << shift;
    };
    return byte(24, 255) | byte(16, a) | byte(8, a) | byte(0, a);
}

void ShiftBlendSpan(const Uint32* s, Uint32* d, int n) {
    // The vector loop takes four pixels at a time and leaves the last zero to three to ShiftBlend.
    // Both must give identical bytes, or the result would depend on where a span starts and ends.
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_set1_epi16(0xFF);
    // Lanes 3 and 7 hold the two alphas; OR-ing 255 in there gives the alpha byte the source
    // factor 255, as ShiftBlend does.
    const __m128i alphaLanes = _mm_set_epi16(0xFF, 0, 0, 0, 0xFF, 0, 0, 0);
    const __m128i opaque = _mm_set1_epi32(255);
    for (; i + 4 <= n; i += 4) {
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i a = _mm_srli_epi32(sv, 24);
        const __m128i clear = _mm_cmpeq_epi32(a, zero), full = _mm_cmpeq_epi32(a, opaque);
        // Groups that are wholly clear or wholly opaque skip the arithmetic; a clear group does
        // not even load the target.
        if (_mm_movemask_epi8(clear) == 0xFFFF) continue;
        __m128i* out = reinterpret_cast<__m128i*>(d + i);
        if (_mm_movemask_epi8(full) == 0xFFFF) {
            _mm_storeu_si128(out, sv);
            continue;
        }
        const __m128i dv = _mm_loadu_si128(out);
        // Copies each alpha into both halves of its 32-bit lane; the unpacking then doubles that,
        // so all four 16-bit channels of a pixel carry its alpha.
        const __m128i a2 = _mm_or_si128(a, _mm_slli_epi32(a, 16));
        const __m128i aLo = _mm_unpacklo_epi32(a2, a2), aHi = _mm_unpackhi_epi32(a2, a2);
        auto half = [&](__m128i s16, __m128i d16, __m128i a16) {
            // Products reach at most 255 * 255 = 65025, which fits an unsigned 16-bit lane; the
            // shift has to be the logical one, since an arithmetic shift would read large products
            // as negative.
            const __m128i fs = _mm_srli_epi16(_mm_mullo_epi16(s16, _mm_or_si128(a16, alphaLanes)), 8);
            // For a value from 0 to 255, XOR with 255 is the same as 255 - a.
            const __m128i fd = _mm_srli_epi16(_mm_mullo_epi16(d16, _mm_xor_si128(a16, low)), 8);
            return _mm_add_epi16(fs, fd);
        };
        __m128i r = _mm_packus_epi16(half(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(dv, zero), aLo),
                                     half(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(dv, zero), aHi));
        // In a mixed group the formula ran on every pixel, so opaque ones are put back from the
        // source and clear ones from the target, matching the two early returns of ShiftBlend.
        r = _mm_or_si128(_mm_andnot_si128(_mm_or_si128(clear, full), r),
                         _mm_or_si128(_mm_and_si128(full, sv), _mm_and_si128(clear, dv)));
        _mm_storeu_si128(out, r);
    }
#endif
    for (; i < n; ++i) d[i] = ShiftBlend(s[i], d[i]);
}

inline Uint32 Div255(Uint32 x) { return x / 255; }

// SDL's general blitter: modulation, then the colour weighted by its alpha, then blended
// (x + (255 - a) * d / 255, alpha too) or added (cut at 255, alpha kept).
inline Uint32 GeneralBlend(Uint32 s, Uint32 d, bool add, SDL_Color mod) {
    Uint32 sR = (s >> 16) & 255, sG = (s >> 8) & 255, sB = s & 255, sA = s >> 24;
    Uint32 dR = (d >> 16) & 255, dG = (d >> 8) & 255, dB = d & 255, dA = d >> 24;
    // Modulation comes first because the weighting below uses the modulated alpha. Each product is
    // cut to a whole number before the next step; merging the divisions would round differently.
    sR = Div255(sR * mod.r);
    sG = Div255(sG * mod.g);
    sB = Div255(sB * mod.b);
    sA = Div255(sA * mod.a);
    if (sA < 255) {
        sR = Div255(sR * sA);
        sG = Div255(sG * sA);
        sB = Div255(sB * sA);
    }
    if (add) {
        dR = sR + dR > 255 ? 255 : sR + dR;
        dG = sG + dG > 255 ? 255 : sG + dG;
        dB = sB + dB > 255 ? 255 : sB + dB;
    } else {
        // No cut is needed here: a weighted colour is at most sA and the target's share at most
        // 255 - sA. With sA = 128, source 200 and target 100 this gives 100 + 49 = 149; an opaque
        // target stays at 128 + 127 = 255.
        dR = sR + Div255((255 - sA) * dR);
        dG = sG + Div255((255 - sA) * dG);
        dB = sB + Div255((255 - sA) * dB);
        dA = sA + Div255((255 - sA) * dA);
    }
    return dA << 24 | dR << 16 | dG << 8 | dB;
}

void GeneralBlendSpan(const Uint32* s, Uint32* d, int n, bool add, SDL_Color mod) {
    int i = 0;
#if defined(__SSE2__)
    // Sixteen-bit lanes, blue green red alpha per pixel; x / 255 is (x + 1 + (x >> 8)) >> 8 for
    // every product of two bytes.
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1), low = _mm_set1_epi16(0xFF);
    const __m128i alphaLanes = _mm_set_epi16(0xFF, 0, 0, 0, 0xFF, 0, 0, 0);
    // Arguments run from the highest lane to the lowest, so each factor meets its own channel in
    // the blue, green, red, alpha order of the unpacked pixels.
    const __m128i mods = _mm_set_epi16(mod.a, mod.r, mod.g, mod.b, mod.a, mod.r, mod.g, mod.b);
    const __m128i colours = _mm_set1_epi32(0x00FFFFFF);
    // At the largest product, 65025 + 1 + 254 = 65280 still fits 16 bits, and shifting by 8 gives
    // exactly 255.
    auto div255 = [&](__m128i x) {
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
    };
    auto half = [&](__m128i s16, __m128i d16) {
        s16 = div255(_mm_mullo_epi16(s16, mods));
        // Spreads the alpha lane of each pixel, already modulated, over its four lanes.
        const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF);
        // Weighted by its alpha (a no-op at 255, as SDL skips it there).
        s16 = div255(_mm_mullo_epi16(s16, _mm_or_si128(a, alphaLanes)));
        // Adding leaves the target out here; the sum is made on packed bytes in the loop below,
        // where a saturating add does the cut at 255.
        if (add) return s16;
        return _mm_add_epi16(s16, div255(_mm_mullo_epi16(d16, _mm_xor_si128(a, low))));
    };
    for (; i + 4 <= n; i += 4) {
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        __m128i* out = reinterpret_cast<__m128i*>(d + i);
        const __m128i dv = _mm_loadu_si128(out);
        __m128i r = _mm_packus_epi16(half(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(dv, zero)),
                                     half(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(dv, zero)));
        if (add) r = _mm_adds_epu8(_mm_and_si128(r, colours), dv);  // cut at 255, the target's alpha kept
        _mm_storeu_si128(out, r);
    }
#endif
    for (; i < n; ++i) d[i] = GeneralBlend(s[i], d[i], add, mod);
}

// rect is relative to the corner of the unturned picture. The sine is kept negated, so the pair
// turns a target place back to its source place.
struct Trig {
    SDL_Rect rect;
    double cangle, sangle;
};

// The size and place of the turned picture and the sine and cosine it is sampled with, as the
// renderer's turning computes them (corners at pixel centres; multiples of 90 degrees exact).
Trig SizeTrig(int width, int height, double angle, SDL_FPoint centre) {
    const double rad = angle * (M_PI / 180.0);
    const double sn = std::sin(rad), cs = std::cos(rad);
    auto turn = [&](double sx, double sy, double& dx, double& dy) {
        sx -= centre.x;
        sy -= centre.y;
        dx = cs * sx - sn * sy;
        dy = sn * sx + cs * sy;
        dx += centre.x;
        dy += centre.y;
    };
    double x0, x1, x2, x3, y0, y1, y2, y3;
    turn(0.5, 0.5, x0, y0);
    turn(width - 0.5, 0.5, x1, y1);
    turn(0.5, height - 0.5, x2, y2);
    turn(width - 0.5, height - 0.5, x3, y3);
    auto mn = [](double a, double b) { return a < b ? a : b; };
    auto mx = [](double a, double b) { return a > b ? a : b; };
    // Example: 100 x 50 turned by 90 degrees about (50, 25) has corner centres from 25.5 to 74.5
    // across and -24.5 to 74.5 down, so the rectangle is (25, -25) with size 50 x 100.
    const int minx = static_cast<int>(std::floor(mn(mn(x0, x1), mn(x2, x3))));
    const int maxx = static_cast<int>(std::ceil(mx(mx(x0, x1), mx(x2, x3))));
    const int miny = static_cast<int>(std::floor(mn(mn(y0, y1), mn(y2, y3))));
    const int maxy = static_cast<int>(std::ceil(mx(mx(y0, y1), mx(y2, y3))));
    Trig t{{minx, miny, maxx - minx, maxy - miny}, cs, -sn};
    int angle90 = static_cast<int>(angle / 90);
    // True for whole quarter turns only. Size, sine and cosine are then set exactly, since
    // rounding noise in the corners could add a pixel; the position still comes from the corners.
    // For -90 the quotient -1 becomes 3.
    if (angle90 == angle / 90) {
        angle90 %= 4;
        if (angle90 < 0) angle90 += 4;
        if (angle90 & 1) {
            t.rect.w = height;
            t.rect.h = width;
            t.cangle = 0;
            t.sangle = angle90 == 1 ? -1 : 1;
        } else {
            t.rect.w = width;
            t.rect.h = height;
            t.cangle = angle90 == 0 ? 1 : -1;
            t.sangle = 0;
        }
    }
    return t;
}

inline std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {  // b > 0
    // Plain division cuts towards zero, which is wrong for negative values here: -7 / 2 gives -3,
    // while this gives -4.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The i with 0 <= f0 + i * step < limit, as [lo, hi]; lo > hi when none.
void LinearRange(std::int64_t f0, std::int64_t step, std::int64_t limit, std::int64_t& lo, std::int64_t& hi) {
    // Only narrows the range passed in, so calls for x and y can follow one another and a range
    // made empty stays empty. With a step of 0 all values equal f0, so the range is kept whole or
    // emptied.
    if (step == 0) {
        if (f0 < 0 || f0 >= limit) lo = 1, hi = 0;
        return;
    }
    if (step > 0) {
        // Negating the floor gives a ceiling. For f0 = -5, step 2 and limit 10, lo is 3 (value 1)
        // and hi is 7 (value 9).
        lo = std::max(lo, -FloorDiv(f0, step));                // f0 + i*step >= 0
        hi = std::min(hi, FloorDiv(limit - 1 - f0, step));    // f0 + i*step <= limit - 1
    } else {
        // With a falling value the limits swap roles: f0 = 20, step -3 and limit 10 give lo = 4
        // (value 8) and hi = 6 (value 2).
        lo = std::max(lo, -FloorDiv(limit - 1 - f0, -step));  // f0 - i*|step| <= limit - 1
        hi = std::min(hi, FloorDiv(f0, -step));               // f0 - i*|step| >= 0
    }
}

// Pixels gathered per blend in a quarter turn; the buffer lies on the stack of each band.
constexpr int kChunk = 512;
// Side of the square blocks in which other angles are drawn, and the size of their buffer, so no
// run may be longer.
constexpr int kBlock = 64;

}  // namespace

// The blits must ask this first, as BlendSpan treats every mode other than ADD as a blend.
bool SoftwareBlendSupported(SDL_BlendMode mode) { return mode == SDL_BLENDMODE_BLEND || mode == SDL_BLENDMODE_ADD; }

void BlendSpan(const Uint32* src, Uint32* dst, int n, SDL_BlendMode mode, SDL_Color mod) {
    // The choice changes pixels, not just speed: half-clear pixels (alpha 128) over an opaque
    // target leave alpha 253 by the plain path and 255 by the general one.
    const bool plain = mod.r == 255 && mod.g == 255 && mod.b == 255 && mod.a == 255;
    if (mode == SDL_BLENDMODE_BLEND && plain) return ShiftBlendSpan(src, dst, n);
    GeneralBlendSpan(src, dst, n, mode == SDL_BLENDMODE_ADD, mod);
}

bool BlitPixelAlpha(const SDL_Surface* src, const SDL_Rect& from, SDL_Surface* dst, int x, int y,
                    const SDL_Rect& clip, SDL_BlendMode mode, SDL_Color mod) {
    if (!Argb(src) || !Argb(dst) || !SoftwareBlendSupported(mode)) return false;
    // The part cut to the picture (the place moving with it), then to the clip and the target.
    int sx = from.x, sy = from.y, w = from.w, h = from.h;
    // A part starting left of the picture loses those columns and lands further right: from.x =
    // -5, w = 20, x = 10 become sx = 0, w = 15, x = 15. sx is reset last because the other two
    // need its old value.
    if (sx < 0) w += sx, x -= sx, sx = 0;
    if (sy < 0) h += sy, y -= sy, sy = 0;
    w = std::min(w, src->w - sx);
    h = std::min(h, src->h - sy);
    SDL_Rect area{0, 0, dst->w, dst->h}, placed{x, y, w, h}, visible;
    // Nothing visible counts as drawn, so the caller does not try again another way.
    if (w <= 0 || h <= 0 || !SDL_IntersectRect(&area, &clip, &area) || !SDL_IntersectRect(&placed, &area, &visible))
        return true;
    // Skips the source columns and rows cut off at the target: placed at x = -10 and visible from
    // 0, reading starts 10 columns further in.
    sx += visible.x - x;
    sy += visible.y - y;
    RowBands::Shared().Run(visible.h, long(visible.w) * visible.h, [&](int first, int last) {
        for (int row = first; row < last; ++row) {
            const auto* s =
                reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(src->pixels) + (sy + row) * src->pitch) + sx;
            auto* d = reinterpret_cast<Uint32*>(static_cast<Uint8*>(dst->pixels) + (visible.y + row) * dst->pitch) +
                      visible.x;
            BlendSpan(s, d, visible.w, mode, mod);
        }
    });
    return true;
}

// Uses the same sizing as BlitTurned, so the bounds agree with what is drawn.
SDL_Rect TurnedBounds(int w, int h, double angle, SDL_FPoint centre) { return SizeTrig(w, h, angle, centre).rect; }

ClearTiles::ClearTiles(const SDL_Surface* picture) {
    // A refused picture leaves the sizes at 0 and sums_ empty; AnyShown then answers true for
    // everything.
    if (!Argb(picture) || picture->w <= 0 || picture->h <= 0) return;
    width_ = picture->w;
    height_ = picture->h;
    // Rounded up, so a partial tile at the edge counts: a width of 100 gives 7 tiles, the last 4
    // pixels wide.
    tilesX_ = (width_ + kTile - 1) / kTile;
    tilesY_ = (height_ + kTile - 1) / kTile;
    std::vector<unsigned char> shown(static_cast<std::size_t>(tilesX_) * tilesY_, 0);
    for (int y = 0; y < height_; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(picture->pixels) + y * picture->pitch);
        unsigned char* tiles = shown.data() + static_cast<std::size_t>(y / kTile) * tilesX_;
        for (int x = 0; x < width_; ++x)
            if (row[x] >> 24) tiles[x / kTile] = 1;
    }
    // One more column and row than there are tiles: the first of each stays zero, so neither the
    // filling nor the look-ups need a case for the edge.
    const std::size_t stride = static_cast<std::size_t>(tilesX_) + 1;
    sums_.assign(stride * (tilesY_ + 1), 0);
    // Each entry adds its own tile to the sums above and to the left, less the part counted in
    // both. With shown tiles on the diagonal of a 2 x 2 grid, the last entry is 1 + 1 + 1 - 1 = 2.
    for (int ty = 0; ty < tilesY_; ++ty)
        for (int tx = 0; tx < tilesX_; ++tx)
            sums_[(ty + 1) * stride + tx + 1] = shown[static_cast<std::size_t>(ty) * tilesX_ + tx] +
                                                sums_[ty * stride + tx + 1] + sums_[(ty + 1) * stride + tx] -
                                                sums_[ty * stride + tx];
}

bool ClearTiles::AnyShown(int x0, int y0, int x1, int y1) const {
    if (sums_.empty()) return true;
    const std::size_t stride = static_cast<std::size_t>(tilesX_) + 1;
    // Pixels become a half-open range of tiles: columns 10 to 20 touch tiles 0 and 1, so tx0 = 0
    // and tx1 = 2. Whole tiles are asked, so the answer may be true for a shown pixel just outside
    // the rectangle, but not false for one inside.
    const std::size_t tx0 = static_cast<std::size_t>(std::clamp(x0, 0, width_ - 1) / kTile);
    const std::size_t tx1 = static_cast<std::size_t>(std::clamp(x1, 0, width_ - 1) / kTile) + 1;
    const std::size_t ty0 = static_cast<std::size_t>(std::clamp(y0, 0, height_ - 1) / kTile);
    const std::size_t ty1 = static_cast<std::size_t>(std::clamp(y1, 0, height_ - 1) / kTile) + 1;
    return sums_[ty1 * stride + tx1] - sums_[ty0 * stride + tx1] - sums_[ty1 * stride + tx0] + sums_[ty0 * stride + tx0] > 0;
}

bool BlitTurned(const SDL_Surface* src, SDL_Surface* dst, const TurnedCopy& turn, const SDL_Rect& clip,
                SDL_BlendMode mode, SDL_Color mod, const ClearTiles* clear) {
    if (!Argb(src) || !Argb(dst) || !SoftwareBlendSupported(mode)) return false;
    const int W = src->w, H = src->h;
    // There is no scaling here, so the picture must already have the drawn size.
    if (W != turn.at.w || H != turn.at.h || W <= 0 || H <= 0) return false;
    const Trig t = SizeTrig(W, H, turn.angle, turn.centre);
    if (t.rect.w <= 0 || t.rect.h <= 0) return false;
    const SDL_Rect placed{turn.at.x + t.rect.x, turn.at.y + t.rect.y, t.rect.w, t.rect.h};
    SDL_Rect area{0, 0, dst->w, dst->h}, visible;
    if (!SDL_IntersectRect(&area, &clip, &area) || !SDL_IntersectRect(&placed, &area, &visible)) return true;
    const auto* pixels = static_cast<const Uint8*>(src->pixels);
    // Reads without a bounds check; each path below proves its coordinates before using it.
    auto at = [&](int x, int y) { return *reinterpret_cast<const Uint32*>(pixels + y * src->pitch + x * 4); };
    auto blend = [&](const Uint32* buffer, int n, int x, int y) {
        auto* d = reinterpret_cast<Uint32*>(static_cast<Uint8*>(dst->pixels) + y * dst->pitch) + x;
        BlendSpan(buffer, d, n, mode, mod);
    };
    const long drawn = long(visible.w) * visible.h;

    int angle90 = static_cast<int>(turn.angle / 90);
    if (angle90 == turn.angle / 90) {
        // Quarter turns read the picture straight: pixel (i, j) of the turned picture comes
        // from start + i * step + j * rowStep.
        angle90 %= 4;
        if (angle90 < 0) angle90 += 4;
        // ax and ay are the source step per target column; rx and ry are added after a full row of
        // columns. A negative sign starts reading from the far edge, and a flip reverses its axis.
        const int bx = turn.flipX ? -1 : 1, py = turn.flipY ? -1 : 1;
        int ax = 0, ay = 0, rx = 0, ry = 0, signx = 1, signy = 1;
        switch (angle90) {
            case 0: ax = bx; rx = -W * bx; ry = py; break;
            case 1: ay = -py; rx = bx; ry = H * py; signy = -1; break;
            case 2: ax = -bx; rx = W * bx; ry = -py; signx = signy = -1; break;
            default: ay = py; rx = -bx; ry = -H * py; signx = -1; break;
        }
        if (turn.flipX) signx = -signx;
        if (turn.flipY) signy = -signy;
        const int x0 = signx < 0 ? W - 1 : 0, y0 = signy < 0 ? H - 1 : 0;
        // For 90 degrees without flips this comes to (1, 0) and the start is (0, H - 1), so turned
        // pixel (i, j) reads source (j, H - 1 - i).
        const int stepRowX = t.rect.w * ax + rx, stepRowY = t.rect.w * ay + ry;
        // Every pixel read lies inside the picture when the corners do.
        for (int j : {0, t.rect.h - 1})
            for (int i : {0, t.rect.w - 1}) {
                const int x = x0 + i * ax + j * stepRowX, y = y0 + i * ay + j * stepRowY;
                if (x < 0 || y < 0 || x >= W || y >= H) return false;
            }
        RowBands::Shared().Run(visible.h, drawn, [&](int first, int last) {
            Uint32 buffer[kChunk];
            for (int row = visible.y + first; row < visible.y + last; ++row) {
                const int j = row - placed.y;
                for (int c = visible.x; c < visible.x + visible.w; c += kChunk) {
                    const int n = std::min(kChunk, visible.x + visible.w - c);
                    // Columns count from the turned picture's own left edge, which may lie outside
                    // the clip, so each chunk works out its start afresh.
                    const int i0 = c - placed.x;
                    int x = x0 + i0 * ax + j * stepRowX, y = y0 + i0 * ay + j * stepRowY;
                    for (int k = 0; k < n; ++k, x += ax, y += ay) buffer[k] = at(x, y);
                    blend(buffer, n, c, row);
                }
            }
        });
        return true;
    }

    // Other angles sample the nearest pixel in 16.16 fixed point from each turned pixel's centre;
    // the turned picture is clear where that falls outside.
    const int isin = static_cast<int>(t.sangle * 65536.0), icos = static_cast<int>(t.cangle * 65536.0);
    const int cx = static_cast<int>(turn.centre.x * 65536.0), cy = static_cast<int>(turn.centre.y * 65536.0);
    const int fpHalf = 1 << 15;
    // Last column and row, used to mirror samples for flips: in a width of 100, column 0 reads
    // column 99.
    const int sw = W - 1, sh = H - 1;
    // Each row's sampling start and the part of it inside the picture.
    struct Row {
        // Source position of column 0 of the turned row, in 16.16; lo and hi are the inclusive
        // columns, counted from the same place, that are both visible and inside the picture.
        int sdx, sdy;
        std::int64_t lo, hi;
    };
    // Filled before the bands start and only read by them.
    std::vector<Row> rows(static_cast<std::size_t>(visible.h));
    for (int k = 0; k < visible.h; ++k) {
        const int j = visible.y + k - placed.y;
        const double srcX = (t.rect.x + 0 + 0.5 - turn.centre.x);
        const double srcY = (t.rect.y + j + 0.5 - turn.centre.y);
        Row& r = rows[static_cast<std::size_t>(k)];
        // Taking off half a pixel turns a pixel centre into an index: with cosine 1 and sine 0,
        // column 0 at centre 0.5 gives exactly 0.
        r.sdx = static_cast<int>((icos * srcX - isin * srcY) + cx - fpHalf);
        r.sdy = static_cast<int>((isin * srcX + icos * srcY) + cy - fpHalf);
        // Starts from the visible columns, then each axis narrows it. The drawing loop steps by
        // the same integers, so every sample in lo to hi is inside the picture and needs no test.
        r.lo = visible.x - placed.x;
        r.hi = visible.x + visible.w - 1 - placed.x;
        LinearRange(r.sdx, icos, std::int64_t(W) << 16, r.lo, r.hi);
        LinearRange(r.sdy, isin, std::int64_t(H) << 16, r.lo, r.hi);
    }
    // Drawn in square blocks: the pixels a block reads lie close together in the picture, where
    // a whole row of the target would walk across it.
    // Bands of whole blocks run side by side: each writes its own rows. With the clear tiles,
    // runs of a quarter block are asked one by one.
    const ClearTiles* tiles = clear && clear->width() == W && clear->height() == H ? clear : nullptr;
    // With tiles, runs are 16 pixels, so small clear stretches can be skipped; without them a run
    // fills the block's width.
    const std::int64_t piece = tiles ? kBlock / 4 : kBlock;
    const std::int64_t first = visible.x - placed.x, last = visible.x + visible.w - 1 - placed.x;
    // Run is given blocks here, not rows, while the size stays in pixels. 150 visible rows make 3
    // blocks, the last with 22 rows.
    RowBands::Shared().Run((visible.h + kBlock - 1) / kBlock, drawn, [&](int firstBlock, int lastBlock) {
        Uint32 buffer[kBlock];
        for (int top = firstBlock * kBlock; top < std::min(visible.h, lastBlock * kBlock); top += kBlock)
            for (std::int64_t left = first; left <= last; left += kBlock)
                for (int k = top; k < std::min(visible.h, top + kBlock); ++k) {
                    const Row& r = rows[static_cast<std::size_t>(k)];
                    // The row's usable columns cut to this block; the two may not meet at all.
                    const std::int64_t lo = std::max(r.lo, left), hi = std::min(r.hi, left + kBlock - 1);
                    if (lo > hi) continue;
                    for (std::int64_t from = lo; from <= hi; from += piece) {
                        const int n = static_cast<int>(std::min<std::int64_t>(piece, hi - from + 1));
                        int fx = r.sdx + static_cast<int>(from) * icos, fy = r.sdy + static_cast<int>(from) * isin;
                        // The samples of a straight run lie in the box of its two ends.
                        if (tiles) {
                            // Either step can be negative, so the two ends are put in order before
                            // the question is asked.
                            const int ex = (fx + (n - 1) * icos) >> 16, ey = (fy + (n - 1) * isin) >> 16;
                            int x0 = std::min(fx >> 16, ex), x1 = std::max(fx >> 16, ex);
                            int y0 = std::min(fy >> 16, ey), y1 = std::max(fy >> 16, ey);
                            if (turn.flipX) {
                                // Mirroring swaps the ends: columns 10 to 20 in a width of 100
                                // become 79 to 89.
                                const int left = sw - x1;
                                x1 = sw - x0;
                                x0 = left;
                            }
                            if (turn.flipY) {
                                const int top = sh - y1;
                                y1 = sh - y0;
                                y0 = top;
                            }
                            if (!tiles->AnyShown(x0, y0, x1, y1)) continue;
                        }
                        for (int m = 0; m < n; ++m, fx += icos, fy += isin) {
                            int dx = fx >> 16, dy = fy >> 16;
                            if (turn.flipX) dx = sw - dx;
                            if (turn.flipY) dy = sh - dy;
                            buffer[m] = at(dx, dy);
                        }
                        // Back to target coordinates: columns count from the turned picture's
                        // edge, rows from the first visible one.
                        blend(buffer, n, placed.x + static_cast<int>(from), visible.y + k);
                    }
                }
    });
    return true;
}

}  // namespace engine
