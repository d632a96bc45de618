// The match screen drawn by the software renderer at 1080 × 1920:
//   BM_AnimatedBoard   frames of cascades (slides, explosions, falls, particles, HUD easing)
//   BM_StaticBoard     the quiet board drawn by the presentation layer
//   BM_PlainSdlPicture the same quiet picture drawn the plainest way with SDL: every image
//                      and label rasterised once at its drawn size, then copied unscaled
// The first two are read against the third, measured in the same run.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/Engine.h"
#include "engine/Screen.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Renderer2D.h"
#include "engine/gfx/UISystem.h"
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

// Every visible image and label of the quiet screen, pre-rasterised at its drawn size.
void BM_PlainSdlPicture(benchmark::State& state) {
    Match m;
    m.Draw();
    SDL_Renderer* sdl = m.target->renderer().sdl();
    struct Item {
        SDL_Texture* tex;
        SDL_Rect dst;
    };
    std::vector<Item> items;
    // World y points up and SDL's y points down, so the top edge is flipped: corners at y 100 and
    // 300 give a top of 1620 and a height of 200. Sides are at least one pixel.
    auto screenRect = [](engine::RectTransform* rt) {
        engine::Vector3 c[4];
        rt->GetWorldCorners(c);
        const float x0 = std::min(c[0].x, c[2].x), x1 = std::max(c[0].x, c[2].x);
        const float y0 = std::min(c[0].y, c[2].y), y1 = std::max(c[0].y, c[2].y);
        return SDL_Rect{static_cast<int>(x0), static_cast<int>(1920 - y1),
                        std::max(1, static_cast<int>(x1 - x0)), std::max(1, static_cast<int>(y1 - y0))};
    };
    for (auto* g : m.ui->gameObject()->GetComponentsInChildren<engine::Graphic>()) {
        // Graphics that cannot be seen are left out, so the baseline pays only for visible
        // pictures.
        if (!g->IsActiveAndEnabled() || g->color.a <= 0 ||
            engine::CanvasGroup::GroupAlpha(g->gameObject()) <= 0)
            continue;
        const SDL_Rect dst = screenRect(g->rectTransform());
        engine::SurfacePtr pixels;
        if (auto* img = dynamic_cast<engine::Image*>(g)) {
            if (!img->sprite || img->sprite->name.empty()) continue;
            // Loading at the drawn size lets the later copy run without scaling.
            auto s = engine::SpriteLibrary::Get().Load(img->sprite->name, dst.w, dst.h);
            if (!s || !s->texture) continue;
            items.push_back({SDL_CreateTextureFromSurface(sdl, s->texture->surface()), dst});
        } else if (auto* l = dynamic_cast<engine::Label*>(g)) {
            if (l->text().empty()) continue;
            auto layout = engine::LayoutText(l->text(), l->settings, static_cast<float>(dst.w),
                                             static_cast<float>(dst.h));
            pixels = engine::RenderText(layout, dst.w, dst.h);
            if (!pixels) continue;
            // The texture holds its own copy of the pixels, so the surface may be released at the
            // end of this pass.
            items.push_back({SDL_CreateTextureFromSurface(sdl, pixels.get()), dst});
        }
    }
    for (auto& i : items) SDL_SetTextureBlendMode(i.tex, SDL_BLENDMODE_BLEND);
    for (auto _ : state) {
        SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
        SDL_RenderClear(sdl);
        // Items are copied in the order they were collected, so later ones cover earlier ones.
        for (const auto& i : items) SDL_RenderCopy(sdl, i.tex, nullptr, &i.dst);
        // SDL may batch render commands; flushing makes the drawing happen inside the timed
        // iteration.
        SDL_RenderFlush(sdl);
    }
    state.counters["items"] = static_cast<double>(items.size());
    // Textures belong to the renderer, so they are freed before the match and its render target
    // go.
    for (auto& i : items) SDL_DestroyTexture(i.tex);
}
BENCHMARK(BM_PlainSdlPicture)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
