// The software renderer's copies of pictures with their own alpha, one to one and turned, drawn
// by the engine's loops (SoftwareBlit.h) where SDL's would give the same pixels: SDL's blitter
// goes through a pixel at a time, and its turning allocates and clears a surface the size of
// the turned picture on every draw.
#include "engine/gfx/Renderer2D.h"
#include "engine/gfx/SoftwareBlit.h"

namespace engine {

namespace {

// The blend and modulation a texture is drawn with (false when SDL cannot tell).
bool DrawnWith(SDL_Texture* t, SDL_BlendMode& mode, SDL_Color& mod) {
    return SDL_GetTextureBlendMode(t, &mode) == 0 && SDL_GetTextureColorMod(t, &mod.r, &mod.g, &mod.b) == 0 &&
           SDL_GetTextureAlphaMod(t, &mod.a) == 0;
}

}  // namespace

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
    if (!BlitTurned(picture, target_, turn, bounds, mode, mod)) return false;
    ++alphaCopyCount_;
    return true;
}

}  // namespace engine
