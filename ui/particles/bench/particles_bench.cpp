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
#include "engine/gfx/bench/BoardScene.h"
#include "ui/particles/UIParticleSystem.h"

using namespace engine;

namespace {
using bench::Child;

struct BenchScene : bench::BoardScene {
    // The match board of the presentation layer's board benchmark.
    void AddBoard() {
        std::vector<std::string> hud;
        for (int i = 0; i < 8; ++i) hud.push_back(std::to_string(1250 + i * 7));
        BoardScene::AddBoard(0.8f, hud);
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
