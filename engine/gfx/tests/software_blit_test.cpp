// Pictures with their own alpha, copied one to one or turned, are drawn on the software
// renderer by the engine's loops: every pixel must come out as SDL's software renderer makes
// it, for every blend value, at the target's edges, under clips, at any angle and flip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <optional>
#include <ostream>
#include <string>

#include "engine/gfx/Renderer2D.h"
#include "engine/gfx/SoftwareBlit.h"
#include "engine/gfx/tests/PixelCompare.h"

using namespace engine;

namespace {

using pixeltest::Pixel;

// Holds the engine's blitting loops against SDL's, pixel for pixel. EveryValue runs byte
// combinations straight through BlitPixelAlpha and SDL_BlitSurface, while SoftwareCopy draws the
// same sprite through two renderers, one of them with fast fills off. The remaining tests check
// the helpers of turned copies: the bounds of a turned box, and the ClearTiles index, first
// against the pixels and then by comparing copies made with and without it. Targets to be compared
// start from equal contents, and the drawing tests that use noise also compare with an untouched
// target, so that drawing nothing cannot pass.
void Noise(SDL_Surface* s, std::uint32_t seed) {
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            Pixel(s, x, y) = seed;
        }
}

int Differences(SDL_Surface* a, SDL_Surface* b, std::string& first) {
    return pixeltest::Differences(a, b, first, "engine", "SDL");
}

// In ARGB8888 the 32-bit value holds alpha in its top byte, then red, green and blue, whatever the
// machine's byte order. The shifts and masks used on pixels below depend on this format.
SurfacePtr Argb(int w, int h) { return SurfacePtr(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888)); }

// Every source value against every target value at every alpha: the picture holds alpha across
// and the value down (its three colours different functions of it); the target is filled with
// one value per pass. SDL blits the same picture with the same blend and modulation.
struct BlendCase {
    // mod.r, mod.g and mod.b go to SDL as the colour modulation and mod.a as the alpha modulation;
    // 255 leaves a channel as it is.
    const char* name;
    SDL_BlendMode mode;
    SDL_Color mod;
};
// GoogleTest finds this by argument type and prints the name where it would otherwise dump the
// struct's bytes.
void PrintTo(const BlendCase& c, std::ostream* os) { *os << c.name; }
class EveryValue : public ::testing::TestWithParam<BlendCase> {};

TEST_P(EveryValue, BlendsAsSdlsBlitter) {
    const BlendCase& c = GetParam();
    SurfacePtr picture = Argb(256, 256), mine = Argb(256, 256), sdl = Argb(256, 256);
    // Column a and row v: a = 128, v = 200 gives alpha 128, red 200, green 55 and blue 146, or
    // 0x80C83792. Each colour formula is one to one, so every channel meets all 256 values at each
    // alpha.
    for (int v = 0; v < 256; ++v)
        for (int a = 0; a < 256; ++a)
            Pixel(picture.get(), a, v) = std::uint32_t(a) << 24 | std::uint32_t(v) << 16 |
                                         std::uint32_t(255 - v) << 8 | std::uint32_t(v ^ 0x5A);
    // SDL_BlitSurface takes blend mode and modulation from the source surface, whereas
    // BlitPixelAlpha gets them as arguments; both must come from the same case.
    SDL_SetSurfaceBlendMode(picture.get(), c.mode);
    SDL_SetSurfaceColorMod(picture.get(), c.mod.r, c.mod.g, c.mod.b);
    SDL_SetSurfaceAlphaMod(picture.get(), c.mod.a);
    const SDL_Rect all{0, 0, 256, 256};
    // Each pass covers 65536 pixels, about 16.8 million over the loop. The channels of under also
    // run through all 256 values, but differ from each other: d = 1 gives 0x01A4FE01, so swapped
    // channels show.
    for (int d = 0; d < 256; ++d) {
        const std::uint32_t under = std::uint32_t(d) << 24 | std::uint32_t(d ^ 0xA5) << 16 |
                                    std::uint32_t(255 - d) << 8 | std::uint32_t(d);
        // SDL_FillRect stores the value without blending, so nothing of the previous pass is left
        // in either target.
        SDL_FillRect(mine.get(), nullptr, under);
        SDL_FillRect(sdl.get(), nullptr, under);
        ASSERT_TRUE(BlitPixelAlpha(picture.get(), all, mine.get(), 0, 0, all, c.mode, c.mod));
        // SDL writes the clipped rectangle back into at, so it is set afresh for each pass.
        SDL_Rect at{0, 0, 256, 256};
        ASSERT_EQ(SDL_BlitSurface(picture.get(), nullptr, sdl.get(), &at), 0);
        std::string first;
        ASSERT_EQ(Differences(mine.get(), sdl.get(), first), 0) << "target value " << d << ": " << first;
    }
}

// Blend runs with each mix of colour and alpha modulation, none, one or both, since a loop may
// treat 255 as a case of its own.
INSTANTIATE_TEST_SUITE_P(Blends, EveryValue,
                         ::testing::Values(BlendCase{"Blend", SDL_BLENDMODE_BLEND, {255, 255, 255, 255}},
                                           BlendCase{"BlendAlphaMod", SDL_BLENDMODE_BLEND, {255, 255, 255, 217}},
                                           BlendCase{"BlendColourMod", SDL_BLENDMODE_BLEND, {200, 90, 255, 255}},
                                           BlendCase{"BlendBothMods", SDL_BLENDMODE_BLEND, {30, 255, 140, 77}},
                                           BlendCase{"Add", SDL_BLENDMODE_ADD, {255, 255, 255, 255}},
                                           BlendCase{"AddAlphaMod", SDL_BLENDMODE_ADD, {255, 255, 255, 217}},
                                           BlendCase{"AddBothMods", SDL_BLENDMODE_ADD, {120, 255, 10, 140}}),
                         [](const ::testing::TestParamInfo<BlendCase>& i) { return std::string(i.param.name); });

// Through the renderer: the same drawing on two targets with the same noise, one by the engine's
// loops and one by SDL alone.
constexpr int kW = 257, kH = 211;  // odd sizes: rows end part-way through a group of pixels

// A picture with clear, opaque and part-clear pixels, no two neighbours alike, and a clear
// border as drawn art has.
TexturePtr Picture(int w, int h) {
    TexturePtr t = Texture::Create(w, h, "picture");
    SDL_Surface* s = t->surface();
    std::uint32_t seed = 99;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // Alpha comes from the top bits and the colours from lower, partly overlapping ones,
            // so the channels of a pixel differ.
            Uint8 a = static_cast<Uint8>(seed >> 24);
            // Clear wins over opaque. At (5,6) the sum is 11 and the pixel is clear; at (4,2) the
            // sum is 6 but 4 * 3 + 2 = 14 divides by 7, so it is opaque. Others keep their noise
            // alpha.
            if (x < 2 || y < 2 || x >= w - 2 || y >= h - 2 || (x + y) % 11 == 0) a = 0;
            else if ((x * 3 + y) % 7 == 0) a = 255;
            // SDL_MapRGBA follows the channel order of the texture's own format; the write below
            // still needs four bytes a pixel.
            const std::uint32_t rgba = SDL_MapRGBA(s->format, static_cast<Uint8>(seed >> 4), static_cast<Uint8>(seed >> 10),
                                                   static_cast<Uint8>(seed >> 16), a);
            *reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch + x * 4) = rgba;
        }
    // The pixels were written straight into the surface, so the texture has to be told before it
    // is drawn.
    t->MarkChanged();
    return t;
}

// Fields after dst have defaults for a plain copy: not turned or flipped, white tint, blended, no
// clip. The cases are filled by position, so a new field belongs at the end or each case must
// change.
struct DrawCase {
    const char* name;
    SDL_Rect part;  // of the 150x120 picture
    SDL_FRect dst;
    float rotation = 0;
    SDL_FPoint centre{0, 0};  // relative to dst's corner
    bool flipX = false, flipY = false;
    Color tint{1, 1, 1, 1};
    bool additive = false;
    std::optional<SDL_Rect> clip = {};
};
void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.name; }
class SoftwareCopy : public ::testing::TestWithParam<DrawCase> {};

TEST_P(SoftwareCopy, GivesSdlsPixels) {
    const DrawCase& c = GetParam();
    TexturePtr tex = Picture(150, 120);
    SpritePtr sprite = Sprite::Create(tex, c.part);
    RenderTarget engineLoop(kW, kH), sdl(kW, kH), untouched(kW, kH);
    // With fast fills off this renderer leaves the copy to SDL; the AlphaCopyCount check below
    // holds it to that.
    sdl.renderer().SetFastFills(false);
    for (RenderTarget* t : {&engineLoop, &sdl, &untouched}) Noise(t->surface(), 4242);
    for (RenderTarget* t : {&engineLoop, &sdl}) {
        // Pushed and popped around the one drawing, and only when the case has a clip, so cases
        // without one run with an empty clip stack.
        if (c.clip) t->renderer().PushClip(*c.clip);
        DrawParams p;
        p.dst = c.dst;
        p.rotation = c.rotation;
        // DrawParams wants the centre in target coordinates. Turned90 has its corner at (50,40)
        // and its centre at (75,60) from there, so it turns about (125,100).
        p.rotationCentre = {c.dst.x + c.centre.x, c.dst.y + c.centre.y};
        p.flipX = c.flipX;
        p.flipY = c.flipY;
        p.tint = c.tint;
        p.additive = c.additive;
        t->renderer().DrawSprite(*sprite, p);
        if (c.clip) t->renderer().PopClip();
    }
    std::string first;
    EXPECT_EQ(Differences(engineLoop.surface(), sdl.surface(), first), 0) << first;
    // Equal pixels alone would also come out if both targets took the same path. The two counts
    // prove that they did not.
    EXPECT_EQ(sdl.renderer().AlphaCopyCount(), 0u);
    EXPECT_GT(engineLoop.renderer().AlphaCopyCount(), 0u);  // the engine's loop drew it
    EXPECT_GT(Differences(engineLoop.surface(), untouched.surface(), first), 0);  // and it shows
}

const SDL_Rect kWhole{0, 0, 150, 120};  // past the size small tinted pictures are cached at
// Columns 7 to 127 and rows 5 to 97 of the picture: a part that touches none of its edges, so a
// loop that forgot the offset would read other noise.
const SDL_Rect kPart{7, 5, 121, 93};

// PastRightBottom leaves 77 by 61 pixels on the 257 by 211 target, and UnderClip's 300 rows reach
// past its bottom. Turned89.9-style angles sit next to the exact quarter turns because a nearly
// square turn must not be rounded to one.
INSTANTIATE_TEST_SUITE_P(
    Copies, SoftwareCopy,
    ::testing::Values(
        DrawCase{"OneToOne", kWhole, {20, 30, 150, 120}},
        DrawCase{"PastLeftTop", kWhole, {-31, -17, 150, 120}},
        DrawCase{"PastRightBottom", kWhole, {180, 150, 150, 120}},
        DrawCase{"FractionalPlace", kWhole, {20.7f, 30.4f, 150.2f, 120.4f}},
        DrawCase{"PartOfPicture", kPart, {40, 20, 121, 93}},
        DrawCase{"UnderClip", kWhole, {20, 30, 150, 120}, 0, {}, false, false, {1, 1, 1, 1}, false, SDL_Rect{35, 41, 30, 300}},
        DrawCase{"AlphaModulated", kWhole, {20, 30, 150, 120}, 0, {}, false, false, {1, 1, 1, 0.6f}},
        DrawCase{"ColourModulated", kWhole, {20, 30, 150, 120}, 0, {}, false, false, {0.9f, 0.3f, 0.5f, 1}},
        DrawCase{"Added", kWhole, {20, 30, 150, 120}, 0, {}, false, false, {1, 1, 1, 0.85f}, true},
        // Turned: quarter turns, the angles between, flips, stretched and cut pictures.
        DrawCase{"Turned90", kWhole, {50, 40, 150, 120}, 90, {75, 60}},
        DrawCase{"Turned180", kWhole, {50, 40, 150, 120}, 180, {75, 60}},
        DrawCase{"Turned270", kWhole, {50, 40, 150, 120}, 270, {75, 60}},
        DrawCase{"TurnedMinus90", kWhole, {50, 40, 150, 120}, -90, {10, 100}},
        DrawCase{"Turned45", kWhole, {50, 40, 150, 120}, 45, {75, 60}},
        DrawCase{"TurnedBack", kWhole, {50, 40, 150, 120}, -38.667f, {75, 60}},
        DrawCase{"TurnedOffCentre", kWhole, {50, 40, 150, 120}, 123.4f, {12.5f, 100.25f}},
        DrawCase{"TurnedNearQuarter", kWhole, {50, 40, 150, 120}, 89.9f, {75, 60}},
        DrawCase{"TurnedFractional", kWhole, {50.6f, 40.3f, 150.8f, 120.2f}, 17.25f, {75.4f, 60.1f}},
        DrawCase{"TurnedPastEdges", kWhole, {-60, 130, 150, 120}, 200, {75, 60}},
        DrawCase{"FlippedX", kWhole, {50, 40, 150, 120}, 0, {75, 60}, true},
        DrawCase{"FlippedY", kWhole, {50, 40, 150, 120}, 0, {75, 60}, false, true},
        DrawCase{"FlippedBothTurned90", kWhole, {50, 40, 150, 120}, 90, {75, 60}, true, true},
        DrawCase{"FlippedXTurned30", kWhole, {50, 40, 150, 120}, 30, {75, 60}, true},
        DrawCase{"FlippedYTurned270", kWhole, {50, 40, 150, 120}, 270, {20, 60}, false, true},
        DrawCase{"TurnedStretched", kWhole, {45, 35, 187, 143}, 12, {93, 71}},
        DrawCase{"TurnedShrunk", kWhole, {45, 35, 101, 79}, -71, {50, 40}},
        DrawCase{"TurnedPart", kPart, {45, 35, 121, 93}, 33, {60, 46}},
        DrawCase{"TurnedUnderClip", kWhole, {50, 40, 150, 120}, 25, {75, 60}, false, false, {1, 1, 1, 1}, false,
                 SDL_Rect{80, 10, 61, 100}},
        DrawCase{"TurnedModulated", kWhole, {50, 40, 150, 120}, 65, {75, 60}, false, false, {0.7f, 1, 0.4f, 0.5f}},
        DrawCase{"TurnedAdded", kWhole, {50, 40, 150, 120}, -4, {75, 60}, false, false, {1, 1, 1, 0.85f}, true},
        DrawCase{"TurnedStretchedAdded", kWhole, {40, 30, 170, 152}, 2.667f, {85, 76}, false, false,
                 {1, 1, 1, 0.85f}, true}),
    [](const ::testing::TestParamInfo<DrawCase>& i) { return std::string(i.param.name); });

// The place the turned picture takes, against the corners it must hold.
TEST(TurnedBounds, HoldsTheTurnedCorners) {
    for (double angle : {0.0, 30.0, 90.0, -38.667, 180.0, 271.5}) {
        const SDL_Rect r = TurnedBounds(100, 40, angle, {50, 20});
        const double rad = angle * M_PI / 180, cs = std::cos(rad), sn = std::sin(rad);
        // The points are the centres of the corner pixels, half a pixel inside the 100 by 40 box.
        for (auto [x, y] : {std::pair{0.5, 0.5}, {99.5, 0.5}, {0.5, 39.5}, {99.5, 39.5}}) {
            // The usual rotation about (50,20). At 90 degrees (0.5,0.5) lands on (69.5,-29.5) and
            // (99.5,39.5) on (30.5,69.5), so the box may start at negative coordinates.
            const double tx = 50 + cs * (x - 50) - sn * (y - 20), ty = 20 + sn * (x - 50) + cs * (y - 20);
            // The small tolerance takes up rounding in sin and cos, which are not exact even at
            // quarter turns.
            EXPECT_LE(r.x, tx + 1e-9) << angle;
            EXPECT_GE(r.x + r.w, tx - 1e-9) << angle;
            EXPECT_LE(r.y, ty + 1e-9) << angle;
            EXPECT_GE(r.y + r.h, ty - 1e-9) << angle;
        }
    }
    // The loop would accept a box that is too large. At a quarter turn the sides must swap
    // exactly, so no extra column or row is allowed.
    EXPECT_EQ(TurnedBounds(100, 40, 90, {50, 20}).w, 40);
    EXPECT_EQ(TurnedBounds(100, 40, 90, {50, 20}).h, 100);
}

// A picture clear in wide parts (outside a disc and in wedges, as glows and rays are), with
// noise elsewhere.
SurfacePtr Rays(int w, int h) {
    SurfacePtr s = Argb(w, h);
    std::uint32_t seed = 7;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const double dx = x - w / 2.0, dy = y - h / 2.0;
            // The angle, shifted to 0 to 2 pi, is cut into 30 wedges of 12 degrees and the even
            // ones are shown. At 18 degrees, 198 / 12 = 16.5 gives wedge 16, shown; at 6 degrees
            // it is wedge 15, clear.
            const bool wedge = static_cast<int>(std::floor((std::atan2(dy, dx) + M_PI) * 15 / M_PI)) % 2 == 0;
            // Wedges reach out to about 0.447 of the width and a full disc to about 0.141, so for
            // a width of 203 the radii are near 91 and 29.
            const bool shown = dx * dx + dy * dy < 0.2 * w * w && (wedge || dx * dx + dy * dy < 0.02 * w * w);
            // Setting the lowest alpha bit keeps a shown pixel's alpha at 1 or more, even where
            // the noise had 0. Clear pixels keep their colours.
            Pixel(s.get(), x, y) = shown ? (seed | 0x01000000) : (seed & 0x00FFFFFF);
        }
    return s;
}

TEST(ClearTiles, AnswersAsThePixelsInTheBox) {
    SurfacePtr picture = Rays(203, 171);
    const ClearTiles tiles(picture.get());
    std::uint32_t seed = 1;
    int clearBoxes = 0;
    for (int k = 0; k < 3000; ++k) {
        auto next = [&](int n) {
            // The low bits of such a generator repeat after few steps, so they are shifted out
            // before the remainder is taken.
            seed = seed * 1664525u + 1013904223u;
            return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
        };
        // Both corners are inside the box, which is 1 to 40 pixels a side and cut at the last
        // column and row: x0 = 190 with a step of 30 ends at 202.
        const int x0 = next(203), y0 = next(171), x1 = std::min(202, x0 + next(40)), y1 = std::min(170, y0 + next(40));
        // Exactly: shown when a pixel of a tile the box touches shows, clear otherwise.
        constexpr int T = ClearTiles::kTile;
        bool any = false;
        // The box is widened to whole tiles, then cut to the picture where the last tiles are not
        // full. Were T 16, columns 20 to 35 would widen to 16 to 47.
        for (int y = y0 / T * T; y < std::min(171, (y1 / T + 1) * T); ++y)
            for (int x = x0 / T * T; x < std::min(203, (x1 / T + 1) * T); ++x)
                any |= (Pixel(picture.get(), x, y) >> 24) != 0;
        ASSERT_EQ(tiles.AnyShown(x0, y0, x1, y1), any) << x0 << "," << y0 << " " << x1 << "," << y1;
        clearBoxes += !any;
    }
    EXPECT_GT(clearBoxes, 100);  // clear parts are told apart
    // The picture's middle lies in the full disc; the corner is far outside the outer radius.
    EXPECT_TRUE(tiles.AnyShown(101, 85, 101, 85));
    EXPECT_FALSE(tiles.AnyShown(0, 0, 15, 15));
}

// Turned copies that skip the clear tiles against the same copies sampling everything.
struct TilesCase {
    const char* name;
    double angle;
    bool flipX, flipY;
    SDL_BlendMode mode;
    SDL_Color mod;
    SDL_Rect clip;
};
void PrintTo(const TilesCase& c, std::ostream* os) { *os << c.name; }
class TurnedOverClearTiles : public ::testing::TestWithParam<TilesCase> {};

// At alpha 0 both blend modes leave the target as it was, which is why skipping clear tiles may
// not change a pixel.
TEST_P(TurnedOverClearTiles, SamePixelsAsSamplingEverything) {
    const TilesCase& c = GetParam();
    SurfacePtr picture = Rays(240, 210);
    const ClearTiles tiles(picture.get());
    SurfacePtr skipping = Argb(330, 300), sampling = Argb(330, 300), before = Argb(330, 300);
    for (SDL_Surface* s : {skipping.get(), sampling.get(), before.get()}) Noise(s, 31337);
    // The box has the picture's own size, so nothing is scaled, and it turns about its middle,
    // (150,145) on the target.
    const TurnedCopy turn{{30, 40, 240, 210}, c.angle, {120, 105}, c.flipX, c.flipY};
    // The last argument hands over the tiles; the call below leaves it out and samples the whole
    // picture.
    ASSERT_TRUE(BlitTurned(picture.get(), skipping.get(), turn, c.clip, c.mode, c.mod, &tiles));
    ASSERT_TRUE(BlitTurned(picture.get(), sampling.get(), turn, c.clip, c.mode, c.mod));
    std::string first;
    EXPECT_EQ(Differences(skipping.get(), sampling.get(), first), 0) << first;
    EXPECT_GT(Differences(skipping.get(), before.get(), first), 1000);
}

// Repeats the 330 by 300 of the targets in the test above, so the two must change together.
constexpr SDL_Rect kAll{0, 0, 330, 300};
// Flips and angles in different quadrants change the direction in which the source is walked, and
// with it the tiles a row meets. Turned by 300 degrees the box starts about 11 rows above the
// target, and the clip ends PastTheEdges at column 199 and row 169.
INSTANTIATE_TEST_SUITE_P(
    Turns, TurnedOverClearTiles,
    ::testing::Values(TilesCase{"Angle", 27.5, false, false, SDL_BLENDMODE_BLEND, {255, 255, 255, 255}, kAll},
                      TilesCase{"Back", -61.25, false, false, SDL_BLENDMODE_BLEND, {255, 255, 255, 255}, kAll},
                      TilesCase{"FlippedX", 133, true, false, SDL_BLENDMODE_BLEND, {255, 255, 255, 255}, kAll},
                      TilesCase{"FlippedY", 211, false, true, SDL_BLENDMODE_BLEND, {255, 255, 255, 255}, kAll},
                      TilesCase{"FlippedBoth", 8, true, true, SDL_BLENDMODE_BLEND, {255, 255, 255, 255}, kAll},
                      TilesCase{"Modulated", 45, false, false, SDL_BLENDMODE_BLEND, {200, 120, 255, 90}, kAll},
                      TilesCase{"Added", -17, false, false, SDL_BLENDMODE_ADD, {255, 255, 255, 200}, kAll},
                      TilesCase{"Clipped", 71, false, true, SDL_BLENDMODE_BLEND, {255, 255, 255, 255},
                                {57, 63, 151, 119}},
                      TilesCase{"PastTheEdges", 300, true, false, SDL_BLENDMODE_BLEND, {255, 255, 255, 255},
                                {0, 0, 200, 170}}),
    [](const ::testing::TestParamInfo<TilesCase>& i) { return std::string(i.param.name); });

}  // namespace
