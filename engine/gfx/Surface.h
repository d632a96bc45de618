#pragma once
// CPU pixel work on SDL surfaces: ownership, loading, colour adjustment and
// 9-slice geometry. All surfaces made here are 32-bit RGBA (SDL_PIXELFORMAT_RGBA32).
//
//   engine::SurfacePtr s = engine::LoadSvg(path, 136, 136);
//   engine::AdjustColors(s.get(), {.saturation = 25});

#include <SDL2/SDL.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

SurfacePtr CreateSurface(int w, int h);
SurfacePtr ConvertToRGBA(SDL_Surface* src);  // a copy in RGBA32
SurfacePtr CopySurface(SDL_Surface* src);
// Rasterises an SVG file at the given pixel size (0 for either keeps its own size).
// Null with SDL_GetError() set when the file is missing or malformed.
SurfacePtr LoadSvg(const std::filesystem::path& path, int width, int height);
SurfacePtr LoadSvgFromMemory(const std::string& svg, int width, int height);
SurfacePtr LoadImageFile(const std::filesystem::path& path);  // PNG and the like

// Per-pixel colour treatment.
// saturation in percent: 0 grey, 100 unchanged, above 100 oversaturated (clamped);
// white in [0, 1] mixes towards white; hue in degrees rotates the hue.
struct ColorAdjust {
    float saturation = 100;
    float white = 0;
    float hue = 0;
    bool IsIdentity() const { return saturation == 100 && white == 0 && hue == 0; }
};
void AdjustColors(SDL_Surface* rgba, const ColorAdjust& adjust);

// Reads one pixel of an RGBA32 surface.
SDL_Color PixelAt(SDL_Surface* rgba, int x, int y);

// 9-slice: borders in source pixels (left, bottom, right, top).
struct Borders {
    int left = 0, bottom = 0, right = 0, top = 0;
    bool Any() const { return left || bottom || right || top; }
};
struct SlicePiece {
    SDL_Rect src;
    SDL_FRect dst;
};
// The up to nine source/destination pairs; corners keep their pixel size, scaled down
// evenly when the destination is smaller than the two borders together.
std::vector<SlicePiece> NineSlice(const SDL_Rect& src, const Borders& borders, const SDL_FRect& dst,
                                  float borderScale = 1.0f);
// Draws a 9-sliced region of src into dst (surface to surface).
void BlitNineSlice(SDL_Surface* src, const SDL_Rect& srcRect, const Borders& borders,
                   SDL_Surface* dst, const SDL_Rect& dstRect);

}  // namespace engine
