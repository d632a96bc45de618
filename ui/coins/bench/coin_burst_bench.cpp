// Coin bursts over a match board at 1080x1920, drawn by the software renderer: a frame with
// three overlapping 34-coin bursts (with their trails) against the same board standing still,
// both measured in this run. The ratio is printed at the end (target: at most 1.25).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "engine/Engine.h"
#include "engine/Resources.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/Layout.h"
#include "engine/gfx/UISystem.h"
#include "framework/SettingsResources.h"
#include "ui/coins/ParticleManager.h"
#include "ui/coins/ParticleTemplate.h"

using namespace engine;

namespace {
const char* kColours[6] = {"Rojo", "Azul", "Verde", "Naranja", "Rosa", "Amarillo"};

GameObject* Child(const char* name, GameObject* parent, Vector2 pos, Vector2 size) {
    auto* go = GameObject::Create(name, parent);
    auto* rt = RectTransform::Of(go);
    rt->anchoredPosition = pos;
    rt->sizeDelta = size;
    return go;
}

struct Scene {
    Engine engine;
    RenderTarget target{1080, 1920};
    ParticleManager* particles = nullptr;

    // The presentation layer's board frame (engine/gfx/bench): 49 tiles with colour effects
    // (some greyed, some oversaturated, some with a shine), the board frame and a HUD.
    explicit Scene(bool coins) {
        UIScreen::Set(1080, 1920, 420);
        UISystem::Get().Install(engine);
        UISystem::Get().SetRenderer(&target.renderer());
        auto* root = GameObject::Create("Canvas");
        root->AddComponent<Canvas>();
        auto* scaler = root->AddComponent<CanvasScaler>();
        scaler->uiScaleMode = CanvasScaler::ScaleWithScreenSize;
        scaler->referenceResolution = {1080, 1920};
        Child("Background", root, {0, 0}, {1080, 1920})->AddComponent<Image>()->SetSprite(
            "Background_Arena");
        auto* frame = Child("BoardFrame", root, {0, -120}, {992, 992})->AddComponent<Image>();
        frame->SetSprite("BoardBackground");
        frame->type = ImageType::Sliced;
        auto* board = Child("Board", root, {0, -120}, {952, 952});
        auto* grid = board->AddComponent<GridLayoutGroup>();
        grid->cellSize = {136, 136};
        grid->constraint = GridLayoutGroup::FixedColumnCount;
        grid->constraintCount = 7;
        auto shine = std::make_shared<Material>();
        shine->SetFloat("_ShineLocation", 0.4f);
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
        const char* hud[] = {"<size=50>12</size>", "Round 3/5", "0:17", "<color=#FFC83D>1250</color>",
                             "980", "You", "Rival", "x2"};
        for (int i = 0; i < 8; ++i) {
            auto* l = Child("Hud", root, {-400.0f + (i % 4) * 260.0f, 840.0f - (i / 4) * 120.0f},
                            {240, 100})
                          ->AddComponent<Label>();
            l->settings.fontSize = 44;
            l->settings.fontStyle = FontBold;
            l->settings.alignment = TextAnchor::MiddleCenter;
            l->SetText(hud[i]);
        }
        if (coins) {
            RegisterParticleTemplate();
            particles = ParticleSystemInitializer::StartParticles(
                SettingsResources::Load(ParticleManager::prefsPathFromResources));
        }
        engine.RunFrame();
    }
    ~Scene() {
        UISystem::Get().Uninstall();
        UISystem::Get().SetRenderer(nullptr);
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

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate ? r.aggregate_name == "median" : true)
                times[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double base = reporter.times["BM_StaticBoardFrame"];
    const double coins = reporter.times["BM_BoardWithThreeCoinBursts"];
    if (base > 0 && coins > 0)
        std::printf("coin-burst frame / static board frame = %.3f (target <= 1.25)\n",
                    coins / base);
    benchmark::Shutdown();
    return 0;
}
