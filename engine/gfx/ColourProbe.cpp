/*
 * Finds what drawing one colour does to each byte of a pixel by letting SDL draw it over a
 * 256-pixel ramp and reading the ramp back. Both probes take the same path: look in the cache,
 * refill the ramp, draw with the software renderer, flush, then turn the ramp into a cached table.
 * The renderer draws straight into the ramp's pixels, so the ramp has to be refilled before each
 * probe, which would otherwise start from the last one's results.
 */
#include "engine/gfx/ColourProbe.h"

#include <functional>

namespace engine {

namespace {
constexpr int kRamp = 256;
}

std::size_t ColourProbe::KeyHash::operator()(const Key& k) const {
    std::size_t h = 1469598103934665603ULL;
    for (std::uint64_t v : {std::uint64_t(k.pictureFormat) << 32 | k.pixel, std::uint64_t(k.uploadFormat) << 32 | k.mod,
                            std::uint64_t(k.mode)})
        h = h * 1099511628211ULL ^ std::hash<std::uint64_t>()(v);
    return h;
}

ColourProbe::ColourProbe(Uint32 targetFormat) : targetFormat_(targetFormat) {
    ramp_.reset(SDL_CreateRGBSurfaceWithFormat(0, kRamp, 1, 32, targetFormat));
    // The ramp is written and read as whole Uint32 pixels, so other pixel sizes get no renderer; a
    // null renderer_ is what makes both probes return null.
    if (ramp_ && ramp_->format->BytesPerPixel == 4) renderer_ = SDL_CreateSoftwareRenderer(ramp_.get());
}

ColourProbe::~ColourProbe() {
    // Destroyed here, while the surface it draws into still exists: ramp_ is released only after
    // this body.
    if (renderer_) SDL_DestroyRenderer(renderer_);
}

const ChannelTables* ColourProbe::Tables(const SDL_Surface* picture, Uint32 pixel, Uint32 uploadFormat,
                                         SDL_BlendMode mode, SDL_Color mod) {
    if (!renderer_ || !picture || picture->format->BytesPerPixel != 4) return nullptr;
    const Key key{picture->format->format, pixel, uploadFormat, static_cast<int>(mode),
                  std::uint32_t(mod.r) << 24 | std::uint32_t(mod.g) << 16 | std::uint32_t(mod.b) << 8 | mod.a};
    // The pointer leads into cache_; an unordered_map keeps its elements in place while it grows,
    // so it holds until Keep empties the cache.
    if (auto it = cache_.find(key); it != cache_.end()) return &it->second;

    // The picture: a row of the one pixel, in the picture's format, uploaded as the renderer
    // uploads pictures.
    SurfacePtr source(SDL_CreateRGBSurfaceWithFormat(0, kRamp, 1, 32, picture->format->format));
    if (!source) return nullptr;
    auto* src = static_cast<Uint32*>(source->pixels);
    for (int i = 0; i < kRamp; ++i) src[i] = pixel;
    SurfacePtr converted;
    SDL_Surface* upload = source.get();
    if (uploadFormat != SDL_PIXELFORMAT_UNKNOWN && uploadFormat != upload->format->format) {
        converted.reset(SDL_ConvertSurfaceFormat(upload, uploadFormat, 0));
        if (!converted) return nullptr;
        upload = converted.get();
    }
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, upload);
    if (!texture) return nullptr;
    ResetRamp();
    SDL_SetTextureBlendMode(texture, mode);
    SDL_SetTextureColorMod(texture, mod.r, mod.g, mod.b);
    SDL_SetTextureAlphaMod(texture, mod.a);
    SDL_RenderSetClipRect(renderer_, nullptr);
    const SDL_Rect all{0, 0, kRamp, 1};
    const int rc = SDL_RenderCopy(renderer_, texture, &all, &all);
    // SDL may queue draws, so the ramp holds the result only after a flush.
    SDL_RenderFlush(renderer_);
    SDL_DestroyTexture(texture);
    if (rc != 0) return nullptr;
    return Keep(key);
}

const ChannelTables* ColourProbe::FillTables(SDL_Color colour, SDL_BlendMode mode) {
    if (!renderer_) return nullptr;
    // Keyed apart from the pictures' by a picture format no surface has.
    const Key key{SDL_PIXELFORMAT_UNKNOWN,
                  std::uint32_t(colour.r) << 24 | std::uint32_t(colour.g) << 16 | std::uint32_t(colour.b) << 8 |
                      colour.a,
                  SDL_PIXELFORMAT_UNKNOWN, static_cast<int>(mode), 0};
    if (auto it = cache_.find(key); it != cache_.end()) return &it->second;
    ResetRamp();
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawBlendMode(renderer_, mode);
    SDL_SetRenderDrawColor(renderer_, colour.r, colour.g, colour.b, colour.a);
    const SDL_Rect all{0, 0, kRamp, 1};
    const int rc = SDL_RenderFillRect(renderer_, &all);
    SDL_RenderFlush(renderer_);
    if (rc != 0) return nullptr;
    return Keep(key);
}

void ColourProbe::ResetRamp() {
    auto* ramp = static_cast<Uint32*>(ramp_->pixels);
    // The multiplication copies i into all four bytes: 3 gives 0x03030303. No byte carries into
    // the next, as i stays below 256.
    for (int i = 0; i < kRamp; ++i) ramp[i] = Uint32(i) * 0x01010101u;
}

const ChannelTables* ColourProbe::Keep(const Key& key) {
    // A full cache is emptied whole, which ends the life of every table pointer handed out before;
    // a caller must not hold one across another probe.
    if (cache_.size() >= kMaxCached) cache_.clear();
    ChannelTables& t = cache_[key];
    const auto* ramp = static_cast<const Uint32*>(ramp_->pixels);
    // Pixel i started with i in every byte, so its byte k now holds what value i in byte k
    // becomes. If pixel 200 reads 0xFF643210, then byte[0][200] is 0x10 and byte[3][200] is 0xFF.
    for (int i = 0; i < kRamp; ++i)
        for (int k = 0; k < 4; ++k) t.byte[k][i] = static_cast<std::uint8_t>(ramp[i] >> (8 * k));
    return &t;
}

}  // namespace engine
