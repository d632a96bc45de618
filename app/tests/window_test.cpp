// Runs the game with its window (not headless). Registered to run under xvfb-run.
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "app/App.h"
#include "engine/Screen.h"
#include "engine/tests/TempDir.h"

namespace {

TEST(GameWindow, OpensTheWindowAndShowsTheSplash) {
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "needs an X display (run under xvfb-run)";
    TempDir dir;
    std::string shot = (dir.Path() / "window.png").string();
    std::string data = (dir.Path() / "data").string();
    std::vector<const char*> argv = {"game",      "--frames", "20",         "--data-dir",
                                     data.c_str(), "--screenshot", shot.c_str()};
    ASSERT_EQ(RunGame(static_cast<int>(argv.size()), argv.data()), 0);

    SDL_Surface* loaded = IMG_Load(shot.c_str());
    ASSERT_NE(loaded, nullptr) << IMG_GetError();
    SDL_Surface* img = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->w, 1080);
    EXPECT_EQ(img->h, 1920);
    // Not blank: the splash colour in the corner and many colours across the middle band,
    // where the title is.
    auto* px = static_cast<Uint32*>(img->pixels);
    Uint8 r, g, b, a;
    SDL_GetRGBA(px[0], img->format, &r, &g, &b, &a);
    EXPECT_NEAR(r, 38, 1);
    EXPECT_NEAR(g, 70, 1);
    EXPECT_NEAR(b, 140, 1);
    std::set<Uint32> colours;
    for (int y = 0; y < img->h; y += 2)
        for (int x = 0; x < img->w; x += 2) colours.insert(px[y * (img->pitch / 4) + x]);
    EXPECT_GT(colours.size(), 10u);
    SDL_FreeSurface(img);
    engine::Screen::Reset();
}

}  // namespace
