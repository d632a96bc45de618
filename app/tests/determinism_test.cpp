// Two headless runs of the game binary with the same arguments and data give the same
// state dump and screenshot.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/tests/GameRun.h"

namespace fs = std::filesystem;

namespace {
using gametest::ReadText;

struct Outcome {
    std::string dump, shot;
};

Outcome RunGame(const fs::path& dir, int frames, const std::string& extra = "") {
    fs::path data = dir / "data";
    fs::remove_all(data);
    fs::create_directories(data);
    std::vector<std::string> args{"--headless", "--frames", std::to_string(frames)};
    for (auto& w : gametest::Words(extra)) args.push_back(w);
    args.insert(args.end(),
                {"--data-dir", data.string(), "--dump-state", (dir / "dump.json").string(),
                 "--screenshot", (dir / "shot.png").string()});
    int rc = gametest::ExecGame(GAME_BINARY, args,
                                {.log = dir / "log.txt", .logOutput = true, .leakCheck = true});
    EXPECT_EQ(rc, 0) << ReadText(dir / "log.txt");
    return {ReadText(dir / "dump.json"), ReadText(dir / "shot.png")};
}
}  // namespace

// A new player's first match is the coach match, whose id (and so its board) comes from
// the device clock: the plain start is compared until then, and a match with a pinned id
// (the developer start against the computer) through its first turns.
TEST(GameBinary, TwoHeadlessRunsGiveTheSameDumpAndScreenshot) {
    fs::path dir = fs::temp_directory_path() / ("game_repeat_" + std::to_string(getpid()));
    fs::create_directories(dir);
    struct Case {
        int frames;
        std::string extra;
    };
    const std::string pinned = " --match computer --match-id repeat-check";
    for (const Case& c : {Case{20, ""}, Case{60, ""}, Case{20, pinned}, Case{60, pinned},
                          Case{600, pinned}}) {
        SCOPED_TRACE(std::to_string(c.frames) + c.extra);
        Outcome first = RunGame(dir, c.frames, c.extra);
        Outcome second = RunGame(dir, c.frames, c.extra);
        ASSERT_FALSE(first.dump.empty());
        ASSERT_FALSE(first.shot.empty());
        EXPECT_TRUE(first.dump == second.dump) << "the state dumps differ";
        EXPECT_TRUE(first.shot == second.shot) << "the screenshots differ";
    }
    fs::remove_all(dir);
}
