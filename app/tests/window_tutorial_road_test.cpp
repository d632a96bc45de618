// The tutorial's walkthrough in the window (not headless), played with the mouse only: SDL mouse
// events (and the back key) pushed into SDL's queue reach the game through the window's own input
// path, each fed once the game shows the moment for it, with the checkpoints of the headless
// walkthrough (the welcome, the hand and its opening, the stray swipe, match 2, the booster
// lesson at home, match 3's booster lesson, the home screen past the tutorial). The window runs
// on real time, so nothing here counts frames: each stop waits on the game. Registered to run
// under xvfb-run.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/tests/GameRun.h"
#include "app/tests/TutorialWalk.h"
#include "app/tests/TutorialWalkthrough.h"
#include "app/tests/WindowRun.h"
#include "engine/Engine.h"
#include "engine/Screen.h"
#include "engine/tests/TempDir.h"
#include "framework/GEvents.h"

namespace {

using namespace tutorialwalk;

TEST(GameWindowTutorialRoad, ANewcomerWalksThroughTheTutorialWithTheMouse) {
    ASSERT_TRUE(windowtest::HasDisplay()) << "needs an X display (run under xvfb-run)";

    Road road;
    ASSERT_NO_FATAL_FAILURE(road.Plan());
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "shots");
    MouseFinger finger;
    // How long one stop may take on a loaded machine before the walk is given up.
    Walk walk(finger, {.timeBudget = std::chrono::seconds(150), .shots = dir.Path() / "shots"});
    Walkthrough checks(road);
    checks.Add(walk);

    // The walk's hook goes in with the game flow's first change of scene (the engine is up then).
    int hook = 0, token = 0;
    GEvent_GF_SceneChange::RegisterListener(
        [&](GEvent_GF_SceneChange&) {
            if (hook == 0)
                hook = engine::Engine::Current().AddPhaseHook(engine::FramePhase::EndOfFrame, [&walk] { walk.Frame(); });
        },
        &token);
    const std::string shot = (dir.Path() / "shot.png").string();
    // The frame count only bounds the run; the last stop ends it.
    const int rc = gametest::RunWith({"--frames", "400000", "--data-dir", (dir.Path() / "data").string(),
                                      "--screenshot", shot});
    GEvent_GF_SceneChange::UnregisterListener(&token);
    engine::Screen::Reset();
    // GAME_TEST_SHOTS names a folder that keeps a copy of the screenshot (for a look by eye).
    if (const char* keep = std::getenv("GAME_TEST_SHOTS"))
        std::filesystem::copy_file(shot, std::filesystem::path(keep) / "window-tutorial-road.png",
                                   std::filesystem::copy_options::overwrite_existing);

    EXPECT_EQ(rc, 0);
    EXPECT_EQ(walk.failure, "") << "reached: " << (walk.reached.empty() ? "nothing" : walk.reached.back());
    ASSERT_TRUE(walk.Finished());
    checks.ExpectAfterwards();
}

}  // namespace
