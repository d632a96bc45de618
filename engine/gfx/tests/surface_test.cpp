#include "engine/gfx/Surface.h"
#include "engine/gfx/Color.h"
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

namespace {
// 48x48 with 12-pixel borders; every pixel differs, the borders are translucent (all of it
// opaque when asked), so a piece sampled or placed one pixel off shows.
SpritePtr PatternSlice(bool opaque) {
    auto tex = Texture::Create(48, 48, opaque ? "opaque-slice" : "slice");
    SDL_Surface* s = tex->surface();
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            const bool border = x < 12 || y < 12 || x >= 36 || y >= 36;
            const Uint8 a = opaque || !border ? 255 : static_cast<Uint8>(30 + (x * 7 + y * 3) % 200);
            auto* px = static_cast<Uint32*>(s->pixels) + y * s->pitch / 4 + x;
            *px = SDL_MapRGBA(s->format, static_cast<Uint8>(x * 5), static_cast<Uint8>(y * 5),
                              static_cast<Uint8>((x * y) % 256), a);
        }
    tex->MarkChanged();
    auto sprite = Sprite::FromTexture(tex, tex->name());
    sprite->border = {12, 12, 12, 12};
    return sprite;
}

// A background every blend shows through.
void PaintBackground(RenderTarget& t) {
    SDL_Surface* s = t.surface();
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
            static_cast<Uint32*>(s->pixels)[y * s->pitch / 4 + x] =
                SDL_MapRGBA(s->format, static_cast<Uint8>(x), static_cast<Uint8>(y),
                            static_cast<Uint8>(x + y), 255);
}

std::vector<Uint32> Pixels(RenderTarget& t) {
    SDL_Surface* s = t.surface();
    std::vector<Uint32> out;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) out.push_back(static_cast<Uint32*>(s->pixels)[y * s->pitch / 4 + x]);
    return out;
}
}  // namespace

// A 9-slice at a size not drawn before (a panel scaling in) is drawn piece by piece; drawn
// again at that size it comes from its composed copy. Both give the same pixels.
TEST(RendererSlices, NewSizeDrawsTheSamePixelsAsTheComposedCopy) {
    struct Case {
        const char* what;
        SDL_FRect dst;
        Color tint;
        bool additive;
        bool clip;
        float borderScale;
        bool opaque;
    } cases[] = {
        {"fractional position", {10.6f, 7.3f, 300.4f, 170.2f}, {1, 1, 1, 1}, false, false, 1, false},
        {"off the left and top", {-20.5f, -9.5f, 250, 120}, {1, 1, 1, 1}, false, false, 1, false},
        {"off the right and bottom", {150, 160, 250, 120}, {1, 1, 1, 1}, false, false, 1, false},
        {"half transparent", {40, 50, 260, 140}, {1, 1, 1, 0.5f}, false, false, 1, false},
        {"colour tint", {40, 50, 260, 140}, {0.6f, 0.8f, 1, 1}, false, false, 1, true},
        {"additive", {40, 50, 260, 140}, {1, 1, 1, 0.7f}, true, false, 1, false},
        {"clip rectangle", {40, 50, 260, 140}, {1, 1, 1, 1}, false, true, 1, false},
        {"scaled borders", {30, 20, 200, 150}, {1, 1, 1, 1}, false, false, 1.5f, false},
        {"borders shrunk", {5, 5, 18, 200}, {1, 1, 1, 1}, false, false, 1, false},
        {"opaque", {33.5f, 21.2f, 231.7f, 181.4f}, {1, 1, 1, 1}, false, false, 1, true},
        {"opaque clipped", {33.5f, 21.2f, 231.7f, 181.4f}, {1, 1, 1, 1}, false, true, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderTarget target(320, 240);
        Renderer2D& r = target.renderer();
        SpritePtr sprite = PatternSlice(c.opaque);
        DrawParams p;
        p.dst = c.dst;
        p.tint = c.tint;
        p.additive = c.additive;
        p.type = ImageType::Sliced;
        p.borderScale = c.borderScale;
        std::vector<Uint32> frames[2];
        for (int pass = 0; pass < 2; ++pass) {
            PaintBackground(target);
            if (c.clip) r.PushClip({60, 40, 150, 90});
            r.DrawSprite(*sprite, p);
            if (c.clip) r.PopClip();
            frames[pass] = Pixels(target);
            // The first draw at this size goes piece by piece, the second composes.
            EXPECT_EQ(r.ComposedSliceCount(), static_cast<std::size_t>(pass));
        }
        ASSERT_EQ(frames[0].size(), frames[1].size());
        int diffs = 0, first = -1;
        for (std::size_t i = 0; i < frames[0].size(); ++i)
            if (frames[0][i] != frames[1][i] && diffs++ == 0) first = static_cast<int>(i);
        EXPECT_EQ(diffs, 0) << "first at " << first % 320 << "," << first / 320;
        PaintBackground(target);
        EXPECT_NE(Pixels(target), frames[0]);  // the panel was drawn
    }
}

// Two panels at new sizes in one frame share the scratch texture: the second does not
// overwrite what the first still has to blend.
TEST(RendererSlices, TwoNewSizesInOneFrameKeepTheirOwnPixels) {
    RenderTarget target(320, 240);
    Renderer2D& r = target.renderer();
    SpritePtr first = PatternSlice(false), second = PatternSlice(false);
    // The second panel reads its pattern mirrored, so the two differ everywhere.
    SDL_Surface* s = second->texture->surface();
    for (int y = 0; y < 48; ++y)
        std::reverse(static_cast<Uint32*>(s->pixels) + y * s->pitch / 4,
                     static_cast<Uint32*>(s->pixels) + y * s->pitch / 4 + 48);
    second->texture->MarkChanged();
    DrawParams a, b;
    a.type = b.type = ImageType::Sliced;
    a.dst = {10, 10, 200, 110};
    b.dst = {120, 100, 190, 130};
    std::vector<Uint32> frames[2];
    for (int pass = 0; pass < 2; ++pass) {
        PaintBackground(target);
        r.DrawSprite(*first, a);
        r.DrawSprite(*second, b);
        frames[pass] = Pixels(target);
        EXPECT_EQ(r.ComposedSliceCount(), static_cast<std::size_t>(2 * pass));
    }
    EXPECT_TRUE(frames[0] == frames[1]);
}

// A large picture drawn at one tint twice running is blended from a copy with the tint
// multiplied in; it looks as the modulated blend does.
TEST(RendererBaked, LargeTintedPictureDrawnAgainBlendsFromATintedCopy) {
    RenderTarget target(320, 240);
    Renderer2D& r = target.renderer();
    SpritePtr sprite = PatternSlice(false);
    DrawParams p;
    p.dst = {20.4f, 30, 260, 170};
    p.tint = {0.9f, 0.7f, 1, 0.35f};
    std::vector<Uint32> frames[2];
    for (int pass = 0; pass < 2; ++pass) {
        PaintBackground(target);
        r.DrawSprite(*sprite, p);
        frames[pass] = Pixels(target);
    }
    EXPECT_EQ(r.BakedCount(), 1u);
    SDL_Surface* s = target.surface();
    PaintBackground(target);
    const std::vector<Uint32> background = Pixels(target);
    int worst = 0, covered = 0;
    for (std::size_t i = 0; i < frames[0].size(); ++i) {
        Uint8 a[4], b[4];
        SDL_GetRGBA(frames[0][i], s->format, &a[0], &a[1], &a[2], &a[3]);
        SDL_GetRGBA(frames[1][i], s->format, &b[0], &b[1], &b[2], &b[3]);
        for (int k = 0; k < 4; ++k) worst = std::max(worst, std::abs(a[k] - b[k]));
        covered += frames[1][i] != background[i];
    }
    EXPECT_LE(worst, 2);
    EXPECT_GT(covered, 260 * 170 * 9 / 10);  // the copy lands where the picture does
}

namespace {
// Largest difference of any channel between two frames, and how many pixels differ at all.
std::pair<int, int> Difference(RenderTarget& t, const std::vector<Uint32>& a, const std::vector<Uint32>& b) {
    int worst = 0, count = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] == b[i]) continue;
        ++count;
        Uint8 x[4], y[4];
        SDL_GetRGBA(a[i], t.surface()->format, &x[0], &x[1], &x[2], &x[3]);
        SDL_GetRGBA(b[i], t.surface()->format, &y[0], &y[1], &y[2], &y[3]);
        for (int k = 0; k < 4; ++k) worst = std::max(worst, std::abs(x[k] - y[k]));
    }
    return {worst, count};
}
}  // namespace

// A picture of one colour drawn past the target's edges (a shade sized to cover any screen)
// draws only its visible part, and looks exactly as SDL draws the whole picture; held at one
// tint it blends from a copy with the tint in, as large tinted pictures do.
TEST(RendererUniform, OversizedOneColourPictureLooksAsSdlDrawsIt) {
    struct Case {
        const char* what;
        SDL_FRect dst;
        Color tint;
        Uint8 alpha;  // of the picture's own pixels
        bool clip;
    } cases[] = {
        {"past every edge", {-700.5f, -400.2f, 2000, 1600}, {1, 1, 1, 1}, 255, false},
        {"dark shade", {-1460, -1040, 4000, 4000}, {8 / 255.f, 10 / 255.f, 40 / 255.f, 0.82f}, 255, false},
        {"past one edge, tinted", {100.7f, 50.3f, 400, 300}, {0.3f, 0.9f, 0.5f, 0.6f}, 255, false},
        {"translucent pixels", {-20, 60, 500, 120}, {1, 1, 1, 1}, 90, false},
        {"clip rectangle", {-50, -50, 500, 400}, {1, 0.5f, 0.2f, 0.7f}, 255, true},
        {"opaque, tinted", {-10, -10, 400, 300}, {0.5f, 0.6f, 0.7f, 1}, 255, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderTarget target(320, 240);
        Renderer2D& r = target.renderer();
        auto tex = Texture::Create(8, 8, "one-colour");
        SDL_FillRect(tex->surface(), nullptr, SDL_MapRGBA(tex->surface()->format, 200, 170, 250, c.alpha));
        tex->MarkChanged();
        SpritePtr sprite = Sprite::FromTexture(tex);
        DrawParams p;
        p.dst = c.dst;
        p.tint = c.tint;
        const SDL_Rect clip{60, 40, 150, 90};

        // SDL on its own: the whole picture stretched, then blended.
        PaintBackground(target);
        SurfacePtr native(SDL_ConvertSurfaceFormat(tex->surface(), SDL_PIXELFORMAT_ARGB8888, 0));
        SDL_Texture* raw = SDL_CreateTextureFromSurface(r.sdl(), native.get());
        ASSERT_NE(raw, nullptr);
        const bool opaque = c.alpha == 255 && c.tint.a >= 1;
        SDL_SetTextureBlendMode(raw, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetTextureColorMod(raw, ToByte(c.tint.r), ToByte(c.tint.g), ToByte(c.tint.b));
        SDL_SetTextureAlphaMod(raw, ToByte(c.tint.a));
        if (c.clip) SDL_RenderSetClipRect(r.sdl(), &clip);
        const SDL_Rect all{0, 0, 8, 8};
        SDL_RenderCopyF(r.sdl(), raw, &all, &c.dst);
        SDL_RenderSetClipRect(r.sdl(), nullptr);
        SDL_DestroyTexture(raw);
        const std::vector<Uint32> sdl = Pixels(target);

        std::vector<Uint32> frames[2];
        for (int pass = 0; pass < 2; ++pass) {
            PaintBackground(target);
            if (c.clip) r.PushClip(clip);
            r.DrawSprite(*sprite, p);
            if (c.clip) r.PopClip();
            frames[pass] = Pixels(target);
        }
        EXPECT_EQ(Difference(target, sdl, frames[0]).second, 0);
        const bool plain = c.tint.r >= 1 && c.tint.g >= 1 && c.tint.b >= 1 && c.tint.a >= 1;
        if (plain) {
            EXPECT_EQ(Difference(target, sdl, frames[1]).second, 0);
        }
        EXPECT_LE(Difference(target, sdl, frames[1]).first, 2);
        PaintBackground(target);
        EXPECT_GT(Difference(target, Pixels(target), frames[1]).second, 0);  // it was drawn
        // Only the visible part was copied, at most the target's size.
        EXPECT_LE(r.BakedCount(), 2u);
    }
}

// A large picture scaled to a size it was not drawn at just before (scaling in, pulsing) is
// stretched and blended through the scratch texture, keeping nothing; drawn at that size again
// it comes from its kept copy. Both give the same pixels.
TEST(RendererBaked, LargePictureAtANewSizeDrawsAsItsKeptCopy) {
    struct Case {
        const char* what;
        SDL_FRect dst;
        Color tint;
        bool clip;
        bool opaque;
    } cases[] = {
        {"translucent borders", {20.4f, 30.6f, 260, 170}, {1, 1, 1, 1}, false, false},
        {"opaque", {10, 12, 250, 190}, {1, 1, 1, 1}, false, true},
        {"off the left and top", {-40.5f, -25.2f, 300, 200}, {1, 1, 1, 1}, false, false},
        {"clip rectangle", {20, 30, 260, 170}, {1, 1, 1, 1}, true, false},
        {"tinted", {20.4f, 30, 260, 170}, {0.9f, 0.7f, 1, 0.35f}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderTarget target(320, 240);
        Renderer2D& r = target.renderer();
        SpritePtr sprite = PatternSlice(c.opaque);
        sprite->border = {};
        DrawParams p;
        p.dst = c.dst;
        p.tint = c.tint;
        std::vector<Uint32> frames[2];
        for (int pass = 0; pass < 2; ++pass) {
            PaintBackground(target);
            if (c.clip) r.PushClip({60, 40, 150, 90});
            r.DrawSprite(*sprite, p);
            if (c.clip) r.PopClip();
            frames[pass] = Pixels(target);
            EXPECT_EQ(r.BakedCount(), static_cast<std::size_t>(pass));
        }
        const auto [worst, count] = Difference(target, frames[0], frames[1]);
        // A held tint is multiplied into the kept copy (within rounding); without one, exact.
        if (c.tint.a >= 1) {
            EXPECT_EQ(count, 0);
        }
        EXPECT_LE(worst, 2);
        PaintBackground(target);
        EXPECT_GT(Difference(target, Pixels(target), frames[0]).second, 0);
    }
}

// The shine band's mask: white, with the picture's alpha at the band's centre fading to none
// outside it, whatever the picture's pixel format (one without alpha counts as opaque).
TEST(ShineMask, WhiteBandOverThePictureAlpha) {
    SurfacePtr pattern = CreateSurface(40, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            static_cast<Uint32*>(pattern->pixels)[y * pattern->pitch / 4 + x] =
                SDL_MapRGBA(pattern->format, 90, 30, 200, static_cast<Uint8>(40 + (x * 13 + y * 7) % 210));
    auto rgba = std::make_shared<Texture>(CopySurface(pattern.get()), "rgba");
    auto argb = Texture::InFormat(SurfacePtr(SDL_ConvertSurfaceFormat(pattern.get(), SDL_PIXELFORMAT_ARGB8888, 0)), "argb");
    auto rgb = Texture::InFormat(SurfacePtr(SDL_ConvertSurfaceFormat(pattern.get(), SDL_PIXELFORMAT_RGB888, 0)), "rgb");
    // Centre 0.5, width 0.2: the band runs through (20, 10); (0, 10) is well outside it.
    TexturePtr a = rgba->ShineMask(0.5f, 0.2f), b = argb->ShineMask(0.5f, 0.2f), c = rgb->ShineMask(0.5f, 0.2f);
    ASSERT_TRUE(a && b && c);
    int banded = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            SDL_Color pa = PixelAt(a->surface(), x, y), pb = PixelAt(b->surface(), x, y);
            EXPECT_EQ(pa.r, 255);
            EXPECT_EQ(pa.g, 255);
            EXPECT_EQ(pa.b, 255);
            EXPECT_EQ(pa.a, pb.a) << x << "," << y;
            EXPECT_LE(pa.a, PixelAt(pattern.get(), x, y).a);
            EXPECT_GE(PixelAt(c->surface(), x, y).a, pa.a);
            banded += pa.a > 0;
        }
    EXPECT_EQ(PixelAt(a->surface(), 20, 10).a, PixelAt(pattern.get(), 20, 10).a);
    EXPECT_EQ(PixelAt(c->surface(), 20, 10).a, 255);
    EXPECT_EQ(PixelAt(a->surface(), 0, 10).a, 0);
    EXPECT_GT(banded, 40);
    EXPECT_LT(banded, 40 * 20 / 2);
}
