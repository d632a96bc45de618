/*
 * Turns a list of surfaces into one atlas by trying bin sizes and, when none works, smaller
 * images. PackTextures measures the images, derives a starting bin from their size and area, and
 * calls PlaceRects, doubling the shorter side after a failure while the bin stays within maxSize.
 * After that it halves the scale and starts again. Once a layout is found, the surfaces are
 * blitted and their rectangles divided by the bin size.
 */
#include "engine/gfx/AtlasPacker.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace engine {

std::vector<PixelRect> PlaceRects(const std::vector<PixelRect>& sizes, int padding, int binW,
                                  int binH) {
    std::vector<std::size_t> order(sizes.size());
    std::iota(order.begin(), order.end(), 0);
    // Tallest first puts similar heights on one shelf, which wastes less space under the shorter
    // ones. Sorting indices rather than rectangles lets out keep the input order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return sizes[a].h != sizes[b].h ? sizes[a].h > sizes[b].h : sizes[a].w > sizes[b].w;
    });
    std::vector<PixelRect> out(sizes.size());
    int x = 0, y = 0, shelfH = 0;
    for (std::size_t idx : order) {
        int w = sizes[idx].w, h = sizes[idx].h;
        if (w <= 0 || h <= 0) {
            out[idx] = {0, 0, 0, 0};
            continue;
        }
        if (w > binW || h > binH) return {};
        // With padding 2 and binW 64, a 40x30 image goes to (0, 0) and x becomes 42. A 30x20 image
        // would then end at 72, so it opens a new shelf at y = 0 + 30 + 2 = 32.
        if (x + w > binW) {
            x = 0;
            y += shelfH + padding;
            shelfH = 0;
        }
        if (y + h > binH) return {};
        out[idx] = {x, y, w, h};
        x += w + padding;
        shelfH = std::max(shelfH, h);
    }
    return out;
}

PackedAtlas PackTextures(const std::vector<SDL_Surface*>& textures, int padding, int maxSize) {
    PackedAtlas result;
    maxSize = std::max(1, maxSize);
    padding = std::max(0, padding);
    std::vector<PixelRect> full;
    for (SDL_Surface* s : textures) full.push_back({0, 0, s ? s->w : 0, s ? s->h : 0});

    float scale = 1.0f;
    std::vector<PixelRect> placed;
    std::vector<PixelRect> sizes;
    int binW = 1, binH = 1;
    for (int attempt = 0; attempt < 16; ++attempt) {
        sizes = full;
        for (auto& r : sizes) {
            if (r.w > 0 && r.h > 0) {
                // At least one pixel remains, because PlaceRects treats a zero side as an empty
                // image and gives it no space.
                r.w = std::max(1, static_cast<int>(std::floor(r.w * scale)));
                r.h = std::max(1, static_cast<int>(std::floor(r.h * scale)));
            }
        }
        long long area = 0;
        int maxW = 1, maxH = 1;
        for (const auto& r : sizes) {
            area += static_cast<long long>(r.w + padding) * (r.h + padding);
            maxW = std::max(maxW, r.w);
            maxH = std::max(maxH, r.h);
        }
        // For maxW 100, maxH 30 and area 10000 this gives 128x32, then doubles the shorter side
        // until 128x128 covers the area.
        binW = 1;
        binH = 1;
        while (binW < maxW) binW *= 2;
        while (binH < maxH) binH *= 2;
        while (static_cast<long long>(binW) * binH < area) (binW <= binH ? binW : binH) *= 2;
        while (binW <= maxSize && binH <= maxSize) {
            placed = PlaceRects(sizes, padding, binW, binH);
            // PlaceRects also returns an empty list for empty input, so that case has to count as
            // success here.
            if (!placed.empty() || sizes.empty()) break;
            (binW <= binH ? binW : binH) *= 2;
        }
        if (binW <= maxSize && binH <= maxSize && (!placed.empty() || sizes.empty())) break;
        placed.clear();
        scale *= 0.5f;
    }
    binW = std::min(binW, maxSize);
    binH = std::min(binH, maxSize);
    result.scale = scale;
    result.atlas = CreateSurface(binW, binH);
    for (std::size_t i = 0; i < textures.size(); ++i) {
        PixelRect r = i < placed.size() ? placed[i] : PixelRect{};
        if (textures[i] && r.w > 0 && r.h > 0 && result.atlas) {
            SDL_Surface* src = textures[i];
            SDL_BlendMode mode;
            SDL_GetSurfaceBlendMode(src, &mode);
            // With blending off the source alpha is copied as it is instead of being mixed with
            // the atlas; the caller's mode is put back afterwards.
            SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
            SDL_Rect dst{r.x, r.y, r.w, r.h};
            if (r.w == src->w && r.h == src->h)
                SDL_BlitSurface(src, nullptr, result.atlas.get(), &dst);
            else
                SDL_BlitScaled(src, nullptr, result.atlas.get(), &dst);
            SDL_SetSurfaceBlendMode(src, mode);
        }
        // Null and unplaced images get an entry too, so that rects[i] belongs to textures[i].
        result.rects.push_back({static_cast<float>(r.x) / binW, static_cast<float>(r.y) / binH,
                                static_cast<float>(r.w) / binW, static_cast<float>(r.h) / binH});
    }
    return result;
}

}  // namespace engine
