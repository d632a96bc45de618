/*
 * Exercises the text code from raw bytes to pixels: decoding and upper-casing UTF-8, splitting
 * markup into runs, laying those out as lines and characters, and drawing the result on a surface.
 * LayoutText takes a string with a TextSettings and a box, and its TextLayout is what RenderText
 * draws. Expected positions are mostly worked out from measured advances or from the layout's own
 * sizes, not from fixed pixel values. The tests share no state, but several change one
 * TextSettings between layouts, so their steps depend on order.
 */
#include "engine/gfx/Text.h"

#include <gtest/gtest.h>

#include "engine/gfx/Utf8.h"

using namespace engine;

TEST(Utf8, UpperCasesBeyondAscii) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"hello", "HELLO"},
        {"straße", "STRAßE"},
        {"ñandú çà éèêë ÿ", "ÑANDÚ ÇÀ ÉÈÊË Ÿ"},
        {"łódź ğüş", "ŁÓDŹ ĞÜŞ"},
        {"привет ёж", "ПРИВЕТ ЁЖ"},
        {"γειά σου κόσμε ς", "ΓΕΙΆ ΣΟΥ ΚΌΣΜΕ Σ"},
        {"việt", "VIỆT"},
        {"123 !?", "123 !?"},
    };
    // The table holds the awkward mappings: ß stays as it is, ÿ becomes a capital outside Latin-1,
    // and both forms of lower-case sigma give the same Σ.
    for (auto c : cases) EXPECT_EQ(ToUpperUtf8(c.in), c.out) << c.in;
    // Broken bytes become replacement characters instead of being dropped.
    EXPECT_EQ(DecodeUtf8("a\xff"
                         "b"),
              std::u32string(U"a\uFFFDb"));
    // These four characters take one, two, three and four bytes, so the round trip covers each
    // UTF-8 sequence length.
    EXPECT_EQ(EncodeUtf8(DecodeUtf8("añ€😀")), "añ€😀");
}

TEST(RichText, ParsesSizeAndColorTags) {
    auto runs = ParseRichText("A<size=80>B<color=#FF0000>C</color></size><size=50%>D</size>E", 40,
                              kWhite, true);
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(runs[0].text, U"A");
    EXPECT_EQ(runs[0].size, 40);
    EXPECT_EQ(runs[1].size, 80);
    EXPECT_EQ(runs[2].text, U"C");
    EXPECT_EQ(runs[2].color, (Color{1, 0, 0, 1}));
    EXPECT_EQ(runs[2].size, 80);
    // The size=80 tag is closed by now, so 50% is taken of the base 40 and gives 20; an unclosed
    // 80 would give 40.
    EXPECT_EQ(runs[3].size, 20);
    EXPECT_EQ(runs[4].text, U"E");
    EXPECT_EQ(runs[4].size, 40);
    // Unknown or malformed tags are text; plain mode keeps every tag as text.
    auto odd = ParseRichText("<b>x<color=#GG0000>y</size>", 10, kWhite, true);
    ASSERT_EQ(odd.size(), 1u);
    // The two unaccepted opening tags stay as text, but the closing size tag, which has nothing to
    // close, vanishes.
    EXPECT_EQ(odd[0].text, U"<b>x<color=#GG0000>y");
    auto plain = ParseRichText("<size=5>z", 10, kWhite, false);
    EXPECT_EQ(plain[0].text, U"<size=5>z");
}

TEST(RichText, SizeTagsStayWithinDrawableSizes) {
    struct Case {
        const char* text;
        int size;  // of the run holding "x"
    } cases[] = {
        {"<size=1e30>x", 1024},
        {"<size=0.1>x", 1},
        {"<size=1000000000%>x", 1024},
        {"<size=200%><size=200%><size=200%><size=200%><size=200%><size=200%><size=200%>x", 1024},
        {"<size=inf>x", 10},
        {"<size=nan>x", 10},
    };
    // Sizes are held to 1..1024, nested percentages included: seven doublings of 10 make 1280,
    // which ends at 1024. Non-finite sizes are refused, leaving the base 10.
    for (const Case& c : cases) {
        auto runs = ParseRichText(c.text, 10, kWhite, true);
        ASSERT_FALSE(runs.empty()) << c.text;
        // Looks at the last character only, since a refused tag may stand as text before the x.
        EXPECT_EQ(runs.back().text.back(), U'x') << c.text;
        EXPECT_EQ(runs.back().size, c.size) << c.text;
    }
}

TEST(TextLayout, WrapsAtSpacesAndAnswersLineAndCharacterQueries) {
    TextSettings ts;
    ts.fontSize = 20;
    float wordW = 0;
    for (char32_t c : std::u32string(U"word")) wordW += GlyphAdvance(c, "", 20, FontNormal);
    ASSERT_GT(wordW, 0);
    float space = GlyphAdvance(U' ', "", 20, FontNormal);
    // Room for two words on a line, not three.
    float width = 2 * wordW + space + 2;
    TextLayout l = LayoutText("word word word\nword", ts, width, 500);
    ASSERT_EQ(l.lines.size(), 3u);
    EXPECT_EQ(l.lines[0].startCharIdx, 0);
    // The space at index 9 and the line break at 14 keep their places in the character list, so
    // the next lines start at 10 and 15.
    EXPECT_EQ(l.lines[1].startCharIdx, 10);
    EXPECT_EQ(l.lines[2].startCharIdx, 15);
    EXPECT_EQ(l.characters.size(), 19u);
    EXPECT_FLOAT_EQ(l.characters[10].x, 0);
    EXPECT_EQ(l.characters[10].line, 1);
    EXPECT_GT(l.lines[1].top, l.lines[0].top);
    // One space, not two: the space where the line wrapped adds nothing to its width.
    EXPECT_NEAR(l.lines[0].width, 2 * wordW + space, 2);
    for (int i = 1; i < 4; ++i) EXPECT_GT(l.characters[i].x, l.characters[i - 1].x);
    EXPECT_FALSE(l.characters[14].visible);  // the line break

    // Overflow never wraps.
    ts.horizontalOverflow = HorizontalWrapMode::Overflow;
    EXPECT_EQ(LayoutText("word word word", ts, width, 500).lines.size(), 1u);
}

TEST(TextLayout, AlignsNineWays) {
    TextSettings ts;
    ts.fontSize = 20;
    const float W = 300, H = 200;
    // Relies on TextAnchor running row by row: a % 3 picks the column and a / 3 the row. For 5
    // that is right and middle, so x is 300 - w and top is (200 - h) / 2.
    for (int a = 0; a < 9; ++a) {
        ts.alignment = static_cast<TextAnchor>(a);
        TextLayout l = LayoutText("Hi", ts, W, H);
        float x = l.characters[0].x;
        float top = l.lines[0].top;
        float w = l.lines[0].width, h = l.preferredHeight;
        float wantX = a % 3 == 0 ? 0 : a % 3 == 1 ? (W - w) / 2 : W - w;
        float wantY = a / 3 == 0 ? 0 : a / 3 == 1 ? (H - h) / 2 : H - h;
        EXPECT_NEAR(x, wantX, 0.01) << a;
        EXPECT_NEAR(top, wantY, 0.01) << a;
    }
}

TEST(TextLayout, BestFitPicksTheLargestSizeThatFits) {
    TextSettings ts;
    ts.resizeTextForBestFit = true;
    ts.resizeTextMinSize = 8;
    ts.resizeTextMaxSize = 80;
    TextLayout l = LayoutText("A fairly long sentence to fit", ts, 200, 60);
    EXPECT_GE(l.fontSizeUsed, 8);
    EXPECT_LT(l.fontSizeUsed, 80);
    EXPECT_LE(l.preferredHeight, 60.5f);
    // Pinning both limits one above the chosen size forces that size, and its failure to fit
    // proves the choice was the largest. The check below 80 keeps this size within the original
    // range.
    ts.resizeTextMinSize = ts.resizeTextMaxSize = l.fontSizeUsed + 1;
    TextLayout bigger = LayoutText("A fairly long sentence to fit", ts, 200, 60);
    bool fits = bigger.preferredHeight <= 60.5f && bigger.preferredWidth <= 200.5f;
    EXPECT_FALSE(fits);
    // Rich-text sizes scale with the chosen size.
    ts.resizeTextMinSize = 8;
    ts.resizeTextMaxSize = 40;
    TextLayout r = LayoutText("a<size=20>b</size>", ts, 1000, 1000);
    EXPECT_EQ(r.fontSizeUsed, 40);
    ts.fontSize = 40;
    r = LayoutText("a<size=20>b</size>", ts, 1000, 1000);
    // The chosen size equals fontSize here, so the scale is 1 and the tag's 20 is unchanged.
    EXPECT_EQ(r.characters[1].size, 20);
}

TEST(TextLayout, TruncatesLinesBelowTheBox) {
    TextSettings ts;
    ts.fontSize = 20;
    ts.verticalOverflow = VerticalWrapMode::Truncate;
    TextLayout l = LayoutText("a\nb\nc\nd", ts, 100, 50);
    int visible = 0;
    for (const auto& c : l.characters) visible += c.visible;
    // Loose bounds, because how many lines fit in 50 depends on the font's line height.
    EXPECT_GE(visible, 1);
    EXPECT_LT(visible, 4);
}

TEST(TextRender, DrawsColouredGlyphsInsideTheBox) {
    TextSettings ts;
    ts.fontSize = 40;
    ts.alignment = TextAnchor::MiddleCenter;
    TextLayout l = LayoutText("<color=#00FF00>\u2588\u2588</color>", ts, 200, 100);
    SurfacePtr s = RenderText(l, 200, 100);
    ASSERT_TRUE(s);
    // Full blocks fill their cells, so the middle of the box is covered without depending on a
    // letter's shape.
    SDL_Color c = PixelAt(s.get(), 100, 50);
    EXPECT_GT(c.a, 200);
    EXPECT_GT(c.g, 200);
    EXPECT_LT(c.r, 40);
    EXPECT_EQ(PixelAt(s.get(), 2, 2).a, 0);
}

TEST(TextLayout, UpperCaseKeepsRichTextTagsWorking) {
    TextSettings ts;
    ts.fontSize = 40;
    ts.upperCase = true;
    TextLayout l = LayoutText("<size=60>3</size> moves <color=#FF0000>left</color>", ts, 0, 0);
    std::u32string shown;
    for (const CharInfo& c : l.characters) shown += c.character;
    EXPECT_EQ(shown, U"3 MOVES LEFT");
    // Tags take no index: the 3 is at 0, MOVES starts at 2 and LEFT at 8.
    ASSERT_EQ(l.characters.size(), 12u);
    EXPECT_EQ(l.characters[0].size, 60);
    EXPECT_EQ(l.characters[2].size, 40);
    EXPECT_EQ(l.characters[8].color, (Color{1, 0, 0, 1}));
}
