// The developer scene "DemoTextsSounds" in the window: sounds and the looping music go out
// through SDL_mixer. Registered to run under xvfb-run with SDL's dummy audio driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/App.h"
#include "engine/Screen.h"
#include "engine/tests/TempDir.h"

namespace {

TEST(GameWindowDemo, PlaysASoundAndTheMusicLoopThroughSdlMixer) {
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "needs an X display (run under xvfb-run)";
    if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
    TempDir dir;
    const std::string state = (dir.Path() / "state.json").string();
    const std::string data = (dir.Path() / "data").string();
    const std::string input = (dir.Path() / "input.txt").string();
    // The "play a sound" button: 990 units below the top of the 1080x1920 screen. Tapped two
    // frames before the dump: the window runs in real time, and the coin sound lasts 0.27 s,
    // which a few slow frames on a busy machine would otherwise outlast.
    dir.Write("input.txt", "246 tap 540 930\n");
    std::vector<const char*> argv = {"game",        "--frames", "248",          "--data-dir",
                                     data.c_str(),  "--scene",  "DemoTextsSounds", "--input",
                                     input.c_str(), "--dump-state", state.c_str()};
    ASSERT_EQ(RunGame(static_cast<int>(argv.size()), argv.data()), 0);

    nlohmann::json dump = nlohmann::json::parse(std::ifstream(state));
    EXPECT_EQ(dump["activeScene"], "DemoTextsSounds");
    std::map<std::string, nlohmann::json> channels;
    for (const auto& scene : dump["scenes"])
        for (const auto& o : scene["objects"])
            for (const auto& c : o["components"])
                if (c["type"] == "SoundSource" || c["type"] == "MusicSource") channels[o["path"]] = c;
    ASSERT_EQ(channels.size(), 6u);
    const auto& music = channels["_SoundSystem/MusicChannel"];
    EXPECT_EQ(music["lastAlias"], "musicHome");
    EXPECT_EQ(music["mixerPlaying"], true) << music.dump();
    EXPECT_EQ(channels["_SoundSystem/SoundChannel-1"]["lastAlias"], "click");
    const auto& sound = channels["_SoundSystem/SoundChannel-2"];
    EXPECT_EQ(sound["lastAlias"], "coin");
    EXPECT_EQ(sound["mixerPlaying"], true) << sound.dump();
    engine::Screen::Reset();
}

}  // namespace
