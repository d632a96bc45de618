#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "app/tests/GameRun.h"

namespace fs = std::filesystem;

namespace {

using gametest::ReadText;

// Whether the object at `path` is active in the game's state dump.
bool ActiveAt(const nlohmann::json& node, const std::string& path, bool* found) {
    if (node.is_object()) {
        if (node.value("path", std::string()) == path) {
            *found = true;
            return node.value("activeInHierarchy", false);
        }
        for (const auto& [k, v] : node.items())
            if (v.is_structured()) {
                const bool a = ActiveAt(v, path, found);
                if (*found) return a;
            }
    } else if (node.is_array()) {
        for (const auto& v : node) {
            const bool a = ActiveAt(v, path, found);
            if (*found) return a;
        }
    }
    return false;
}

class MatchRun : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("match_run_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    nlohmann::json Run(const std::string& args, const std::string& input, int frames) {
        std::ofstream(dir / "input.txt") << input;
        std::vector<std::string> argv{"--headless", "--frames", std::to_string(frames)};
        for (auto& w : gametest::Words(args)) argv.push_back(w);
        argv.insert(argv.end(),
                    {"--data-dir", (dir / "data").string(), "--input", (dir / "input.txt").string(),
                     "--dump-state", (dir / "dump.json").string()});
        EXPECT_EQ(
            gametest::ExecGame(GAME_BINARY, argv,
                               {.log = dir / "log.txt", .logOutput = true, .leakCheck = true}),
            0)
            << ReadText(dir / "log.txt");
        log = ReadText(dir / "log.txt");
        return nlohmann::json::parse(ReadText(dir / "dump.json"), nullptr, false);
    }
    bool Active(const nlohmann::json& dump, const std::string& path) {
        bool found = false;
        const bool a = ActiveAt(dump, path, &found);
        EXPECT_TRUE(found) << path;
        return a;
    }
    fs::path dir;
    std::string log;
};

// The flow routes the back key to the duel: one press asks, a second answers No.
TEST_F(MatchRun, TheBackKeyAsksOnceAndASecondPressAnswersNo) {
    const std::string match = "--match computer --match-id esc-check";
    EXPECT_TRUE(Active(Run(match, "450 key Escape\n", 470), "GameCanvas/SurrenderPanel"));
    EXPECT_FALSE(Active(Run(match, "450 key Escape\n460 key Escape\n", 470), "GameCanvas/SurrenderPanel"));
}

// Surrender (Yes on the question), then the result panel's button: the level-end flow runs.
TEST_F(MatchRun, TheResultPanelsButtonLeadsToTheLevelEnd) {
    // Yes at (-190, -170) and the button at (0, -520) from the centre, in pixels from the bottom.
    Run("--match computer --match-id esc-check", "450 key Escape\n480 tap 350 790\n1150 tap 540 440\n", 1200);
    EXPECT_NE(log.find("GC: Player Lost"), std::string::npos) << log;
    EXPECT_NE(log.find("GC: Back To Menu"), std::string::npos) << log;
}

// A fresh player owns no booster to choose: the developer start goes on to the match.
TEST_F(MatchRun, ADeveloperStartWithNothingToChooseGoesToTheMatch) {
    const nlohmann::json dump = Run("--match computer", "", 420);
    EXPECT_NE(log.find("no booster to choose"), std::string::npos) << log;
    EXPECT_TRUE(Active(dump, "GameCanvas"));
}

}  // namespace
