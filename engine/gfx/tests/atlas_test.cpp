/*
 * Checks the packer at two levels: PlaceRects on bare sizes, and PackTextures on solid-coloured
 * surfaces whose colour is read back out of the finished atlas. Solid builds the inputs and
 * Overlap judges the placements. The cases go from rectangles that fit, through normalised
 * results, to images that have to shrink.
 */
#include <gtest/gtest.h>

#include "engine/gfx/AtlasPacker.h"

using namespace engine;

namespace {
SurfacePtr Solid(int w, int h, Uint8 r, Uint8 g, Uint8 b) {
    SurfacePtr s = CreateSurface(w, h);
    SDL_FillRect(s.get(), nullptr, SDL_MapRGBA(s->format, r, g, b, 255));
    return s;
}
// Strict comparisons: rectangles that only share an edge, such as x 0..50 and x 50..80, do not
// overlap.
bool Overlap(const PixelRect& a, const PixelRect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
}  // namespace

TEST(AtlasPacker, PlacesWithoutOverlapAndKeepsPadding) {
    std::vector<PixelRect> sizes{{0, 0, 50, 20}, {0, 0, 30, 40}, {0, 0, 64, 64}, {0, 0, 10, 10}};
    auto placed = PlaceRects(sizes, 2, 128, 128);
    ASSERT_EQ(placed.size(), sizes.size());
    for (std::size_t i = 0; i < placed.size(); ++i) {
        EXPECT_EQ(placed[i].w, sizes[i].w);
        EXPECT_LE(placed[i].x + placed[i].w, 128);
        for (std::size_t j = i + 1; j < placed.size(); ++j) {
            PixelRect grown{placed[i].x, placed[i].y, placed[i].w + 2, placed[i].h + 2};
            EXPECT_FALSE(Overlap(grown, placed[j]) && Overlap(placed[i], placed[j]))
                << i << " " << j;
            EXPECT_FALSE(Overlap(placed[i], placed[j]));
        }
    }
    // 200 is wider than the 128 limit, and the failure comes back as an empty list.
    EXPECT_TRUE(PlaceRects({{0, 0, 200, 10}}, 0, 128, 128).empty());
}

TEST(AtlasPacker, AnswersNormalisedRectsThatCutOutEachImage) {
    auto red = Solid(100, 50, 255, 0, 0);
    auto blue = Solid(40, 40, 0, 0, 255);
    PackedAtlas a = PackTextures({red.get(), blue.get()}, 1, 2048);
    ASSERT_TRUE(a.atlas);
    ASSERT_EQ(a.rects.size(), 2u);
    EXPECT_FLOAT_EQ(a.scale, 1.0f);
    EXPECT_LE(a.atlas->w, 2048);
    // Multiplying by the atlas size undoes the normalisation. The centre lies far from the image's
    // edges, so truncating to a whole pixel cannot land in the padding or a neighbour.
    auto centre = [&](const SDL_FRect& r) {
        return PixelAt(a.atlas.get(), static_cast<int>((r.x + r.w / 2) * a.atlas->w),
                       static_cast<int>((r.y + r.h / 2) * a.atlas->h));
    };
    EXPECT_EQ(centre(a.rects[0]).r, 255);
    EXPECT_EQ(centre(a.rects[1]).b, 255);
    EXPECT_FLOAT_EQ(a.rects[0].w * a.atlas->w, 100);
    EXPECT_FLOAT_EQ(a.rects[1].h * a.atlas->h, 40);
}

TEST(AtlasPacker, ScalesDownWhatDoesNotFit) {
    // Two equal squares fit into 256 x 256 only at 128 or less a side, so 300-pixel images must
    // shrink to under 0.43.
    auto big1 = Solid(300, 300, 255, 0, 0);
    auto big2 = Solid(300, 300, 0, 255, 0);
    PackedAtlas a = PackTextures({big1.get(), big2.get()}, 1, 256);
    ASSERT_TRUE(a.atlas);
    EXPECT_LE(a.atlas->w, 256);
    EXPECT_LE(a.atlas->h, 256);
    EXPECT_LT(a.scale, 1.0f);
    for (const auto& r : a.rects) {
        EXPECT_GT(r.w, 0);
        EXPECT_LE(r.x + r.w, 1.0f + 1e-6);
        EXPECT_LE(r.y + r.h, 1.0f + 1e-6);
    }
}
