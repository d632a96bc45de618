#include "app/SplashScene.h"

#include "app/Modules.h"
#include "engine/Engine.h"
#include "engine/Scene.h"
#include "engine/Screen.h"
#include "engine/sdl/SdlBackend.h"

void SplashView::OnEnable() {
    hook_ = engine::Engine::Current().AddPhaseHook(engine::FramePhase::Render, [this] { Draw(); });
}

void SplashView::OnDisable() {
    if (engine::Engine* e = engine::Engine::TryCurrent()) e->RemovePhaseHook(hook_);
    hook_ = 0;
}

void SplashView::DumpState(nlohmann::json& out) const {
    out["title"] = title;
    out["subtitle"] = subtitle;
    out["background"] = {background[0], background[1], background[2]};
}

void SplashView::Draw() const {
    SDL_Renderer* r = engine::sdl::CurrentRenderer();
    if (!r) return;
    int w = engine::Screen::Width(), h = engine::Screen::Height();
    SDL_SetRenderDrawColor(r, background[0], background[1], background[2], 255);
    SDL_Rect all{0, 0, w, h};
    SDL_RenderFillRect(r, &all);
    // A lighter band behind the title.
    SDL_SetRenderDrawColor(r, 255, 255, 255, 40);
    SDL_Rect band{0, h * 2 / 5, w, h / 5};
    SDL_RenderFillRect(r, &band);
    int titleSize = std::max(8, w / 9);
    engine::sdl::DrawTextCentered(r, title, titleSize,
                                  SDL_Color{titleColor[0], titleColor[1], titleColor[2], 255},
                                  w / 2, h / 2 - titleSize / 3);
    engine::sdl::DrawTextCentered(r, subtitle, std::max(6, w / 24), SDL_Color{235, 240, 255, 255},
                                  w / 2, h / 2 + titleSize * 2 / 3, false);
}

void RegisterSplashScene() {
    engine::SceneManager::RegisterScene("Splash", [](engine::Scene&) {
        engine::GameObject* canvas = engine::GameObject::Create("SplashCanvas");
        canvas->AddComponent<SplashView>();
        // The module loader starts the framework modules from here.
        AddModuleLoader();
    });
}
