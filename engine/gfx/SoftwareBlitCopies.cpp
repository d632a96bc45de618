// The software renderer's copies of pictures with their own alpha, one to one and turned, drawn
// by the engine's loops (SoftwareBlit.h) where SDL's would give the same pixels: SDL's blitter
// goes through a pixel at a time, and its turning allocates and clears a surface the size of
// the turned picture on every draw.
#include "engine/gfx/ChannelTables.h"
#include "engine/gfx/Renderer2D.h"
#include "engine/gfx/SoftwareBlit.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace engine {

namespace {

// The blend and modulation a texture is drawn with (false when SDL cannot tell).
bool DrawnWith(SDL_Texture* t, SDL_BlendMode& mode, SDL_Color& mod) {
    return SDL_GetTextureBlendMode(t, &mode) == 0 && SDL_GetTextureColorMod(t, &mod.r, &mod.g, &mod.b) == 0 &&
           SDL_GetTextureAlphaMod(t, &mod.a) == 0;
}

// Where pictures turned at their own size are clear, made once for each version of them (large
// pictures only: under a few tiles' worth the look-ups save nothing). Kept for the pictures
// drawn last, by every renderer of the process.
struct TurnedTiles {
    std::weak_ptr<Texture> owner;
    unsigned version;
    const SDL_Surface* pixels;
    std::shared_ptr<const ClearTiles> tiles;
};

std::shared_ptr<const ClearTiles> ClearTilesOf(Texture& tex, const SDL_Surface* pixels) {
    if (static_cast<long>(pixels->w) * pixels->h < 64L * 64) return nullptr;
    static std::mutex mutex;
    static std::unordered_map<const Texture*, TurnedTiles> kept;
    std::lock_guard lock(mutex);
    auto it = kept.find(&tex);
    if (it != kept.end() && it->second.owner.lock().get() == &tex && it->second.version == tex.version() &&
        it->second.pixels == pixels && it->second.tiles->width() == pixels->w &&
        it->second.tiles->height() == pixels->h)
        return it->second.tiles;
    if (it != kept.end()) kept.erase(it);
    if (kept.size() >= 32) kept.clear();
    auto tiles = std::make_shared<const ClearTiles>(pixels);
    kept.emplace(&tex, TurnedTiles{tex.weak_from_this(), tex.version(), pixels, tiles});
    return tiles;
}

}  // namespace

// SDL's software renderer copies a picture of one colour pixel by pixel through its general
// blitter, several times slower than the work needs (a shade over a full screen costs
// milliseconds). A one-to-one copy of such a picture changes each byte of a target pixel as a
// function of that byte alone: the probe has SDL draw the colour, with the same blend and
// modulation, over every byte value once, and the engine's loop applies the result.
// Whether the engine's loop may stand for SDL's drawing on the target: a software renderer on a
// known 32-bit surface, target pixels as render coordinates (no scale, logical size or viewport
// offset). Answers the part of the target drawing reaches (its clip rectangle included).
bool Renderer2D::PlainTarget(SDL_Rect& bounds) const {
    if (!fastFills_ || !software_ || !target_ || target_->format->BytesPerPixel != 4) return false;
    float sx = 0, sy = 0;
    SDL_RenderGetScale(renderer_, &sx, &sy);
    SDL_Rect viewport;
    SDL_RenderGetViewport(renderer_, &viewport);
    if (sx != 1 || sy != 1 || viewport.x != 0 || viewport.y != 0 || viewport.w != target_->w ||
        viewport.h != target_->h)
        return false;
    bounds = {0, 0, target_->w, target_->h};
    if (SDL_RenderIsClipEnabled(renderer_)) {
        SDL_Rect clip;
        SDL_RenderGetClipRect(renderer_, &clip);
        if (!SDL_IntersectRect(&bounds, &clip, &bounds)) bounds = {0, 0, 0, 0};
    }
    return true;
}

// A rectangle of one colour, as SDL's software renderer fills it (position and size cut to whole
// pixels, at least one pixel each way), through the probe's tables.
bool Renderer2D::FillUniform(const SDL_FRect& rect, SDL_Color c) {
    SDL_Rect bounds, visible;
    if (!PlainTarget(bounds)) return false;
    const SDL_Rect d{static_cast<int>(rect.x), static_cast<int>(rect.y), std::max(static_cast<int>(rect.w), 1),
                     std::max(static_cast<int>(rect.h), 1)};
    if (rect.w <= 0 || rect.h <= 0) return false;
    if (!probe_) probe_ = std::make_unique<ColourProbe>(target_->format->format);
    const ChannelTables* tables = probe_->FillTables(c, SDL_BLENDMODE_BLEND);
    if (!tables) return false;
    SDL_RenderFlush(renderer_);
    if (SDL_IntersectRect(&d, &bounds, &visible)) ApplyChannelTables(target_, visible, *tables);
    ++fastFillCount_;
    return true;
}

bool Renderer2D::CopyUniform(Texture& tex, SDL_Texture* t, const SDL_Rect& src, const SDL_FRect& at) {
    SDL_Rect bounds, visible;
    if (!PlainTarget(bounds)) return false;
    SDL_Surface* pixels = tex.surface();
    if (!pixels || pixels->format->BytesPerPixel != 4) return false;
    // Where SDL puts it: position and size each cut to whole pixels; one to one only.
    const SDL_Rect d{static_cast<int>(at.x), static_cast<int>(at.y), static_cast<int>(at.w),
                     static_cast<int>(at.h)};
    if (d.w != src.w || d.h != src.h || d.w <= 0 || d.h <= 0) return false;
    if (src.x < 0 || src.y < 0 || src.x + src.w > pixels->w || src.y + src.h > pixels->h) return false;
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    Uint8 r = 255, g = 255, b = 255, a = 255;
    if (SDL_GetTextureBlendMode(t, &mode) != 0 || SDL_GetTextureColorMod(t, &r, &g, &b) != 0 ||
        SDL_GetTextureAlphaMod(t, &a) != 0)
        return false;
    if (mode != SDL_BLENDMODE_NONE && mode != SDL_BLENDMODE_BLEND && mode != SDL_BLENDMODE_ADD &&
        mode != SDL_BLENDMODE_MOD)
        return false;
    if (!Uniform(tex, src)) return false;
    const Uint32 pixel = *reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(pixels->pixels) +
                                                          src.y * pixels->pitch + src.x * 4);
    if (!probe_) probe_ = std::make_unique<ColourProbe>(target_->format->format);
    const ChannelTables* tables = probe_->Tables(pixels, pixel, nativeFormat_, mode, {r, g, b, a});
    if (!tables) return false;
    SDL_RenderFlush(renderer_);
    if (SDL_IntersectRect(&d, &bounds, &visible)) ApplyChannelTables(target_, visible, *tables);
    ++fastFillCount_;
    return true;
}

// As SDL copies it: the part cut to the texture, the place and size cut to whole pixels, drawn
// when the rectangle meets the target; one to one only.
bool Renderer2D::CopyPixelAlpha(Texture& tex, SDL_Texture* t, const SDL_Rect& src, const SDL_FRect& at) {
    SDL_Rect bounds;
    if (!PlainTarget(bounds)) return false;
    SDL_BlendMode mode;
    SDL_Color mod;
    if (!DrawnWith(t, mode, mod) || !SoftwareBlendSupported(mode)) return false;
    const SDL_Rect whole{0, 0, tex.width(), tex.height()};
    SDL_Rect from;
    if (!SDL_IntersectRect(&src, &whole, &from) || !SDL_RectEquals(&from, &src)) return false;
    const SDL_FRect view{0, 0, static_cast<float>(target_->w), static_cast<float>(target_->h)};
    if (!SDL_HasIntersectionF(&at, &view)) return false;
    const SDL_Rect d{static_cast<int>(at.x), static_cast<int>(at.y), static_cast<int>(at.w), static_cast<int>(at.h)};
    if (d.w != from.w || d.h != from.h) return false;
    SDL_Surface* pixels = NativePixels(tex);
    if (!pixels || pixels->format->format != SDL_PIXELFORMAT_ARGB8888 ||
        target_->format->format != SDL_PIXELFORMAT_ARGB8888)
        return false;
    SDL_RenderFlush(renderer_);
    if (!BlitPixelAlpha(pixels, from, target_, d.x, d.y, bounds, mode, mod)) return false;
    ++alphaCopyCount_;
    return true;
}

// As SDL turns it: a part of the texture, or one drawn at another size, is first stretched
// (nearest pixels, no blending) to the drawn size, then turned and blended.
bool Renderer2D::CopyTurned(Texture& tex, SDL_Texture* t, const SDL_Rect& src, const SDL_FRect& dst, double angle,
                            SDL_FPoint centre, int flip) {
    SDL_Rect bounds;
    if (!PlainTarget(bounds)) return false;
    if (flip == SDL_FLIP_NONE && static_cast<int>(angle / 360) == angle / 360) return false;  // copied unturned
    SDL_BlendMode mode;
    SDL_Color mod;
    SDL_ScaleMode scale = SDL_ScaleModeNearest;
    if (!DrawnWith(t, mode, mod) || !SoftwareBlendSupported(mode) || SDL_GetTextureScaleMode(t, &scale) != 0 ||
        scale != SDL_ScaleModeNearest)
        return false;
    const SDL_Rect whole{0, 0, tex.width(), tex.height()};
    SDL_Rect from;
    if (!SDL_IntersectRect(&src, &whole, &from)) return false;
    const SDL_Rect at{static_cast<int>(dst.x), static_cast<int>(dst.y), static_cast<int>(dst.w), static_cast<int>(dst.h)};
    if (at.w <= 0 || at.h <= 0) return false;
    SDL_Surface* pixels = NativePixels(tex);
    if (!pixels || pixels->format->format != SDL_PIXELFORMAT_ARGB8888 ||
        target_->format->format != SDL_PIXELFORMAT_ARGB8888)
        return false;
    SurfacePtr stretched;
    const SDL_Surface* picture = pixels;
    if (!SDL_RectEquals(&from, &whole) || at.w != from.w || at.h != from.h) {
        if (static_cast<long>(at.w) * at.h > 16L * 1024 * 1024) return false;
        const std::size_t size = static_cast<std::size_t>(at.w) * at.h;
        if (turnScratch_.size() < size) turnScratch_.resize(size);
        stretched.reset(SDL_CreateRGBSurfaceWithFormatFrom(turnScratch_.data(), at.w, at.h, 32, at.w * 4,
                                                           SDL_PIXELFORMAT_ARGB8888));
        SurfacePtr clone(SDL_CreateRGBSurfaceWithFormatFrom(pixels->pixels, pixels->w, pixels->h, 32, pixels->pitch,
                                                            SDL_PIXELFORMAT_ARGB8888));
        if (!stretched || !clone) return false;
        SDL_SetSurfaceBlendMode(clone.get(), SDL_BLENDMODE_NONE);
        SDL_Rect s = from, d{0, 0, at.w, at.h};
        if (SDL_BlitScaled(clone.get(), &s, stretched.get(), &d) != 0) return false;
        picture = stretched.get();
    }
    SDL_RenderFlush(renderer_);
    const TurnedCopy turn{at, angle, centre, (flip & SDL_FLIP_HORIZONTAL) != 0, (flip & SDL_FLIP_VERTICAL) != 0};
    const std::shared_ptr<const ClearTiles> clear = picture == pixels ? ClearTilesOf(tex, pixels) : nullptr;
    if (!BlitTurned(picture, target_, turn, bounds, mode, mod, clear.get())) return false;
    ++alphaCopyCount_;
    return true;
}

}  // namespace engine
