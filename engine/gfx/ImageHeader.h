#pragma once
// The size an image file declares, read from its header without decoding it, and decoding
// bounded by that size. A decoder allocates what the header asks for, so a file of a few
// hundred bytes can ask for gigabytes; the header is read first and an over-large image is
// refused before any pixel is made.
//
//   std::string why;
//   std::optional<engine::ImageHeader> h = engine::ReadImageHeader(bytes, &why);
//   engine::SurfacePtr s = engine::DecodeBoundedImage(bytes, engine::kMaxImageSide, &why);

#include <optional>
#include <string>
#include <utility>

#include "engine/gfx/Surface.h"

namespace engine {

// Longest side of any image the game decodes or rasterises.
inline constexpr int kMaxImageSide = 4096;

enum class ImageFormat { Svg, Png, Jpeg, Gif, Bmp, Webp };
const char* ImageFormatName(ImageFormat format);

struct ImageHeader {
    ImageFormat format = ImageFormat::Png;
    // Pixels. For SVG the root element's width/height (else its viewBox), in CSS pixels.
    double width = 0;
    double height = 0;
};

// Null (and a reason) when the bytes are not one of the formats above or state no usable size.
std::optional<ImageHeader> ReadImageHeader(const std::string& bytes, std::string* why = nullptr);

// "PNG image declares 12000x12000, over 4096 pixels a side".
std::string DescribeOverLarge(const ImageHeader& header, int maxSide);

// The pixel size an SVG of the declared size is drawn at when asked for width x height
// (0 for either: from the declared size, keeping its proportions).
std::pair<int, int> SvgDrawSize(const ImageHeader& declared, int width, int height);

// Decodes a raster or rasterises an SVG at its declared size; null with a reason when the
// bytes are no image or when a side exceeds maxSide.
SurfacePtr DecodeBoundedImage(const std::string& bytes, int maxSide, std::string* why = nullptr);

}  // namespace engine
