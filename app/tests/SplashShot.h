#pragma once

// Checks that a screenshot shows the splash: the expected size, the splash
// colour in the corner and many colours in the band [bandTop, bandBottom),
// sampled every `step` pixels.
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

inline void ExpectSplashScreenshot(const std::string& file, int width, int height, int bandTop,
                                   int bandBottom, int step) {
    SDL_Surface* loaded = IMG_Load(file.c_str());
    ASSERT_NE(loaded, nullptr) << IMG_GetError();
    SDL_Surface* img = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->w, width);
    EXPECT_EQ(img->h, height);
    auto* px = static_cast<Uint32*>(img->pixels);
    Uint8 r, g, b, a;
    SDL_GetRGBA(px[0], img->format, &r, &g, &b, &a);
    EXPECT_NEAR(r, 38, 1);
    EXPECT_NEAR(g, 70, 1);
    EXPECT_NEAR(b, 140, 1);
    std::set<Uint32> colours;
    for (int y = bandTop; y < bandBottom && y < img->h; y += step)
        for (int x = 0; x < img->w; x += step) colours.insert(px[y * (img->pitch / 4) + x]);
    EXPECT_GT(colours.size(), 10u);
    SDL_FreeSurface(img);
}
