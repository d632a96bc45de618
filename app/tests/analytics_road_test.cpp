// Analytics on the game binary: a fresh data folder's first run and a returning player's home
// screen write their events to "analytics.jsonl" in the data folder, the per-player
// statistics are written once the first match starts, and with the Redis database every line
// also reaches the server's analytics stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/tests/GameRun.h"
#include "app/tests/HomeFixture.h"
#include "engine/tests/TempDir.h"
#include "platform/analytics/AnalyticsClient.h"
#include "platform/database/TestRedisServer.h"

namespace {

// Each test gets its own fixture and so its own temporary folder, holding the game's data folder,
// its log and its state dump. Game() runs the binary to its end; Records() and Log() then read
// what it left on disk, so they belong after a run.
class AnalyticsRoad : public ::testing::Test {
  protected:
    int Game(std::vector<std::string> args) {
        args.insert(args.begin(), {"--headless", "--data-dir", Data().string(), "--dump-state",
                                   (dir.Path() / "state.json").string()});
        return gametest::ExecGame(GAME_EXECUTABLE, args,
                                  {.log = dir.Path() / "log.txt", .logOutput = true});
    }
    std::filesystem::path Data() const { return dir.Path() / "data"; }
    std::vector<platform::AnalyticsRecord> Records() const {
        return platform::AnalyticsClient::ReadAll(Data() / platform::AnalyticsClient::kFileName);
    }
    std::string Log() const { return gametest::ReadText(dir.Path() / "log.txt"); }
    // The state of the first component of this type in the dump.
    static nlohmann::json ComponentState(const nlohmann::json& dump, const std::string& type) {
        // Walks scenes, objects and components in dump order and returns at the first match. With
        // none the result is a null value, so a caller checks is_null() to tell an absent
        // component from a wrong field.
        for (const auto& s : dump["scenes"])
            for (const auto& o : s["objects"])
                for (const auto& c : o["components"])
                    if (c["type"] == type) return c;
        return {};
    }
    TempDir dir;
};

}  // namespace

TEST_F(AnalyticsRoad, AFreshDataFolderRecordsTheNewPlayerAndTheFirstMatch) {
    ASSERT_EQ(Game({"--frames", "900"}), 0) << Log();
    const auto records = Records();
    std::vector<std::string> events;
    // Screen records share the file, so only events are kept; the first event must be the new
    // player's even if a screen record precedes it.
    for (const auto& r : records)
        if (r.kind == "event") events.push_back(r.name);
    ASSERT_FALSE(events.empty()) << Log();
    EXPECT_EQ(events.front(), "NewUser_EN");
    EXPECT_NE(std::find(events.begin(), events.end(), "GamesPlayed_Game_001"), events.end());
    // The match scene is reported as a screen with its level.
    bool gameScreen = false;
    // rfind with position 0 can match only at the start, so this is a prefix test and whatever
    // follows EN_Game_ is accepted.
    for (const auto& r : records)
        gameScreen |=
            r.kind == "screen" && r.name.rfind("EN_Game_", 0) == 0 && r.screenClass == "GameFlow";
    EXPECT_TRUE(gameScreen);
    // The games-played event's statistics were written online (the embedded database).
    const nlohmann::json dump = gametest::LoadDump(dir.Path() / "state.json");
    const nlohmann::json stats = ComponentState(dump, "DatabaseAnalyticsManager");
    ASSERT_FALSE(stats.is_null());
    EXPECT_EQ(stats["writes"], 1);
    EXPECT_EQ(ComponentState(dump, "Analytics")["listeners"], 9);
}

TEST_F(AnalyticsRoad, TheHomeScreenSendsItsScreenEventWithTheGamesPlayed) {
    ASSERT_NO_FATAL_FAILURE(hometest::MakeReturningPlayer(Data(), 3));
    // Drops any lines left from preparing the player, so the records read below come from this run
    // alone; a missing file is no error here.
    std::filesystem::remove(Data() / platform::AnalyticsClient::kFileName);
    ASSERT_EQ(Game({"--frames", "1200", "--stop-at-menu"}), 0) << Log();
    const auto records = Records();
    const platform::AnalyticsRecord* home = nullptr;
    for (const auto& r : records)
        if (r.kind == "event" && r.name == "Screen_Home") home = &r;
    ASSERT_TRUE(home) << Log();
    ASSERT_EQ(home->parameters.size(), 1u);
    EXPECT_EQ(home->parameters[0].name, "games_played");
    // std::get throws unless the value is held as a 64-bit integer, so the type is checked along
    // with the number.
    EXPECT_EQ(std::get<std::int64_t>(home->parameters[0].value), 0);
    bool menuScreen = false;
    for (const auto& r : records) menuScreen |= r.kind == "screen" && r.name == "Menu";
    EXPECT_TRUE(menuScreen);
}

TEST_F(AnalyticsRoad, WithTheRedisDatabaseTheLinesAlsoReachTheServersStream) {
    if (!platform::TestRedisServer::Available()) GTEST_SKIP() << "redis-server is not installed";
    platform::TestRedisServer server;
    ASSERT_TRUE(server.Start());
    // Called directly because Game() passes no environment, and the server's address travels in
    // one. The server must be up before this call and stay up after the game ends, so that the
    // stream can still be read.
    ASSERT_EQ(gametest::ExecGame(GAME_EXECUTABLE,
                                 {"--headless", "--frames", "900", "--data-dir", Data().string()},
                                 {.log = dir.Path() / "log.txt",
                                  .env = {"GAME_DATABASE_URL=" + server.Url()},
                                  .logOutput = true}),
              0)
        << Log();
    std::vector<std::string> fileLines;
    {
        std::ifstream in(Data() / platform::AnalyticsClient::kFileName);
        for (std::string line; std::getline(in, line);) fileLines.push_back(line);
    }
    ASSERT_FALSE(fileLines.empty()) << Log();
    // What an operator reads from the server.
    const std::string cmd = "redis-cli -p " + std::to_string(server.Port()) +
                            " --raw XRANGE game:analytics:stream - + 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    std::vector<std::string> streamed;
    std::istringstream lines(out);
    // In raw form each entry prints its id, field name and value on separate lines. Only lines
    // opening with a brace are kept, which also drops error text that 2>&1 mixes in.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("{", 0) == 0) streamed.push_back(line);
    // Equal vectors mean the same lines in the same number and order. A failed redis-cli leaves no
    // streamed lines and fails here, since fileLines is known to hold something.
    EXPECT_EQ(streamed, fileLines);
}
