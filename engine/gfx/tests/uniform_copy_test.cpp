// Pictures of one colour copied one to one on the software renderer are blended by the
// engine's own loop: every pixel must come out as SDL's blitter makes it, at the edges of the
// target, under clip rectangles and for every blend the renderer uses.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "engine/gfx/ChannelTables.h"
#include "engine/gfx/Renderer2D.h"

using namespace engine;

namespace {

constexpr int kW = 61, kH = 47;  // odd sizes: rows end part-way through a group of pixels

// The same noise (every byte, alpha included) on each target.
void Noise(RenderTarget& t, std::uint32_t seed) {
    SDL_Surface* s = t.surface();
    for (int y = 0; y < s->h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            row[x] = seed;
        }
    }
}

TexturePtr Filled(int w, int h, SDL_Color c) {
    TexturePtr t = Texture::Create(w, h, "filled");
    SDL_FillRect(t->surface(), nullptr, SDL_MapRGBA(t->surface()->format, c.r, c.g, c.b, c.a));
    t->MarkChanged();
    return t;
}

int Differences(SDL_Surface* a, SDL_Surface* b, std::string& first) {
    int n = 0;
    for (int y = 0; y < a->h; ++y)
        for (int x = 0; x < a->w; ++x) {
            const auto pa = *reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(a->pixels) +
                                                                   y * a->pitch + x * 4);
            const auto pb = *reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(b->pixels) +
                                                                   y * b->pitch + x * 4);
            if (pa != pb && n++ == 0) {
                char buf[96];
                std::snprintf(buf, sizeof buf, "(%d,%d): engine %08X, SDL %08X", x, y, pa, pb);
                first = buf;
            }
        }
    return n;
}

struct Case {
    const char* name;
    SDL_Color colour;  // of the picture
    SDL_Rect region;   // the sprite's part of a 24x24 picture; the rest is another colour
    SDL_FRect dst;
    Color tint;
    bool additive;
    std::optional<SDL_Rect> clip;
    bool engineLoop;  // whether the engine's loop is expected to take it
    int draws = 1;    // large scaled shades are kept as a copy from their second draw
    bool visible = true;
    std::optional<SDL_Rect> painted = {};  // the part in the colour, when not the region
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class UniformCopy : public ::testing::TestWithParam<Case> {};

TEST_P(UniformCopy, GivesSdlsPixels) {
    const Case& c = GetParam();
    // The picture: the case's colour in its region, a different colour around it.
    TexturePtr tex = Filled(24, 24, {10, 200, 30, 255});
    SDL_Rect region = c.painted.value_or(c.region);
    SDL_FillRect(tex->surface(), &region, SDL_MapRGBA(tex->surface()->format, c.colour.r, c.colour.g, c.colour.b, c.colour.a));
    tex->MarkChanged();
    SpritePtr sprite = Sprite::Create(tex, c.region);

    RenderTarget engineLoop(kW, kH), sdl(kW, kH);
    sdl.renderer().SetFastFills(false);
    for (RenderTarget* t : {&engineLoop, &sdl}) {
        Noise(*t, 12345);
        if (c.clip) t->renderer().PushClip(*c.clip);
        DrawParams p;
        p.dst = c.dst;
        p.tint = c.tint;
        p.additive = c.additive;
        for (int i = 0; i < c.draws; ++i) t->renderer().DrawSprite(*sprite, p);
        if (c.clip) t->renderer().PopClip();
    }
    std::string first;
    EXPECT_EQ(Differences(engineLoop.surface(), sdl.surface(), first), 0) << first;
    EXPECT_EQ(sdl.renderer().FastFillCount(), 0u);
    EXPECT_EQ(engineLoop.renderer().FastFillCount() > 0, c.engineLoop);
    // The draw changed the target where it shows (a case drawing nothing would compare equal).
    RenderTarget untouched(kW, kH);
    Noise(untouched, 12345);
    EXPECT_EQ(Differences(engineLoop.surface(), untouched.surface(), first) > 0, c.visible);
}

const SDL_Rect kAll{0, 0, 24, 24};
const SDL_Rect kPart{4, 2, 13, 9};  // one colour inside a picture of two

INSTANTIATE_TEST_SUITE_P(
    Shapes, UniformCopy,
    ::testing::Values(
        Case{"SeeThroughPicture", {0, 0, 0, 166}, kAll, {10, 10, 24, 24}, {1, 1, 1, 1}, false, {}, true},
        Case{"TintedOpaque", {255, 255, 255, 255}, kAll, {3, 5, 24, 24}, {0.03f, 0.04f, 0.16f, 0.82f}, false, {}, true},
        Case{"TintedSeeThrough", {200, 120, 40, 90}, kAll, {3, 5, 24, 24}, {0.5f, 0.9f, 1, 0.7f}, false, {}, true},
        Case{"Opaque", {220, 30, 60, 255}, kAll, {7, 9, 24, 24}, {1, 1, 1, 1}, false, {}, true},
        Case{"Additive", {90, 60, 250, 255}, kAll, {7, 9, 24, 24}, {1, 1, 1, 0.85f}, true, {}, true},
        Case{"PastLeftTop", {0, 0, 0, 166}, kAll, {-9, -13, 24, 24}, {1, 1, 1, 1}, false, {}, true},
        Case{"PastRightBottom", {0, 0, 0, 166}, kAll, {50, 30, 24, 24}, {1, 1, 1, 1}, false, {}, true},
        Case{"Fractional", {0, 0, 0, 166}, kAll, {10.7f, -0.6f, 24.4f, 24.9f}, {1, 1, 1, 1}, false, {}, true},
        Case{"Outside", {0, 0, 0, 166}, kAll, {70, 60, 24, 24}, {1, 1, 1, 1}, false, {}, true, 1, false},
        Case{"Clipped", {0, 0, 0, 166}, kAll, {10, 10, 24, 24}, {1, 1, 1, 1}, false, SDL_Rect{15, 3, 11, 30}, true},
        Case{"ClipPastTarget", {40, 40, 90, 200}, kAll, {40, 20, 24, 24}, {1, 1, 1, 1}, false, SDL_Rect{45, -5, 40, 40}, true},
        Case{"RegionOfPicture", {30, 30, 30, 120}, kPart, {20, 20, 13, 9}, {1, 1, 1, 1}, false, {}, true},
        Case{"NotOneColour", {30, 30, 30, 120}, {2, 0, 13, 9}, {20, 20, 13, 9}, {1, 1, 1, 1}, false, {}, false, 1, true, kPart},
        // Shades: a small picture stretched over the target, or far past it.
        Case{"StretchedFullTarget", {255, 255, 255, 255}, {0, 0, 8, 8}, {0, 0, kW, kH}, {0, 0, 0, 0.65f}, false, {}, true, 2},
        Case{"StretchedPastTarget", {255, 255, 255, 255}, {0, 0, 8, 8}, {-80, -50, 240, 200}, {0.03f, 0.04f, 0.16f, 0.82f}, false, {}, true, 2},
        Case{"StretchedClipped", {255, 255, 255, 255}, {0, 0, 8, 8}, {-80, -50, 240, 200}, {0, 0, 0, 0.5f}, false, SDL_Rect{5, 6, 33, 17}, true, 2}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Rectangles filled in a colour (images without a picture, the dark layer's bands).
TEST(UniformFill, GivesSdlsPixels) {
    struct Fill {
        SDL_FRect rect;
        Color colour;
        std::optional<SDL_Rect> clip;
    };
    const Fill fills[] = {
        {{0, 0, kW, kH}, {0, 0, 0, 0.65f}, {}},
        {{-7.5f, -3.2f, 30.6f, 20.9f}, {0.9f, 0.2f, 0.4f, 0.3f}, {}},
        {{50.2f, 40.7f, 30, 30}, {0.1f, 0.8f, 0.3f, 1}, {}},
        {{12, 9, 0.4f, 0.6f}, {1, 1, 1, 0.5f}, {}},  // under a pixel: SDL fills one
        {{5, 5, 40, 30}, {0.2f, 0.3f, 0.9f, 0.75f}, SDL_Rect{20, 0, 9, 100}},
        {{5, 5, 40, 30}, {0.2f, 0.3f, 0.9f, 0.75f}, SDL_Rect{100, 100, 9, 9}},
    };
    for (const Fill& f : fills) {
        RenderTarget engineLoop(kW, kH), sdl(kW, kH);
        sdl.renderer().SetFastFills(false);
        for (RenderTarget* t : {&engineLoop, &sdl}) {
            Noise(*t, 777);
            if (f.clip) t->renderer().PushClip(*f.clip);
            t->renderer().FillRect(f.rect, f.colour);
            if (f.clip) t->renderer().PopClip();
        }
        std::string first;
        EXPECT_EQ(Differences(engineLoop.surface(), sdl.surface(), first), 0)
            << f.rect.x << "," << f.rect.y << " " << f.rect.w << "x" << f.rect.h << ": " << first;
        EXPECT_EQ(engineLoop.renderer().FastFillCount(), 1u);
        EXPECT_EQ(sdl.renderer().FastFillCount(), 0u);
    }
}

// The loop's arithmetic form against tables it must not take for it, and its tail pixels.
TEST(ChannelTables, LinearFormOnlyWhenEveryValueFits) {
    ChannelTables t;
    for (int k = 0; k < 4; ++k)
        for (int v = 0; v < 256; ++v) t.byte[k][v] = static_cast<std::uint8_t>(40 + v * 150 / 255);
    LinearBytes form;
    ASSERT_TRUE(FindLinear(t, form));
    EXPECT_FALSE(form.byShift);
    EXPECT_EQ(form.add[2], 40);
    EXPECT_EQ(form.mul[2], 150);
    t.byte[3][77] ^= 1;  // one value off: no form
    EXPECT_FALSE(FindLinear(t, form));
    for (int v = 0; v < 256; ++v) t.byte[3][v] = static_cast<std::uint8_t>(v < 128 ? v + 100 : 255);  // saturating add
    EXPECT_FALSE(FindLinear(t, form));

    // Applied, the tables give each byte its entry, in the groups of pixels and in the tail.
    SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, 7, 2, 32, SDL_PIXELFORMAT_ARGB8888));
    auto* px = static_cast<std::uint32_t*>(s->pixels);
    for (int i = 0; i < 7; ++i) px[i] = 0x01020304u * static_cast<std::uint32_t>(i + 1);
    ApplyChannelTables(s.get(), {0, 0, 7, 1}, t);
    for (int i = 0; i < 7; ++i) {
        const std::uint32_t before = 0x01020304u * static_cast<std::uint32_t>(i + 1);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ((px[i] >> (8 * k)) & 0xFF, t.byte[k][(before >> (8 * k)) & 0xFF]) << i << " " << k;
    }
}

}  // namespace
