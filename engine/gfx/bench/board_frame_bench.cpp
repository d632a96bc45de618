// A frame of a full match board: 49 tile images with colour effects (some greyed,
// some oversaturated, some with a shine), the board frame and a HUD of labels,
// drawn by the software renderer at 1080x1920.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/Layout.h"
#include "engine/gfx/Text.h"
#include "engine/gfx/UISystem.h"
#include "engine/gfx/bench/BoardScene.h"
#include "engine/gfx/bench/PlainPicture.h"
#include "engine/tests/MedianTimes.h"

using namespace engine;

namespace {
using bench::Child;

const std::vector<std::string> kHud = {"<size=50>12</size>", "Round 3/5", "0:17",
                                       "<color=#FFC83D>1250</color>", "980", "You", "Rival", "x2"};

struct BoardFrameScene : bench::BoardScene {
    std::vector<Label*> counters;
    BoardFrameScene() {
        counters = AddBoard(0.4f, kHud);
        engine.RunFrame();
    }
};
}  // namespace

// Layout and drawing of one frame; one HUD counter changes every frame.
static void BM_BoardFrame(benchmark::State& state) {
    BoardFrameScene scene;
    int n = 0;
    for (auto _ : state) {
        scene.counters[3]->SetText("<color=#FFC83D>" + std::to_string(1250 + (n++ % 50)) +
                                   "</color>");
        UISystem::Get().UpdateLayout();
        UISystem::Get().Render(scene.target.renderer());
        benchmark::DoNotOptimize(scene.target.surface()->pixels);
    }
}
BENCHMARK(BM_BoardFrame)->Unit(benchmark::kMillisecond);

// Baseline: the same picture drawn by the plainest SDL program (engine/gfx/bench/PlainPicture.h):
// the arena, the board frame, the 49 tiles with their colour treatment and shine, the eight HUD texts,
// each rasterised once at its drawn size (texts to their ink), then every frame copied one to
// one, opaque pieces without blending and no clear, since the opaque arena covers the frame.
static void BM_BoardFramePlainSdl(benchmark::State& state) {
    RenderTarget target{1080, 1920};
    bench::PlainPicture plain(target.renderer().sdl(), target.surface());
    auto add = [&](TexturePtr t, SDL_Rect dst) {
        if (t) plain.Add(t->surface(), dst);
    };
    add(SpriteLibrary::Get().Load("Background_Arena", 1080, 1920)->texture, {0, 0, 1080, 1920});
    add(SpriteLibrary::Get().Load("BoardBackground", 992, 992)->texture, {44, 584, 992, 992});
    // Every ninth tile carries the shine band (location 0.4, width 0.3, added at 85 %), put into
    // its pixels once since it holds still.
    const float half = 0.15f, centre = -half + 0.4f * 0.5f * (1 + 2 * half);
    for (int i = 0; i < 49; ++i) {
        ColorAdjust a;
        a.saturation = bench::TileSaturation(i);
        TexturePtr tile = SpriteLibrary::Get().Load(bench::TileSprite(i), 136, 136)->texture;
        const SDL_Rect at{64 + (i % 7) * 136, 604 + (i / 7) * 136, 136, 136};
        if (i % 9 != 0) {
            add(tile->Variant(a), at);
            continue;
        }
        SurfacePtr shone(SDL_ConvertSurfaceFormat(tile->Variant(a)->surface(), SDL_PIXELFORMAT_ARGB8888, 0));
        SDL_Surface* band = tile->ShineMask(centre, 2 * half)->surface();
        SDL_SetSurfaceBlendMode(band, SDL_BLENDMODE_ADD);
        SDL_SetSurfaceAlphaMod(band, 217);
        SDL_BlitSurface(band, nullptr, shone.get(), nullptr);
        plain.Add(shone.get(), at);
    }
    TextSettings ts;
    ts.fontSize = 44;
    ts.fontStyle = FontBold;
    ts.alignment = TextAnchor::MiddleCenter;
    for (int i = 0; i < static_cast<int>(kHud.size()); ++i) {
        const TextLayout text = LayoutText(kHud[static_cast<std::size_t>(i)], ts, 240, 100);
        plain.AddText(RenderText(text, 240, 100).get(), {20 + (i % 4) * 260, 70 + (i / 4) * 120, 240, 100});
    }
    for (auto _ : state) {
        plain.Draw();
        benchmark::DoNotOptimize(target.surface()->pixels);
    }
    state.counters["items"] = static_cast<double>(plain.size());
    state.counters["opaque"] = static_cast<double>(plain.opaqueCount());
}
BENCHMARK(BM_BoardFramePlainSdl)->Unit(benchmark::kMillisecond);

// Whole engine frames (animation, layout, render hooks included).
static void BM_BoardEngineFrame(benchmark::State& state) {
    BoardFrameScene scene;
    for (auto _ : state) {
        scene.engine.RunFrame();
        scene.engine.RenderNow();
    }
}
BENCHMARK(BM_BoardEngineFrame)->Unit(benchmark::kMillisecond);

namespace {
struct LabelScreen {
    Engine engine;
    LabelScreen() {
        UIScreen::Set(1080, 1920, 420);
        UISystem::Get().Install(engine);
        auto* root = GameObject::Create("Canvas");
        root->AddComponent<Canvas>();
        auto* list = Child("List", root, {0.5f, 0.5f}, {0, 0}, {1000, 1800});
        auto* v = list->AddComponent<VerticalLayoutGroup>();
        v->childControlWidth = true;
        v->childControlHeight = true;
        v->childForceExpandHeight = false;
        for (int i = 0; i < 100; ++i) {
            auto* go = Child("Row", list, {0, 1}, {0, 0}, {10, 10});
            auto* l = go->AddComponent<Label>();
            l->settings.fontSize = 28;
            l->SetText("Row " + std::to_string(i) +
                       ": a wrapped line of text that needs more than one line at this width, "
                       "with <color=#FFC83D>colour</color>");
        }
        UISystem::Get().UpdateLayout();
    }
    ~LabelScreen() { UISystem::Get().Uninstall(); }
};

struct PanelScene {
    Engine engine;
    RenderTarget target{1080, 1920};
    GameObject* panel;
    PanelScene() {
        UIScreen::Set(1080, 1920, 420);
        UISystem::Get().Install(engine);
        UISystem::Get().SetRenderer(&target.renderer());
        auto* root = GameObject::Create("Canvas");
        root->AddComponent<Canvas>();
        panel = Child("Panel", root, {0.5f, 0.5f}, {0, 0}, {900, 1100});
        auto* img = panel->AddComponent<Image>();
        img->SetSprite("Panel");
        img->type = ImageType::Sliced;
        UISystem::Get().UpdateLayout();
    }
    ~PanelScene() {
        UISystem::Get().Uninstall();
        UISystem::Get().SetRenderer(nullptr);
    }
};
}  // namespace

// The layout pass of a screen of 100 wrapped labels in a list, nothing changing.
static void BM_LabelListLayout(benchmark::State& state) {
    LabelScreen screen;
    for (auto _ : state) UISystem::Get().UpdateLayout();
}
BENCHMARK(BM_LabelListLayout)->Unit(benchmark::kMillisecond);

// A 9-sliced panel drawn at rest (the baseline) and while it scales in (0.5 to 1 over 500 frames).
static void BM_SlicedPanelStatic(benchmark::State& state) {
    PanelScene scene;
    for (auto _ : state) {
        UISystem::Get().UpdateLayout();
        UISystem::Get().Render(scene.target.renderer());
    }
}
BENCHMARK(BM_SlicedPanelStatic)->Unit(benchmark::kMillisecond);

static void BM_SlicedPanelScalingIn(benchmark::State& state) {
    PanelScene scene;
    int n = 0;
    for (auto _ : state) {
        float k = 0.5f + 0.5f * static_cast<float>(n++ % 500) / 499.0f;  // a new size each frame
        RectTransform::Of(scene.panel)->localScale = {k, k, 1};
        UISystem::Get().UpdateLayout();
        UISystem::Get().Render(scene.target.renderer());
    }
}
BENCHMARK(BM_SlicedPanelScalingIn)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianTimes reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_BoardFrame", "BM_BoardFramePlainSdl", "board frame / plain SDL picture",
                        " (target <= 1.2)");
    reporter.PrintRatio("BM_BoardEngineFrame", "BM_BoardFramePlainSdl",
                        "whole engine frame / plain SDL picture");
    reporter.PrintRatio("BM_SlicedPanelScalingIn", "BM_SlicedPanelStatic",
                        "panel scaling in / panel at rest");
    benchmark::Shutdown();
    return 0;
}
