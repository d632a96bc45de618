// Renders each SVG of resources/NotificationBanners to a PNG beside it (the desktop's
// notification service reads the large image from a file): notification_banners [width height]
#include <SDL2/SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "engine/gfx/Surface.h"

int main(int argc, char** argv) {
    const int w = argc > 2 ? std::atoi(argv[1]) : 512;
    const int h = argc > 2 ? std::atoi(argv[2]) : 256;
    const auto folder = std::filesystem::path(GAME_RESOURCES_DIR) / "NotificationBanners";
    int failed = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        if (e.path().extension() != ".svg") continue;
        engine::SurfacePtr s = engine::LoadSvg(e.path(), w, h);
        const auto png = std::filesystem::path(e.path()).replace_extension(".png");
        if (!s || IMG_SavePNG(s.get(), png.string().c_str()) != 0) {
            std::fprintf(stderr, "%s: %s\n", e.path().string().c_str(), SDL_GetError());
            ++failed;
            continue;
        }
        std::printf("%s\n", png.string().c_str());
    }
    return failed == 0 ? 0 : 1;
}
