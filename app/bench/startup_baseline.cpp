// The plainest program doing what the game's start-up must at least do on a screen: open the
// same window as the game (1080x1920 scaled to the display, the same renderer flags), draw one
// frame and end; with --no-window, only start and end. The start-up benchmark measures it
// beside the game in the same run.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    // --no-window: the process's start and end alone (what a headless start-up costs at least).
    if (argc > 1 && std::string(argv[1]) == "--no-window") return 0;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "SDL video: %s\n", SDL_GetError());
        return 1;
    }
    const int w = 1080, h = 1920;
    SDL_Rect usable{0, 0, w, h};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
    const double scale = std::min({1.0, 0.9 * usable.w / w, 0.9 * usable.h / h});
    SDL_Window* window =
        SDL_CreateWindow("Start-up baseline", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         std::max(1, static_cast<int>(w * scale)), std::max(1, static_cast<int>(h * scale)),
                         SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) return 1;
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) return 1;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    SDL_SetRenderDrawColor(renderer, 40, 30, 60, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
