// With a modal open, the software renderer keeps the layer under it and draws again only where
// something changed: every frame must come out as drawing it whole does, pixel for pixel, while
// pictures move, scale, turn, change their pixels, come and go under the modal, and when the
// modal closes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "engine/gfx/DrawList.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/Renderer2D.h"
#include "ui_fixture.h"

using namespace engine;

namespace {

constexpr int kW = 270, kH = 480;

// A picture of noise (every channel, alpha too): a shifted sample shows at once.
SpritePtr Noise(int w, int h, std::uint32_t seed, bool opaque) {
    TexturePtr t = Texture::Create(w, h, "noise");
    SDL_Surface* s = t->surface();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            auto* p = static_cast<std::uint8_t*>(s->pixels) + y * s->pitch + x * 4;
            p[0] = static_cast<std::uint8_t>(seed >> 24);
            p[1] = static_cast<std::uint8_t>(seed >> 16);
            p[2] = static_cast<std::uint8_t>(seed >> 8);
            p[3] = opaque ? 255 : static_cast<std::uint8_t>(seed);
        }
    t->MarkChanged();
    return Sprite::FromTexture(t, "noise");
}

int Differences(SDL_Surface* a, SDL_Surface* b, std::string& first) {
    int n = 0;
    for (int y = 0; y < a->h; ++y)
        for (int x = 0; x < a->w; ++x) {
            const auto pa = *reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(a->pixels) +
                                                                   y * a->pitch + x * 4);
            const auto pb = *reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(b->pixels) +
                                                                   y * b->pitch + x * 4);
            if (pa != pb && n++ == 0) {
                char buf[96];
                std::snprintf(buf, sizeof buf, "(%d,%d): kept %08X, drawn %08X", x, y, pa, pb);
                first = buf;
            }
        }
    return n;
}

class LayerCacheTest : public UiTest {
  public:
    void SetUp() override {
        UiTest::SetUp();
        UIScreen::Set(kW, kH, 0);
        kept = std::make_unique<RenderTarget>(kW, kH);
        whole = std::make_unique<RenderTarget>(kW, kH);
        whole->renderer().SetLayerCache(false);
        savedClear = UISystem::Get().clearColor;
        // The screen under the modal: a backdrop, a scaled picture, a tinted one, a turned one,
        // a 9-slice and a clipped list, all of noise.
        back = Picture("Back", root, {kW, kH}, {0, 0}, Noise(64, 96, 1, true));
        scaled = Picture("Scaled", root, {150, 110}, {-40, 120}, Noise(37, 29, 2, false));
        // Its shine is added scaled by SDL's own blitter.
        auto shine = std::make_shared<Material>();
        shine->SetFloat("_ShineLocation", 0.7f);
        shine->SetFloat("_ShineWidth", 0.6f);
        scaled->GetComponent<Image>()->material = shine;
        tinted = Picture("Tinted", root, {60, 60}, {70, 40}, Noise(60, 60, 3, false));
        tinted->GetComponent<Image>()->color = {1, 0.5f, 0.25f, 0.75f};
        turned = Picture("Turned", root, {90, 70}, {-50, -60}, Noise(45, 35, 4, false));
        RectTransform::Of(turned)->localRotation = 17;
        GameObject* panel = Picture("Panel", root, {120, 80}, {60, -150}, Noise(24, 24, 5, false));
        panel->GetComponent<Image>()->type = ImageType::Sliced;
        panel->GetComponent<Image>()->sprite->border = {6, 6, 6, 6};
        GameObject* list = Make("List", root, {200, 60});
        RectTransform::Of(list)->anchoredPosition = {0, -40};
        list->AddComponent<RectMask2D>();
        clipped = Picture("Row", list, {160, 90}, {10, 0}, Noise(40, 30, 6, false));
        // What moves like a sparkle, over the scaled, tinted and turned pictures.
        spark = Picture("Spark", root, {14, 14}, {0, 60}, Noise(7, 7, 7, false));

        // The modal: a see-through shade over everything and a picture turning on it.
        modalRoot = GameObject::Create("Modal");
        modalRoot->AddComponent<Canvas>()->sortingOrder = 10;
        GameObject* shade = Make("Shade", modalRoot, {4000, 4000});
        shade->AddComponent<Image>()->color = {0.05f, 0.05f, 0.2f, 0.6f};
        rays = Picture("Rays", modalRoot, {160, 160}, {0, 80}, Noise(50, 50, 8, false));
    }
    void TearDown() override {
        UISystem::Get().clearColor = savedClear;
        UiTest::TearDown();
        kept.reset();
        whole.reset();
    }
    GameObject* Picture(const char* name, GameObject* parent, Vector2 size, Vector2 at, SpritePtr sprite) {
        GameObject* go = Make(name, parent, size);
        RectTransform::Of(go)->anchoredPosition = at;
        go->AddComponent<Image>()->sprite = std::move(sprite);
        return go;
    }
    // One frame drawn both ways; the modal's picture turns every frame.
    void Frame() {
        RectTransform::Of(rays)->localRotation = static_cast<float>(++frames) * 3.7f;
        eng->RunFrame();
        UISystem::Get().Render(kept->renderer());
        UISystem::Get().Render(whole->renderer());
        std::string first;
        EXPECT_EQ(Differences(kept->surface(), whole->surface(), first), 0) << "frame " << frames << ": " << first;
    }
    LayerCache& cache() { return kept->renderer().layers(); }

    std::unique_ptr<RenderTarget> kept, whole;
    Color savedClear;
    GameObject *back = nullptr, *scaled = nullptr, *tinted = nullptr, *turned = nullptr, *clipped = nullptr, *spark = nullptr;
    GameObject *modalRoot = nullptr, *rays = nullptr;
    int frames = 0;
};

TEST_F(LayerCacheTest, StillScreenUnderTheModalIsPutBackNotDrawn) {
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_GT(cache().RestoredCalls(), 5u);
    EXPECT_TRUE(cache().Repaired().empty());
    // A pixel of the backdrop far from everything: the noise under the shade, as drawn whole.
    EXPECT_EQ(PixelAt(kept->surface(), 5, 5).r, PixelAt(whole->surface(), 5, 5).r);
}

struct Change {
    const char* name;
    std::function<void(LayerCacheTest&, int)> apply;  // at step k of a few
    bool repairs;                                      // drawn again only in boxes
};

void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

// Each change is made over several frames, so both the first frame after it and the repaired
// ones that follow are compared.
const Change kChanges[] = {
    {"SparkMovesOverScaledTintedAndTurned",
     [](LayerCacheTest& t, int k) { RectTransform::Of(t.spark)->anchoredPosition = {-60.0f + 23.3f * k, 100.0f - 19.7f * k}; },
     true},
    {"SparkFadesAndGrows",
     [](LayerCacheTest& t, int k) {
         t.spark->GetComponent<Image>()->color.a = 1.0f - 0.15f * k;
         RectTransform::Of(t.spark)->localScale = {1.0f + 0.4f * k, 1.0f + 0.4f * k, 1};
     },
     true},
    {"ScaledPictureMoves",
     [](LayerCacheTest& t, int k) { RectTransform::Of(t.scaled)->anchoredPosition = {-40.0f + 3.5f * k, 120}; }, true},
    {"TurnedPictureTurns",
     [](LayerCacheTest& t, int k) { RectTransform::Of(t.turned)->localRotation = 17.0f + 9 * k; }, true},
    {"PixelsChangeInPlace",
     [](LayerCacheTest& t, int k) {
         Texture& tex = *t.tinted->GetComponent<Image>()->sprite->texture;
         SDL_Rect r{k * 5, k * 3, 9, 9};
         SDL_FillRect(tex.surface(), &r, SDL_MapRGBA(tex.surface()->format, 255, 0, 255, 200));
         tex.MarkChanged();
     },
     true},
    {"PictureComesAndGoes", [](LayerCacheTest& t, int k) { t.spark->SetActive(k % 2 == 0); }, true},
    {"ClippedRowScrolls",
     [](LayerCacheTest& t, int k) { RectTransform::Of(t.clipped)->anchoredPosition = {10.0f - 7 * k, 4.0f * k}; },
     true},
    {"ClipRectChanges",
     [](LayerCacheTest& t, int k) { RectTransform::Of(t.clipped->Parent())->sizeDelta = {200.0f - 15 * k, 60}; },
     false},
    {"ClearColourChanges",
     [](LayerCacheTest&, int k) { UISystem::Get().clearColor = {0.1f * k, 0.2f, 0.3f, 1}; }, false},
    {"BackdropTintChanges",
     [](LayerCacheTest& t, int k) { t.back->GetComponent<Image>()->color = {1, 1, 1.0f - 0.1f * k, 1}; },
     false},
};

class LayerCacheChanges : public ::testing::TestWithParam<Change> {};

TEST_P(LayerCacheChanges, FramesComeOutAsDrawnWhole) {
    struct Run : LayerCacheTest {
        void TestBody() override {}
    } t;
    t.SetUp();
    for (int i = 0; i < 3; ++i) t.Frame();
    bool repaired = false;
    for (int k = 1; k <= 5; ++k) {
        GetParam().apply(t, k);
        t.Frame();
        repaired |= !t.cache().Repaired().empty();
    }
    // Changes inside the layer are drawn again in boxes; a change of clip, clear colour or of
    // the whole backdrop draws the layer again whole.
    EXPECT_EQ(repaired, GetParam().repairs);
    t.TearDown();
}

INSTANTIATE_TEST_SUITE_P(UnderAModal, LayerCacheChanges, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LayerCacheTest, ModalClosingDrawsTheScreenWholeAgain) {
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_GT(cache().RestoredCalls(), 0u);
    modalRoot->SetActive(false);
    RectTransform::Of(spark)->anchoredPosition = {30, 30};
    Frame();
    Frame();
    EXPECT_EQ(cache().RestoredCalls(), 0u);
    // Open again: one frame to keep the layer under it, one to see it stand still.
    modalRoot->SetActive(true);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_GT(cache().RestoredCalls(), 0u);
}

// While the screen under the modal and its shade stand still, the shade comes from the kept copy
// too; a shade that changes is drawn again over the kept layer, then kept again once it stands.
TEST_F(LayerCacheTest, StillShadeIsKeptWithTheLayerUnderIt) {
    for (int i = 0; i < 4; ++i) Frame();
    const std::size_t withShade = cache().RestoredCalls();
    Image* shade = modalRoot->Children().front()->GetComponent<Image>();
    shade->color.a = 0.5f;
    Frame();
    EXPECT_EQ(cache().RestoredCalls(), withShade - 1);  // the layer kept, the new shade drawn
    Frame();  // drawn over the layer once more, and kept
    Frame();
    EXPECT_EQ(cache().RestoredCalls(), withShade);
    // Something under the modal moves: (after a first frame drawn whole) repaired in a box, the
    // shade drawn again over it.
    RectTransform::Of(spark)->anchoredPosition = {40, 20};
    Frame();
    RectTransform::Of(spark)->anchoredPosition = {45, 25};
    Frame();
    EXPECT_FALSE(cache().Repaired().empty());
    EXPECT_LT(cache().RestoredCalls(), withShade);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(cache().RestoredCalls(), withShade);
}

TEST_F(LayerCacheTest, NoModalNothingKept) {
    // The top canvas without its backdrop over the whole target is no modal.
    modalRoot->Children().front()->SetActive(false);
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_EQ(cache().RestoredCalls(), 0u);
}

TEST(LayerCacheReach, TurnedPictureReachesItsTurnedBox) {
    DrawCommand c;
    c.kind = DrawCommand::Kind::Sprite;
    c.params.dst = {100, 100, 100, 20};
    c.params.rotation = 90;
    c.params.rotationCentre = {150, 110};
    const SDL_Rect r = LayerCache::Reach(c, 1000, 1000);
    // Upright it spans 100..200 by 100..120; turned a quarter about its centre, 140..160 by 60..160.
    EXPECT_LE(r.x, 140);
    EXPECT_GE(r.x + r.w, 160);
    EXPECT_LE(r.y, 60);
    EXPECT_GE(r.y + r.h, 160);
    EXPECT_GT(r.x, 130);
    EXPECT_LT(r.y + r.h, 170);
    // Cut to the target.
    c.params.rotation = 0;
    c.params.dst = {-50, 990, 100, 100};
    const SDL_Rect cut = LayerCache::Reach(c, 1000, 1000);
    EXPECT_EQ(cut.x, 0);
    EXPECT_EQ(cut.y + cut.h, 1000);
}

}  // namespace
