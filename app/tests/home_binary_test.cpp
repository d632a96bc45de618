// The home screen and a player's first duel on the game binary: the first result panel shows
// what the profile booked, the home Play button of a rank-1 player leads into the search that
// gives the coach, and the developer buttons show only in a development run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/tests/GameRun.h"
#include "app/tests/HomeFixture.h"
#include "engine/tests/TempDir.h"
#include "platform/remoteconfig/tests/LoopbackHttpServer.h"

namespace {

using gametest::Pixel;

using gametest::ShortTurns;

class HomeBinary : public ::testing::Test {
  protected:
    int Game(std::vector<std::string> args, const std::string& input = "", std::vector<std::string> env = {}) {
        args.insert(args.begin(), {"--headless", "--data-dir", (dir.Path() / "data").string(), "--dump-state",
                                   Dump().string(), "--screenshot", Shot()});
        if (!input.empty()) {
            dir.Write("input.txt", input);
            args.push_back("--input");
            args.push_back((dir.Path() / "input.txt").string());
        }
        return gametest::ExecGame(GAME_EXECUTABLE, args, {.log = dir.Path() / "log.txt", .env = std::move(env), .logOutput = true});
    }
    std::filesystem::path Dump(const std::string& suffix = "") const { return dir.Path() / ("state" + suffix + ".json"); }
    std::string Shot(const std::string& suffix = "") const { return (dir.Path() / ("shot" + suffix + ".png")).string(); }
    std::string Log() const { return gametest::ReadText(dir.Path() / "log.txt"); }
    // GAME_TEST_SHOTS names a folder that keeps a copy of a screenshot (for a look by eye).
    void Keep(const std::string& shot, const std::string& name) const {
        if (const char* keep = std::getenv("GAME_TEST_SHOTS"))
            std::filesystem::copy_file(shot, std::filesystem::path(keep) / (name + ".png"),
                                       std::filesystem::copy_options::overwrite_existing);
    }
    static const nlohmann::json* Component(const nlohmann::json& dump, const std::string& path, const std::string& type) {
        const nlohmann::json* o = gametest::FindObject(dump, path);
        if (!o) return nullptr;
        for (const auto& c : (*o)["components"])
            if (c["type"] == type) return &c;
        return nullptr;
    }
    static bool Active(const nlohmann::json& dump, const std::string& path) {
        const nlohmann::json* o = gametest::FindObject(dump, path);
        return o && (*o)["activeInHierarchy"].get<bool>();
    }
    TempDir dir;
};

TEST_F(HomeBinary, TheFirstLossShowsTheBookedTrophiesAndNoLostBooster) {
    const std::string settings = ShortTurns();
    ASSERT_FALSE(settings.empty());
    LoopbackHttpServer remote({200, {{"Content-Type", "application/json"}}, settings});
    // A player at the floor of rank 2 searches from the home screen; no input after it, so the
    // match is lost on points. The profile books nothing for it: past the tutorial the
    // experience never drops below the floor of rank 2, and the booster's rank
    // ("BOOSTER_LOSE_LEVEL" 3) is not reached. (A newcomer's first matches are the tutorial's
    // single-player levels.)
    ASSERT_NO_FATAL_FAILURE(hometest::MakeReturningPlayer(dir.Path() / "data", 2, true, true));
    ASSERT_EQ(Game({"--frames", "8200"}, hometest::kSearchRoad, {"GAME_REMOTE_CONFIG_URL=" + remote.Url("/remote.json")}), 0)
        << Log();
    Keep(Shot(), "newcomer-first-result");
    const nlohmann::json dump = gametest::LoadDump(Dump());
    ASSERT_EQ(dump["activeScene"], "Game") << Log();
    ASSERT_TRUE(Active(dump, "GameCanvas/GameResultPanel/Box/Close")) << "the panel did not finish";
    EXPECT_TRUE(gametest::ShowsText(dump, "You lose"));
    const nlohmann::json* trophies = Component(dump, "GameCanvas/GameResultPanel/Box/Trophies/Amount", "engine::Label");
    ASSERT_TRUE(trophies);
    EXPECT_EQ((*trophies)["text"], "0");
    EXPECT_TRUE(Active(dump, "GameCanvas/GameResultPanel/Box/Trophies"));
    EXPECT_FALSE(Active(dump, "GameCanvas/GameResultPanel/Box/Booster"));
    EXPECT_FALSE(gametest::ShowsText(dump, "Booster lost"));
    // On screen: the cream card where the lost booster's purple disc would be, the green
    // Continue button below it.
    const gametest::Shot shot(Shot());
    ASSERT_TRUE(shot.Loaded());
    const Pixel card = shot.At(540, 1158), button = shot.At(540, 1480);
    EXPECT_TRUE(card.r > 220 && card.g > 210 && card.b > 180) << card.r << "," << card.g << "," << card.b;
    EXPECT_TRUE(button.g > button.r + 40 && button.g > button.b + 40) << button.r << "," << button.g << "," << button.b;
}

TEST_F(HomeBinary, PlayOnTheHomeScreenSearchesAndMeetsTheCoach) {
    // A first run makes the newcomer's guest record (the splash then sends them to the coach);
    // the second opens the home screen on that record, rank 1, tutorial step 0.
    ASSERT_EQ(Game({"--frames", "500"}), 0) << Log();
    ASSERT_EQ(Game({"--frames", "1300", "--scene", "Menu", "--snapshot-at", "420"}, "300 tap 540 440\n"), 0) << Log();
    const nlohmann::json searching = gametest::LoadDump(Dump("-420"));
    ASSERT_EQ(searching["activeScene"], "Menu");
    const nlohmann::json* menu = Component(searching, "MenuCanvas", "MenuController");
    ASSERT_TRUE(menu);
    EXPECT_TRUE((*menu)["searching"]);
    const nlohmann::json* popUp = Component(searching, "PopUpPool/SearchingPopUp(Clone)", "SearchingPopUp");
    ASSERT_TRUE(popUp);
    EXPECT_EQ((*popUp)["state"], "searching");
    EXPECT_TRUE(Active(searching, "PopUpPool/SearchingPopUp(Clone)"));
    Keep(Shot("-420"), "newcomer-home-search");
    // The searching card over the home screen and its red Cancel button.
    const gametest::Shot shot(Shot("-420"));
    ASSERT_TRUE(shot.Loaded());
    const Pixel card = shot.At(150, 500), cancel = shot.At(320, 1530);
    EXPECT_TRUE(card.r > 220 && card.g > 210 && card.b > 180) << card.r << "," << card.g << "," << card.b;
    EXPECT_TRUE(cancel.r > cancel.g + 60 && cancel.r > cancel.b + 40) << cancel.r << "," << cancel.g << "," << cancel.b;
    // Rank 1 never waits in the queue: after "COACH_WAIT_TIME" the coach is announced and
    // the match loads.
    const nlohmann::json end = gametest::LoadDump(Dump());
    EXPECT_EQ(end["activeScene"], "Game") << Log();
    EXPECT_NE(Log().find("Match: against Coach D."), std::string::npos) << Log();
}

TEST_F(HomeBinary, TheDeveloperButtonsShowOnlyInADevelopmentRun) {
    // A Debug build is a development build; GAME_DEVELOPMENT=0 runs it as the release game.
    struct Case {
        const char* name;
        std::vector<std::string> env;
        bool shown;
    };
    for (const Case& c : {Case{"development", {}, true}, Case{"release", {"GAME_DEVELOPMENT=0"}, false}}) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Game({"--frames", "200", "--scene", "Menu"}, "", c.env), 0) << Log();
        Keep(Shot(), std::string("home-") + c.name);
        const nlohmann::json dump = gametest::LoadDump(Dump());
        ASSERT_EQ(dump["activeScene"], "Menu");
        for (const char* b : {"Debug1", "Debug2", "Debug3"})
            EXPECT_EQ(Active(dump, std::string("MenuCanvas/DebugButtons/") + b), c.shown) << b;
        // The grey "D2" key at the bottom right, or the home background in its place.
        const gametest::Shot shot(Shot());
        ASSERT_TRUE(shot.Loaded());
        const Pixel p = shot.AtUp(880, 90);
        const bool grey = std::abs(p.r - p.b) < 40 && std::abs(p.r - p.g) < 40 && p.r > 120;
        EXPECT_EQ(grey, c.shown) << p.r << "," << p.g << "," << p.b;
    }
}

}  // namespace
