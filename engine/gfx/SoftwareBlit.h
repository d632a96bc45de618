#pragma once
// Copies of pictures with their own alpha onto a 32-bit ARGB surface, by the engine's own loops,
// with the pixels SDL's software renderer gives for the same drawing: a one-to-one copy and a
// turned copy (flips included), blended or added, colour and alpha modulated. Both read and
// write ARGB8888 only; anything else answers false and is left to SDL.
//
//   engine::BlitPixelAlpha(picture, {0, 0, 64, 64}, target, 10, 20, clip, SDL_BLENDMODE_BLEND, {255, 255, 255, 128});
//   engine::TurnedCopy turn{{40, 190, 1000, 1000}, -38.5, {500, 500}, false, false};
//   engine::BlitTurned(picture, target, turn, clip, SDL_BLENDMODE_BLEND, {255, 255, 255, 255});

#include <SDL2/SDL.h>

#include <vector>

namespace engine {

// Whether the loops below draw this blend (blended and added pictures).
bool SoftwareBlendSupported(SDL_BlendMode mode);

// Blends n pixels of src over dst as SDL's blitter does: unmodulated blending through its
// per-pixel-alpha blitter (sums of two products shifted by 8, alpha 0 and 255 kept exact),
// modulated blending and adding through its general one (products divided by 255).
void BlendSpan(const Uint32* src, Uint32* dst, int n, SDL_BlendMode mode, SDL_Color mod);

// The part `from` of src copied one to one with its top-left at (x, y) on dst, cut to clip and
// to dst's bounds.
bool BlitPixelAlpha(const SDL_Surface* src, const SDL_Rect& from, SDL_Surface* dst, int x, int y,
                    const SDL_Rect& clip, SDL_BlendMode mode, SDL_Color mod);

// A picture turned as the software renderer turns it: `at` is the drawn rectangle (whole
// pixels; the picture is already at that size), angle in degrees clockwise on screen, centre
// relative to at's corner.
struct TurnedCopy {
    SDL_Rect at;
    double angle;
    SDL_FPoint centre;
    bool flipX, flipY;
};
// Where a picture is see-through, tile by tile: a tile is clear when every pixel in it has
// alpha 0, and such pixels change nothing in any blend drawn here. Made once per picture (its
// pixels read once), asked for any rectangle at the cost of four look-ups.
class ClearTiles {
  public:
    static constexpr int kTile = 16;
    explicit ClearTiles(const SDL_Surface* picture);  // ARGB8888
    // Whether a pixel inside [x0, x1] x [y0, y1] (inclusive, inside the picture) may show.
    bool AnyShown(int x0, int y0, int x1, int y1) const;
    int width() const { return width_; }
    int height() const { return height_; }

  private:
    int width_ = 0, height_ = 0, tilesX_ = 0, tilesY_ = 0;
    std::vector<int> sums_;  // shown tiles above and left of each tile corner
};

// src must be exactly at.w x at.h. With `clear` (made from src), parts of the target whose
// samples all fall in clear tiles are neither sampled nor blended.
bool BlitTurned(const SDL_Surface* src, SDL_Surface* dst, const TurnedCopy& turn, const SDL_Rect& clip,
                SDL_BlendMode mode, SDL_Color mod, const ClearTiles* clear = nullptr);
// The rectangle (relative to at's corner) the turned picture covers, as the renderer sizes it.
SDL_Rect TurnedBounds(int w, int h, double angle, SDL_FPoint centre);

}  // namespace engine
