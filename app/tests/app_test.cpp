/*
 * Runs the game through its command line and judges it from outside: by exit code, state dump,
 * screenshot and error text. The good run gets an input script in a temporary folder, plays 30
 * frames and leaves two files there, which are read back and checked once it has returned. The bad
 * runs must each end with code 2 and name their fault on the error stream. The screen settings of
 * the good run are put back at its end for whatever test follows.
 */
#include "app/App.h"

#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "app/tests/GameRun.h"
#include "engine/Screen.h"
#include "engine/tests/TempDir.h"

namespace {

using gametest::ExpectSplashScreenshot;
using gametest::RunWith;

TEST(Game, HeadlessRunDumpsAndShowsTheSplash) {
    TempDir dir;
    std::string state = (dir.Path() / "state.json").string();
    std::string shot = (dir.Path() / "shot.png").string();
    // Both events fall within the 30 frames; the checks on the frame and the scene below show that
    // neither the tap nor Escape ended the run or left the splash.
    dir.Write("input.txt", "3 tap 100 100\n5 key Escape\n");
    ASSERT_EQ(RunWith({"--headless", "--frames", "30", "--screen", "270x480", "--dpi", "160",
                       "--safe-area", "0,20,270,440", "--data-dir", (dir.Path() / "data").string(),
                       "--input", (dir.Path() / "input.txt").string(), "--dump-state", state,
                       "--screenshot", shot}),
              0);

    nlohmann::json j = nlohmann::json::parse(std::ifstream(state));
    EXPECT_EQ(j["frame"], 30);
    EXPECT_EQ(j["activeScene"], "Splash");
    EXPECT_EQ(j["screen"]["width"], 270);
    EXPECT_EQ(j["screen"]["safeArea"], nlohmann::json({0, 20, 270, 440}));
    const auto& objects = j["scenes"][0]["objects"];
    ASSERT_FALSE(objects.empty());
    EXPECT_EQ(objects[0]["path"], "SplashCanvas");
    EXPECT_EQ(objects[0]["activeInHierarchy"], true);
    bool titled = false, labelled = false;
    for (const auto& o : objects)
        for (const auto& c : o["components"]) {
            // The title is read only once the type matches, as a const json value must hold the
            // key that is asked for.
            titled |= c["type"] == "SplashView" && c["title"] == "Match Duel";
            labelled |= o["path"] == "SplashCanvas/Title" &&
                        c.dump().find("Match Duel") != std::string::npos;
        }
    EXPECT_TRUE(titled);
    EXPECT_TRUE(labelled);
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "data"));
    // The module loader's host survives in the persistent scene.
    const auto& persistent = j["scenes"].back();
    EXPECT_EQ(persistent["name"], "DontDestroyOnLoad");
    ASSERT_FALSE(persistent["objects"].empty());
    EXPECT_EQ(persistent["objects"][0]["path"], "VelmorHost");

    // Not blank: the splash colour in the corner and many colours where the title is.
    ExpectSplashScreenshot(shot, 270, 480, 200, 280, 1);
    engine::Screen::Reset();
}

TEST(Game, BadCommandLinesFailWithExitCodeTwo) {
    TempDir dir;
    dir.Write("bad.txt", "1 jump\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunWith({"--frames", "abc"}), 2);
    EXPECT_EQ(RunWith({"--headless", "--input", (dir.Path() / "bad.txt").string()}), 2);
    EXPECT_EQ(RunWith({"--headless", "--input", (dir.Path() / "missing.txt").string()}), 2);
    EXPECT_EQ(RunWith({"--headless", "--frames", "1", "--scene", "NoSuchScene"}), 2);
    // Ends the capture and returns the text of all four runs together, so each search below needs
    // wording that tells its own case from the others.
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("--frames needs a whole number"), std::string::npos) << err;
    EXPECT_NE(err.find("line 1: unknown event 'jump'"), std::string::npos) << err;
    EXPECT_NE(err.find("cannot read"), std::string::npos) << err;
    EXPECT_NE(err.find("unknown scene 'NoSuchScene'"), std::string::npos) << err;
}

}  // namespace
