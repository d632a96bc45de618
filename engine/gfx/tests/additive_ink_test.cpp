// Additive pictures (shine bands) copied one to one are drawn only where they have ink: every
// target pixel must come out as SDL's whole copy makes it, at the target's edges, under a clip,
// and the ink path must keep out of the copies it would place differently.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>

#include "engine/gfx/Renderer2D.h"

using namespace engine;

namespace {

constexpr int kW = 97, kH = 83;

void Noise(SDL_Surface* s, std::uint32_t seed) {
    for (int y = 0; y < s->h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            row[x] = seed;
        }
    }
}

// A 40x36 picture: a rounded blob of colour with see-through corners, like a tile.
TexturePtr Tile() {
    TexturePtr t = Texture::Create(40, 36, "tile");
    SDL_Surface* s = t->surface();
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
            const int dx = x - 20, dy = y - 18;
            const int d = dx * dx + dy * dy;
            const Uint8 a = d < 250 ? 255 : d < 330 ? static_cast<Uint8>(330 - d) : 0;
            reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch)[x] =
                SDL_MapRGBA(s->format, static_cast<Uint8>(x * 6), static_cast<Uint8>(y * 7), 90, a);
        }
    t->MarkChanged();
    return t;
}

int Differences(SDL_Surface* a, SDL_Surface* b, std::string& first) {
    int n = 0;
    for (int y = 0; y < a->h; ++y)
        for (int x = 0; x < a->w; ++x) {
            const auto pa = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(a->pixels) + y * a->pitch)[x];
            const auto pb = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(b->pixels) + y * b->pitch)[x];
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
    float band;  // the shine's centre, as a fraction of the width
    SDL_FRect dst;
    std::optional<SDL_Rect> clip;
    bool inkPath;  // whether the copy goes by the ink bands
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class AdditiveInk : public ::testing::TestWithParam<Case> {};

TEST_P(AdditiveInk, GivesTheWholeCopysPixels) {
    const Case& c = GetParam();
    TexturePtr mask = Tile()->ShineMask(c.band, 0.3f);
    SpritePtr sprite = Sprite::FromTexture(mask, "shine");
    RenderTarget engine(kW, kH), sdl(kW, kH);
    Noise(engine.surface(), 777);
    Noise(sdl.surface(), 777);

    DrawParams p;
    p.dst = c.dst;
    p.tint = {1, 1, 1, 0.85f};
    p.additive = true;
    if (c.clip) engine.renderer().PushClip(*c.clip);
    engine.renderer().DrawSprite(*sprite, p);
    if (c.clip) engine.renderer().PopClip();

    // SDL's own whole copy of the same pixels, with the same blend and modulation.
    SDL_Renderer* r = sdl.renderer().sdl();
    SDL_Surface* native = SDL_ConvertSurfaceFormat(mask->surface(), SDL_PIXELFORMAT_ARGB8888, 0);
    ASSERT_NE(native, nullptr);
    SDL_Texture* t = SDL_CreateTextureFromSurface(r, native);
    SDL_FreeSurface(native);
    ASSERT_NE(t, nullptr);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_ADD);
    SDL_SetTextureAlphaMod(t, 217);
    if (c.clip) SDL_RenderSetClipRect(r, &*c.clip);
    SDL_RenderCopyF(r, t, nullptr, &c.dst);
    SDL_RenderFlush(r);
    SDL_DestroyTexture(t);

    std::string first;
    EXPECT_EQ(Differences(engine.surface(), sdl.surface(), first), 0) << first;
    EXPECT_EQ(engine.renderer().InkCopyCount() > 0, c.inkPath);
    // The shine showed (a draw that changed nothing would compare equal too).
    RenderTarget untouched(kW, kH);
    Noise(untouched.surface(), 777);
    EXPECT_GT(Differences(engine.surface(), untouched.surface(), first), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Places, AdditiveInk,
    ::testing::Values(
        Case{"Inside", 0.4f, {20, 17, 40, 36}, {}, true},
        Case{"NearTheLeftEdge", 0.05f, {20, 17, 40, 36}, {}, true},
        Case{"NearTheRightEdge", 0.95f, {3, 40, 40, 36}, {}, true},
        Case{"PastRightBottom", 0.5f, {70, 60, 40, 36}, {}, true},
        Case{"UnderAClip", 0.4f, {20, 17, 40, 36}, SDL_Rect{31, 9, 14, 30}, true},
        Case{"PastLeftTop", 0.5f, {-11, -7, 40, 36}, {}, false},
        Case{"Fractional", 0.5f, {20.6f, 17.3f, 40, 36}, {}, false},
        Case{"Scaled", 0.5f, {20, 17, 52, 47}, {}, false}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
