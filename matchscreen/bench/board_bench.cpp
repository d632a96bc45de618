// The match screen drawn by the software renderer at 1080 × 1920:
//   BM_AnimatedBoard   frames of cascades (slides, explosions, falls, particles, HUD easing)
//   BM_StaticBoard     the quiet board drawn by the presentation layer
//   BM_PlainSdlPicture the same quiet picture drawn by the plainest SDL program: every image
//                      and label rasterised once at its drawn size, then copied unscaled,
//                      opaque ones without blending
// The first two are read against the third, measured in the same run; main prints the ratios.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/Engine.h"
#include "engine/Screen.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Renderer2D.h"
#include "engine/gfx/UISystem.h"
#include "engine/gfx/bench/PlainPicture.h"
#include "engine/tests/MedianTimes.h"
#include "match3/duel/tests/DuelFixture.h"
#include "matchscreen/InGameUIController.h"
#include "matchscreen/MatchServices.h"
#include "matchscreen/MatchView.h"

namespace {

using GS = GameController::GameStates;

// A complete match against a local host, shared by the three benchmarks. Once constructed it has
// normally settled into a quiet board that is ready for a swap.
struct Match {
    std::unique_ptr<engine::Engine> eng;
    std::unique_ptr<engine::RenderTarget> target;
    LocalDuelHost host;
    RecordingSink sink;
    InGameUIController* ui = nullptr;
    std::unique_ptr<GameController> gc;

    Match() {
        engine::Screen::Configure(1080, 1920, 0);
        engine::UIScreen::Set(1080, 1920, 0);
        eng = std::make_unique<engine::Engine>();
        engine::UISystem::Get().Install(*eng);
        target = std::make_unique<engine::RenderTarget>(1080, 1920);
        InstallBoosters();
        host.userId = "me";
        host.inGame.TURN_MAX_TIME = 100000;  // the turn never passes
        // Far more moves than a run spends, so the match does not end for lack of them.
        host.inGame.CANTIDAD_MOVIMIENTOS.NORMAL = {100000, 100000};
        ui = BuildMatchView();
        gc = std::make_unique<GameController>(host, *ui, &sink);
        ui->Attach(*gc);
        const GameData game = MakeGame("bench-board", "me", "cpu", "me", true);
        // The game data is captured by value because the callback can run after the constructor's
        // local is gone.
        ui->onStart = [this, game] { gc->Initialize(game); };
        // Runs the opening until the board accepts a move. The cap of 2000 frames keeps a board
        // that never settles from hanging the benchmark.
        for (int i = 0; i < 2000 && !Quiet(); ++i) eng->RunFrame();
    }
    // The order matters: the view goes while its controller still exists, and the UI system is
    // uninstalled before the engine it was installed on is destroyed.
    ~Match() {
        engine::DestroyImmediate(ui->gameObject());
        gc.reset();
        engine::UISystem::Get().Uninstall();
        target.reset();
        eng.reset();
    }
    bool Quiet() const {
        return gc->GameState() == GS::Play && ui->canCrush && !gc->InAction();
    }
    bool Swap() {
        int x, y;
        Board::Directions d;
        // The outputs are read only after a swap was found, since && stops at the first false.
        return FirstValidSwap(gc->GetBoard(), &x, &y, &d) && ui->Move(x, y, d) == Board::VALID;
    }
    void Draw() { engine::UISystem::Get().Render(target->renderer()); }
};

// Times one engine frame plus its drawing. Whenever the board comes to rest, a new swap starts the
// next cascade.
void BM_AnimatedBoard(benchmark::State& state) {
    Match m;
    for (auto _ : state) {
        if (m.Quiet()) {
            // Searching the board for a swap is not part of a frame's cost, so the clock stops for
            // it.
            state.PauseTiming();
            m.Swap();
            state.ResumeTiming();
        }
        m.eng->RunFrame();
        m.Draw();
    }
}
BENCHMARK(BM_AnimatedBoard)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// No engine frame runs inside the loop, so the scene stays as it settled and only drawing is
// timed.
void BM_StaticBoard(benchmark::State& state) {
    Match m;
    for (auto _ : state) m.Draw();
}
BENCHMARK(BM_StaticBoard)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Baseline: the quiet screen drawn by the plainest SDL program (engine/gfx/bench/PlainPicture.h).
// Every image and label the presentation layer draws (its own list of draw items, in its order),
// rasterised once at its drawn size with its tint and group alpha multiplied in, then each frame
// copied one to one: opaque pieces without blending, no clear under the opaque arena.
void BM_PlainSdlPicture(benchmark::State& state) {
    Match m;
    m.Draw();
    engine::bench::PlainPicture plain(m.target->renderer().sdl(), m.target->surface());
    for (const engine::DrawItem& item : engine::UISystem::Get().CollectDrawItems()) {
        engine::Graphic* g = item.graphic;
        const float alpha = g->color.a * item.alpha;
        if (!g->IsActiveAndEnabled() || alpha <= 0) continue;
        const engine::Rect& r = item.rect;
        const engine::Vector2 c[2] = {item.toScreen.Apply({r.x, r.y}), item.toScreen.Apply({r.xMax(), r.yMax()})};
        const int x0 = static_cast<int>(std::lround(std::min(c[0].x, c[1].x)));
        const int y0 = static_cast<int>(std::lround(std::min(c[0].y, c[1].y)));
        const SDL_Rect dst{x0, y0, static_cast<int>(std::lround(std::max(c[0].x, c[1].x))) - x0,
                           static_cast<int>(std::lround(std::max(c[0].y, c[1].y))) - y0};
        if (dst.w <= 0 || dst.h <= 0) continue;
        auto byte = [](float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
        const SDL_Color tint{byte(g->color.r), byte(g->color.g), byte(g->color.b), byte(alpha)};
        if (auto* img = dynamic_cast<engine::Image*>(g)) {
            if (!img->sprite || !img->sprite->texture) continue;
            if (auto s = engine::SpriteLibrary::Get().Load(img->sprite->name, dst.w, dst.h); s && s->texture) {
                plain.Add(s->texture->surface(), dst, tint);
                continue;
            }
            // A picture of the screen's own atlas (arena, avatars, boosters): its region, scaled.
            SDL_Surface* atlas = img->sprite->texture->surface();
            engine::SurfacePtr piece(SDL_CreateRGBSurfaceWithFormat(0, dst.w, dst.h, 32, atlas->format->format));
            SDL_Rect from = img->sprite->rect;
            SDL_BlendMode mode = SDL_BLENDMODE_NONE;
            SDL_GetSurfaceBlendMode(atlas, &mode);
            SDL_SetSurfaceBlendMode(atlas, SDL_BLENDMODE_NONE);
            if (piece && SDL_BlitScaled(atlas, &from, piece.get(), nullptr) == 0) plain.Add(piece.get(), dst, tint);
            SDL_SetSurfaceBlendMode(atlas, mode);
        } else if (auto* l = dynamic_cast<engine::Label*>(g)) {
            if (l->text().empty()) continue;
            auto layout = engine::LayoutText(l->text(), l->settings, static_cast<float>(dst.w),
                                             static_cast<float>(dst.h));
            engine::SurfacePtr pixels = engine::RenderText(layout, dst.w, dst.h);
            plain.AddText(pixels.get(), dst, tint);
        }
    }
    for (auto _ : state) plain.Draw();
    state.counters["items"] = static_cast<double>(plain.size());
    state.counters["opaque"] = static_cast<double>(plain.opaqueCount());
}
BENCHMARK(BM_PlainSdlPicture)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianTimes reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_AnimatedBoard", "BM_PlainSdlPicture", "animated board / plain SDL picture",
                        " (target <= 1.5)");
    reporter.PrintRatio("BM_StaticBoard", "BM_PlainSdlPicture", "static board / plain SDL picture");
    benchmark::Shutdown();
    return 0;
}
