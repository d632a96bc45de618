#pragma once

// The window backend of the frame loop, on SDL2, and screenshots through SDL's software
// renderer.
//
//   std::string error;
//   auto window = engine::sdl::WindowBackend::Create("Match Duel", error);
//   if (!window) { Print(error); return 1; }
//   engine::Engine engine(std::move(window));
//   engine.Run();
//   engine::sdl::SaveScreenshot(engine, "shot.png", error);
//
// Render hooks (FramePhase::Render) draw on engine::sdl::CurrentRenderer(): its logical size is
// Screen::Width() x Screen::Height() pixels, origin top left, y down; the window scales it to fit
// the desktop. The same hooks draw a screenshot on a software renderer of the same size.
//
// The window is portrait when the screen is, scaled down to fit 90% of the desktop. A hardware
// renderer is used when available, else SDL's software renderer. Closing the window quits;
// Escape is the back key; minimising or hiding the window is the phone's focus loss and pause
// (clicking another window is neither), showing it again their return.
// Touch-screen fingers are touches numbered from 0; the mouse is finger 0, and while the left
// button is held the right button adds finger 1 mirrored about the left press (a pinch). F9
// turns the virtual screen to the other orientation when Screen::CanRotate allows it.

#include <SDL2/SDL.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/Engine.h"
#include "engine/Math.h"

namespace engine::sdl {

// The renderer render hooks draw on (null outside rendering).
SDL_Renderer* CurrentRenderer();
// The surface the current renderer draws on when it is a software renderer on a surface (a
// screenshot's); null for the window's renderer and outside rendering.
SDL_Surface* CurrentSurface();

// The phone's lifecycle from the window's events.
class WindowLifecycle {
  public:
    // Minimised or hidden: OnApplicationFocus(false), then OnApplicationPause(true); restored or
    // shown after that: OnApplicationPause(false), then OnApplicationFocus(true). Other events
    // (focus moving to another window among them) and repeated states send nothing.
    void Handle(std::uint8_t windowEvent, Engine& engine);
    bool Paused() const { return paused_; }

  private:
    bool paused_ = false;
};

class WindowBackend : public Backend {
  public:
    static std::unique_ptr<WindowBackend> Create(const std::string& title, std::string& error);
    ~WindowBackend() override;

    bool Headless() const override { return false; }
    void PollEvents() override;
    double FrameDelta() override;
    bool CanRender() const override { return true; }
    void BeginRender() override;
    void EndRender() override;
    void WaitForNextFrame(int targetFrameRate) override;

    SDL_Window* Window() const { return window_; }
    SDL_Renderer* Renderer() const { return renderer_; }
    bool IsSoftwareRenderer() const { return software_; }

  private:
    WindowBackend() = default;
    void OnMouse(const SDL_Event& e);
    void OnFinger(const SDL_Event& e);
    void RotateWindow();
    void OnWindowSize(int width, int height);
    int FreeFingerId() const;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    bool software_ = false;
    std::uint64_t lastCounter_ = 0;
    std::uint64_t frameStart_ = 0;
    int logicalW_ = 0, logicalH_ = 0;
    double screenPerWindow_ = 1;  // screen pixels per window point
    bool leftHeld_ = false, mirrorHeld_ = false;
    Vector2 leftPress_{0, 0};
    std::map<SDL_FingerID, int> fingers_;  // SDL finger -> touch id
    WindowLifecycle lifecycle_;
};

// Draws the current state with the render hooks on a software renderer of the screen's size and
// writes it as PNG. False with a reason when it cannot.
bool SaveScreenshot(Engine& engine, const std::string& path, std::string& error);

// The same for a rectangle of the screen (pixels, origin top left), written as a 24-bit RGB PNG
// of w x h pixels. The rectangle must lie inside the screen.
bool SaveScreenRegion(Engine& engine, int x, int y, int w, int h, const std::string& path,
                      std::string& error);

// Puts the text on the desktop's clipboard. False with a reason without a window (SDL's video
// is not running) or when the desktop refuses.
bool SetClipboardText(const std::string& text, std::string& error);

// Draws UTF-8 text (DejaVu Sans, bold when asked) centred at (x, y) on the renderer. False when
// the font cannot be loaded. Meant for simple screens; the presentation layer has full text.
bool DrawTextCentered(SDL_Renderer* renderer, const std::string& text, int pointSize,
                      SDL_Color color, int x, int y, bool bold = true);

}  // namespace engine::sdl
