// The start-up roads of the real game, headless: a newcomer into the coach match, a returning
// player through the loading screen into the menu, and a restart after a match was killed.
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/App.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "engine/tests/TempDir.h"
#include "framework/GEvents.h"
#include "gameflow/profile/LevelSession.h"
#include "gameflow/profile/Profile.h"
#include "gameflow/save/SaveFiles.h"

namespace {

int RunWith(std::vector<std::string> args) {
    args.insert(args.begin(), "game");
    std::vector<const char*> argv;
    for (auto& a : args) argv.push_back(a.c_str());
    return RunGame(static_cast<int>(argv.size()), argv.data());
}

int Frame() {
    return static_cast<int>(engine::Time::FrameCount());
}

// Components of a given type in a state dump, by object path.
std::vector<std::pair<std::string, nlohmann::json>> Components(const nlohmann::json& dump,
                                                              const std::string& type) {
    std::vector<std::pair<std::string, nlohmann::json>> out;
    for (const auto& s : dump["scenes"])
        for (const auto& o : s["objects"])
            for (const auto& c : o["components"])
                if (c["type"] == type) out.emplace_back(o["path"].get<std::string>(), c);
    return out;
}

struct Pixel {
    int r, g, b;
};
[[maybe_unused]] Pixel At(const std::string& file, int x, int y) {
    SDL_Surface* loaded = IMG_Load(file.c_str());
    if (!loaded) return {-1, -1, -1};
    SDL_Surface* img = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    Uint8 r, g, b, a;
    SDL_GetRGBA(static_cast<Uint32*>(img->pixels)[y * (img->pitch / 4) + x], img->format, &r, &g, &b, &a);
    SDL_FreeSurface(img);
    return {r, g, b};
}

class Road : public ::testing::Test {
  protected:
    void TearDown() override {
        for (auto& t : tokens) t();
        engine::Screen::Reset();
        engine::Application::SetReachabilityOverride(-1);
    }
    std::string Data() const { return (dir.Path() / "data").string(); }
    nlohmann::json Dump() const { return nlohmann::json::parse(std::ifstream(dir.Path() / "state.json")); }
    // The saved profile, read as the game reads it.
    Profile SavedProfile() {
        engine::Application::SetPersistentDataPath(dir.Path() / "data");
        Profile p(1);
        return p.Load();
    }
    template <class E, class F>
    void Listen(F fn) {
        E::RegisterListener(fn, this);
        tokens.push_back([this] { E::UnregisterListener(this); });
    }
    TempDir dir;
    std::vector<std::function<void()>> tokens;
};

TEST_F(Road, ANewcomerGetsAGuestAndGoesStraightToTheCoachMatch) {
    int newUserFrame = -1, foundFrame = -1, profileFrame = -1;
    std::vector<std::string> changes;
    bool savedBeforeSplash = false;
    Listen<GEvent_GF_NewUser>([&](GEvent_GF_NewUser&) { newUserFrame = Frame(); });
    Listen<GEvent_GF_SceneChange>([&](GEvent_GF_SceneChange& e) { changes.push_back(e.sceneName); });
    Listen<GEvent_OnMatchGameFoundSuccess>([&](GEvent_OnMatchGameFoundSuccess&) { foundFrame = Frame(); });
    Listen<GEvent_GF_AfterSplash>([&](GEvent_GF_AfterSplash&) {
        savedBeforeSplash = std::filesystem::exists(dir.Path() / "data" / "ProfileFile.dat");
        profileFrame = Frame();
    });
    ASSERT_EQ(RunWith({"--headless", "--frames", "700", "--data-dir", Data(), "--dump-state",
                       (dir.Path() / "state.json").string()}),
              0);
    // The profile was written at start-up with the initial balances, before the splash ended.
    EXPECT_TRUE(savedBeforeSplash);
    // The splash clip (1 s) and the wait after it (1 s) come first.
    EXPECT_GE(newUserFrame, 110);
    EXPECT_GE(profileFrame, newUserFrame);
    // The coach plays after "COACH_WAIT_TIME" (4 s).
    ASSERT_GT(foundFrame, 0);
    EXPECT_GE(foundFrame - profileFrame, 235);
    EXPECT_EQ(changes, std::vector<std::string>{"Game"});
    const nlohmann::json dump = Dump();
    EXPECT_EQ(dump["activeScene"], "Game");
    auto mp = Components(dump, "VelmorMultiplayer");
    ASSERT_EQ(mp.size(), 1u);
    EXPECT_EQ(mp[0].second["opponent"], "Coach D.");
    Profile saved = SavedProfile();
    ASSERT_TRUE(saved.User);
    EXPECT_EQ(saved.User->Username(), "Guest 0001");
    EXPECT_FALSE(saved.NewProfile);
    EXPECT_EQ(saved.CurrentRank(), 1);
    ASSERT_TRUE(saved.Currency);
    EXPECT_GT(saved.Currency->Count(), 0u);
}

}  // namespace
