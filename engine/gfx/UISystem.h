#pragma once
// Plugs the presentation layer into the frame loop and draws the canvases.
//
//   engine::Engine engine;
//   engine::UISystem::Get().Install(engine);      // pointer events, animators, layout, render
//   engine::RenderTarget target(1080, 1920);      // headless drawing (or the window's renderer)
//   engine::UISystem::Get().SetRenderer(&target.renderer());
//   engine.RunFrame();
// Frame phases used: PointerEvents (event system), Animation (audio clock, 2D bodies,
// animators, particles), Layout (canvas scalers, root canvas rects, layout groups),
// Render (only with SetRenderer).
// With a window, Install also opens the SDL_mixer output (the recorder stays when it cannot).

#include <SDL2/SDL_rect.h>

#include <functional>
#include <memory>
#include <vector>

#include "engine/Engine.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/Renderer2D.h"

namespace engine {

class Canvas;
class EventSystem;

struct DrawItem {
    Graphic* graphic = nullptr;
    Canvas* canvas = nullptr;
    Affine2D toScreen;  // local to screen pixels (y down)
    Rect rect;
    float alpha = 1;
    bool clipped = false;
    SDL_Rect clip{0, 0, 0, 0};
    bool blocksRaycasts = true;
};

class UISystem {
  public:
    static UISystem& Get();

    void Install(Engine& engine);
    void Uninstall();
    bool installed() const { return engine_ != nullptr; }

    // Where the render phase draws; null: the render phase draws nothing itself and the
    // owner of the window calls Render (the game wraps engine::sdl::CurrentRenderer()).
    void SetRenderer(Renderer2D* renderer) { renderer_ = renderer; }
    Renderer2D* renderer() const { return renderer_; }
    Color clearColor{0.08f, 0.1f, 0.2f, 1};

    // Canvas scalers, root canvas rects, then every layout group and fitter.
    void UpdateLayout();
    // Every graphic of every visible canvas, in drawing order.
    std::vector<DrawItem> CollectDrawItems() const;
    void Render(Renderer2D& renderer, bool clear = true);
    void AdvanceAnimation();

    EventSystem& events();

  private:
    UISystem();
    Engine* engine_ = nullptr;
    std::vector<int> hooks_;
    Renderer2D* renderer_ = nullptr;
};

}  // namespace engine
