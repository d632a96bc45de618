/*
 * Feeds synthetic SDL events to a window backend and checks how they reach the engine's Screen and
 * Input. Events are pushed to SDL's queue and take effect when PollEvents drains it, so each
 * expectation follows a poll. Mouse positions and sizes in the events are in window units, while
 * Screen reports its own pixels, and the tests work with the ratio between the two.
 */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/Input.h"
#include "engine/Screen.h"
#include "engine/sdl/SdlBackend.h"

namespace {

// A real window on SDL's display-less video driver.
class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Has to be set before the window is created, since SDL reads it when its video part
        // starts.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        engine::Screen::Configure(1080, 1920, 0);
        std::string error;
        window = engine::sdl::WindowBackend::Create("test", error);
        ASSERT_TRUE(window) << error;
    }
    void TearDown() override {
        // Destroyed here and not with the fixture, so the window is gone before the screen and the
        // driver variable are put back.
        window.reset();
        engine::Screen::Reset();
        unsetenv("SDL_VIDEODRIVER");
    }
    // Sends just the event with the new size; the SDL window itself keeps its own. The event is
    // polled at once, so Screen is up to date on return.
    void Resize(int w, int h) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
        e.window.windowID = SDL_GetWindowID(window->Window());
        e.window.data1 = w;
        e.window.data2 = h;
        SDL_PushEvent(&e);
        window->PollEvents();
    }
    std::unique_ptr<engine::sdl::WindowBackend> window;
};

}  // namespace

TEST_F(WindowTest, ResizedWindowResizesTheScreenAtTheSameDensity) {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window->Window(), &ww, &wh);
    // Screen pixels per window unit. A window 540 units wide, for example, would give 1080 / 540 =
    // 2.
    const double k = 1080.0 / ww;
    Resize(ww, wh);  // the same size again: nothing changes
    EXPECT_EQ(engine::Screen::Width(), 1080);
    EXPECT_EQ(engine::Screen::Height(), 1920);
    Resize(wh, ww);  // turned wide
    EXPECT_NEAR(engine::Screen::Width(), wh * k, 1.0);
    EXPECT_NEAR(engine::Screen::Height(), ww * k, 1.0);
    EXPECT_EQ(engine::Screen::Orientation(), engine::ScreenOrientation::LandscapeLeft);
    Resize(ww / 2, wh / 2);
    // Halving the window size drops a fraction of a unit, worth up to k pixels, hence the wider
    // tolerance than above.
    EXPECT_NEAR(engine::Screen::Width(), 540, k + 1);
    EXPECT_NEAR(engine::Screen::Height(), 960, k + 1);
}

namespace {
void Push(SDL_Event e) {
    SDL_PushEvent(&e);
}
SDL_Event Button(Uint32 type, Uint8 button, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    return e;
}
}  // namespace

// Input is static state, so it is reset at both ends to keep touches from leaking between tests.
TEST_F(WindowTest, TheRightButtonAddsAFingerMirroredAboutTheLeftPress) {
    engine::Input::Reset();
    Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 200));
    window->PollEvents();
    ASSERT_EQ(engine::Input::TouchCount(), 1);
    const engine::Vector2 press = engine::Input::GetTouch(0).position;
    // The right press comes at the same spot as the left one, before the move, so the two fingers
    // part only when the mouse moves.
    Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 100, 200));
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = 150;
    move.motion.y = 260;
    Push(move);
    window->PollEvents();
    ASSERT_EQ(engine::Input::TouchCount(), 2);
    const engine::Touch a = engine::Input::GetTouch(0), b = engine::Input::GetTouch(1);
    EXPECT_EQ(b.fingerId, 1);
    // Mirroring about the press is 2 * press - a. In window units, a press at (100, 200) moved to
    // (150, 260) puts the second finger at (50, 140).
    EXPECT_EQ(b.position, press * 2.0f - a.position);
    EXPECT_FALSE(a.position == press);
    // Puts the release in a later input frame than the two presses.
    engine::Input::BeginFrame();
    Push(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 150, 260));  // ends both fingers
    window->PollEvents();
    EXPECT_EQ(engine::Input::GetTouch(0).phase, engine::TouchPhase::Ended);
    EXPECT_EQ(engine::Input::GetTouch(1).phase, engine::TouchPhase::Ended);
    engine::Input::Reset();
}

TEST_F(WindowTest, F9TurnsTheScreenWhenThePermissionsAllow) {
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_F9;
    Push(key);
    window->PollEvents();
    window->PollEvents();  // the turned window's own size event changes nothing more
    EXPECT_EQ(engine::Screen::Width(), 1920);
    EXPECT_EQ(engine::Screen::Height(), 1080);
    // The screen is landscape by now, so the next turn would lead to portrait; with both portrait
    // permissions off, F9 must leave it alone.
    engine::Screen::SetAutorotateToPortrait(false);
    engine::Screen::SetAutorotateToPortraitUpsideDown(false);
    key.type = SDL_KEYUP;
    Push(key);
    key.type = SDL_KEYDOWN;
    Push(key);
    window->PollEvents();
    EXPECT_EQ(engine::Screen::Width(), 1920);  // portrait is not allowed
}
