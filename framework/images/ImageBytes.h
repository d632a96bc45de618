#pragma once
// Image files held in memory: SVG (rasterised at its own size) or any format SDL2_image reads.
//
//   engine::SurfacePtr s = DecodeImageBytes(bytes);   // null when the bytes are no image

#include <string>

#include "engine/gfx/Surface.h"

engine::SurfacePtr DecodeImageBytes(const std::string& bytes);
