// The developer scene "DemoTextsSounds" in the window: sounds and the looping music go out
// through SDL_mixer. Registered to run under xvfb-run with SDL's dummy audio driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/tests/GameRun.h"
#include "app/tests/WindowRun.h"
#include "engine/Screen.h"
#include "engine/tests/TempDir.h"

namespace {

TEST(GameWindowDemo, PlaysASoundAndTheMusicLoopThroughSdlMixer) {
    ASSERT_TRUE(windowtest::HasDisplay()) << "needs an X display (run under xvfb-run)";
    TempDir dir;
    const std::string state = (dir.Path() / "state.json").string();
    const std::string data = (dir.Path() / "data").string();
    const std::string input = (dir.Path() / "input.txt").string();
    // The "play a sound" button: 990 units below the top of the 1080x1920 screen.
    dir.Write("input.txt", "240 tap 540 930\n");
    std::vector<const char*> argv = {"game",        "--frames", "248",          "--data-dir",
                                     data.c_str(),  "--scene",  "DemoTextsSounds", "--input",
                                     input.c_str(), "--dump-state", state.c_str()};
    ASSERT_EQ(RunGame(static_cast<int>(argv.size()), argv.data()), 0);

    nlohmann::json dump = nlohmann::json::parse(std::ifstream(state));
    EXPECT_EQ(dump["activeScene"], "DemoTextsSounds");
    std::map<std::string, nlohmann::json> channels;
    for (const char* type : {"SoundSource", "MusicSource"})
        for (const auto& [path, c] : gametest::Components(dump, type)) channels[path] = c;
    ASSERT_EQ(channels.size(), 6u);
    const auto& music = channels["_SoundSystem/MusicChannel"];
    EXPECT_EQ(music["lastAlias"], "musicHome");
    EXPECT_EQ(music["mixerPlaying"], true) << music.dump();
    EXPECT_EQ(channels["_SoundSystem/SoundChannel-1"]["lastAlias"], "click");
    const auto& sound = channels["_SoundSystem/SoundChannel-2"];
    EXPECT_EQ(sound["lastAlias"], "coin");
    // The coin lasts 0.27 s of real time, which a few slow frames on a busy machine outlast:
    // what counts is that the mixer took the play.
    EXPECT_EQ(sound["mixerStarts"], 1) << sound.dump();
    engine::Screen::Reset();
}

}  // namespace
