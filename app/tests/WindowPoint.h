#pragma once

// Window tests: a screen point (input pixels, origin bottom left) in the SDL
// window's own coordinates, for events pushed as the mouse would send them.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/Screen.h"
#include "engine/sdl/SdlBackend.h"

inline void ScreenPointToWindow(int px, int py, Uint32* window, int* x, int* y) {
    auto* backend = dynamic_cast<engine::sdl::WindowBackend*>(&engine::Engine::Current().GetBackend());
    if (!backend) {
        ADD_FAILURE() << "not a window run";
        return;
    }
    *window = SDL_GetWindowID(backend->Window());
    SDL_RenderLogicalToWindow(backend->Renderer(), static_cast<float>(px),
                              static_cast<float>(engine::Screen::Height() - py), x, y);
}
