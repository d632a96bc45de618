// The start-up roads of the real game, headless: a newcomer into the coach match, a returning
// player through the loading screen into the menu, and a restart after a match was killed.
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/tests/GameRun.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "engine/tests/TempDir.h"
#include "framework/GEvents.h"
#include "player/profile/LevelSession.h"
#include "player/profile/Profile.h"
#include "framework/save/SaveFiles.h"

namespace {

using gametest::Components;
using gametest::Pixel;
using gametest::RunWith;
using gametest::Shot;

int Frame() {
    return static_cast<int>(engine::Time::FrameCount());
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

namespace {

TEST_F(Road, AReturningPlayerSeesTheLoadingScreenThenTheMenuWithTheSavedBalance) {
    engine::Application::SetPersistentDataPath(dir.Path() / "data");
    std::filesystem::create_directories(dir.Path() / "data");
    {
        Profile p(1);
        p.NewProfile = false;
        p.User = VelmorUser("me", "Guest 0042");
        p.CurrentRank(3);
        p.Currency.emplace();
        p.Currency->Add("Money", 1234);
        ASSERT_TRUE(p.Save());
    }
    const std::string shot = (dir.Path() / "shot.png").string();
    // Splash clip and wait (about 2 s), then the loading screen for at least 2 s.
    ASSERT_EQ(RunWith({"--headless", "--frames", "200", "--data-dir", Data(), "--dump-state",
                       (dir.Path() / "state.json").string(), "--screenshot", shot}),
              0);
    nlohmann::json dump = Dump();
    auto ls = Components(dump, "LoadingScreenManager");
    ASSERT_EQ(ls.size(), 1u);
    EXPECT_EQ(ls[0].second["isLoading"], true);
    EXPECT_GE(ls[0].second["labelSteps"].get<int>(), 2);
    // The tip card's frame in the middle and the gold label near the bottom.
    // The tip card (cream) left of its image, and the gold "Loading" label near the bottom.
    Shot png(shot);
    Pixel card = png.At(130, 450);
    EXPECT_GT(card.r, 220);
    EXPECT_GT(card.g, 210);
    EXPECT_GT(card.b, 190);
    int gold = 0;
    for (int y = 1630; y < 1700; y += 2)
        for (int x = 280; x < 640; x += 2) {
            Pixel p = png.At(x, y);
            gold += p.r > 200 && p.g > 160 && p.b < 120;
        }
    EXPECT_GT(gold, 50);

    ASSERT_EQ(RunWith({"--headless", "--frames", "1200", "--stop-at-menu", "--data-dir", Data(),
                       "--dump-state", (dir.Path() / "state.json").string()}),
              0);
    dump = Dump();
    EXPECT_EQ(dump["activeScene"], "Menu");
    bool balance = false;
    for (const auto& [path, c] : Components(dump, "engine::Label"))
        if (path == "MenuCanvas/MoneyBar/Money") balance = c.dump().find("1234") != std::string::npos;
    EXPECT_TRUE(balance);
}

// No network at start: the loader stops at the connection advice, drawn over the splash.
TEST_F(Road, AnOfflineStartShowsTheConnectionAdvice) {
    const std::string shot = (dir.Path() / "shot.png").string();
    ASSERT_EQ(RunWith({"--headless", "--offline", "--frames", "400", "--data-dir", Data(),
                       "--dump-state", (dir.Path() / "state.json").string(), "--screenshot", shot}),
              0);
    nlohmann::json dump = Dump();
    EXPECT_EQ(dump["activeScene"], "Splash");
    std::map<std::string, nlohmann::json> objects;
    for (const auto& sc : dump["scenes"])
        for (const auto& o : sc["objects"]) objects[o["path"].get<std::string>()] = o;
    ASSERT_TRUE(objects.count("NoConnectionCanvas/Advice/Box"));
    EXPECT_EQ(objects["NoConnectionCanvas/Advice/Box"]["activeInHierarchy"], true);
    auto text = [&](const std::string& path) {
        for (const auto& c : objects[path]["components"])
            if (c["type"] == "engine::Label" || c["type"] == "LocalizationText")
                return c["text"].get<std::string>();
        return std::string();
    };
    EXPECT_EQ(text("NoConnectionCanvas/Advice/Box/Title"), "No connection");
    EXPECT_EQ(text("NoConnectionCanvas/Advice/Box/Retry/Label"), "Retry");

    Shot png(shot);
    Pixel navy = png.At(540, 300);  // the dimmed screen above the box
    EXPECT_LT(navy.r, 40);
    EXPECT_LT(navy.g, 50);
    EXPECT_LT(navy.b, 80);
    Pixel cream = png.At(150, 1000);  // the box, left of its texts
    EXPECT_GT(cream.r, 230);
    EXPECT_GT(cream.g, 220);
    EXPECT_GT(cream.b, 195);
    Pixel green = png.At(400, 1170);  // the retry button, left of its label
    EXPECT_LT(green.r, 120);
    EXPECT_GT(green.g, 150);
    EXPECT_LT(green.b, 120);
    Pixel outside = png.At(60, 1000);  // beside the box
    EXPECT_LT(outside.r, 60);
}

}  // namespace
