/*
 * Draws known colours from a Render phase hook, saves the picture through the SDL backend and
 * reads the PNG back to compare its size and pixels. The hook does the drawing and the save call
 * is what makes it run, so it must be added before the save. Screen is static state: each test
 * configures it before building the engine, because the picture takes its size from there, and
 * resets it at the end.
 */
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

#include "engine/Engine.h"
#include "engine/Screen.h"
#include "engine/sdl/SdlBackend.h"
#include "engine/tests/TempDir.h"

namespace {

// Rows are stepped by pitch, which is in bytes and may include padding, while x * 4 holds only for
// four-byte pixels; callers therefore convert to RGBA32 first. With a pitch of 480, pixel (5, 5)
// starts at byte 5 * 480 + 20 = 2420. The memcpy avoids reading a Uint32 through a Uint8 pointer.
Uint32 PixelAt(SDL_Surface* s, int x, int y) {
    auto* row = static_cast<Uint8*>(s->pixels) + y * s->pitch;
    Uint32 p = 0;
    std::memcpy(&p, row + x * 4, 4);
    return p;
}

TEST(Screenshot, RenderHooksDrawOnASoftwareRendererOfTheScreenSize) {
    engine::Screen::Configure(120, 200, 0);
    engine::Engine engine;
    // Set by the hook, so it turns true only if the hook has run and the engine was not inside a
    // frame at that moment.
    bool drewOutsideFrame = false;
    engine.AddPhaseHook(engine::FramePhase::Render, [&] {
        SDL_Renderer* r = engine::sdl::CurrentRenderer();
        ASSERT_NE(r, nullptr);
        drewOutsideFrame = !engine.InFrame();
        SDL_SetRenderDrawColor(r, 200, 40, 60, 255);
        SDL_RenderClear(r);
        SDL_SetRenderDrawColor(r, 10, 220, 30, 255);
        SDL_Rect box{0, 0, 20, 10};  // top left
        SDL_RenderFillRect(r, &box);
        engine::sdl::DrawTextCentered(r, "Duel", 24, SDL_Color{255, 255, 255, 255}, 60, 100);
    });
    engine.RunFrames(2);  // headless: no render during frames
    EXPECT_FALSE(drewOutsideFrame);
    TempDir dir;
    std::string file = (dir.Path() / "shot.png").string();
    std::string error;
    ASSERT_TRUE(engine::sdl::SaveScreenshot(engine, file, error)) << error;
    EXPECT_TRUE(drewOutsideFrame);
    // The renderer is current just while the hooks draw; once the save returns there is none to
    // draw on.
    EXPECT_EQ(engine::sdl::CurrentRenderer(), nullptr);

    SDL_Surface* loaded = IMG_Load(file.c_str());
    ASSERT_NE(loaded, nullptr) << IMG_GetError();
    SDL_Surface* img = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->w, 120);
    EXPECT_EQ(img->h, 200);
    // SDL_GetRGBA unpacks by the surface's own format, so the expected tuples do not depend on
    // byte order.
    auto rgb = [&](int x, int y) {
        Uint8 r, g, b, a;
        SDL_GetRGBA(PixelAt(img, x, y), img->format, &r, &g, &b, &a);
        return std::tuple<int, int, int>(r, g, b);
    };
    EXPECT_EQ(rgb(5, 5), std::make_tuple(10, 220, 30));
    EXPECT_EQ(rgb(100, 190), std::make_tuple(200, 40, 60));
    // The searched box, x 20 to 99 and y 85 to 114, surrounds the text's centre at (60, 100). Pure
    // white alone is counted, so blended glyph edges are left out, and the low bound of 20 keeps
    // the check independent of exact glyph shapes.
    int white = 0;
    for (int y = 85; y < 115; ++y)
        for (int x = 20; x < 100; ++x) white += rgb(x, y) == std::make_tuple(255, 255, 255);
    EXPECT_GT(white, 20);  // the text is there
    SDL_FreeSurface(img);

    // The parent folder does not exist, so the file cannot be created, and the failure has to come
    // back as false with a message.
    EXPECT_FALSE(
        engine::sdl::SaveScreenshot(engine, (dir.Path() / "no/dir/x.png").string(), error));
    EXPECT_FALSE(error.empty());
    engine::Screen::Reset();
}

TEST(Screenshot, ARegionIsItsOwnRgbPictureAndOneOutsideTheScreenIsRefused) {
    engine::Screen::Configure(120, 200, 0);
    engine::Engine engine;
    engine.AddPhaseHook(engine::FramePhase::Render, [&] {
        SDL_Renderer* r = engine::sdl::CurrentRenderer();
        SDL_SetRenderDrawColor(r, 200, 40, 60, 255);
        SDL_RenderClear(r);
        SDL_SetRenderDrawColor(r, 10, 220, 30, 255);
        // Covers x 30 to 49 and y 50 to 59 on the screen. The region saved below starts at (25,
        // 45), so in the picture the box lies at x 5 to 24 and y 5 to 14.
        SDL_Rect box{30, 50, 20, 10};
        SDL_RenderFillRect(r, &box);
    });
    TempDir dir;
    const std::string file = (dir.Path() / "region.png").string();
    std::string error;
    ASSERT_TRUE(engine::sdl::SaveScreenRegion(engine, 25, 45, 40, 30, file, error)) << error;
    SDL_Surface* loaded = IMG_Load(file.c_str());
    ASSERT_NE(loaded, nullptr) << IMG_GetError();
    EXPECT_EQ(loaded->format->BytesPerPixel, 3);  // no alpha
    // Adds the fourth byte back, which PixelAt's step of four needs.
    SDL_Surface* img = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->w, 40);
    EXPECT_EQ(img->h, 30);
    auto rgb = [&](int x, int y) {
        Uint8 r, g, b, a;
        SDL_GetRGBA(PixelAt(img, x, y), img->format, &r, &g, &b, &a);
        return std::tuple<int, int, int>(r, g, b);
    };
    EXPECT_EQ(rgb(2, 2), std::make_tuple(200, 40, 60));   // (27, 47): outside the box
    EXPECT_EQ(rgb(6, 6), std::make_tuple(10, 220, 30));   // (31, 51): inside
    // Screen point (55, 65), past the far corner of the box.
    EXPECT_EQ(rgb(30, 20), std::make_tuple(200, 40, 60));
    SDL_FreeSurface(img);

    // Each case breaks one bound of the 120x200 screen: 100 + 40 = 140 is too wide, 190 + 20 = 210
    // too tall, then a negative x and an empty width.
    for (auto [x, y, w, h] : {std::tuple{100, 0, 40, 10}, std::tuple{0, 190, 10, 20}, std::tuple{-1, 0, 10, 10},
                              std::tuple{0, 0, 0, 10}}) {
        // Cleared so that a message left by the case before cannot satisfy the check.
        error.clear();
        EXPECT_FALSE(engine::sdl::SaveScreenRegion(engine, x, y, w, h, file, error)) << x << "," << y;
        EXPECT_NE(error.find("not inside"), std::string::npos);
    }
    engine::Screen::Reset();
}

}  // namespace
