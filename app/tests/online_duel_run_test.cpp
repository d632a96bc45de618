// Two game processes on a private Redis server with the matching service: each player comes
// from the home screen (play, then the booster cards' Play), they meet and play a whole duel
// from scripted swipes, each on its own turns, every event through the server. Both end on
// the same result, with the same board, and the stored record is whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/GameRun.h"
#include "app/tests/TwoGameDuel.h"
#include "engine/tests/TempDir.h"
#include "platform/remoteconfig/tests/LoopbackHttpServer.h"

namespace {

using namespace std::chrono_literals;
using two_games::Clock;
using two_games::GameProcess;
using two_games::TwoGameDuel;

// The board's cells on a 1080x1920 screen, input origin bottom left: column c, row r from
// the top.
constexpr int kCellX0 = 132, kCellY0 = 1218, kCell = 136;

// Swipes over the cells in every direction, in an order of the seed's, one every `step`
// frames from `from` to `to`. Swipes while the opponent plays are ignored by the board. The
// bottom row is left out: the result panel's button lies over it once the duel is over.
std::string Swipes(unsigned seed, int from, int to, int step = 8) {
    struct Swap {
        int c, r, dc, dr;
    };
    std::vector<Swap> all;
    const int dirs[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
    for (int c = 0; c < 7; ++c)
        for (int r = 0; r < 6; ++r)
            for (const auto& d : dirs)
                if (c + d[0] >= 0 && c + d[0] < 7 && r + d[1] >= 0 && r + d[1] < 6)
                    all.push_back({c, r, d[0], d[1]});
    std::mt19937 rng(seed);
    std::shuffle(all.begin(), all.end(), rng);
    std::string out;
    std::size_t i = 0;
    for (int f = from; f + 3 < to; f += step, ++i) {
        const Swap& s = all[i % all.size()];
        const int x = kCellX0 + kCell * s.c, y = kCellY0 - kCell * s.r;
        const int tx = x + kCell * s.dc, ty = y - kCell * s.dr;
        out += std::to_string(f) + " down " + std::to_string(x) + " " + std::to_string(y) + "\n";
        out += std::to_string(f + 1) + " move " + std::to_string((x + tx) / 2) + " " +
               std::to_string((y + ty) / 2) + "\n";
        out += std::to_string(f + 2) + " move " + std::to_string(tx) + " " + std::to_string(ty) + "\n";
        out += std::to_string(f + 3) + " up " + std::to_string(tx) + " " + std::to_string(ty) + "\n";
    }
    return out;
}

using gametest::ShortTurns;

using gametest::ShowsText;

std::vector<int> Exchanged(std::vector<int> values) {
    for (int& v : values) v = v == 0 ? 2 : v == 2 ? 0 : v;
    return values;
}

TEST(OnlineDuelRun, TwoGamesMeetFromTheHomeScreenPlayAWholeDuelAndAgree) {
    if (!TwoGameDuel::Available()) GTEST_SKIP() << "redis-server is not installed";
    const std::string settings = ShortTurns();
    ASSERT_FALSE(settings.empty());
    LoopbackHttpServer remote({200, {{"Content-Type", "application/json"}}, settings});
    TempDir dir;
    TwoGameDuel duel(dir.Path());
    ASSERT_TRUE(duel.Start()) << duel.MatcherLog();
    GameProcess a(dir.Path(), "a"), b(dir.Path(), "b");
    ASSERT_TRUE(duel.MakeReturningPlayer(a, 3)) << a.Tail();
    ASSERT_TRUE(duel.MakeReturningPlayer(b, 3)) << b.Tail();

    auto env = duel.GameEnv();
    env.emplace_back("GAME_REMOTE_CONFIG_URL", remote.Url("/remote.json"));
    constexpr long kFrames = 60 * 240;  // an upper bound: the runs are ended with the duel
    const int swipesFrom = TwoGameDuel::kPlayFrame + 400;
    ASSERT_TRUE(a.Start(TwoGameDuel::RealtimeArgs(kFrames), env,
                        TwoGameDuel::SearchInput() + Swipes(1, swipesFrom, kFrames)));
    ASSERT_TRUE(b.Start(TwoGameDuel::RealtimeArgs(kFrames), env,
                        TwoGameDuel::SearchInput() + Swipes(2, swipesFrom, kFrames)));
    const std::string id = TwoGameDuel::BothInTheMatch(a, b);
    ASSERT_FALSE(id.empty()) << a.Tail() << b.Tail() << duel.MatcherLog();

    // The end is stored; both devices then show their result. The duel lasts a number of
    // frames, which a loaded machine runs behind the wall clock: waited for as long as both
    // runs go on (their frames are the bound).
    const std::string dataPath = "production/games/" + id + "/data";
    platform::DbValue data;
    for (;;) {
        if (auto v = duel.Read(dataPath)) data = *v;
        if (data.At({"gameFinished"}).AsBool(false) || a.Ended() || b.Ended()) break;
        std::this_thread::sleep_for(200ms);
    }
    ASSERT_TRUE(data.At({"gameFinished"}).AsBool(false)) << a.Tail() << b.Tail();
    // Each device ends its session once it has replayed the other's last events, and then
    // shows its result panel.
    constexpr const char* kSessionEnd = "GC: Player ";  // "Won.." or "Lost..."
    EXPECT_TRUE(a.WaitForLog(kSessionEnd, 30s)) << a.Tail();
    EXPECT_TRUE(b.WaitForLog(kSessionEnd, 30s)) << b.Tail();
    // The panel's entry plays on frame time, which a loaded machine runs behind the wall
    // clock: give it ample wall time before the screenshots are taken.
    std::this_thread::sleep_for(8s);
    EXPECT_EQ(a.Terminate(), 0) << a.Tail();
    EXPECT_EQ(b.Terminate(), 0) << b.Tail();
    // GAME_TEST_SHOTS names a folder that keeps the two result screens and logs (for a look).
    if (const char* keep = std::getenv("GAME_TEST_SHOTS"))
        for (const GameProcess* p : {&a, &b})
            for (const std::filesystem::path& f : {p->Shot(), p->Log()})
                std::filesystem::copy_file(f, std::filesystem::path(keep) / ("online-duel-" + f.filename().string()),
                                           std::filesystem::copy_options::overwrite_existing);

    const nlohmann::json ua = gametest::FirstComponent(gametest::LoadDump(a.Dump()), "InGameUIController");
    const nlohmann::json ub = gametest::FirstComponent(gametest::LoadDump(b.Dump()), "InGameUIController");
    ASSERT_TRUE(ua.is_object()) << a.Tail();
    ASSERT_TRUE(ub.is_object()) << b.Tail();
    constexpr int kEnd = 3;  // GameController::GameStates::End
    EXPECT_EQ(ua["state"], kEnd);
    EXPECT_EQ(ub["state"], kEnd);
    EXPECT_EQ(ua["round"], ub["round"]);
    EXPECT_EQ(ua["points"][0], ub["points"][1]);
    EXPECT_EQ(ua["points"][1], ub["points"][0]);
    EXPECT_EQ(ua["viewValues"].get<std::vector<int>>(), Exchanged(ub["viewValues"].get<std::vector<int>>()));
    // Each panel tells its own side of the one result.
    const int lead = ua["points"][0].get<int>() - ua["points"][1].get<int>();
    const std::map<const GameProcess*, std::string> verdict = {
        {&a, lead > 0 ? "You win!" : lead < 0 ? "You lose" : "Draw"},
        {&b, lead > 0 ? "You lose" : lead < 0 ? "You win!" : "Draw"}};
    for (const GameProcess* p : {&a, &b}) {
        SCOPED_TRACE(p->Name());
        const nlohmann::json dump = gametest::LoadDump(p->Dump());
        const nlohmann::json* panel = gametest::FindObject(dump, "GameCanvas/GameResultPanel");
        ASSERT_TRUE(panel);
        EXPECT_TRUE((*panel)["activeInHierarchy"].get<bool>());
        EXPECT_TRUE(ShowsText(dump, verdict.at(p))) << verdict.at(p);
        // The panel's cream card over the dimmed board, its green Continue button.
        const gametest::Shot shot(p->Shot().string());
        const gametest::Pixel card = shot.At(150, 1500), button = shot.At(540, 1480);
        EXPECT_TRUE(card.r > 220 && card.g > 210 && card.b > 180)
            << card.r << "," << card.g << "," << card.b;
        EXPECT_TRUE(button.g > button.r + 40 && button.g > button.b + 40)
            << button.r << "," << button.g << "," << button.b;
    }

    // The record as the server holds it: ids 1..n along "0".."n-1", the end written once
    // both devices were done, no "isAgainstBot".
    data = duel.Read(dataPath).value_or(platform::DbValue());
    EXPECT_TRUE(data.At({"gameFinished"}).AsBool(false));
    EXPECT_FALSE(data.Find({"isAgainstBot"}));
    const platform::DbValue& events = data.At({"events"});
    ASSERT_TRUE(events.IsMap()) << data.Dump();
    std::set<std::string> kinds;
    for (std::size_t i = 0; i < events.ChildrenCount(); ++i) {
        const platform::DbValue* e = events.Find({std::to_string(i)});
        ASSERT_TRUE(e) << "no event under " << i;
        EXPECT_EQ(e->At({"id"}).AsInt(), static_cast<std::int64_t>(i + 1));
        kinds.insert(e->At({"type"}).AsString());
    }
    // Five rounds of two turns: ended by moves or by the turn's time-out.
    EXPECT_GE(events.ChildrenCount(), 9u);
    EXPECT_TRUE(kinds.count("MatchTurnFinish")) << data.Dump();
    std::printf("duel %s: %zu events, points %s\n", id.c_str(), events.ChildrenCount(), ua["points"].dump().c_str());
}

}  // namespace
