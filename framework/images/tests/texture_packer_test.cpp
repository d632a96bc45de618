/*
 * Checks that a packer hands out sprites by name only after a pack, keeps the first texture under
 * a repeated name, and lays all images out again when one is added. The textures are filled with
 * one solid colour, and the pixel at a sprite's centre shows whether its rectangle points at the
 * right part of the atlas.
 */
#include <gtest/gtest.h>

#include "framework/images/TexturePacker.h"

namespace {
engine::TexturePtr Solid(int w, int h, Uint8 r, Uint8 g, Uint8 b) {
    auto t = engine::Texture::Create(w, h);
    SDL_FillRect(t->surface(), nullptr, SDL_MapRGBA(t->surface()->format, r, g, b, 255));
    return t;
}
SDL_Color CentreOf(const engine::Sprite& s) {
    return engine::PixelAt(s.texture->surface(), s.rect.x + s.rect.w / 2, s.rect.y + s.rect.h / 2);
}
}  // namespace

TEST(TexturePacker, AddedButUnpackedNamesAnswerNullUntilTheNextPack) {
    TexturePacker packer(2048, 2048);
    EXPECT_EQ(packer.GetAtlasSize(), (engine::Vector2{2048, 2048}));
    packer.AddTexture("a", Solid(20, 20, 255, 0, 0));
    EXPECT_EQ(packer.GetImage("a"), nullptr);
    EXPECT_EQ(packer.GetImage("missing"), nullptr);
    // Packing "b" also packs the waiting "a", which is why "a" can be asked for afterwards.
    auto b = packer.AddAndPackTexture("b", Solid(30, 10, 0, 255, 0));
    ASSERT_TRUE(b);
    auto a = packer.GetImage("a");
    ASSERT_TRUE(a);
    EXPECT_EQ(CentreOf(*a).r, 255);
    EXPECT_EQ(CentreOf(*b).g, 255);
    EXPECT_EQ(a->rect.w, 20);
    EXPECT_EQ(b->rect.w, 30);
    EXPECT_EQ(a->pivot, (engine::Vector2{0.5f, 0.5f}));
    EXPECT_FLOAT_EQ(a->pixelsPerUnit, 100);
    EXPECT_NE(packer.GetImage("a"), a);  // a new sprite each call
    EXPECT_EQ(packer.Rects().size(), 2u);
}

TEST(TexturePacker, SecondAddOfANameKeepsTheFirstTexture) {
    TexturePacker packer(2048, 2048);
    auto first = packer.AddAndPackTexture("p", Solid(16, 16, 255, 0, 0));
    auto second = packer.AddAndPackTexture("p", Solid(64, 64, 0, 0, 255));
    ASSERT_TRUE(first && second);
    // The second texture is 64 wide and blue, so a width of 16 and a red centre prove that it was
    // ignored.
    EXPECT_EQ(second->rect.w, 16);
    EXPECT_EQ(CentreOf(*second).r, 255);
    EXPECT_EQ(packer.TexturesHelper().size(), 1u);
}

TEST(TexturePacker, RepackMovesEarlierImagesAndOldSpritesKeepTheirRects) {
    TexturePacker packer(2048, 2048);
    auto small = packer.AddAndPackTexture("small", Solid(10, 10, 255, 0, 0));
    ASSERT_TRUE(small);
    SDL_Rect before = small->rect;
    // A taller image goes first on the shelf, so the small one moves.
    auto tall = packer.AddAndPackTextureNoReadable("tall", Solid(40, 100, 0, 255, 0));
    ASSERT_TRUE(tall);
    auto after = packer.GetImage("small");
    ASSERT_TRUE(after);
    EXPECT_NE(after->rect.x, before.x);
    // A sprite handed out earlier keeps its old rectangle, so callers have to ask again after a
    // pack.
    EXPECT_EQ(small->rect.x, before.x);
    EXPECT_EQ(CentreOf(*after).r, 255);
    EXPECT_EQ(CentreOf(*tall).g, 255);  // the blit copy kept the pixels
    const auto& data = packer.spritesData().at("small");
    EXPECT_FLOAT_EQ(data.Rect.width, 10);
    // After a pack the size follows the built atlas texture.
    EXPECT_EQ(packer.GetAtlasSize().x, static_cast<float>(packer.AtlasTexture()->width()));
}

TEST(SpritePackerData, ConvertsNormalisedRectsToAtlasPixels) {
    // x is 0.25 * 1024 = 256, y is 0.5 * 512 = 256, width is 0.125 * 1024 = 128 and height is 0.25
    // * 512 = 128.
    SpritePackerData d("x", {0.25f, 0.5f, 0.125f, 0.25f}, {1024, 512});
    EXPECT_EQ(d.Rect, (engine::Rect{256, 256, 128, 128}));
    SpritePackerData empty("y");
    EXPECT_EQ(empty.Rect, (engine::Rect{}));
}
