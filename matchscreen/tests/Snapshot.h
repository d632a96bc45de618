#pragma once

// Renders the UI into an off-screen picture of the screen's size (1080x1920 by default) and
// reads its pixels at world positions (y up), for screenshot checks of the screens.

#include <SDL2/SDL.h>

#include <array>
#include <string>

#include "engine/gfx/RectTransform.h"
#include "engine/gfx/Renderer2D.h"
#include "engine/gfx/UISystem.h"

class Snapshot {
  public:
    explicit Snapshot(int width = 1080, int height = 1920) : height_(height), target_(width, height) {
        engine::UISystem::Get().SetRenderer(&target_.renderer());
    }
    ~Snapshot() { engine::UISystem::Get().SetRenderer(nullptr); }
    void Render() { engine::UISystem::Get().Render(target_.renderer()); }
    std::array<int, 3> At(float x, float y) {
        SDL_Surface* s = target_.surface();
        SDL_LockSurface(s);
        const int px = static_cast<int>(x), py = height_ - static_cast<int>(y);
        Uint32 v = *reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + py * s->pitch + px * 4);
        SDL_UnlockSurface(s);
        Uint8 r, g, b, a;
        SDL_GetRGBA(v, s->format, &r, &g, &b, &a);
        return {r, g, b};
    }
    // The pixel at the centre of an object's rect, moved by (dx, dy) canvas pixels.
    std::array<int, 3> At(engine::GameObject* go, float dx = 0, float dy = 0) {
        auto* rt = engine::RectTransform::Of(go);
        const auto p = rt->TransformPoint({rt->GetWidth() * (0.5f - rt->pivot.x) + dx,
                                           rt->GetHeight() * (0.5f - rt->pivot.y) + dy, 0});
        return At(p.x, p.y);
    }
    void Save(const std::string& name) { target_.SavePng(::testing::TempDir() + name); }

  private:
    int height_;
    engine::RenderTarget target_;
};
