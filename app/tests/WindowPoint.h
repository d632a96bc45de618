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

// The mouse event SDL would send at a screen point: a motion (with the left button held or
// not) or a press or release of the left button.
inline SDL_Event MouseEventAt(Uint32 type, int px, int py, bool held = false) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.state = held ? SDL_BUTTON_LMASK : 0;
        ScreenPointToWindow(px, py, &e.motion.windowID, &e.motion.x, &e.motion.y);
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        ScreenPointToWindow(px, py, &e.button.windowID, &e.button.x, &e.button.y);
    }
    return e;
}
