#pragma once
// Image files held in memory: SVG (rasterised at its own size), PNG, JPEG, GIF, BMP or WEBP.
// The size an image declares is read before any pixel is made: one larger than
// engine::kMaxImageSide a side is refused, like bytes that are no image, with a log line.
//
//   engine::SurfacePtr s = DecodeImageBytes(bytes);   // null when the bytes are no usable image

#include <string>

#include "engine/gfx/Surface.h"

engine::SurfacePtr DecodeImageBytes(const std::string& bytes, std::string* why = nullptr);
