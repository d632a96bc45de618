#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/Screen.h"
#include "engine/sdl/SdlBackend.h"

namespace {

// A real window on SDL's display-less video driver.
class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        engine::Screen::Configure(1080, 1920, 0);
        std::string error;
        window = engine::sdl::WindowBackend::Create("test", error);
        ASSERT_TRUE(window) << error;
    }
    void TearDown() override {
        window.reset();
        engine::Screen::Reset();
        unsetenv("SDL_VIDEODRIVER");
    }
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
    const double k = 1080.0 / ww;
    Resize(ww, wh);  // the same size again: nothing changes
    EXPECT_EQ(engine::Screen::Width(), 1080);
    EXPECT_EQ(engine::Screen::Height(), 1920);
    Resize(wh, ww);  // turned wide
    EXPECT_NEAR(engine::Screen::Width(), wh * k, 1.0);
    EXPECT_NEAR(engine::Screen::Height(), ww * k, 1.0);
    EXPECT_EQ(engine::Screen::Orientation(), engine::ScreenOrientation::LandscapeLeft);
    Resize(ww / 2, wh / 2);
    EXPECT_NEAR(engine::Screen::Width(), 540, k + 1);
    EXPECT_NEAR(engine::Screen::Height(), 960, k + 1);
}
