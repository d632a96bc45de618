// The interim menu's play button, headless: a returning player of rank 3 searches, finds
// no one on the embedded database and plays the computer after "BOT_WAIT_TIME".
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/App.h"
#include "engine/Application.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "engine/tests/TempDir.h"
#include "framework/GEvents.h"
#include "gameflow/profile/Profile.h"

namespace {

int RunWith(std::vector<std::string> args) {
    args.insert(args.begin(), "game");
    std::vector<const char*> argv;
    for (auto& a : args) argv.push_back(a.c_str());
    return RunGame(static_cast<int>(argv.size()), argv.data());
}

struct Pixel {
    int r, g, b;
};
Pixel At(const std::string& file, int x, int y) {
    SDL_Surface* loaded = IMG_Load(file.c_str());
    if (!loaded) return {-1, -1, -1};
    SDL_Surface* img = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    Uint8 r, g, b, a;
    SDL_GetRGBA(static_cast<Uint32*>(img->pixels)[y * (img->pitch / 4) + x], img->format, &r, &g, &b, &a);
    SDL_FreeSurface(img);
    return {r, g, b};
}

const nlohmann::json* Component(const nlohmann::json& dump, const std::string& type) {
    for (const auto& s : dump["scenes"])
        for (const auto& o : s["objects"])
            for (const auto& c : o["components"])
                if (c["type"] == type) return &c;
    return nullptr;
}

class MenuPlay : public ::testing::Test {
  protected:
    // A first run makes the guest profile; it becomes a returning player of `rank`. Each test
    // takes a rank of its own: the embedded database lives as long as the process, and a run
    // that ends while searching leaves its entry queued.
    void ReturningPlayer(int rank) {
        ASSERT_EQ(RunWith({"--headless", "--frames", "300", "--data-dir", Data()}), 0);
        engine::Application::SetPersistentDataPath(dir.Path() / "data");
        Profile p(1);
        p = p.Load();
        ASSERT_TRUE(p.User);
        p.CurrentRank(rank);
        p.NewProfile = false;
        p.Save();
    }
    void TearDown() override {
        GEvent_OnMatchGameFound::UnregisterListener(this);
        GEvent_OnMatchGameFoundSuccess::UnregisterListener(this);
        engine::Screen::Reset();
    }
    std::string Data() const { return (dir.Path() / "data").string(); }
    nlohmann::json Run(int frames, const std::string& input, const std::string& shot) {
        dir.Write("input.txt", input);
        const std::string state = (dir.Path() / "state.json").string();
        EXPECT_EQ(RunWith({"--headless", "--frames", std::to_string(frames), "--data-dir", Data(),
                           "--input", (dir.Path() / "input.txt").string(), "--dump-state", state,
                           "--screenshot", shot}),
                  0);
        return nlohmann::json::parse(std::ifstream(state));
    }
    TempDir dir;
};

// The play button sits below the title, 160 units under the canvas centre (input has its
// origin at the bottom left). The menu comes once the modules have loaded, which takes
// wall-clock time: a second tap covers a late menu.
constexpr const char* kTaps = "600 tap 540 800\n700 tap 540 800\n";

TEST_F(MenuPlay, ThePlayButtonSearchesAndShowsItsCancel) {
    ReturningPlayer(3);
    const std::string shot = (dir.Path() / "searching.png").string();
    const nlohmann::json dump = Run(760, kTaps, shot);
    EXPECT_EQ(dump["activeScene"], "Menu");
    const nlohmann::json* menu = Component(dump, "MenuController_Template");
    ASSERT_TRUE(menu);
    EXPECT_TRUE((*menu)["searching"].get<bool>());
    const nlohmann::json* mp = Component(dump, "VelmorMultiplayer");
    ASSERT_TRUE(mp);
    EXPECT_TRUE((*mp)["searching"].get<bool>());
    EXPECT_TRUE((*mp)["listening"].get<bool>());
    EXPECT_FALSE((*mp)["queuedAs"].get<std::string>().empty());
    // The red cancel button where the green play button was.
    const Pixel cancel = At(shot, 330, 1240);
    EXPECT_GT(cancel.r, 150);
    EXPECT_LT(cancel.g, 120);
}

TEST_F(MenuPlay, NoOneFoundMeansTheComputerAfterTheWait) {
    ReturningPlayer(5);
    int foundFrame = -1, readyFrame = -1;
    bool bot = false;
    std::string id;
    GEvent_OnMatchGameFound::RegisterListener(
        [&](GEvent_OnMatchGameFound& e) {
            foundFrame = static_cast<int>(engine::Time::FrameCount());
            bot = e.isAgainstBot;
        },
        this);
    GEvent_OnMatchGameFoundSuccess::RegisterListener(
        [&](GEvent_OnMatchGameFoundSuccess& e) {
            readyFrame = static_cast<int>(engine::Time::FrameCount());
            id = e.gameID;
        },
        this);
    const nlohmann::json dump = Run(1700, kTaps, (dir.Path() / "game.png").string());
    ASSERT_GT(foundFrame, 0);
    EXPECT_TRUE(bot);
    // "BOT_WAIT_TIME" is 12 s.
    EXPECT_GE(foundFrame - 600, 12 * 60);
    EXPECT_EQ(readyFrame, foundFrame);
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    EXPECT_EQ(dump["activeScene"], "Game");
    const nlohmann::json* mp = Component(dump, "VelmorMultiplayer");
    ASSERT_TRUE(mp);
    EXPECT_TRUE((*mp)["againstBot"].get<bool>());
    EXPECT_EQ((*mp)["currentMatch"], id);
    EXPECT_EQ((*mp)["queuedAs"], "");
}

}  // namespace
