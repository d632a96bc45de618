/*
 * Feeds the header reader and the bounded decoder with small real images and with bytes whose
 * headers declare enormous sizes. The helpers above the tests either save a true image through SDL
 * and overwrite its size fields, or assemble just enough of a format by hand. The tests then climb
 * a level at a time: reading the declared size, decoding under a side limit, working out the size
 * an SVG is drawn at, and loading sprites from a folder. Oversized raster images must come back
 * null with a reason, while an oversized SVG sprite is scaled down to the limit.
 */
#include "engine/gfx/ImageHeader.h"
#include "engine/gfx/Texture.h"
#include "engine/gfx/tests/ImageBombs.h"

#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

using namespace engine;
namespace fs = std::filesystem;

namespace {

// A real file of the format, written by SDL from a small surface.
std::string Saved(const char* format, int w, int h) {
    SurfacePtr s = CreateSurface(w, h);
    SDL_FillRect(s.get(), nullptr, SDL_MapRGBA(s->format, 200, 40, 40, 255));
    // SDL_RWFromMem cannot grow its buffer, so the encoded image has to fit into 64 KiB. The
    // largest one asked for here, 4096 x 2, is 32 KiB of raw pixels.
    std::string out(1 << 16, '\0');
    SDL_RWops* rw = SDL_RWFromMem(out.data(), static_cast<int>(out.size()));
    const std::string f = format;
    // Stays -1 for a format name that matches none of the three, so the check below fails.
    int rc = -1;
    if (f == "JPEG") rc = IMG_SaveJPG_RW(s.get(), rw, 0, 90);
    if (f == "BMP") rc = SDL_SaveBMP_RW(s.get(), rw, 0);
    if (f == "PNG") rc = IMG_SavePNG_RW(s.get(), rw, 0);
    // The position after saving is the number of bytes written. It must be read before the close,
    // which is why the save calls are told, with 0, not to close the stream themselves.
    const auto size = SDL_RWtell(rw);
    SDL_RWclose(rw);
    EXPECT_EQ(rc, 0) << format << ": " << SDL_GetError();
    out.resize(static_cast<std::size_t>(size));
    return out;
}

// The JPEG's frame header set to another size.
std::string JpegSized(std::string jpeg, int w, int h) {
    // The scan starts after the two-byte start marker and looks for a baseline (C0) or progressive
    // (C2) frame header. After the marker come two length bytes and one for precision, so the
    // height sits at i + 5 and the width at i + 7, both high byte first: 12000 is written as 2E
    // E0. The compressed data still holds the small picture, so only the declaration grows.
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
        const auto m = static_cast<unsigned char>(jpeg[i + 1]);
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF && (m == 0xC0 || m == 0xC2)) {
            jpeg[i + 5] = static_cast<char>(h >> 8);
            jpeg[i + 6] = static_cast<char>(h & 0xFF);
            jpeg[i + 7] = static_cast<char>(w >> 8);
            jpeg[i + 8] = static_cast<char>(w & 0xFF);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

std::string Le(std::uint32_t v, int n) {
    std::string s;
    // Lowest byte first: Le(12000, 2) gives E0 2E. Bits above n bytes are dropped.
    for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// The screen size and the frame's position and size are separate fields, so a frame can reach past
// its screen. The literals with zero bytes are given an explicit length, as a plain conversion
// would stop at the first zero.
std::string Gif(int screenW, int screenH, int left, int top, int w, int h) {
    return "GIF89a" + Le(screenW, 2) + Le(screenH, 2) + std::string("\x80\x00\x00", 3) +
           std::string(6, '\0') +                                // a two-colour table
           std::string("\x21\xF9\x04\x00\x00\x00\x00\x00", 8) +  // a control extension
           "\x2C" + Le(left, 2) + Le(top, 2) + Le(w, 2) + Le(h, 2) + std::string("\x00\x02\x02\x44\x01\x00\x3B", 7);
}

std::string WebpX(int w, int h) {
    // The extended header stores each side less one in three bytes, so 12000 is written as 11999.
    return "RIFF" + Le(30, 4) + "WEBPVP8X" + Le(10, 4) + Le(0, 4) + Le(w - 1, 3) + Le(h - 1, 3);
}

std::string WebpLossless(int w, int h) {
    // Both sides are stored less one in 14 bits, the height above the width. 16384 becomes 16383,
    // the largest value 14 bits can hold.
    return "RIFF" + Le(30, 4) + "WEBPVP8L" + Le(10, 4) + "\x2F" +
           Le(static_cast<std::uint32_t>((w - 1) | ((h - 1) << 14)), 4) + std::string(6, '\0');
}

std::string BmpSized(std::string bmp, int w, int h) {
    // Width and height are four-byte little-endian fields at offsets 18 and 22. A negative height
    // marks rows stored top-down, and the cast keeps its two's complement bits.
    const std::string wb = Le(static_cast<std::uint32_t>(w), 4), hb = Le(static_cast<std::uint32_t>(h), 4);
    bmp.replace(18, 4, wb);
    bmp.replace(22, 4, hb);
    return bmp;
}

}  // namespace

TEST(ImageHeader, SizesAreReadFromEachFormatsHeader) {
    const std::string jpeg = Saved("JPEG", 10, 7), bmp = Saved("BMP", 6, 5);
    // Expected sizes that need working out: the GIF frame ends at 60000 + 5000 = 65000 across and
    // 2 + 30 = 32 down; 72pt and 1in are both 96 pixels; a percentage gives no size, so the view
    // box supplies its 30 x 20 whatever its origin. An element called svgx is not a root, and an
    // svg nested in the root does not count.
    struct Case {
        const char* what;
        std::string bytes;
        ImageFormat format;
        double w, h;
    } cases[] = {
        {"png", imagebombs::Png(8, 6, true), ImageFormat::Png, 8, 6},
        {"png bomb", imagebombs::Png(60000, 60000, false), ImageFormat::Png, 60000, 60000},
        {"jpeg", jpeg, ImageFormat::Jpeg, 10, 7},
        {"jpeg bomb", JpegSized(jpeg, 60000, 12000), ImageFormat::Jpeg, 60000, 12000},
        {"gif", Gif(5, 4, 0, 0, 5, 4), ImageFormat::Gif, 5, 4},
        {"gif frame past its screen", Gif(5, 4, 60000, 2, 5000, 30), ImageFormat::Gif, 65000, 32},
        {"bmp", bmp, ImageFormat::Bmp, 6, 5},
        {"bmp top-down bomb", BmpSized(bmp, 12000, -12000), ImageFormat::Bmp, 12000, 12000},
        {"webp extended", WebpX(12000, 300), ImageFormat::Webp, 12000, 300},
        {"webp lossless", WebpLossless(16384, 9), ImageFormat::Webp, 16384, 9},
        {"svg", imagebombs::Svg(12000, 12000), ImageFormat::Svg, 12000, 12000},
        {"svg units", "<svg width='72pt' height=\"1in\" >", ImageFormat::Svg, 96, 96},
        {"svg view box", "<?xml version='1.0'?>\n<svg viewBox='0 0 60000,60000'/>", ImageFormat::Svg, 60000, 60000},
        {"svg percent falls back", "<svg width='100%' height='50%' viewBox='-5 -5 30 20'>", ImageFormat::Svg, 30, 20},
        {"svg after a byte order mark", "\xEF\xBB\xBF <svg width='3' height='4'>", ImageFormat::Svg, 3, 4},
        {"svg root only", "<svgx width='9' height='9'/><svg width='2' height='3'><svg width='90000' height='9'/>",
         ImageFormat::Svg, 2, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        // Reading a header sets no upper limit: 60000 x 60000 is answered like any other size.
        // Refusing it is left to DecodeBoundedImage.
        const auto h = ReadImageHeader(c.bytes, &why);
        ASSERT_TRUE(h) << why;
        EXPECT_EQ(h->format, c.format);
        EXPECT_DOUBLE_EQ(h->width, c.w);
        EXPECT_DOUBLE_EQ(h->height, c.h);
    }
    // Signatures without a size behind them, markup that is no SVG, broken markup, and sides of
    // zero or nan. Each has to give no header and a non-empty reason.
    for (const std::string& bad : {std::string(), std::string("GIF89a"), std::string("\x89PNG\r\n\x1a\n", 8),
                                  std::string("\xFF\xD8\xFF\xD9", 4), std::string("<html><body>hi</body></html>"),
                                  std::string("<svg this is not"), std::string("<svg width='0' height='5'>"),
                                  std::string("<svg width='nan' height='5'>"), std::string("II*\0", 4),
                                  imagebombs::Png(0, 5, false)}) {
        std::string why;
        EXPECT_FALSE(ReadImageHeader(bad, &why)) << bad.size();
        EXPECT_FALSE(why.empty());
    }
}

TEST(ImageHeader, SmallImagesDecodeAndDeclaredBombsAreRefusedUnmade) {
    // 4096 is still accepted, while 4097 is refused further down, so the limit is inclusive. In
    // the last case 7.2 is rounded up to 8, and the absent height is taken from the view box as 5.
    struct Ok {
        std::string bytes;
        int w, h;
    } ok[] = {{imagebombs::Png(8, 6, true), 8, 6}, {Saved("JPEG", 10, 7), 10, 7}, {Saved("BMP", 6, 5), 6, 5},
              {Saved("PNG", 4096, 2), 4096, 2}, {imagebombs::Svg(12, 9), 12, 9},
              {"<svg xmlns='http://www.w3.org/2000/svg' width='7.2' viewBox='0 0 10 5'/>", 8, 5}};
    for (const auto& c : ok) {
        std::string why;
        SurfacePtr s = DecodeBoundedImage(c.bytes, kMaxImageSide, &why);
        ASSERT_TRUE(s) << why;
        EXPECT_EQ(s->w, c.w);
        EXPECT_EQ(s->h, c.h);
        EXPECT_EQ(s->format->format, SDL_PIXELFORMAT_RGBA32);
    }
    // The reason is compared word for word, so a change to the message has to be made here too.
    // The JPEG holds a valid 10 x 7 picture and is still refused on its declared size, and the
    // widest PNG must print as 4294967295 rather than wrap to a negative.
    struct Bomb {
        std::string bytes;
        const char* reason;
    } bombs[] = {
        {imagebombs::Svg(12000, 12000), "SVG image declares 12000x12000, over 4096 pixels a side"},
        {imagebombs::Svg(60000, 60000), "SVG image declares 60000x60000, over 4096 pixels a side"},
        {imagebombs::Svg(4097, 1), "SVG image declares 4097x1, over 4096 pixels a side"},
        {imagebombs::Png(12000, 12000, true), "PNG image declares 12000x12000, over 4096 pixels a side"},
        {imagebombs::Png(60000, 60000, false), "PNG image declares 60000x60000, over 4096 pixels a side"},
        {JpegSized(Saved("JPEG", 10, 7), 12000, 12000), "JPEG image declares 12000x12000, over 4096 pixels a side"},
        {Gif(5, 4, 0, 0, 60000, 60000), "GIF image declares 60000x60000, over 4096 pixels a side"},
        {"<svg width='1e308' height='5'/>", "SVG image declares 1e+308x5, over 4096 pixels a side"},
        {imagebombs::Png(4294967295u, 1, false), "PNG image declares 4294967295x1, over 4096 pixels a side"},
        {"<html>not an image</html>", "markup that is not an SVG image"},
        {"II*\0 a tiff", "not an image of a known format"},
    };
    for (const auto& b : bombs) {
        std::string why;
        EXPECT_FALSE(DecodeBoundedImage(b.bytes, kMaxImageSide, &why));
        EXPECT_EQ(why, b.reason);
    }
    // The SVG loader itself never makes more than the side limit, whatever it is asked.
    EXPECT_FALSE(LoadSvgFromMemory(imagebombs::Svg(12000, 12000), 0, 0));
    // A width of 100 on a 1 x 60000 image means a height of 6000000, so it is refused. The
    // 12000-pixel square below passes because its drawn size, 64 x 64, is what counts.
    EXPECT_FALSE(LoadSvgFromMemory(imagebombs::Svg(1, 60000), 100, 0));
    SurfacePtr fitted = LoadSvgFromMemory(imagebombs::Svg(12000, 12000), 64, 0);
    ASSERT_TRUE(fitted);
    EXPECT_EQ(fitted->h, 64);
}

TEST(ImageHeader, SvgDrawSizeKeepsTheDeclaredProportions) {
    const ImageHeader d{ImageFormat::Svg, 200, 50};
    // Zero means not asked for. With one side given the other follows the proportions (100 * 50 /
    // 200 = 25); with both given they are taken as they are, even if that distorts the image.
    EXPECT_EQ(SvgDrawSize(d, 0, 0), std::make_pair(200, 50));
    EXPECT_EQ(SvgDrawSize(d, 100, 0), std::make_pair(100, 25));
    EXPECT_EQ(SvgDrawSize(d, 0, 10), std::make_pair(40, 10));
    EXPECT_EQ(SvgDrawSize(d, 7, 9), std::make_pair(7, 9));
    EXPECT_EQ(SvgDrawSize({ImageFormat::Svg, 1, 60000}, 100, 0), std::make_pair(100, 6000000));
    // The computed side would be 1e302, so it is held at 2000000000, which still fits an int.
    EXPECT_EQ(SvgDrawSize({ImageFormat::Svg, 1, 1e300}, 100, 0), std::make_pair(100, 2000000000));
}

TEST(ImageHeader, SpritesWithoutAnAskedSizeAreCappedOrRefused) {
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("sprite_bombs_" + std::to_string(getpid()));
    fs::create_directories(dir);
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before the library reads them.
    std::ofstream(dir / "Big.svg") << imagebombs::Svg(12000, 12000);
    std::ofstream(dir / "Tall.svg") << imagebombs::Svg(1, 60000);
    std::ofstream(dir / "Bomb.png", std::ios::binary) << imagebombs::Png(60000, 60000, false);
    std::ofstream(dir / "Bomb12.png", std::ios::binary) << imagebombs::Png(12000, 12000, false);
    std::ofstream(dir / "Fine.png", std::ios::binary) << imagebombs::Png(8, 6, true);
    // SDL takes a plain function pointer, so the lambda cannot capture and the list has to be
    // static. It is cleared because it outlives the test when tests are repeated in one process.
    static std::vector<std::string> logged;
    logged.clear();
    SDL_LogOutputFunction oldFn;
    void* oldData;
    SDL_LogGetOutputFunction(&oldFn, &oldData);
    SDL_LogSetOutputFunction([](void*, int, SDL_LogPriority, const char* m) { logged.push_back(m); }, nullptr);
    SpriteLibrary::Get().SetFolder(dir);
    SpritePtr big = SpriteLibrary::Get().Load("Big");
    SpritePtr tall = SpriteLibrary::Get().Load("Tall", 100, 0);
    SpritePtr bomb = SpriteLibrary::Get().Load("Bomb");
    SpritePtr bomb12 = SpriteLibrary::Get().Load("Bomb12");
    SpritePtr fine = SpriteLibrary::Get().Load("Fine");
    // The folder and the log function are global state. They are put back before the first ASSERT,
    // which would leave the test early and pass the temporary folder on to later tests.
    SpriteLibrary::Get().SetFolder(fs::path(GAME_RESOURCES_DIR) / "Sprites");
    SDL_LogSetOutputFunction(oldFn, oldData);
    fs::remove_all(dir);
    const auto saw = [](const std::string& part) {
        for (const auto& m : logged)
            if (m.find(part) != std::string::npos) return true;
        return false;
    };
    ASSERT_TRUE(big);
    EXPECT_EQ(big->width(), kMaxSpriteSide);
    EXPECT_EQ(big->height(), kMaxSpriteSide);
    EXPECT_TRUE(saw("Sprite \"Big\" drawn at 12000x12000; rasterised at 4096x4096"));
    ASSERT_TRUE(tall);
    EXPECT_EQ(tall->height(), kMaxSpriteSide);
    // Fitting 6000000 into 4096 would shrink the width of 100 to about 0.07, so it is raised to
    // one pixel.
    EXPECT_EQ(tall->width(), 1);
    EXPECT_TRUE(saw("Sprite \"Tall\" drawn at 100x6000000; rasterised at 1x4096"));
    EXPECT_FALSE(bomb);
    EXPECT_TRUE(saw("PNG image declares 60000x60000, over 4096 pixels a side"));
    EXPECT_FALSE(bomb12);
    EXPECT_TRUE(saw("PNG image declares 12000x12000, over 4096 pixels a side"));
    ASSERT_TRUE(fine);
    EXPECT_EQ(fine->width(), 8);
}
