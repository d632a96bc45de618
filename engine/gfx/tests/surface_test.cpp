#include "engine/gfx/Surface.h"
#include "engine/gfx/Renderer2D.h"
#include "engine/gfx/Texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace engine;

namespace {
SurfacePtr Solid(int w, int h, Uint8 r, Uint8 g, Uint8 b, Uint8 a = 255) {
    SurfacePtr s = CreateSurface(w, h);
    SDL_FillRect(s.get(), nullptr, SDL_MapRGBA(s->format, r, g, b, a));
    return s;
}
}  // namespace

TEST(AdjustColors, SaturationTable) {
    // Colour (200, 100, 50): grey = 0.299*200 + 0.587*100 + 0.114*50 = 124.2
    const float grey = 124.2f;
    const float c[3] = {200, 100, 50};
    for (float sat : {0.0f, 25.0f, 100.0f, 162.0f}) {
        SurfacePtr s = Solid(2, 2, 200, 100, 50);
        AdjustColors(s.get(), {.saturation = sat});
        SDL_Color px = PixelAt(s.get(), 1, 1);
        const Uint8 got[3] = {px.r, px.g, px.b};
        for (int i = 0; i < 3; ++i) {
            float want = std::clamp(grey + (c[i] - grey) * sat / 100.0f, 0.0f, 255.0f);
            EXPECT_NEAR(got[i], want, 1.0) << "saturation " << sat << " channel " << i;
        }
        EXPECT_EQ(px.a, 255);
    }
    // 162 pushes the red channel past 255: clamped.
    SurfacePtr s = Solid(1, 1, 250, 40, 40);
    AdjustColors(s.get(), {.saturation = 162});
    EXPECT_EQ(PixelAt(s.get(), 0, 0).r, 255);
    EXPECT_LE(PixelAt(s.get(), 0, 0).g, 2);  // 102.8 + (40 - 102.8) * 1.62
}

TEST(AdjustColors, WhiteAndHueAndTransparentPixels) {
    SurfacePtr s = Solid(1, 1, 100, 0, 0);
    AdjustColors(s.get(), {.white = 1});
    EXPECT_EQ(PixelAt(s.get(), 0, 0).g, 255);
    SurfacePtr h = Solid(1, 1, 255, 0, 0);
    AdjustColors(h.get(), {.hue = 120});
    SDL_Color px = PixelAt(h.get(), 0, 0);
    EXPECT_GT(px.g, px.r);
    EXPECT_GT(px.g, px.b);
    SurfacePtr t = Solid(1, 1, 10, 200, 30, 0);
    AdjustColors(t.get(), {.saturation = 0});
    EXPECT_EQ(PixelAt(t.get(), 0, 0).g, 200);  // untouched
}

TEST(NineSlice, CornersKeepTheirSizeAndShrinkWhenTooSmall) {
    SDL_Rect src{0, 0, 30, 30};
    Borders b{10, 10, 10, 10};
    auto pieces = NineSlice(src, b, {0, 0, 100, 60});
    ASSERT_EQ(pieces.size(), 9u);
    EXPECT_FLOAT_EQ(pieces[0].dst.w, 10);  // top-left corner
    EXPECT_FLOAT_EQ(pieces[0].dst.h, 10);
    EXPECT_FLOAT_EQ(pieces[4].dst.w, 80);  // centre stretches
    EXPECT_FLOAT_EQ(pieces[4].dst.h, 40);
    EXPECT_FLOAT_EQ(pieces[8].dst.x, 90);
    EXPECT_FLOAT_EQ(pieces[8].dst.y, 50);
    auto tiny = NineSlice(src, b, {0, 0, 10, 60});
    for (const auto& p : tiny) EXPECT_LE(p.dst.w, 5.0f + 1e-4);
}

TEST(NineSlice, BlitKeepsBorderPixelsAndStretchesTheCentre) {
    // 30x30: a red 10-pixel frame around a green centre.
    SurfacePtr src = Solid(30, 30, 255, 0, 0);
    SDL_Rect centre{10, 10, 10, 10};
    SDL_FillRect(src.get(), &centre, SDL_MapRGBA(src->format, 0, 255, 0, 255));
    SurfacePtr dst = CreateSurface(200, 100);
    BlitNineSlice(src.get(), {0, 0, 30, 30}, {10, 10, 10, 10}, dst.get(), {0, 0, 200, 100});
    struct Probe {
        int x, y;
        bool red;
    } probes[] = {{5, 5, true},    {100, 5, true},   {195, 95, true}, {5, 50, true},
                  {15, 15, false}, {100, 50, false}, {185, 85, false}};
    for (auto p : probes) {
        SDL_Color c = PixelAt(dst.get(), p.x, p.y);
        EXPECT_EQ(c.r, p.red ? 255 : 0) << p.x << "," << p.y;
        EXPECT_EQ(c.g, p.red ? 0 : 255) << p.x << "," << p.y;
    }
}

TEST(Svg, RasterisesAtTheRequestedSize) {
    const std::string svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10' viewBox='0 0 10 10'>"
        "<rect x='0' y='0' width='10' height='5' fill='#ff0000'/>"
        "<rect x='0' y='5' width='10' height='5' fill='#0000ff'/></svg>";
    SurfacePtr s = LoadSvgFromMemory(svg, 64, 64);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->w, 64);
    EXPECT_EQ(s->h, 64);
    EXPECT_GT(PixelAt(s.get(), 32, 10).r, 200);
    EXPECT_GT(PixelAt(s.get(), 32, 54).b, 200);
    EXPECT_FALSE(LoadSvg("/nonexistent/file.svg", 10, 10));
}

// Small scaled or tinted pictures on the software renderer come from a cached copy: the
// result matches the modulated blend, and a repeat draw reuses the copy.
TEST(RendererBaked, ScaledTintedSmallPictureBlendsAsModulated) {
    engine::RenderTarget target(64, 64);
    engine::Renderer2D& r = target.renderer();
    auto tex = engine::Texture::Create(32, 32, "white");
    SDL_FillRect(tex->surface(), nullptr, SDL_MapRGBA(tex->surface()->format, 255, 255, 255, 255));
    tex->MarkChanged();
    auto sprite = engine::Sprite::FromTexture(tex);
    for (int pass = 0; pass < 2; ++pass) {
        r.Clear({0, 0, 0, 1});
        engine::DrawParams p;
        p.dst = {8, 8, 16, 16};
        p.tint = {1, 0.5f, 0, 0.5f};
        r.DrawSprite(*sprite, p);
        SDL_Color inside = engine::PixelAt(target.surface(), 15, 15);
        EXPECT_NEAR(inside.r, 128, 6);
        EXPECT_NEAR(inside.g, 64, 6);
        EXPECT_EQ(inside.b, 0);
        SDL_Color outside = engine::PixelAt(target.surface(), 30, 30);
        EXPECT_EQ(outside.r, 0);
        EXPECT_EQ(r.BakedCount(), 1u);
    }
}
