#pragma once
// The pixels of a shine mask: white, with the source's alpha times a band leaning 30 degrees,
// centred at `centre` (fraction of the width, along the leaning axis) and `half` of the width
// to each side, fading as 1 - d^2. A sweep asks for a new mask every frame, so this loop is
// compiled with optimisation in every build.
//
//   engine::PaintShineBand(picture, mask, 0.5f, 0.125f);

#include <SDL2/SDL.h>

namespace engine {

// `out` has the size of `src`; both 32-bit surfaces.
void PaintShineBand(const SDL_Surface* src, SDL_Surface* out, float centre, float half);

}  // namespace engine
