#pragma once
// What SDL's software renderer does to a target pixel when it copies a picture of a single
// colour over it: found once per colour and blend by letting SDL itself draw that colour over
// a ramp of every byte value, kept as channel tables. The engine then blends large single-colour
// pictures (modal shades, veils) with its own loop and gets SDL's pixels exactly, whichever
// blitter and rounding SDL would have chosen.
//
//   engine::ColourProbe probe(SDL_PIXELFORMAT_ARGB8888);
//   const engine::ChannelTables* t = probe.Tables(picture, pixel, native, SDL_BLENDMODE_BLEND, {255, 255, 255, 128});
//   if (t) engine::ApplyChannelTables(target, rect, *t);

#include <SDL2/SDL.h>

#include <cstdint>
#include <unordered_map>

#include "engine/gfx/ChannelTables.h"
#include "engine/gfx/Surface.h"

namespace engine {

class ColourProbe {
  public:
    // Probes targets in this 32-bit pixel format.
    explicit ColourProbe(Uint32 targetFormat);
    ~ColourProbe();
    ColourProbe(const ColourProbe&) = delete;
    ColourProbe& operator=(const ColourProbe&) = delete;

    // The tables of a copy, one to one, of a picture whose pixels all hold `pixel` in the format
    // of `picture`, uploaded as the renderer uploads it (converted to `uploadFormat` first unless
    // that is SDL_PIXELFORMAT_UNKNOWN or already its format) and drawn with this blend mode and
    // colour and alpha modulation. Null when SDL cannot draw the probe.
    const ChannelTables* Tables(const SDL_Surface* picture, Uint32 pixel, Uint32 uploadFormat, SDL_BlendMode mode,
                                SDL_Color mod);
    // The tables of a rectangle filled in this colour with this blend mode.
    const ChannelTables* FillTables(SDL_Color colour, SDL_BlendMode mode);
    std::size_t CachedCount() const { return cache_.size(); }
    static constexpr std::size_t kMaxCached = 256;

  private:
    struct Key {
        Uint32 pictureFormat, pixel, uploadFormat;
        int mode;
        std::uint32_t mod;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const;
    };
    Uint32 targetFormat_;
    SurfacePtr ramp_;
    // The ramp: byte value i in every byte of pixel i.
    void ResetRamp();
    const ChannelTables* Keep(const Key& key);
    SDL_Renderer* renderer_ = nullptr;
    std::unordered_map<Key, ChannelTables, KeyHash> cache_;
};

}  // namespace engine
