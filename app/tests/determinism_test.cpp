// Two headless runs of the game binary with the same arguments and data give the same
// state dump and screenshot.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Outcome {
    std::string dump, shot;
};

Outcome RunGame(const fs::path& dir, int frames, const std::string& extra = "") {
    fs::path data = dir / "data";
    fs::remove_all(data);
    fs::create_directories(data);
    std::string cmd = std::string(GAME_BINARY) + " --headless --frames " + std::to_string(frames) + extra +
                      " --data-dir " + data.string() + " --dump-state " + (dir / "dump.json").string() +
                      " --screenshot " + (dir / "shot.png").string() + " > " +
                      (dir / "log.txt").string() + " 2>&1";
    int rc = std::system(cmd.c_str());
    EXPECT_EQ(rc, 0) << Slurp(dir / "log.txt");
    return {Slurp(dir / "dump.json"), Slurp(dir / "shot.png")};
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
