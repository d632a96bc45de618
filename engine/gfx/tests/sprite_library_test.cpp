// The sprite library holds a raster while something uses it, makes it on first use, frees it
// when nothing does (beyond a small set of recent ones), and the pictures never change for it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/gfx/Renderer2D.h"
#include "engine/gfx/Texture.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Square, so the square sizes the tests ask for (32, 64, 90 to 100, 200) keep its proportions and
// come back exactly as asked.
const char* kDisc = R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40" viewBox="0 0 40 40">
<circle cx="20" cy="20" r="17" fill="#3a7bd5" stroke="#102040" stroke-width="3"/>
<rect x="8" y="16" width="24" height="8" fill="#ffd24a"/></svg>)";
// Three to one; the sizes asked of it, 120x40 and 60x20, keep that ratio.
const char* kBar = R"(<svg xmlns="http://www.w3.org/2000/svg" width="60" height="20" viewBox="0 0 60 20">
<rect x="1" y="1" width="58" height="18" rx="6" fill="#2f9e44"/></svg>)";

// A sprite folder of its own for each test, the game's own again afterwards.
class SpriteLibraryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep folders apart when several test processes run at
        // once.
        dir_ = fs::temp_directory_path() / ("sprite_library_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        Write("Disc.svg", kDisc);
        Write("Bar.svg", kBar);
        // The border is given for the 60x20 picture, so a load at another size has to scale it.
        // Disc has no entry here.
        Write("Sprites.json", R"({"Bar": {"size": [60, 20], "border": [6, 6, 6, 6]}})");
        // The library is one object shared by every test in the process, so a budget changed by a
        // test has to be put back in TearDown.
        budget_ = SpriteLibrary::Get().RecentBudget();
        // Set only once the pictures and Sprites.json are written, so the library never looks at a
        // half-filled folder.
        SpriteLibrary::Get().SetFolder(dir_);
    }
    void TearDown() override {
        SpriteLibrary::Get().SetRecentBudget(budget_);
        // The library is pointed away from the temporary folder before that folder is deleted.
        SpriteLibrary::Get().SetFolder(fs::path(GAME_RESOURCES_DIR) / "Sprites");
        fs::remove_all(dir_);
    }
    void Write(const std::string& name, const std::string& text) {
        // The stream is a temporary, so the file is flushed and closed before Write returns and
        // can be loaded at once. Binary mode keeps the line ends as they are in the text.
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    // The reference picture: the same SVG text rasterised directly, without the library or a
    // deferred texture.
    static SurfacePtr Eager(const char* svg, int w, int h) { return LoadSvgFromMemory(svg, w, h); }
    // Compares row by row because each surface has its own pitch, which may be wider than the
    // pixels; padding bytes are left out. Both surfaces must use four bytes a pixel in the same
    // channel order. A null surface or another size counts as different.
    static bool SamePixels(SDL_Surface* a, SDL_Surface* b) {
        if (!a || !b || a->w != b->w || a->h != b->h) return false;
        for (int y = 0; y < a->h; ++y)
            if (std::memcmp(static_cast<const Uint8*>(a->pixels) + y * a->pitch,
                            static_cast<const Uint8*>(b->pixels) + y * b->pitch, static_cast<std::size_t>(a->w) * 4))
                return false;
        return true;
    }
    fs::path dir_;
    std::size_t budget_ = 0;
};

TEST_F(SpriteLibraryTest, AskedAgainWhileHeldIsTheSameRaster) {
    SpritePtr a = SpriteLibrary::Get().Load("Disc", 64, 64);
    ASSERT_TRUE(a);
    // Load alone makes no raster, so the pixels are asked for here, before the count is read.
    // Otherwise the first raster would show up later and look like a second one.
    a->texture->surface();
    const std::size_t rasters = SpriteLibrary::RasterCount();
    SpritePtr b = SpriteLibrary::Get().Load("Disc", 64, 64);
    // Compares the pointers: both requests share one Sprite, not two equal ones.
    EXPECT_EQ(a, b);
    b->texture->surface();
    EXPECT_EQ(SpriteLibrary::RasterCount(), rasters);
    // Another size is another raster.
    SpritePtr c = SpriteLibrary::Get().Load("Disc", 32, 32);
    ASSERT_TRUE(c);
    EXPECT_NE(c->texture, a->texture);
    EXPECT_EQ(c->width(), 32);
}

TEST_F(SpriteLibraryTest, PixelsAreMadeOnFirstUseAndMatchAnEagerRaster) {
    // The counters cover the whole process, so the test checks how far they move and not their
    // absolute values.
    const std::size_t rasters = SpriteLibrary::RasterCount();
    const std::size_t bytes = Texture::LiveBytes();
    SpritePtr bar = SpriteLibrary::Get().Load("Bar", 120, 40);
    ASSERT_TRUE(bar);
    // Size and borders are known at once; nothing is drawn yet.
    EXPECT_EQ(bar->width(), 120);
    EXPECT_EQ(bar->height(), 40);
    // Sprites.json gives a border of 6 at a width of 60; at 120 the scale is 2, so 6 becomes 12.
    EXPECT_EQ(bar->border.left, 12);
    EXPECT_FALSE(bar->texture->realised());
    EXPECT_EQ(SpriteLibrary::RasterCount(), rasters);
    EXPECT_EQ(Texture::LiveBytes(), bytes);

    SurfacePtr eager = Eager(kBar, 120, 40);
    ASSERT_TRUE(eager);
    EXPECT_TRUE(SamePixels(bar->texture->surface(), eager.get()));
    EXPECT_TRUE(bar->texture->realised());
    // The eager raster above does not go through the library, so just one is added. The bytes grow
    // by 120 * 40 * 4 = 19200.
    EXPECT_EQ(SpriteLibrary::RasterCount(), rasters + 1);
    EXPECT_EQ(Texture::LiveBytes(), bytes + 120u * 40u * 4u);
}

TEST_F(SpriteLibraryTest, SpritesNobodyHoldsAreFreed) {
    // With no budget for recent sprites, the test's own pointer is what keeps the raster alive.
    // The baselines are read after this call, so anything it lets go cannot disturb the later
    // comparison.
    SpriteLibrary::Get().SetRecentBudget(0);
    const std::size_t bytes = Texture::LiveBytes();
    const std::size_t count = Texture::LiveCount();
    {
        SpritePtr disc = SpriteLibrary::Get().Load("Disc", 200, 200);
        ASSERT_TRUE(disc);
        disc->texture->surface();
        // Checked while the sprite is still held; without it the equality after the scope would
        // also pass if the bytes had never been counted.
        EXPECT_GE(Texture::LiveBytes(), bytes + 200u * 200u * 4u);
    }
    EXPECT_EQ(Texture::LiveBytes(), bytes);
    EXPECT_EQ(Texture::LiveCount(), count);
    // Asked again, it is made anew and looks the same.
    SpritePtr again = SpriteLibrary::Get().Load("Disc", 200, 200);
    ASSERT_TRUE(again);
    SurfacePtr eager = Eager(kDisc, 200, 200);
    EXPECT_TRUE(SamePixels(again->texture->surface(), eager.get()));
}

TEST_F(SpriteLibraryTest, RecentSpritesStayWithinTheirBudget) {
    // Room for three rasters of 100x100: 3 * 40000 = 120000 bytes.
    SpriteLibrary::Get().SetRecentBudget(3u * 100u * 100u * 4u);
    const std::size_t rasters = SpriteLibrary::RasterCount();
    // A plain pointer, so that it does not hold the texture itself. It is only compared, never
    // followed.
    Texture* first = nullptr;
    {
        SpritePtr s = SpriteLibrary::Get().Load("Disc", 100, 100);
        s->texture->surface();
        first = s->texture.get();
    }
    // A screen closed and opened again: the raster it had is still there.
    {
        SpritePtr s = SpriteLibrary::Get().Load("Disc", 100, 100);
        // A new texture could happen to get the old address, so the raster count below is needed
        // too: it must still be one above the start after the pixels are asked for again.
        EXPECT_EQ(s->texture.get(), first);
        s->texture->surface();
        EXPECT_EQ(SpriteLibrary::RasterCount(), rasters + 1);
    }
    // Many sizes passing through: what is kept stays within the budget.
    for (int side = 90; side < 100; ++side) SpriteLibrary::Get().Load("Disc", side, side)->texture->surface();
    // Sides 90 to 99 take 32400 to 39204 bytes each. The three largest together need 115256 and
    // fit in 120000, while the four smallest need 133976 and do not, so one to three rasters may
    // be kept.
    EXPECT_LE(SpriteLibrary::Get().KeptBytes(), SpriteLibrary::Get().RecentBudget());
    EXPECT_GE(SpriteLibrary::Get().KeptCount(), 1u);
    EXPECT_LE(SpriteLibrary::Get().KeptCount(), 3u);
}

TEST_F(SpriteLibraryTest, ACopyOfASpriteKeepsItsRasterShared) {
    SpriteLibrary::Get().SetRecentBudget(0);
    Sprite copy;
    {
        SpritePtr s = SpriteLibrary::Get().Load("Bar", 60, 20);
        // Copies the Sprite but shares its texture. Once the scope ends, with the budget at zero,
        // this copy is what keeps the raster alive.
        copy = *s;  // a caller changing the pivot of its own copy
        copy.pivot = {0, 0};
    }
    SpritePtr again = SpriteLibrary::Get().Load("Bar", 60, 20);
    ASSERT_TRUE(again);
    // The library finds the raster again through the copy that still holds it, yet the pivot is
    // the default 0.5: the change to the copy did not reach the library's sprite.
    EXPECT_EQ(again->texture, copy.texture);
    EXPECT_EQ(again->pivot.x, 0.5f);
}

TEST_F(SpriteLibraryTest, MissingSpritesAreNull) {
    EXPECT_FALSE(SpriteLibrary::Get().Load("NoSuchSprite", 10, 10));
    // Asked twice, so that a repeated miss is covered as well as the first.
    EXPECT_FALSE(SpriteLibrary::Get().Load("NoSuchSprite", 10, 10));
    Write("Broken.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\">");  // no size
    // Neither the file nor the call gives a size, so there is nothing to rasterise at.
    EXPECT_FALSE(SpriteLibrary::Get().Load("Broken"));
}

TEST(DeferredTexture, PixelsOfAnotherSizeAreFittedToTheOnePromised) {
    // Promises 8x4 while the maker returns 4x2. The promised size wins, since callers may have
    // laid things out by it before any pixels existed.
    TexturePtr t = Texture::Deferred(8, 4, [] {
        SurfacePtr s = CreateSurface(4, 2);
        SDL_FillRect(s.get(), nullptr, SDL_MapRGBA(s->format, 255, 0, 0, 255));
        return s;
    });
    EXPECT_EQ(t->width(), 8);
    ASSERT_TRUE(t->surface());
    EXPECT_EQ(t->surface()->w, 8);
    EXPECT_EQ(t->surface()->h, 4);
    // Bytes 0 and 3 are the red and alpha of the first pixel; the fitting must keep the fill
    // opaque red.
    const Uint8* px = static_cast<const Uint8*>(t->surface()->pixels);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[3], 255);

    // A maker that returns no surface still leaves a usable texture of the promised size, fully
    // transparent, so callers get no null surface.
    TexturePtr failed = Texture::Deferred(5, 5, [] { return SurfacePtr(); });
    ASSERT_TRUE(failed->surface());
    EXPECT_EQ(failed->surface()->w, 5);
    EXPECT_EQ(static_cast<const Uint8*>(failed->surface()->pixels)[3], 0);  // transparent
}

TEST(DeferredTexture, PixelsSetBeforeFirstUseWin) {
    bool made = false;
    // The flag is captured by reference and shows whether the maker ever ran.
    TexturePtr t = Texture::Deferred(4, 4, [&made] {
        made = true;
        return CreateSurface(4, 4);
    });
    // The new pixels replace the promised 4x4 with their own 2x3, and asking for the surface
    // afterwards must not run the maker.
    t->SetPixels(CreateSurface(2, 3));
    EXPECT_EQ(t->width(), 2);
    EXPECT_EQ(t->surface()->h, 3);
    EXPECT_FALSE(made);
}

TEST(LiveTextures, AreSummedByName) {
    TexturePtr a = Texture::Create(10, 10, "memory-share-test");
    TexturePtr b = Texture::Create(5, 2, "memory-share-test");
    // Without this flag a missing entry would pass unnoticed, as the checks in the loop would
    // never run.
    bool found = false;
    for (const Texture::Share& s : Texture::LiveByName())
        if (s.name == "memory-share-test") {
            found = true;
            EXPECT_EQ(s.count, 2);
            // 400 bytes for the 10x10 texture and 40 for the 5x2 one, 440 in all. Both must stay
            // in scope while the list is read.
            EXPECT_EQ(s.bytes, 10u * 10u * 4u + 5u * 2u * 4u);
        }
    EXPECT_TRUE(found);
}

// The renderer's copies of a picture (tinted, scaled) go when the picture does.
TEST(RendererCopies, GoWithTheirPicture) {
    // Made before the count is taken, so textures the target itself may own are part of the
    // baseline.
    RenderTarget target(64, 64);
    const std::size_t count = Texture::LiveCount();
    {
        TexturePtr t = Texture::Create(24, 24, "copied");
        SDL_Surface* s = t->surface();
        for (int y = 0; y < s->h; ++y)
            for (int x = 0; x < s->w; ++x)
                static_cast<Uint32*>(s->pixels)[y * s->pitch / 4 + x] =
                    SDL_MapRGBA(s->format, static_cast<Uint8>(x * 10), static_cast<Uint8>(y * 10), 90, 255);
        // The pixels were written straight into the surface, so the texture has to be told before
        // it is drawn.
        t->MarkChanged();
        SpritePtr sprite = Sprite::FromTexture(t);
        DrawParams p;
        // 24x24 drawn at 40x36 with a tint needs both scaling and colouring, so the renderer has
        // reason to keep a copy.
        p.dst = {3, 5, 40, 36};
        p.tint = {1, 0.5f, 0.5f, 1};
        for (int i = 0; i < 3; ++i) target.renderer().DrawSprite(*sprite, p);
        target.renderer().Flush();
        EXPECT_GT(Texture::LiveCount(), count + 1);  // the picture and the renderer's copy of it
    }
    // The picture and its sprite are gone by now; pruning then drops the copies made from them,
    // and the count returns to its start.
    target.renderer().Prune();
    EXPECT_EQ(Texture::LiveCount(), count);
}

}  // namespace

namespace {

// A panel composed at a size it is no longer drawn at is let go after a while; drawn again at
// that size it looks as it did.
TEST(RendererCopies, PanelsComposedAtSizesNoLongerDrawnAreLetGo) {
    RenderTarget target(160, 120);
    TexturePtr t = Texture::Create(30, 30, "panel");
    SDL_Surface* s = t->surface();
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
            static_cast<Uint32*>(s->pixels)[y * s->pitch / 4 + x] =
                SDL_MapRGBA(s->format, static_cast<Uint8>(x * 8), static_cast<Uint8>(y * 8), 200,
                            static_cast<Uint8>(x < 3 || y < 3 ? 128 : 255));
    t->MarkChanged();
    SpritePtr panel = Sprite::FromTexture(t);
    panel->border = {8, 8, 8, 8};
    DrawParams p;
    p.dst = {10, 10, 130, 90};
    p.type = ImageType::Sliced;
    // One whole frame: the same background, the panel, a copy of the result, then the pruning that
    // ends it. Clearing first matters because the panel's translucent edge would otherwise blend
    // over the last frame.
    auto draw = [&] {
        target.renderer().Clear({0, 0, 0, 255});
        target.renderer().DrawSprite(*panel, p);
        target.renderer().Flush();
        SurfacePtr copy = CopySurface(target.surface());
        target.renderer().Prune();
        return copy;
    };
    // Already includes the panel's own texture, so a rise above it is the renderer's doing.
    const std::size_t alone = Texture::LiveCount();
    SurfacePtr first = draw();
    // The first draw at a size goes piece by piece and the second composes a copy, so two draws
    // are needed before there is something to let go.
    SurfacePtr second = draw();
    const std::size_t composed = Texture::LiveCount();
    EXPECT_GT(composed, alone);  // kept for the next frames at that size
    // Stands for 400 frames in which the panel is not drawn, long enough for its composed copy to
    // be dropped.
    for (int i = 0; i < 400; ++i) target.renderer().Prune();
    EXPECT_LT(Texture::LiveCount(), composed);
    SurfacePtr again = draw();
    ASSERT_TRUE(first && second && again);
    // The first frame is the yardstick for both the composed one and the one drawn after the copy
    // was let go.
    for (SDL_Surface* other : {second.get(), again.get()})
        for (int y = 0; y < first->h; ++y)
            ASSERT_EQ(std::memcmp(static_cast<const Uint8*>(first->pixels) + y * first->pitch,
                                  static_cast<const Uint8*>(other->pixels) + y * other->pitch,
                                  static_cast<std::size_t>(first->w) * 4),
                      0)
                << "row " << y;
}

}  // namespace

namespace {

// Asked at a size of other proportions than the file's, a sprite is the rasteriser's own
// picture: the file's proportions at the smaller scale, never stretched.
TEST(SpriteSizes, BothSidesAskedKeepTheFilesProportionsAsTheRasteriserDoes) {
    const fs::path dir = fs::temp_directory_path() / ("sprite_sizes_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    struct Case {
        const char* svg;
        int w, h;
    };
    // The smaller scale decides. 300x300 asked at 1080x1920 could grow 3.6 or 6.4 times and
    // becomes 1080x1080; 26x30 at 52x64 doubles to 52x60; 4x4 at 340x18 becomes 18x18.
    const Case cases[] = {
        {R"(<svg xmlns="http://www.w3.org/2000/svg" width="300" height="300"><rect x="10" y="20" width="200" height="90" fill="#c04020"/></svg>)", 1080, 1920},
        {R"(<svg xmlns="http://www.w3.org/2000/svg" width="26" height="30"><path d="M0 0 L26 0 L13 30 Z" fill="#203080"/></svg>)", 52, 64},
        {R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect width="4" height="4" fill="#fff"/></svg>)", 340, 18},
        {R"(<svg xmlns="http://www.w3.org/2000/svg" width="37" height="23"><circle cx="18" cy="11" r="10" fill="#0a0"/></svg>)", 100, 100},
    };
    const std::size_t budget = SpriteLibrary::Get().RecentBudget();
    int i = 0;
    for (const Case& c : cases) {
        const std::string name = "Case" + std::to_string(i++);
        std::ofstream(dir / (name + ".svg"), std::ios::binary) << c.svg;
        // Set again for every case, after its file is written, so the library starts from a folder
        // that already holds it.
        SpriteLibrary::Get().SetFolder(dir);
        SpritePtr s = SpriteLibrary::Get().Load(name, c.w, c.h);
        ASSERT_TRUE(s) << name;
        SurfacePtr eager = LoadSvgFromMemory(c.svg, c.w, c.h);
        ASSERT_TRUE(eager) << name;
        // Read before the pixels are made, so this checks the size the library works out in
        // advance against the rasteriser's own.
        EXPECT_EQ(s->width(), eager->w) << name;
        EXPECT_EQ(s->height(), eager->h) << name;
        SDL_Surface* made = s->texture->surface();
        ASSERT_TRUE(made);
        // The sizes must match before the rows are compared, or the loop could read past the end
        // of the eager surface.
        ASSERT_EQ(made->w, eager->w);
        ASSERT_EQ(made->h, eager->h);
        for (int y = 0; y < made->h; ++y)
            ASSERT_EQ(std::memcmp(static_cast<const Uint8*>(made->pixels) + y * made->pitch,
                                  static_cast<const Uint8*>(eager->pixels) + y * eager->pitch,
                                  static_cast<std::size_t>(made->w) * 4),
                      0)
                << name << " row " << y;
    }
    SpriteLibrary::Get().SetRecentBudget(budget);
    // As in the fixture, the library leaves the folder before it is removed.
    SpriteLibrary::Get().SetFolder(fs::path(GAME_RESOURCES_DIR) / "Sprites");
    fs::remove_all(dir);
}

}  // namespace
