/*
 * Opens the SDL window, turns its events into engine input, screen size changes and pause or focus
 * calls, paces the frames, and can draw the engine's state off screen into PNG files. Drawing code
 * finds its target through two globals: BeginRender and EndRender set and clear the renderer for
 * the window, while CurrentScope swaps both for a capture. Mouse and touch share one set of touch
 * ids and pass through ToScreen, which turns SDL's downward y into the engine's upward one.
 * FrameDelta must run at the start of a frame, because WaitForNextFrame measures from the time it
 * stores. Screen holds the size in pixels that everything follows; the window only shows it
 * scaled.
 */
#include "engine/sdl/SdlBackend.h"

#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>

#include "engine/Application.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Screen.h"

namespace engine::sdl {
namespace {

// Null outside BeginRender to EndRender and outside a CurrentScope.
SDL_Renderer* g_current = nullptr;
// Only CurrentScope sets this, so it stays null while the window itself is being drawn.
SDL_Surface* g_currentSurface = nullptr;

// Puts the earlier values back instead of clearing them, so a capture taken in the middle of a
// window frame leaves the window's renderer current afterwards.
class CurrentScope {
  public:
    CurrentScope(SDL_Renderer* r, SDL_Surface* surface)
        : previous_(std::exchange(g_current, r)), previousSurface_(std::exchange(g_currentSurface, surface)) {}
    ~CurrentScope() {
        g_current = previous_;
        g_currentSurface = previousSurface_;
    }

  private:
    SDL_Renderer* previous_;
    SDL_Surface* previousSurface_;
};

// The three ranges rely on SDL's codes and the KeyCode entries both running without gaps: SDLK_c
// is SDLK_a + 2 and so becomes KeyCode::A + 2. A key without a match gives None, which PollEvents
// still passes on.
KeyCode MapKey(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (k - SDLK_F1));
    switch (k) {
        case SDLK_ESCAPE:
        // Android's Back button arrives as this key and acts as Escape.
        case SDLK_AC_BACK:
            return KeyCode::Escape;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return KeyCode::Return;
        case SDLK_SPACE:
            return KeyCode::Space;
        case SDLK_BACKSPACE:
            return KeyCode::Backspace;
        case SDLK_TAB:
            return KeyCode::Tab;
        case SDLK_LEFT:
            return KeyCode::Left;
        case SDLK_RIGHT:
            return KeyCode::Right;
        case SDLK_UP:
            return KeyCode::Up;
        case SDLK_DOWN:
            return KeyCode::Down;
        default:
            return KeyCode::None;
    }
}

// Expects logical screen pixels, not window points. On a screen 1920 high, y = 100 from the top
// becomes 1820 from the bottom.
Vector2 ToScreen(float x, float y) {
    return {x, static_cast<float>(Screen::Height()) - y};
}

const char* FontPath(bool bold) {
    return bold ? "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
                : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

// Open fonts, closed at exit.
class FontCache {
  public:
    // Built on the first call, so SDL_ttf starts only once some text is to be drawn.
    static FontCache& Get() {
        static FontCache cache;
        return cache;
    }
    // The cache keeps ownership, so callers must not close the font. Null means that SDL_ttf did
    // not start or the file could not be opened.
    TTF_Font* Font(int pointSize, bool bold) {
        if (!ready_) return nullptr;
        // A reference into the map: a new key gets a null entry, which the open below fills in
        // place. After a failed open the entry stays null, so the next call tries again.
        TTF_Font*& font = fonts_[{pointSize, bold}];
        if (!font) font = TTF_OpenFont(FontPath(bold), pointSize);
        if (!font)
            LogError(std::string("engine: cannot load font ") + FontPath(bold) + ": " +
                     TTF_GetError());
        return font;
    }

  private:
    FontCache() {
        ready_ = TTF_Init() == 0;
        if (!ready_) LogError(std::string("engine: cannot start SDL_ttf: ") + TTF_GetError());
    }
    ~FontCache() {
        // The fonts have to be closed before TTF_Quit shuts down the library they belong to.
        for (auto& [key, font] : fonts_)
            if (font) TTF_CloseFont(font);
        if (ready_) TTF_Quit();
    }
    bool ready_ = false;
    std::map<std::pair<int, bool>, TTF_Font*> fonts_;
};

}  // namespace

SDL_Renderer* CurrentRenderer() {
    return g_current;
}

SDL_Surface* CurrentSurface() { return g_currentSurface; }

// On failure returns null with the reason in error. The window starts at the screen's shape,
// scaled to fit within 90% of the usable desktop and never enlarged: a 1000x2000 screen on a
// 1920x1000 desktop gets a scale of 0.45 and a window of about 450x900.
std::unique_ptr<WindowBackend> WindowBackend::Create(const std::string& title, std::string& error) {
    // Mesa's software rasteriser (a machine without a GPU, a virtual display) starts two
    // threads per core, which wait idle for a 2D game's few quads: a few are plenty. A value
    // set in the environment is kept.
    if (!std::getenv("LP_NUM_THREADS")) setenv("LP_NUM_THREADS", "4", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("cannot open a window (SDL video: ") + SDL_GetError() +
                "); run with --headless where there is no display";
        return nullptr;
    }
    // Made only after the subsystems have started, because the destructor quits them. From here on
    // an early return frees whatever was already created.
    std::unique_ptr<WindowBackend> b(new WindowBackend());
    int w = Screen::Width(), h = Screen::Height();
    // Preset to the screen's size, so if both queries fail the scale simply comes out as 0.9.
    SDL_Rect usable{0, 0, w, h};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
    double scale = std::min({1.0, 0.9 * usable.w / w, 0.9 * usable.h / h});
    int ww = std::max(1, static_cast<int>(w * scale)),
        wh = std::max(1, static_cast<int>(h * scale));
    b->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ww,
                                  wh, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    // Screen pixels per window point, about 2.2 in the 450x900 example. OnWindowSize uses it to
    // turn a new window size into a screen size.
    b->screenPerWindow_ = static_cast<double>(w) / ww;
    if (!b->window_) {
        error = std::string("cannot create the window: ") + SDL_GetError();
        return nullptr;
    }
    b->renderer_ =
        SDL_CreateRenderer(b->window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!b->renderer_) {
        LogWarning(std::string("engine: no hardware renderer (") + SDL_GetError() +
                   "), using the software one");
        b->renderer_ = SDL_CreateRenderer(b->window_, -1, SDL_RENDERER_SOFTWARE);
        b->software_ = true;
    }
    if (!b->renderer_) {
        error = std::string("cannot create a renderer: ") + SDL_GetError();
        return nullptr;
    }
    // SDL now scales drawing to the window and reports mouse positions in these logical units,
    // which is why OnMouse can use them directly.
    SDL_RenderSetLogicalSize(b->renderer_, w, h);
    b->logicalW_ = w;
    b->logicalH_ = h;
    SDL_SetRenderDrawBlendMode(b->renderer_, SDL_BLENDMODE_BLEND);
    // Gives the first FrameDelta a starting point.
    b->lastCounter_ = SDL_GetPerformanceCounter();
    return b;
}

// The renderer goes before the window it draws to. Either may be null when Create gave up
// part-way.
WindowBackend::~WindowBackend() {
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void WindowBackend::PollEvents() {
    if (Screen::SleepTimeout() == Screen::kNeverSleep)
        SDL_DisableScreenSaver();
    else
        SDL_EnableScreenSaver();
    // The desktop's text input (and its input method) only while a text field holds the keyboard.
    const bool wantText = Input::TextFocus();
    if (wantText != (SDL_IsTextInputActive() == SDL_TRUE)) {
        if (wantText)
            SDL_StartTextInput();
        else
            SDL_StopTextInput();
    }
    // Without a current engine, input is still fed but the lifecycle events are dropped.
    Engine* engine = Engine::TryCurrent();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_TEXTINPUT:
                Input::FeedText(e.text.text);
                break;
            case SDL_QUIT:
                Application::Quit();
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                // Repeats from a held key are skipped, so one press gives one down and one up.
                if (e.key.repeat) break;
                Input::FeedKey(MapKey(e.key.keysym.sym), e.type == SDL_KEYDOWN);
                if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F9) RotateWindow();
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
            case SDL_MOUSEMOTION:
                OnMouse(e);
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP:
                OnFinger(e);
                break;
            case SDL_WINDOWEVENT:
                // SDL sends this for resizes by the user and by the program alike, so the resize
                // in RotateWindow also ends up here.
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    OnWindowSize(e.window.data1, e.window.data2);
                if (!engine) break;
                lifecycle_.Handle(e.window.event, *engine);
                break;
            default:
                break;
        }
    }
}

// The smallest id nobody holds. The left button occupies 0 and the mirrored touch 1; with the left
// button down and one finger on id 1, the next finger gets 2.
int WindowBackend::FreeFingerId() const {
    for (int id = 0;; ++id) {
        bool used = (id == 0 && leftHeld_) || (id == 1 && mirrorHeld_);
        for (const auto& [sdl, mine] : fingers_) used = used || mine == id;
        if (!used) return id;
    }
}

// The left button acts as touch 0. Pressing the right button while the left is held adds touch 1,
// the mouse position mirrored about the point of the left press, which allows two-finger gestures
// with a mouse: press at (300, 500), move to (350, 500), and touch 1 is at (250, 500).
void WindowBackend::OnMouse(const SDL_Event& e) {
    // Mouse events SDL makes from touches: the finger events carry those.
    if (e.type == SDL_MOUSEMOTION ? e.motion.which == SDL_TOUCH_MOUSEID
                                  : e.button.which == SDL_TOUCH_MOUSEID)
        return;
    if (e.type == SDL_MOUSEMOTION) {
        Vector2 m = ToScreen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
        // Sent with no button held as well, so the pointer's position stays known between presses.
        Input::FeedTouch(0, PointerPhase::Move, m);
        if (mirrorHeld_) Input::FeedTouch(1, PointerPhase::Move, leftPress_ * 2.0f - m);
        return;
    }
    Vector2 m = ToScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
    const bool down = e.type == SDL_MOUSEBUTTONDOWN;
    if (e.button.button == SDL_BUTTON_LEFT) {
        if (down && FreeFingerId() != 0) return;  // a touch-screen finger holds 0
        // The mirrored touch cannot outlast the left button, so it is lifted first. The later
        // release of the right button is then ignored, as mirrorHeld_ is already false.
        if (!down && mirrorHeld_) {
            mirrorHeld_ = false;
            Input::FeedTouch(1, PointerPhase::Up, leftPress_ * 2.0f - m);
        }
        leftHeld_ = down;
        if (down) leftPress_ = m;
        Input::FeedTouch(0, down ? PointerPhase::Down : PointerPhase::Up, m);
    } else if (e.button.button == SDL_BUTTON_RIGHT) {
        // A second touch needs the left button held and id 1 free; otherwise the press is ignored.
        if (down && (!leftHeld_ || mirrorHeld_ || FreeFingerId() != 1)) return;
        if (!down && !mirrorHeld_) return;
        mirrorHeld_ = down;
        Input::FeedTouch(1, down ? PointerPhase::Down : PointerPhase::Up, leftPress_ * 2.0f - m);
    }
}

// Finger positions are taken as fractions of the window: 0.5 on a window 400 points wide is point
// 200, which SDL then maps to logical pixels. fingers_ ties SDL's finger id to the engine's small
// one from down to up.
void WindowBackend::OnFinger(const SDL_Event& e) {
    float lx = 0, ly = 0;
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_RenderWindowToLogical(renderer_, static_cast<int>(e.tfinger.x * static_cast<float>(ww)),
                              static_cast<int>(e.tfinger.y * static_cast<float>(wh)), &lx, &ly);
    const Vector2 p = ToScreen(lx, ly);
    auto it = fingers_.find(e.tfinger.fingerId);
    if (e.type == SDL_FINGERDOWN) {
        if (it != fingers_.end()) return;
        const int id = FreeFingerId();
        fingers_[e.tfinger.fingerId] = id;
        Input::FeedTouch(id, PointerPhase::Down, p);
        return;
    }
    // Moves and releases of a finger whose press was not recorded are ignored.
    if (it == fingers_.end()) return;
    // Copied before the erase, which invalidates the iterator.
    const int id = it->second;
    if (e.type == SDL_FINGERUP) fingers_.erase(it);
    Input::FeedTouch(id, e.type == SDL_FINGERUP ? PointerPhase::Up : PointerPhase::Move, p);
}

void WindowBackend::RotateWindow() {
    if (!Screen::RotateVirtual()) return;
    // The window keeps its area on the desktop, turned.
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    // Width and height are swapped here and below, since the window is about to be turned.
    SDL_Rect usable{0, 0, wh, ww};
    // SDL returns a negative index on failure; the first display is used then.
    const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0) SDL_GetDisplayBounds(display, &usable);
    const double scale = std::min({1.0, 0.9 * usable.w / std::max(1, wh),
                                   0.9 * usable.h / std::max(1, ww)});
    SDL_SetWindowSize(window_, std::max(1, static_cast<int>(wh * scale)),
                      std::max(1, static_cast<int>(ww * scale)));
    SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                          SDL_WINDOWPOS_CENTERED_DISPLAY(display));
    // The size is read back because the desktop may grant a different one, and the ratio must
    // match the real window.
    SDL_GetWindowSize(window_, &ww, &wh);
    screenPerWindow_ = static_cast<double>(Screen::Width()) / std::max(1, ww);
}

void WindowBackend::OnWindowSize(int width, int height) {
    // The screen follows the window at the same pixels per window point; a size within
    // rounding of the current one (a turned or re-centred window) leaves it.
    const int w = std::max(1, static_cast<int>(std::lround(width * screenPerWindow_)));
    const int h = std::max(1, static_cast<int>(std::lround(height * screenPerWindow_)));
    // One window point can be worth several pixels: at 2.2 pixels per point the slack is 3 + 1 =
    // 4. Without it, rounding alone would change the screen size after a rotation.
    const int slack = static_cast<int>(std::ceil(screenPerWindow_)) + 1;
    if (std::abs(w - Screen::Width()) <= slack && std::abs(h - Screen::Height()) <= slack) return;
    // Only Screen changes here; BeginRender passes the new size to the renderer at the next frame.
    Screen::SetSize(w, h);
}

// Seconds since the previous call, held to at most 1 so that a long stall does not reach the game
// as one huge step.
double WindowBackend::FrameDelta() {
    std::uint64_t now = SDL_GetPerformanceCounter();
    double dt = static_cast<double>(now - lastCounter_) /
                static_cast<double>(SDL_GetPerformanceFrequency());
    lastCounter_ = now;
    frameStart_ = now;
    return std::clamp(dt, 0.0, 1.0);
}

void WindowBackend::BeginRender() {
    if (logicalW_ != Screen::Width() || logicalH_ != Screen::Height()) {
        logicalW_ = Screen::Width();
        logicalH_ = Screen::Height();
        SDL_RenderSetLogicalSize(renderer_, logicalW_, logicalH_);
    }
    g_current = renderer_;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
}

// Cleared after presenting, so code that draws outside a frame finds no renderer.
void WindowBackend::EndRender() {
    SDL_RenderPresent(renderer_);
    g_current = nullptr;
}

// Sleeps for what is left of the frame; a rate of zero or less means no limit. At 60 frames per
// second with 5 ms used, 11.67 ms remain and the delay is cut to 11. Remainders of a millisecond
// or less are not slept.
void WindowBackend::WaitForNextFrame(int targetFrameRate) {
    if (targetFrameRate <= 0) return;
    double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    double elapsed = static_cast<double>(SDL_GetPerformanceCounter() - frameStart_) / freq;
    double wait = 1.0 / targetFrameRate - elapsed;
    if (wait > 0.001) SDL_Delay(static_cast<Uint32>(wait * 1000));
}

// Several window events can report the same change, such as minimized followed by hidden; paused_
// lets only the first one through, so pause and resume strictly alternate. The order is mirrored:
// focus is lost before the pause and regained after it ends.
void WindowLifecycle::Handle(std::uint8_t windowEvent, Engine& engine) {
    switch (windowEvent) {
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            if (paused_) return;
            paused_ = true;
            engine.SendApplicationFocus(false);
            engine.SendApplicationPause(true);
            return;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MAXIMIZED:
            if (!paused_) return;
            paused_ = false;
            engine.SendApplicationPause(false);
            engine.SendApplicationFocus(true);
            return;
        default:
            return;
    }
}

namespace {

// The current state drawn by the render hooks on a software renderer of the screen's size: an
// RGBA surface the caller frees, or null with a reason.
SDL_Surface* RenderScreen(Engine& engine, std::string& error) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, Screen::Width(), Screen::Height(), 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        error = std::string("cannot make a screenshot surface: ") + SDL_GetError();
        return nullptr;
    }
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface);
    if (!r) {
        error = std::string("cannot make a software renderer: ") + SDL_GetError();
        SDL_FreeSurface(surface);
        return nullptr;
    }
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    {
        // The scope closes before the renderer is destroyed below, so the globals do not keep
        // pointing at it.
        CurrentScope scope(r, surface);
        engine.RenderNow();
    }
    // Flushes draws SDL may still have queued, so the surface holds the whole picture before the
    // renderer goes.
    SDL_RenderPresent(r);
    SDL_DestroyRenderer(r);
    return surface;
}

}  // namespace

// Needs no window, as the picture is drawn anew on a software renderer. When it returns false,
// error holds the reason.
bool SaveScreenshot(Engine& engine, const std::string& path, std::string& error) {
    SDL_Surface* surface = RenderScreen(engine, error);
    if (!surface) return false;
    const bool ok = IMG_SavePNG(surface, path.c_str()) == 0;
    if (!ok) error = "cannot write '" + path + "': " + IMG_GetError();
    SDL_FreeSurface(surface);
    return ok;
}

// x and y count from the top left corner with y downward, as in the surface, unlike the input
// positions from ToScreen. The whole screen is drawn first and the rectangle then copied out of
// it.
bool SaveScreenRegion(Engine& engine, int x, int y, int w, int h, const std::string& path,
                      std::string& error) {
    const int sw = Screen::Width(), sh = Screen::Height();
    // Touching the edge is allowed: on a screen 1080 wide, x = 1000 with w = 80 fits and w = 81 is
    // refused.
    if (w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > sw || y + h > sh) {
        error = "the rectangle " + std::to_string(w) + "x" + std::to_string(h) + " at " + std::to_string(x) +
                "," + std::to_string(y) + " is not inside the " + std::to_string(sw) + "x" + std::to_string(sh) +
                " screen";
        return false;
    }
    SDL_Surface* screen = RenderScreen(engine, error);
    if (!screen) return false;
    // Three bytes per pixel without alpha, so the saved picture is opaque.
    SDL_Surface* region = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24);
    bool ok = region != nullptr;
    if (!ok) error = std::string("cannot make the capture's surface: ") + SDL_GetError();
    if (ok) {
        // Copies the pixels as they are; blending would mix those with partial alpha into the
        // empty region.
        SDL_SetSurfaceBlendMode(screen, SDL_BLENDMODE_NONE);
        SDL_Rect src{x, y, w, h};
        ok = SDL_BlitSurface(screen, &src, region, nullptr) == 0;
        if (!ok) error = std::string("cannot copy the rectangle: ") + SDL_GetError();
    }
    if (ok) {
        ok = IMG_SavePNG(region, path.c_str()) == 0;
        if (!ok) error = "cannot write '" + path + "': " + IMG_GetError();
    }
    if (region) SDL_FreeSurface(region);
    SDL_FreeSurface(screen);
    return ok;
}

bool SetClipboardText(const std::string& text, std::string& error) {
    // SDL's clipboard belongs to the video subsystem, which WindowBackend::Create starts.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        error = "no window, so no clipboard";
        return false;
    }
    if (SDL_SetClipboardText(text.c_str()) != 0) {
        error = std::string("the clipboard refused the text: ") + SDL_GetError();
        return false;
    }
    return true;
}

// Centres the text on (x, y) in the renderer's coordinates. The texture is made and destroyed on
// each call; only the font is kept. Returns false when there is nothing to draw or a step before
// the copy fails.
bool DrawTextCentered(SDL_Renderer* renderer, const std::string& text, int pointSize,
                      SDL_Color color, int x, int y, bool bold) {
    if (!renderer || text.empty()) return false;
    TTF_Font* font = FontCache::Get().Font(pointSize, bold);
    if (!font) return false;
    SDL_Surface* s = TTF_RenderUTF8_Blended(font, text.c_str(), color);
    if (!s) return false;
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer, s);
    // Worked out while the surface still exists, since its size is needed.
    SDL_Rect dst{x - s->w / 2, y - s->h / 2, s->w, s->h};
    SDL_FreeSurface(s);
    if (!t) return false;
    SDL_RenderCopy(renderer, t, nullptr, &dst);
    SDL_DestroyTexture(t);
    return true;
}

}  // namespace engine::sdl
