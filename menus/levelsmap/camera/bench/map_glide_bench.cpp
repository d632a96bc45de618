// The levels map gliding: five free-scroll pages (three active at a time), each with its picture,
// its numbered level tiles and its path line whose marks travel, the camera gliding back and forth
// over them, drawn by the software renderer at 1080x1920; against the static board frame of the
// match, both measured in this run. The ratio is printed at the end (target: at most 1.25).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/gfx/bench/BoardScene.h"
#include "engine/tests/MedianTimes.h"
#include "menus/levelsmap/camera/LevelsMenuScrollManager.h"
#include "menus/levelsmap/camera/MapLine.h"
#include "ui/screen/ResolutionChecker.h"

using namespace engine;

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "map_glide_bench: %s\n", what);
    std::exit(1);
}

constexpr float kPageScale = 10.0f / 2160.0f;

struct MapScene : bench::BoardScene {
    LevelsMenuScrollManager* scroll = nullptr;
    std::vector<MapLineAnimated*> marks;
    bool down = true;

    MapScene() {
        ResolutionChecker::ResetStaticState();
        LevelsMenuScrollManager_Template::ResetStaticState();
        root->Find("Background")->GetComponent<Image>()->SetSprite("Background_Menu");
        auto* camObj = GameObject::Create("Main Camera");
        auto* cam = camObj->AddComponent<Camera>();
        cam->orthographicSize = 5;
        scroll = camObj->AddComponent<LevelsMenuScrollManager>();
        scroll->Mode = ScrollManagerScrollModeEnum::FreeScrollBETA;
        scroll->Max_Portrait_Zoom = 5;
        scroll->Min_Portrait_Zoom = 3;
        for (int i = 0; i < 5; ++i) scroll->TileCanvases_Portrait.push_back(MapPage::Of(AddPage(i, cam)));
        scroll->LevelsMenu_1_Orientation_Listener();
        scroll->LevelsMenu_4_ScrollManagerStart();
        engine.RunFrame();
    }
    ~MapScene() {
        LevelsMenuScrollManager_Template::ResetStaticState();
        ResolutionChecker::ResetStaticState();
    }

    // A page: its ten tiles on a winding path drawn with travelling marks.
    GameObject* AddPage(int index, Camera* cam) {
        auto* page = GameObject::Create("Page" + std::to_string(index));
        auto* canvas = page->AddComponent<Canvas>();
        canvas->renderMode = Canvas::RenderMode::WorldSpace;
        canvas->worldCamera = cam;
        canvas->sortingOrder = 1;
        auto* rt = RectTransform::Of(page);
        rt->sizeDelta = {1215, 2160};
        rt->localScale = {kPageScale, kPageScale, 1};
        rt->SetPosition({0, -10.0f * static_cast<float>(index), 0});
        // The page's own picture over all of it, as the map's pages have.
        auto* bg = bench::Child("Image", page, {0.5f, 0.5f}, {0, 0}, {1215, 2160});
        bg->AddComponent<Image>()->SetSprite("Map_Page_" + std::to_string(index % 3 + 1));
        std::vector<Vector2> samples;
        for (int k = 0; k <= 40; ++k) {
            const float t = static_cast<float>(k) / 40;
            samples.push_back({540 + 330 * std::sin(t * 9.42f), 100 + 1720 * t});
        }
        auto* line = GameObject::Create("Path", page);
        // On a camera-drawn page the line's rect is 10 units high (the page's world height),
        // scaled up to fill the page.
        auto* lrt = RectTransform::Of(line);
        lrt->anchorMin = lrt->anchorMax = lrt->pivot = {0, 0};  // samples from the page's corner
        lrt->sizeDelta = {1215 * kPageScale, 10};
        lrt->localScale = {1 / kPageScale, 1 / kPageScale, 1};
        line->SetActive(false);
        auto* graphic = line->AddComponent<UILineRenderer>();
        graphic->color = {1, 0.93f, 0.7f, 1};
        graphic->lineThickness = 0.06f;
        graphic->LineList = true;
        graphic->UseSpacedMarks = true;
        graphic->MarkSpacing = 0.35f;
        line->AddComponent<CatmullRomSpline>()->points = samples;
        line->AddComponent<MapLine>();
        auto* anim = line->AddComponent<MapLineAnimated>();
        anim->speed = 0.6f;
        anim->Animate = true;
        line->SetActive(true);
        marks.push_back(anim);
        for (int k = 0; k < 10; ++k) {
            const float t = (static_cast<float>(k) + 0.5f) / 10;
            auto* tile = bench::Child("Tile", page, {0, 0}, {540 + 330 * std::sin(t * 9.42f) * 1.125f, (100 + 1720 * t) * 1.125f},
                                      {190, 190});
            auto* img = tile->AddComponent<Image>();
            img->SetSprite(k == 9 ? "Map_Gate_Hidden" : (k < 3 ? "Map_Tile_Beated" : "Map_Tile_Locked"));
            img->preserveAspect = true;
            auto* number = bench::Child("Number", tile, {0.5f, 0.5f}, {0, 4}, {120, 70});
            auto* label = number->AddComponent<Label>();
            label->settings.fontSize = 54;
            label->settings.fontStyle = FontBold;
            label->settings.alignment = TextAnchor::MiddleCenter;
            label->SetText(std::to_string(index * 10 + k + 1));
        }
        return page;
    }

    // Keeps the camera gliding: a new flick whenever the last glide has ended.
    void Frame() {
        if (!scroll->inertiaCo.IsRunning()) {
            scroll->isDragging = true;
            scroll->OriginalMousePos = scroll->LastMousePos = scroll->position();
            const float y = scroll->position().y;
            if (y < -30) down = false;
            if (y > -5) down = true;
            scroll->EndDrag(scroll->position() + Vector3{0, down ? 3.0f : -3.0f, 0});
            if (!scroll->inertiaCo.IsRunning()) Fail("the camera does not glide");
        }
        engine.RunFrame();
        engine.RenderNow();
    }
};

struct BoardOnly : bench::BoardScene {
    BoardOnly() {
        AddBoard(0.4f, {"<size=50>12</size>", "Round 3/5", "0:17", "<color=#FFC83D>1250</color>", "980", "You",
                        "Rival", "x2"});
        engine.RunFrame();
    }
    void Frame() {
        engine.RunFrame();
        engine.RenderNow();
    }
};

void BM_StaticBoardFrame(benchmark::State& state) {
    BoardOnly scene;
    for (int k = 0; k < 30; ++k) scene.Frame();
    for (auto _ : state) {
        scene.Frame();
        benchmark::DoNotOptimize(scene.target.surface()->pixels);
    }
}

void BM_MapGliding(benchmark::State& state) {
    MapScene scene;
    for (int k = 0; k < 30; ++k) scene.Frame();
    int active = 0;
    for (auto& p : scene.scroll->TileCanvases_Portrait) active += p.active() ? 1 : 0;
    if (active != 3 && scene.scroll->currentPageIndex != 0 && scene.scroll->currentPageIndex != 4)
        Fail("three pages are not active");
    float before = scene.marks.front()->offset();
    scene.Frame();
    if (scene.marks.front()->offset() == before) Fail("the path marks do not move");
    for (auto _ : state) {
        scene.Frame();
        benchmark::DoNotOptimize(scene.target.surface()->pixels);
    }
}

BENCHMARK(BM_StaticBoardFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapGliding)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianTimes reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_MapGliding", "BM_StaticBoardFrame", "gliding map frame / static board frame",
                        " (target <= 1.25)");
    benchmark::Shutdown();
    return 0;
}
