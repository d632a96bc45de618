#pragma once
// Packs images into one atlas surface.
//
//   engine::PackedAtlas a = engine::PackTextures({s1, s2}, 1, 2048);
//   // a.rects[i] is image i in normalised atlas coordinates (x, y, w, h in [0, 1]),
//   // y measured from the atlas's top row.
// The atlas is the smallest power-of-two size (at most maxSize) that holds every
// image; when they do not fit even then, all images are scaled down by the same
// factor until they do.

#include <vector>

#include "engine/gfx/Surface.h"

namespace engine {

struct PackedAtlas {
    SurfacePtr atlas;
    std::vector<SDL_FRect> rects;
    float scale = 1.0f;  // applied to every image (1 when they fit at full size)
};

struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
};
// Shelf placement of sizes in a bin; empty result when they do not fit.
std::vector<PixelRect> PlaceRects(const std::vector<PixelRect>& sizes, int padding, int binW,
                                  int binH);

PackedAtlas PackTextures(const std::vector<SDL_Surface*>& textures, int padding, int maxSize);

}  // namespace engine
