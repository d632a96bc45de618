/*
 * Draws scenes with the software renderer into a 1080 x 1920 surface and checks colours at chosen
 * pixels, and also tests sprite loading and the cache of recoloured textures. The fixture gives
 * UISystem a renderer owned by its RenderTarget. A typical test places objects, calls RunFrame to
 * bring layout up to date, then RenderNow to draw, and reads pixels with At. The plain TEST cases
 * need no scene; they work on SpriteLibrary and Texture, whose folder, cache and budget are shared
 * by the whole process and must be put back after a change.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>

#include "engine/gfx/Graphic.h"
#include "engine/gfx/Particles.h"
#include "engine/gfx/Renderer2D.h"
#include "ui_fixture.h"

using namespace engine;

namespace {
// A test scene drawn headless by the software renderer, checked at known pixels.
class ScreenshotTest : public UiTest {
  protected:
    void SetUp() override {
        // The base fixture goes first, so that its set-up cannot replace the renderer and clear
        // colour chosen here.
        UiTest::SetUp();
        target = std::make_unique<RenderTarget>(1080, 1920);
        UISystem::Get().SetRenderer(&target->renderer());
        // Opaque black, so a red value of 0 in a probe can stand for bare background.
        UISystem::Get().clearColor = {0, 0, 0, 1};
    }
    void TearDown() override {
        // Saving is optional and picks up whatever was drawn last. TearDown runs after failed
        // assertions too, so the picture of a failing test is kept.
        if (const char* dir = std::getenv("GFX_SCREENSHOT_DIR")) {
            std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
            target->SavePng((std::filesystem::path(dir) / (name + ".png")).string());
        }
        UiTest::TearDown();
        // UISystem was given a pointer to this target's renderer, so the target has to outlive the
        // base TearDown.
        target.reset();
    }
    // Takes the centre in image coordinates, with y down as in At, and turns it into the layout's
    // y-up system. A centre y of 400 becomes an anchored y of 1520.
    GameObject* Place(const char* name, Vector2 centre, Vector2 size) {
        GameObject* go = Make(name, root, size);
        // Both anchors sit in the root's bottom-left corner, so anchoredPosition counts pixels
        // from there.
        RectTransform::Of(go)->anchorMin = RectTransform::Of(go)->anchorMax = {0, 0};
        RectTransform::Of(go)->anchoredPosition = {centre.x, 1920 - centre.y};  // from the top-left
        return go;
    }
    SDL_Color At(int x, int y) { return PixelAt(target->surface(), x, y); }
    std::unique_ptr<RenderTarget> target;
};

// 60x60: a 20-pixel red frame around a green centre, as a 9-sliced sprite.
SpritePtr FrameSprite() {
    auto tex = Texture::Create(60, 60, "TestFrame");
    // The surface still belongs to the texture; it is painted in place and must not be freed here.
    SDL_Surface* s = tex->surface();
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 255, 0, 0, 255));
    SDL_Rect centre{20, 20, 20, 20};
    SDL_FillRect(s, &centre, SDL_MapRGBA(s->format, 0, 255, 0, 255));
    auto sprite = Sprite::FromTexture(tex, "TestFrame");
    // The border matches the painted frame exactly. Slicing keeps these 20 pixels at their own
    // size and stretches only what lies between them.
    sprite->border = {20, 20, 20, 20};
    return sprite;
}
}  // namespace

TEST_F(ScreenshotTest, NineSlicedPanelKeepsItsBordersAndStretchesTheMiddle) {
    GameObject* panel = Place("Panel", {540, 400}, {600, 300});  // x 240..840, y 250..550
    auto* img = panel->AddComponent<Image>();
    img->sprite = FrameSprite();
    img->type = ImageType::Sliced;
    eng->RunFrame();
    eng->RenderNow();
    // Points 5 pixels inside the panel's edge must be red and points 25 pixels inside must be
    // green. Plain stretching from 60 to 600 would make the frame 200 pixels wide, and (265, 275)
    // would turn red.
    struct Probe {
        int x, y;
        Uint8 r, g;
    } probes[] = {{245, 255, 255, 0}, {835, 545, 255, 0}, {540, 255, 255, 0}, {245, 400, 255, 0},
                  {265, 275, 0, 255}, {540, 400, 0, 255}, {815, 525, 0, 255}};
    for (auto p : probes) {
        SDL_Color c = At(p.x, p.y);
        EXPECT_EQ(c.r, p.r) << p.x << "," << p.y;
        EXPECT_EQ(c.g, p.g) << p.x << "," << p.y;
    }
    EXPECT_EQ(At(230, 400).r, 0);  // outside: background
    // The shipped panel art slices the same way.
    img->sprite = SpriteLibrary::Get().Load("Panel");
    ASSERT_TRUE(img->sprite);
    EXPECT_TRUE(img->sprite->border.Any());
    eng->RenderNow();
    SDL_Color inner = At(540, 420);
    EXPECT_GT(inner.r, 200);  // cream panel
    EXPECT_GT(inner.g, 190);
}

TEST_F(ScreenshotTest, DesaturatedImageTurnsGreyAndOversaturationStrengthens) {
    auto tex = Texture::Create(8, 8, "Orange");
    SDL_FillRect(tex->surface(), nullptr, SDL_MapRGBA(tex->surface()->format, 230, 120, 40, 255));
    auto sprite = Sprite::FromTexture(tex);
    // Saturation is a percentage: 0 is grey, 100 leaves the colour alone and higher values push it
    // away from grey.
    struct Case {
        float saturation;
        int x;
    } cases[] = {{0, 150}, {25, 350}, {100, 550}, {162, 750}};
    for (auto c : cases) {
        GameObject* go = Place("Tile", {static_cast<float>(c.x), 300}, {136, 136});
        // All four images share one sprite, so a treatment that wrote into the source texture
        // would spoil its neighbours.
        go->AddComponent<Image>()->sprite = sprite;
        go->AddComponent<ColorEffect>()->saturation = c.saturation;
    }
    eng->RunFrame();
    eng->RenderNow();
    SDL_Color grey = At(150, 300), low = At(350, 300), full = At(550, 300), strong = At(750, 300);
    EXPECT_NEAR(grey.r, grey.g, 2);
    EXPECT_NEAR(grey.g, grey.b, 2);
    // The grey is the weighted brightness 68.8 + 70.4 + 4.6, about 144, not the plain average of
    // 130.
    EXPECT_NEAR(grey.r, 0.299 * 230 + 0.587 * 120 + 0.114 * 40, 2);
    // At 100 the colour must come through exactly, with no rounding loss.
    EXPECT_EQ(full.r, 230);
    EXPECT_EQ(full.g, 120);
    // The gap between red and blue measures the strength of the colour. It is 190 at full
    // saturation and should shrink to about a quarter at 25 without vanishing.
    EXPECT_LT(low.r - low.b, full.r - full.b);
    EXPECT_GT(low.r - low.b, 0);
    EXPECT_GT(strong.r - strong.b, full.r - full.b);
    // Carrying the blend beyond 100 gives 144 + 1.62 x (230 - 144), about 283, which has to stop
    // at 255 instead of wrapping round.
    EXPECT_EQ(strong.r, 255);
}

TEST_F(ScreenshotTest, WrappedRichTextLabelDrawsEachLineInItsColour) {
    GameObject* go = Place("Label", {540, 300}, {500, 300});  // x 290..790, y 150..450
    auto* label = go->AddComponent<Label>();
    label->settings.fontSize = 60;
    label->settings.alignment = TextAnchor::UpperLeft;
    label->color = {1, 1, 1, 1};
    // Full blocks make solid glyphs to probe; the second word wraps onto line two.
    label->SetText(
        "\u2588\u2588\u2588\u2588 "
        "<color=#FF0000><size=90>\u2588\u2588\u2588\u2588\u2588</size></color>");
    eng->RunFrame();
    eng->RenderNow();
    const TextLayout& lay = label->GetLayout();
    // A fatal check, because lines[1] is read further down.
    ASSERT_EQ(lay.lines.size(), 2u);
    // Line one white, line two red and taller.
    const auto& c0 = lay.characters[0];
    // Tags take no place in characters. Indexes 0 to 3 are the white blocks and 4 is the space, so
    // 5 is the first red block.
    const auto& c5 = lay.characters[5];
    // Layout positions count from the label's top-left corner, here (290, 150). The probe sits
    // half an advance in and a little above the baseline, well inside the solid glyph.
    int x0 = 290 + static_cast<int>(c0.x + c0.advance / 2);
    int y0 = 150 + static_cast<int>(c0.baseline - 15);
    int x5 = 290 + static_cast<int>(c5.x + c5.advance / 2);
    int y5 = 150 + static_cast<int>(c5.baseline - 25);
    SDL_Color a = At(x0, y0), b = At(x5, y5);
    EXPECT_GT(a.r, 220);
    EXPECT_GT(a.g, 220);
    EXPECT_GT(b.r, 220);
    EXPECT_LT(b.g, 40);
    EXPECT_GT(lay.lines[1].height, lay.lines[0].height);
    EXPECT_EQ(At(285, 200).r, 0);  // left of the box
}

TEST_F(ScreenshotTest, CanvasGroupAlphaFillAmountAndSortOrder) {
    auto sprite = Sprite::FromTexture(Texture::Create(4, 4, "W"));
    // The texture is painted after the sprite was made from it; the sprite refers to the same
    // texture, so it shows the white.
    SDL_FillRect(sprite->texture->surface(), nullptr,
                 SDL_MapRGBA(sprite->texture->surface()->format, 255, 255, 255, 255));
    GameObject* half = Place("Half", {300, 300}, {200, 200});
    auto* img = half->AddComponent<Image>();
    img->sprite = sprite;
    img->type = ImageType::Filled;
    img->fillAmount = 0.5f;  // left half
    GameObject* faded = Place("Faded", {700, 300}, {200, 200});
    faded->AddComponent<Image>()->sprite = sprite;
    faded->AddComponent<CanvasGroup>()->alpha = 0.5f;
    // A second canvas drawn on top with a higher sort order.
    GameObject* top = GameObject::Create("Top");
    // This canvas stands outside root, so Place cannot be used for its child and the same
    // bottom-left anchoring is written out by hand.
    top->AddComponent<Canvas>()->sortingOrder = 5;
    GameObject* cover = GameObject::Create("Cover", top);
    auto* crt = RectTransform::Of(cover);
    crt->anchorMin = crt->anchorMax = {0, 0};
    crt->anchoredPosition = {300, 1920 - 800};
    crt->sizeDelta = {100, 100};
    auto* ci = cover->AddComponent<Image>();
    ci->sprite = sprite;
    ci->color = {0, 0, 1, 1};
    // Created after Cover, so drawing in order of creation would put it on top. Only the canvas
    // sort order keeps it below.
    GameObject* under = Place("Under", {300, 800}, {100, 100});
    under->AddComponent<Image>()->sprite = sprite;
    eng->RunFrame();
    eng->RenderNow();
    EXPECT_EQ(At(250, 300).r, 255);
    // Half spans x 200 to 400 and is cut at 300, so 250 is painted and 350 shows the background.
    EXPECT_EQ(At(350, 300).r, 0);
    // White at alpha 0.5 over black gives about 128.
    EXPECT_NEAR(At(700, 300).r, 128, 2);
    EXPECT_EQ(At(300, 800).b, 255);
    // Red decides this one: the blue value is 255 for the white square as well.
    EXPECT_EQ(At(300, 800).r, 0);
}

TEST_F(ScreenshotTest, GoldTitleStyleHasAGradientFillAndADarkOutline) {
    GameObject* go = Place("Title", {540, 300}, {600, 200});  // x 240..840, y 200..400
    auto* label = go->AddComponent<Label>();
    label->settings.fontSize = 100;
    label->settings.alignment = TextAnchor::MiddleCenter;
    label->SetText("\u2588");
    label->UseStyle("gold");
    eng->RunFrame();
    eng->RenderNow();
    const TextLayout& lay = label->GetLayout();
    const CharInfo& c = lay.characters[0];
    // Rounded to the nearest pixel because the outline probe stands only 3 pixels beyond this
    // edge.
    int left = 240 + static_cast<int>(std::lround(c.x));
    int mid = 240 + static_cast<int>(c.x + c.advance / 2);
    int y = 200 + static_cast<int>(c.baseline - 30);
    SDL_Color fill = At(mid, y);
    EXPECT_GT(fill.r, 220);
    EXPECT_GT(fill.g, 150);
    EXPECT_LT(fill.b, 150);
    SDL_Color edge = At(left - 3, y);  // just outside the glyph: the outline
    EXPECT_GT(edge.a, 0);
    EXPECT_LT(edge.r, 140);
    EXPECT_LT(edge.g, 90);
    label->UseStyle("normal");
    EXPECT_EQ(label->settings.outlineWidth, 0);
    // Going back to the normal style switches the gradient off but leaves the component on the
    // object, so GetComponent still finds it.
    EXPECT_FALSE(go->GetComponent<GradientEffect>()->Enabled());
}

TEST(SpriteLibrary, NamesArePlainFileNames) {
    // A name that could lead out of the sprite folder yields a null sprite, even where such a file
    // exists.
    for (const char* bad : {"../Sprites/Tile_Rojo", "/etc/passwd", "a/b", "..", ""})
        EXPECT_EQ(SpriteLibrary::Get().Load(bad), nullptr) << bad;
    auto s = SpriteLibrary::Get().Load("Tile_Rojo");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->width(), 136);  // the default size from Sprites.json
    // A requested size gives a sprite of its own. Loading it must not push out the default one, as
    // the cache check below shows.
    auto big = SpriteLibrary::Get().Load("Tile_Rojo", 272, 272);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->width(), 272);
    EXPECT_EQ(SpriteLibrary::Get().Load("Tile_Rojo"), s);  // cached
    EXPECT_EQ(SpriteLibrary::Get().Load("NoSuchSprite"), nullptr);
}

TEST(SpriteLibrary, MalformedSizesInTheSpriteTableAreSkippedNotFatal) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folder.
    fs::path dir = fs::temp_directory_path() / ("sprite_meta_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const char* svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'>"
        "<rect width='8' height='8' fill='#ff0000'/></svg>";
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before anything loads them.
    for (const char* name : {"Ok", "Zero", "Text"})
        std::ofstream(dir / (std::string(name) + ".svg")) << svg;
    // Each entry is wrong in its own way: text in place of numbers, a zero side, and a value that
    // is no object at all. The valid entry comes last and must still be read.
    std::ofstream(dir / "Sprites.json")
        << R"({"Text": {"size": ["wide", 3], "border": [1, "a", 2, 3]},
               "Zero": {"size": [10, 0]}, "Odd": 5, "Ok": {"size": [20, 20]}})";
    SpriteLibrary::Get().SetFolder(dir);
    auto ok = SpriteLibrary::Get().Load("Ok");
    auto zero = SpriteLibrary::Get().Load("Zero");
    auto text = SpriteLibrary::Get().Load("Text");
    // The real folder is restored before any assertion, because a fatal one returns at once and
    // would leave later tests with a deleted folder. The loaded sprites stay alive through their
    // pointers.
    SpriteLibrary::Get().SetFolder(fs::path(GAME_RESOURCES_DIR) / "Sprites");
    fs::remove_all(dir);
    ASSERT_TRUE(ok && zero && text);
    EXPECT_EQ(ok->width(), 20);
    EXPECT_EQ(zero->width(), 8);  // the file's own size
    EXPECT_EQ(text->width(), 8);
    // Text inside a border list drops the border, but the sprite itself still loads.
    EXPECT_EQ(text->border.bottom, 0);
}

// The lines a scaled label draws are the lines it reports, at any scale on screen.
TEST_F(ScreenshotTest, ScaledLabelDrawsTheLinesItReports) {
    // Only x-height letters, so drawn lines are bands with clear gaps between them.
    const char* texts[] = {"swan moon rose crane ocean summer", "waves were over seven  seas",
                           "some numerous emerald ravens wove"};
    const float widths[] = {210, 270, 340};
    const float scales[] = {0.37f, 0.55f, 0.83f, 1.3f, 1.77f, 2.35f};
    // The three texts, three widths and six scales give 54 labels. Failures are counted and
    // reported one by one, so a single run shows all the bad combinations.
    int mismatches = 0;
    for (const char* text : texts) {
        for (float width : widths) {
            for (float scale : scales) {
                GameObject* go = Place("Label", {540, 960}, {width, 300});
                RectTransform::Of(go)->localScale = {scale, scale, 1};
                auto* label = go->AddComponent<Label>();
                label->settings.fontSize = 40;
                label->SetText(text);
                // Layout and drawing are called directly, without a frame, on a label that has
                // just been made.
                UISystem::Get().UpdateLayout();
                UISystem::Get().Render(target->renderer());
                // The scan covers the scaled box plus 2 pixels on each side. At scale 0.55 the box
                // is 165 pixels tall around 960, so rows 875 to 1044 are read.
                int top = static_cast<int>(960 - 150 * scale) - 2;
                int bottom = static_cast<int>(960 + 150 * scale) + 2;
                int left = static_cast<int>(540 - width / 2 * scale) - 2;
                int right = static_cast<int>(540 + width / 2 * scale) + 2;
                int bands = 0;
                bool inInk = false;
                for (int y = top; y <= bottom; ++y) {
                    bool ink = false;
                    for (int x = left; x <= right && !ink; ++x) ink = At(x, y).r > 90;
                    // A band starts where an inked row follows an empty one, so the count of
                    // starts is the number of lines drawn.
                    if (ink && !inInk) ++bands;
                    inInk = ink;
                }
                int reported = static_cast<int>(label->GetLayout().lines.size());
                if (bands != reported) {
                    ++mismatches;
                    ADD_FAILURE() << "\"" << text << "\" width " << width << " scale " << scale
                                  << ": draws " << bands << " lines, reports " << reported;
                }
                // Removed at once, or the next label would be drawn over this one.
                DestroyImmediate(go);
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(ScreenshotTest, SlicedImageGetsItsColourTreatmentOnce) {
    GameObject* panel = Place("Panel", {540, 400}, {600, 300});
    auto* img = panel->AddComponent<Image>();
    img->sprite = FrameSprite();
    img->type = ImageType::Sliced;
    panel->AddComponent<ColorEffect>()->saturation = 50;
    eng->RunFrame();
    eng->RenderNow();
    // Red (255, 0, 0) halfway to its grey (76): 166, 38, 38.
    SDL_Color border = At(245, 400);
    // The tolerance is narrow enough to catch a second pass: halving the distance to grey again
    // would give about 121 and 57.
    EXPECT_NEAR(border.r, 166, 2);
    EXPECT_NEAR(border.g, 38, 2);
}

TEST(SpriteLibrary, HugeSizesAreRasterisedWithinTheLimitAndFailuresLoggedOnce) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("sprite_big_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const char* svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'>"
        "<rect width='8' height='8' fill='#ff0000'/></svg>";
    for (const char* name : {"Ok", "Huge", "Far", "Half", "Below"})
        std::ofstream(dir / (std::string(name) + ".svg")) << svg;
    std::ofstream(dir / "Broken.svg") << "<svg this is not";
    // These are numbers, unlike the text entries tested above, but no usable size: far too large,
    // beyond the range of an int, fractional and negative. All four must fall back to the file's
    // own 8 pixels.
    std::ofstream(dir / "Sprites.json")
        << R"({"Huge": {"size": [30000, 30000]}, "Far": {"size": [1e20, 8], "border": [1e20, 1, 1, 1]},
               "Half": {"size": [12.5, 8]}, "Below": {"size": [-3, 8]}})";
    // SDL takes a plain function pointer, so the lambda cannot capture and has to reach a static.
    // Clearing it keeps messages from a repeated run out of the count.
    static std::vector<std::string> logged;
    logged.clear();
    SDL_LogOutputFunction oldFn;
    void* oldData;
    // The previous log function is kept so that it can be put back.
    SDL_LogGetOutputFunction(&oldFn, &oldData);
    SDL_LogSetOutputFunction([](void*, int, SDL_LogPriority, const char* m) { logged.push_back(m); },
                             nullptr);
    SpriteLibrary::Get().SetFolder(dir);
    std::vector<SpritePtr> own;
    for (const char* name : {"Huge", "Far", "Half", "Below"}) own.push_back(SpriteLibrary::Get().Load(name));
    // A size asked for by the caller is treated differently from one in the table: it is reduced
    // to the limit instead of being dropped.
    auto wide = SpriteLibrary::Get().Load("Ok", 23200, 100);
    auto square = SpriteLibrary::Get().Load("Ok", 23200, 23200);
    // The failure is remembered, so three attempts write a single log line.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(SpriteLibrary::Get().Load("Broken"), nullptr);
    // Folder and logging are restored before the fatal checks below, which could otherwise return
    // early and leave both changed.
    SpriteLibrary::Get().SetFolder(fs::path(GAME_RESOURCES_DIR) / "Sprites");
    SDL_LogSetOutputFunction(oldFn, oldData);
    fs::remove_all(dir);
    for (const SpritePtr& s : own) {
        ASSERT_TRUE(s);
        EXPECT_EQ(s->width(), 8) << s->name;  // the file's own size
        // The border of 1e20 must not survive as a value wider than the sprite.
        EXPECT_LE(s->border.left, 8) << s->name;
    }
    ASSERT_TRUE(wide && square);
    EXPECT_LE(std::max(wide->width(), wide->height()), kMaxSpriteSide);
    EXPECT_EQ(square->width(), kMaxSpriteSide);
    int brokenLines = 0;
    // The comparison adds 1 for each message that names the broken file.
    for (const auto& m : logged) brokenLines += m.find("Broken") != std::string::npos;
    EXPECT_EQ(brokenLines, 1);
}

TEST(TextureVariants, ColourSweepsStayWithinTheCacheBudget) {
    std::size_t before = Texture::DerivedBudget();
    // One mebibyte is far less than the sweep asks for. At 136 x 136 pixels and 4 bytes each a
    // variant takes about 72 KiB, so some 14 fit while 144 are made.
    Texture::SetDerivedBudget(1u << 20);
    std::vector<TexturePtr> tiles;
    for (const char* c : {"Rojo", "Azul", "Verde", "Naranja", "Rosa", "Amarillo"}) {
        auto s = SpriteLibrary::Get().Load(std::string("Tile_") + c);
        ASSERT_TRUE(s);
        tiles.push_back(s->texture);
    }
    std::size_t most = 0;
    for (int step = 0; step < 24; ++step) {
        for (auto& t : tiles) {
            ColorAdjust a;
            a.saturation = static_cast<float>(step * 10);
            // Hue moves together with saturation, so no step is neutral. Step 10 has the unchanged
            // saturation of 100 but a hue of 150, and Variant must therefore give a new texture.
            a.hue = static_cast<float>(step * 15);
            TexturePtr v = t->Variant(a);
            EXPECT_NE(v, t);
            EXPECT_EQ(t->Variant(a), v);  // the one just made is kept
            // The peak is taken after each variant, so going over the budget for a moment in the
            // middle of the sweep is noticed too.
            most = std::max(most, Texture::DerivedBytes());
        }
    }
    EXPECT_LE(most, 1u << 20);
    // Guards against passing merely because nothing was ever counted.
    EXPECT_GT(most, 0u);
    Texture::SetDerivedBudget(before);
}

// A label whose scale changes frame after frame is rasterised only at half-octave steps and
// drawn scaled from them; once the scale holds it draws exactly as a label standing there.
TEST_F(ScreenshotTest, LabelScalingFrameAfterFrameRasterisesAtStepsAndIsExactAtRest) {
    // Used for both the moving label and the one it is compared with, so the two differ only in
    // their history.
    auto make = [&](float scale) {
        GameObject* go = Place("Label", {540, 960}, {600, 160});
        RectTransform::Of(go)->localScale = {scale, scale, 1};
        auto* label = go->AddComponent<Label>();
        label->settings.fontSize = 60;
        label->settings.alignment = TextAnchor::MiddleCenter;
        label->SetText("Super streak!");
        return label;
    };
    // Copies the raw pixels of a fixed area that holds the label at its largest. The pitch is in
    // bytes and is divided by 4 to step in whole pixels.
    auto region = [&] {
        std::vector<Uint32> px;
        SDL_Surface* s = target->surface();
        for (int y = 700; y < 1220; ++y)
            for (int x = 100; x < 980; ++x) px.push_back(static_cast<Uint32*>(s->pixels)[y * s->pitch / 4 + x]);
        return px;
    };
    Label* label = make(0.5f);
    float scale = 0.5f;
    for (int i = 0; i < 30; ++i) {
        // Worked out from i rather than added up, ending at 0.5 + 0.025 x 29 = 1.225. That last
        // value is reused for the fresh label.
        scale = 0.5f + 0.025f * static_cast<float>(i);
        RectTransform::Of(label->gameObject())->localScale = {scale, scale, 1};
        eng->RunFrame();
        eng->RenderNow();
        if (i == 15) {
            // Drawn from a step: ink inside the label's rectangle and none beyond it.
            const int halfW = static_cast<int>(300 * scale) + 2, halfH = static_cast<int>(80 * scale) + 2;
            int inside = 0, outside = 0;
            for (int y = 760; y < 1160; y += 2)
                for (int x = 120; x < 960; x += 2) {
                    const bool ink = At(x, y).r > 90;
                    const bool in = std::abs(x - 540) <= halfW && std::abs(y - 960) <= halfH;
                    (in ? inside : outside) += ink;
                }
            EXPECT_GT(inside, 50);
            EXPECT_EQ(outside, 0);
        }
    }
    // 0.5 exact, then the steps 0.71, 1 and 1.41 instead of 29 more.
    EXPECT_LE(label->rasterCount(), 5);
    // At least one step must have been taken after the first exact raster, or the label would just
    // be the first one stretched.
    EXPECT_GE(label->rasterCount(), 2);
    const int before = label->rasterCount();
    // The scale is unchanged in this frame, which counts as holding still, so exactly one more
    // raster is made at the true 1.225.
    eng->RunFrame();
    eng->RenderNow();
    EXPECT_EQ(label->rasterCount(), before + 1);
    const std::vector<Uint32> atRest = region();
    // Removed before the second label is drawn, so that the area shows the fresh one alone.
    DestroyImmediate(label->gameObject());
    Label* fresh = make(scale);
    eng->RunFrame();
    eng->RenderNow();
    // A label seen for the first time is rasterised at its exact scale straight away, without
    // going through a step.
    EXPECT_EQ(fresh->rasterCount(), 1);
    EXPECT_TRUE(region() == atRest);
}
