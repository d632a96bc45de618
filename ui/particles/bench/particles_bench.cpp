// UI particles against the presentation layer's static board frame, both measured here:
// an emitter spawning 10 image objects a frame with 1 s of life (about 600 live), over a
// full-screen background, drawn by the software renderer at 1080x1920.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/Engine.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/Layout.h"
#include "engine/gfx/Random.h"
#include "engine/gfx/UISystem.h"
#include "ui/particles/UIParticleSystem.h"

using namespace engine;

namespace {
const char* kColours[6] = {"Rojo", "Azul", "Verde", "Naranja", "Rosa", "Amarillo"};

GameObject* Child(const char* name, GameObject* parent, Vector2 anchor, Vector2 pos, Vector2 size) {
    auto* go = GameObject::Create(name, parent);
    auto* rt = RectTransform::Of(go);
    rt->anchorMin = rt->anchorMax = anchor;
    rt->anchoredPosition = pos;
    rt->sizeDelta = size;
    return go;
}

struct BenchScene {
    Engine engine;
    RenderTarget target{1080, 1920};
    GameObject* root = nullptr;

    BenchScene() {
        UIScreen::Set(1080, 1920, 420);
        UISystem::Get().Install(engine);
        UISystem::Get().SetRenderer(&target.renderer());
        root = GameObject::Create("Canvas");
        root->AddComponent<Canvas>();
        auto* scaler = root->AddComponent<CanvasScaler>();
        scaler->uiScaleMode = CanvasScaler::ScaleWithScreenSize;
        scaler->referenceResolution = {1080, 1920};
        auto* bg = Child("Background", root, {0.5f, 0.5f}, {0, 0}, {1080, 1920});
        bg->AddComponent<Image>()->SetSprite("Background_Arena");
    }
    ~BenchScene() {
        UISystem::Get().Uninstall();
        UISystem::Get().SetRenderer(nullptr);
    }
    // The match board of the presentation layer's board benchmark (49 treated tiles, frame, HUD).
    void AddBoard() {
        auto* frame = Child("BoardFrame", root, {0.5f, 0.5f}, {0, -120}, {992, 992});
        auto* fi = frame->AddComponent<Image>();
        fi->SetSprite("BoardBackground");
        fi->type = ImageType::Sliced;
        auto* board = Child("Board", root, {0.5f, 0.5f}, {0, -120}, {952, 952});
        auto* grid = board->AddComponent<GridLayoutGroup>();
        grid->cellSize = {136, 136};
        grid->constraint = GridLayoutGroup::FixedColumnCount;
        grid->constraintCount = 7;
        auto shine = std::make_shared<Material>();
        shine->SetFloat("_ShineLocation", 0.8f);
        shine->SetFloat("_ShineWidth", 0.3f);
        for (int i = 0; i < 49; ++i) {
            auto* tile = GameObject::Create("Tile", board);
            RectTransform::Of(tile);
            auto* img = tile->AddComponent<Image>();
            std::string name = std::string("Tile_") + kColours[(i * 5 + i / 7) % 6];
            if (i % 11 == 3) name += "_Horizontal4";
            img->SetSprite(name);
            auto* fx = tile->AddComponent<ColorEffect>();
            fx->saturation = i % 3 == 0 ? 25 : (i % 7 == 0 ? 162 : 100);
            if (i % 9 == 0) img->material = shine;
        }
        for (int i = 0; i < 8; ++i) {
            auto* go = Child("Hud", root, {0.5f, 1},
                             {-400.0f + (i % 4) * 260.0f, -120.0f - (i / 4) * 120.0f}, {240, 100});
            auto* l = go->AddComponent<Label>();
            l->settings.fontSize = 44;
            l->settings.fontStyle = FontBold;
            l->settings.alignment = TextAnchor::MiddleCenter;
            l->SetText(std::to_string(1250 + i * 7));
        }
    }
    UIParticleSystem* AddEmitter() {
        Random::InitState(5);
        auto* layer = Child("Particles", root, {0.5f, 0.5f}, {0, 0}, {1080, 1920});
        auto* origin = Child("Origin", layer, {0.5f, 0.5f}, {0, -700}, {0, 0});
        auto* spark = Child("Spark", layer, {0.5f, 0.5f}, {0, 0}, {48, 48});
        spark->AddComponent<Image>()->SetSprite("Sparkle");
        auto* go = Child("Emitter", root, {0.5f, 0.5f}, {0, 0}, {0, 0});
        go->SetActive(false);
        auto* fx = go->AddComponent<UIParticleSystem>();
        fx->particlePrefab = spark;
        fx->particleParent = RectTransform::Of(layer);
        fx->emitPosition = RectTransform::Of(origin);
        fx->lifeTime = 1;
        fx->velocity = 900;
        fx->positionVariation = {900, 40};
        fx->minAngle = -25;
        fx->maxAngle = 25;
        fx->deathColor = {1, 0.7f, 0.3f, 0.2f};
        fx->deathScale = 0.4f;
        fx->emit = true;
        go->SetActive(true);
        return fx;
    }
    void Frame() {
        engine.RunFrame();
        engine.RenderNow();
    }
};
}  // namespace

// The baseline: a whole engine frame of the static match board.
static void BM_StaticBoardFrame(benchmark::State& state) {
    BenchScene scene;
    scene.AddBoard();
    scene.Frame();
    for (auto _ : state) scene.Frame();
}
BENCHMARK(BM_StaticBoardFrame)->Unit(benchmark::kMillisecond);

// A whole engine frame of the emitter in its steady state (600 live particles).
static void BM_EmitterFrame(benchmark::State& state) {
    BenchScene scene;
    UIParticleSystem* fx = scene.AddEmitter();
    for (int i = 0; i < 70; ++i) scene.Frame();
    for (auto _ : state) scene.Frame();
    state.counters["live"] = static_cast<double>(fx->particlesCount);
}
BENCHMARK(BM_EmitterFrame)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
