// The levels map gliding: the game's own scene "LevelsMenu" (its pages, tiles, quest gates, path
// lines with travelling marks, the overlay's bar and buttons) built from the shipped level table
// and texts for a player part-way through the first tiles, the camera gliding back and forth over
// the middle page so all three pages stay active, drawn by the software renderer at 1080x1920;
// against the static board frame of the match, both measured in this run. The ratio is printed
// at the end (target: at most 1.25).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/Application.h"
#include "engine/Resources.h"
#include "engine/Scene.h"
#include "engine/gfx/bench/BoardScene.h"
#include "engine/tests/MedianTimes.h"
#include "framework/tables/DBReader.h"
#include "framework/tables/ScriptableBBDD.h"
#include "gameflow/flow/GameFlow.h"
#include "menus/levelsmap/LevelsMenuScene.h"
#include "menus/levelsmap/MapSettings.h"
#include "menus/levelsmap/TileButtons.h"
#include "menus/levelsmap/camera/LevelsMenuScrollManager.h"
#include "menus/levelsmap/camera/MapLine.h"
#include "player/profile/Profile.h"
#include "ui/localization/tests/InstallTable.h"
#include "ui/screen/ResolutionChecker.h"

using namespace engine;

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "map_glide_bench: %s\n", what);
    std::exit(1);
}

std::string ReadResource(const std::string& relative) {
    std::ifstream in(Resources::Root() / relative);
    if (!in) Fail("a shipped resource is missing");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A data folder of the run's own, removed at the end.
struct DataFolder {
    std::filesystem::path path;
    DataFolder() {
        std::string name = (std::filesystem::temp_directory_path() / "map_glide_bench_XXXXXX").string();
        if (!mkdtemp(name.data())) Fail("no data folder");
        path = name;
    }
    ~DataFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

struct MapScene : bench::BoardScene {
    DataFolder data;
    GameFlow_Template* flow = nullptr;
    LevelsMenuScrollManager_Template* scroll = nullptr;
    std::vector<MapLineAnimated*> marks;
    bool down = true;
    int framesShort = 0;  // measured frames with fewer than three pages active

    MapScene() {
        ResolutionChecker::ResetStaticState();
        LevelsMenuScrollManager_Template::ResetStaticState();
        GameFlow_Template::ResetStaticState();
        Application::SetPersistentDataPath(data.path);
        InstallTable(ReadResource("Localization/Localization_Child.csv"), Language::English, false);
        auto tables = ScriptableBBDD::LoadFromFile(Resources::Root() / "BBDD" / "BBDD.json");
        if (!tables) Fail("the shipped level table did not load");
        NO_DBREADER::_bbdd = nullptr;
        BBDDManager::BBDD = nullptr;
        BBDDManager::Initialize(std::move(tables));
        LevelsMapSettings::Override(std::nullopt);

        flow = GameObject::Create("Flow")->AddComponent<GameFlow_Template>();
        DontDestroyOnLoad(flow->gameObject());
        flow->Profile = std::make_shared<Profile>();
        flow->Behaviour.UseMenuLevels = true;
        flow->Behaviour.MenuLevelsToMenu_LoadingScreen = LoadingMode::Sync;
        // The first tile beaten, two levels of the second won.
        for (int id = 1; id <= 7; ++id) {
            auto params = DBReader_Template::GetLevelParameters(id).value_or(LevelParameters{id, "Game", 0});
            LevelProfile entry(1.0f, params, 0, params.ParentLevel);
            entry.LevelFinished = DateTime(2026, 1, 1, 10, 0, id);
            flow->Profile->LevelHistory().push_back(entry);
        }
        RegisterLevelsMenuScene();
        if (!flow->ChangeScene(GameFlow_Template::levelsMenuSceneName, LoadingMode::Sync, nullptr))
            Fail("the map scene did not load");
        for (int f = 0; f < 5; ++f) engine.RunFrame();
        scroll = LevelsMenuScrollManager_Template::i();
        if (!scroll) Fail("the map has no camera");
        if (scroll->Mode != ScrollManagerScrollModeEnum::FreeScrollBETA) Fail("the shipped map does not scroll freely");
        marks = FindObjectsOfType<MapLineAnimated>(true);
        if (marks.size() != static_cast<std::size_t>(levelsmap::PAGE_COUNT)) Fail("a page has no path marks");
        // From the middle page on.
        scroll->GoTo_Instant(1, -1);
        engine.RunFrame();
    }
    ~MapScene() {
        LevelsMenuScrollManager_Template::ResetStaticState();
        ResolutionChecker::ResetStaticState();
        GameFlow_Template::ResetStaticState();
        NO_DBREADER::_bbdd = nullptr;
        BBDDManager::BBDD = nullptr;
        Localization::ResetStaticState();
    }

    int ActivePages() const {
        int n = 0;
        for (const auto& p : scroll->TileCanvases()) n += p.active() ? 1 : 0;
        return n;
    }

    // Keeps the camera gliding over the middle page: a new flick whenever the last glide ended.
    void Frame() {
        if (!scroll->inertiaCo.IsRunning()) {
            scroll->isDragging = true;
            scroll->OriginalMousePos = scroll->LastMousePos = scroll->position();
            const float y = scroll->position().y;
            if (y < -12) down = false;
            if (y > -8) down = true;
            // Past the map's inertia threshold (1 world unit): a glide of about four units.
            scroll->EndDrag(scroll->position() + Vector3{0, down ? 1.2f : -1.2f, 0});
            if (!scroll->inertiaCo.IsRunning()) Fail("the camera does not glide");
        }
        engine.RunFrame();
        engine.RenderNow();
        if (ActivePages() != 3) ++framesShort;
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
    const float y = scene.scroll->position().y;
    const float before = scene.marks.front()->offset();
    scene.Frame();
    if (scene.marks.front()->offset() == before) Fail("the path marks do not move");
    scene.framesShort = 0;
    for (auto _ : state) {
        scene.Frame();
        benchmark::DoNotOptimize(scene.target.surface()->pixels);
    }
    if (scene.scroll->position().y == y) Fail("the camera does not move");
    if (scene.framesShort > 0) Fail("fewer than three pages were active");
    int tiles = 0;
    for (const TileButtonSlate* t : FindObjectsOfType<TileButtonSlate>())
        if (t->gameObject()->ActiveInHierarchy()) ++tiles;
    if (tiles < 8) Fail("the map's tiles are not shown");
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
