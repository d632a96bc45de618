// Start-up with a data folder the game may not change, and with cipher
// settings that cannot be used: the game binary itself, as a player starts it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/tests/GameRun.h"
#include "engine/tests/TempDir.h"

namespace {

using gametest::ReadText;

std::map<std::string, std::string> FolderBytes(const std::filesystem::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out[e.path().lexically_relative(dir).string()] = ReadText(e.path());
    return out;
}

struct GameRun {
    int exitCode = -1;
    std::string log;
};

// Runs the game headless; as an unprivileged user when `unprivileged` (root
// may write anywhere, so only another user makes a folder read-only).
GameRun StartGame(const std::vector<std::string>& args, const std::filesystem::path& logFile,
                  bool unprivileged, const std::vector<std::string>& env = {}) {
    const int code = gametest::ExecGame(GAME_BINARY, args,
                                        {.log = logFile, .env = env, .unprivileged = unprivileged});
    return {code, ReadText(logFile)};
}

TEST(DataFolder, ReadOnlyFolderStartsWithoutSavingAndKeepsTheEarlierSaves) {
    TempDir dir;
    // Others may write the log and the state beside the data folder.
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::all);
    const auto data = dir.Path() / "data";
    // A first start writes the device's pair and the cached settings.
    GameRun first = StartGame(
        {"--headless", "--frames", "120", "--screen", "270x480", "--data-dir", data.string()},
        dir.Path() / "first.log", false);
    ASSERT_EQ(first.exitCode, 0) << first.log;
    const auto before = FolderBytes(data);
    ASSERT_TRUE(before.count("credentials"));
    ASSERT_TRUE(before.count("cloud_data")) << first.log;

    // The folder is then read-only for the player.
    const bool root = ::geteuid() == 0;
    if (!root) {
        for (const auto& e : std::filesystem::recursive_directory_iterator(data))
            if (e.is_directory())
                std::filesystem::permissions(e.path(), std::filesystem::perms::owner_write,
                                             std::filesystem::perm_options::remove);
        std::filesystem::permissions(data, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::remove);
    }
    const auto state = dir.Path() / "state.json";
    GameRun second = StartGame({"--headless", "--frames", "240", "--screen", "270x480",
                                "--data-dir", data.string(), "--dump-state", state.string()},
                               dir.Path() / "second.log", true);
    if (!root)
        std::filesystem::permissions(data, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
    EXPECT_EQ(second.exitCode, 0) << second.log;
    // Every module reported and the loader finished.
    EXPECT_NE(second.log.find("VelmorController Finished"), std::string::npos) << second.log;
    EXPECT_NE(second.log.find("cannot be written; nothing of this run is saved"),
              std::string::npos)
        << second.log;
    // The player is told on the first screen.
    nlohmann::json j = nlohmann::json::parse(ReadText(state));
    bool notice = false;
    for (const auto& o : j["scenes"][0]["objects"])
        notice |= o["path"] == "SplashCanvas/SaveNotice" &&
                  o.dump().find("Saving is unavailable") != std::string::npos;
    EXPECT_TRUE(notice);
    EXPECT_EQ(FolderBytes(data), before);

    // Writable again, the next start reads the earlier saves with the old pair.
    GameRun third = StartGame(
        {"--headless", "--frames", "120", "--screen", "270x480", "--data-dir", data.string()},
        dir.Path() / "third.log", false);
    EXPECT_EQ(third.exitCode, 0);
    EXPECT_EQ(third.log.find("DATA: "), std::string::npos) << third.log;
    EXPECT_EQ(FolderBytes(data).at("credentials"), before.at("credentials"));
}

TEST(DataFolder, UnusableCipherSettingsStopTheStartBeforeAnythingIsWritten) {
    TempDir dir;
    const auto data = dir.Path() / "data";
    struct Row {
        std::vector<std::string> env;
        const char* message;
    };
    const std::vector<Row> rows{
        {{"GAME_SAVE_PASSPHRASE=ABCDEFGHIJKLMNOP", "GAME_SAVE_IV=1234567890123456"},
         "the pass phrase must have 32 characters"},
        {{"GAME_SAVE_PASSPHRASE=ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", "GAME_SAVE_IV=abcdefghijklmnop"},
         "the initialisation vector must have 16 digits"},
        {{"GAME_SAVE_IV=1234567890123456"}, "GAME_SAVE_IV is set without GAME_SAVE_PASSPHRASE"},
    };
    for (const auto& row : rows) {
        GameRun run = StartGame({"--headless", "--frames", "30", "--data-dir", data.string()},
                                dir.Path() / "run.log", false, row.env);
        EXPECT_EQ(run.exitCode, 2) << row.message;
        EXPECT_NE(run.log.find(row.message), std::string::npos) << run.log;
        EXPECT_TRUE(std::filesystem::is_empty(data)) << row.message;
    }
}

}  // namespace
