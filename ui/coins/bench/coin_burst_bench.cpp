// Coin bursts over a match board at 1080x1920, drawn by the software renderer: a frame with
// three overlapping 34-coin bursts (with their trails) against the same board standing still,
// both measured in this run. The ratio is printed at the end (target: at most 1.25).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/Engine.h"
#include "engine/Resources.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/Layout.h"
#include "engine/gfx/UISystem.h"
#include "engine/gfx/bench/BoardScene.h"
#include "engine/tests/MedianTimes.h"
#include "framework/SettingsResources.h"
#include "ui/coins/ParticleManager.h"
#include "ui/coins/ParticleTemplate.h"

using namespace engine;

namespace {

struct Scene : bench::BoardScene {
    ParticleManager* particles = nullptr;

    // The presentation layer's board frame (engine/gfx/bench).
    explicit Scene(bool coins) {
        AddBoard(0.4f, {"<size=50>12</size>", "Round 3/5", "0:17", "<color=#FFC83D>1250</color>",
                        "980", "You", "Rival", "x2"});
        if (coins) {
            RegisterParticleTemplate();
            particles = ParticleSystemInitializer::StartParticles(
                SettingsResources::Load(ParticleManager::prefsPathFromResources));
        }
        engine.RunFrame();
    }
    void Frame(long n) {
        // A new 34-coin burst every 25 frames keeps three in the air.
        if (particles && n % 25 == 0)
            particles->AnimateCoins({540, 300, 0}, {900, 1780, 0}, 34, "", nullptr, nullptr,
                                    ParticleManager::AnimateCoinsSoundMode::Auto, 0.8f);
        engine.RunFrame();
        engine.RenderNow();
    }
};

void Run(benchmark::State& state, bool coins) {
    Scene scene(coins);
    long n = 0;
    for (int k = 0; k < 100; ++k) scene.Frame(n++);  // the pool fills, three bursts fly
    for (auto _ : state) {
        scene.Frame(n++);
        benchmark::DoNotOptimize(scene.target.surface()->pixels);
    }
}

void BM_StaticBoardFrame(benchmark::State& state) {
    Run(state, false);
}
void BM_BoardWithThreeCoinBursts(benchmark::State& state) {
    Run(state, true);
}
BENCHMARK(BM_StaticBoardFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoardWithThreeCoinBursts)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianTimes reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_BoardWithThreeCoinBursts", "BM_StaticBoardFrame", "coin-burst frame / static board frame", " (target <= 1.25)");
    benchmark::Shutdown();
    return 0;
}
