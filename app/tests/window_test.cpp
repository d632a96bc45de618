// Runs the game with its window (not headless). Registered to run under xvfb-run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/tests/GameRun.h"
#include "engine/Screen.h"
#include "engine/tests/TempDir.h"

namespace {

TEST(GameWindow, OpensTheWindowAndShowsTheSplash) {
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "needs an X display (run under xvfb-run)";
    TempDir dir;
    std::string shot = (dir.Path() / "window.png").string();
    std::string data = (dir.Path() / "data").string();
    std::vector<const char*> argv = {"game",       "--frames",     "20",        "--data-dir",
                                     data.c_str(), "--screenshot", shot.c_str()};
    ASSERT_EQ(RunGame(static_cast<int>(argv.size()), argv.data()), 0);

    // Not blank: the splash colour in the corner and many colours across the screen.
    gametest::ExpectSplashScreenshot(shot, 1080, 1920, 0, 1920, 2);
    engine::Screen::Reset();
}

}  // namespace
