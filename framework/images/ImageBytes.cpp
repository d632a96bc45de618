/*
 * Decodes through the engine's size-bounded decoder, logs each refusal, and copies the reason out
 * for callers that pass why.
 */
#include "framework/images/ImageBytes.h"

#include "engine/Log.h"
#include "engine/gfx/ImageHeader.h"

engine::SurfacePtr DecodeImageBytes(const std::string& bytes, std::string* why) {
    std::string reason;
    engine::SurfacePtr s = engine::DecodeBoundedImage(bytes, engine::kMaxImageSide, &reason);
    if (!s) engine::LogWarning("Image refused: " + reason);
    if (why) *why = reason;
    return s;
}
