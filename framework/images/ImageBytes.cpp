#include "framework/images/ImageBytes.h"

#include <SDL2/SDL_image.h>

namespace {
bool LooksLikeSvg(const std::string& bytes) {
    const std::size_t first = bytes.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || bytes[first] != '<') return false;
    const std::string head = bytes.substr(first, 512);
    return head.find("<svg") != std::string::npos;
}
}  // namespace

engine::SurfacePtr DecodeImageBytes(const std::string& bytes) {
    if (bytes.empty()) return nullptr;
    if (LooksLikeSvg(bytes)) return engine::LoadSvgFromMemory(bytes, 0, 0);
    if (bytes[bytes.find_first_not_of(" \t\r\n") == std::string::npos ? 0 : bytes.find_first_not_of(" \t\r\n")] == '<')
        return nullptr;  // markup that is not SVG (an HTML page)
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) return nullptr;
    SDL_Surface* raw = IMG_Load_RW(rw, 1);
    if (!raw) return nullptr;
    engine::SurfacePtr owned(raw);
    return engine::ConvertToRGBA(owned.get());
}
