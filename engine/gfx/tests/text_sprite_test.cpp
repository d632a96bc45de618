// The inline sprite tag of rich text: <sprite name="..."> drawn from the sprite library.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/gfx/Text.h"
#include "engine/gfx/Texture.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// A sprite folder of its own: "Bar", a red block twice as wide as high, for the duration of a test.
class InlineSpriteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("inline_sprites_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        std::ofstream(dir_ / "Bar.svg")
            << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\" viewBox=\"0 0 200 100\">"
               "<rect width=\"200\" height=\"100\" fill=\"#FF0000\"/></svg>\n";
        SpriteLibrary::Get().SetFolder(dir_);
    }
    void TearDown() override {
        SpriteLibrary::Get().SetFolder(fs::path(GAME_RESOURCES_DIR) / "Sprites");
        fs::remove_all(dir_);
    }
    fs::path dir_;
};

}  // namespace

TEST(RichText, SpriteTagBecomesOneCharacterRunAndMalformedOnesStayText) {
    auto runs = ParseRichText("300<sprite name=\"coins\"> left", 40, kWhite, true);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].text, U"300");
    EXPECT_TRUE(runs[0].sprite.empty());
    EXPECT_EQ(runs[1].text, std::u32string(1, kInlineSpriteChar));
    EXPECT_EQ(runs[1].sprite, "coins");
    EXPECT_EQ(runs[1].size, 40);
    EXPECT_EQ(runs[2].text, U" left");

    // The other quotings, and the size of the surrounding tag.
    for (const char* tag : {"<sprite name=coins>", "<sprite name='coins'>", "<sprite  name=\"coins\" >"}) {
        auto r = ParseRichText(std::string("<size=20>") + tag + "</size>", 40, kWhite, true);
        ASSERT_EQ(r.size(), 1u) << tag;
        EXPECT_EQ(r[0].sprite, "coins") << tag;
        EXPECT_EQ(r[0].size, 20) << tag;
    }
    // Two sprites side by side stay two characters.
    auto two = ParseRichText("<sprite name=a><sprite name=b>", 10, kWhite, true);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].sprite, "b");

    // Names that are not plain sprite names, or a broken attribute, leave the tag as text.
    for (const char* odd : {"<sprite name=\"\">", "<sprite name=\"../secret\">", "<sprite name=\"a b\">",
                            "<sprite name=\"coins>", "<sprite>", "<sprite file=\"coins\">"}) {
        auto r = ParseRichText(odd, 10, kWhite, true);
        ASSERT_EQ(r.size(), 1u) << odd;
        EXPECT_TRUE(r[0].sprite.empty()) << odd;
        EXPECT_EQ(r[0].text.front(), U'<') << odd;
    }
    // Plain text keeps the tag.
    auto plain = ParseRichText("<sprite name=coins>", 10, kWhite, false);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_TRUE(plain[0].sprite.empty());
}

TEST_F(InlineSpriteTest, TakesTheSpritesProportionsAtTheTextSize) {
    TextSettings ts;
    ts.fontSize = 40;
    TextLayout l = LayoutText("7<sprite name=\"Bar\">7", ts, 0, 0);
    ASSERT_EQ(l.characters.size(), 3u);
    const CharInfo& s = l.characters[1];
    EXPECT_EQ(s.character, kInlineSpriteChar);
    EXPECT_EQ(s.sprite, "Bar");
    EXPECT_TRUE(s.visible);
    // 80 wide at 40 high, plus the small gaps either side.
    EXPECT_GT(s.advance, 80.0f);
    EXPECT_LT(s.advance, 80.0f + 0.25f * 40);
    EXPECT_FLOAT_EQ(l.characters[2].x, s.x + s.advance);

    // Best fit counts the sprite too: half the size, half the width.
    ts.fontSize = 20;
    TextLayout half = LayoutText("<sprite name=Bar>", ts, 0, 0);
    ASSERT_EQ(half.characters.size(), 1u);
    EXPECT_NEAR(half.characters[0].advance, s.advance / 2, 0.5f);

    // A sprite the library lacks takes no room and draws nothing.
    TextLayout missing = LayoutText("7<sprite name=Nowhere>7", ts, 0, 0);
    ASSERT_EQ(missing.characters.size(), 3u);
    EXPECT_FALSE(missing.characters[1].visible);
    EXPECT_EQ(missing.characters[1].advance, 0);
}

TEST_F(InlineSpriteTest, DrawsTheSpriteInItsOwnColoursWithTheTextsAlpha) {
    TextSettings ts;
    ts.fontSize = 40;
    ts.alignment = TextAnchor::MiddleCenter;
    // Green text around the sprite: the sprite stays red, the glyphs green.
    TextLayout l = LayoutText("<color=#00FF00>\u2588<sprite name=\"Bar\">\u2588</color>", ts, 300, 100);
    ASSERT_EQ(l.characters.size(), 3u);
    const CharInfo& s = l.characters[1];
    SurfacePtr img = RenderText(l, 300, 100);
    ASSERT_TRUE(img);
    const int cx = static_cast<int>(s.x + s.advance / 2);
    const int cy = static_cast<int>(s.baseline - 0.36f * 40);
    SDL_Color mid = PixelAt(img.get(), cx, cy);
    EXPECT_GT(mid.r, 200);
    EXPECT_LT(mid.g, 40);
    EXPECT_GT(mid.a, 200);
    const CharInfo& g = l.characters[2];
    SDL_Color glyph = PixelAt(img.get(), static_cast<int>(g.x + g.advance / 2), cy);
    EXPECT_GT(glyph.g, 200);
    EXPECT_LT(glyph.r, 40);

    // Drawn at twice the scale, the sprite covers the same place of the bigger surface.
    SurfacePtr big = RenderText(l, 600, 200, 2.0f);
    SDL_Color bigMid = PixelAt(big.get(), 2 * cx, 2 * cy);
    EXPECT_GT(bigMid.r, 200);
    EXPECT_LT(bigMid.g, 40);

    // Half-transparent text makes a half-transparent sprite.
    TextLayout faint = LayoutText("<color=#FFFFFF80><sprite name=Bar></color>", ts, 300, 100);
    SurfacePtr f = RenderText(faint, 300, 100);
    const CharInfo& fs_ = faint.characters[0];
    SDL_Color fm = PixelAt(f.get(), static_cast<int>(fs_.x + fs_.advance / 2), cy);
    EXPECT_GT(fm.a, 90);
    EXPECT_LT(fm.a, 170);
    // Nothing outside the text.
    EXPECT_EQ(PixelAt(img.get(), 2, 2).a, 0);
}
