// Additive pictures copied one to one only where they have ink.
//
// A shine band is a mostly see-through mask added over a tile. SDL's software renderer adds
// every pixel of the copy, those of alpha 0 too, though adding them leaves the target as it
// was (their colour is multiplied by their alpha, then added). The mask is therefore copied in
// bands of rows, each cut to the columns where that band has any alpha: the same pixels change,
// by the same amounts, at a fraction of the work.
#include <algorithm>
#include <cmath>

#include "engine/gfx/Renderer2D.h"

namespace engine {

namespace {
constexpr int kBandRows = 8;
}

const std::vector<SDL_Rect>& Renderer2D::InkBands(Texture& tex, const SDL_Rect& src) {
    const BakedKey key{&tex, tex.version(), src.x, src.y, src.w, src.h, 0, 0, 0};
    if (auto it = inkBands_.find(key); it != inkBands_.end()) {
        if (it->second.first.lock().get() == &tex) return it->second.second;
        inkBands_.erase(it);
    }
    if (inkBands_.size() >= 1024) inkBands_.clear();
    std::vector<SDL_Rect> bands;
    SDL_Surface* s = tex.surface();
    for (int y0 = src.y; y0 < src.y + src.h; y0 += kBandRows) {
        const int rows = std::min(kBandRows, src.y + src.h - y0);
        int x0 = src.x + src.w, x1 = src.x - 1;
        for (int y = y0; y < y0 + rows; ++y) {
            const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
            for (int x = src.x; x < src.x + src.w; ++x)
                if ((row[x] & s->format->Amask) != 0) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                }
        }
        if (x1 >= x0) bands.push_back({x0, y0, x1 - x0 + 1, rows});
    }
    auto& entry = inkBands_[key];
    entry = {tex.weak_from_this(), std::move(bands)};
    return entry.second;
}

bool Renderer2D::CopyAdditiveInk(Texture& tex, SDL_Texture* t, const SDL_Rect& src, const SDL_FRect& dst) {
    SDL_Surface* s = tex.surface();
    if (!software_ || !s || s->format->BytesPerPixel != 4 || !s->format->Amask) return false;
    // One to one at whole, non-negative pixels: a band then lands where it lies in the whole copy.
    if (dst.w != static_cast<float>(src.w) || dst.h != static_cast<float>(src.h) || dst.x < 0 || dst.y < 0 ||
        dst.x != std::floor(dst.x) || dst.y != std::floor(dst.y))
        return false;
    if (src.x < 0 || src.y < 0 || src.x + src.w > s->w || src.y + src.h > s->h) return false;
    const std::vector<SDL_Rect>& bands = InkBands(tex, src);
    long inked = 0;
    for (const SDL_Rect& band : bands) inked += static_cast<long>(band.w) * band.h;
    if (inked == static_cast<long>(src.w) * src.h) return false;  // ink everywhere: one copy
    for (const SDL_Rect& band : bands) {
        const SDL_FRect at{dst.x + static_cast<float>(band.x - src.x), dst.y + static_cast<float>(band.y - src.y),
                           static_cast<float>(band.w), static_cast<float>(band.h)};
        Copy(tex, t, &band, at);
    }
    ++inkCopyCount_;
    return true;
}

}  // namespace engine
