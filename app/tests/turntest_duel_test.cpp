// The online turn test between two game processes on a private Redis server with the matching
// service, held to real time: each player opens the developer menu and its turn test, the two
// meet, and the match record's turns pass on the turn timer. The matcher gives each match 3 s:
// the turn-holder shows 2, 1, 0, then passes the turn with 30 s and writes the record once; the
// other device counts the same and passes nothing. The roll button is on only for the holder.
// A pause (the other device stopped, so presence pauses the match) holds the timer only on
// the device whose opponent has the turn.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "app/DebugPanelWiring.h"
#include "app/DevTestersWiring.h"
#include "app/DevToolsWiring.h"
#include "app/HacksWiring.h"
#include "app/tests/TwoGameDuel.h"
#include "devtools/menu/DevMenu.h"
#include "engine/Engine.h"
#include "engine/tests/TempDir.h"
#include "gameflow/flow/GameFlow.h"

namespace {

using namespace std::chrono_literals;
using two_games::GameProcess;
using two_games::TwoGameDuel;

// The shipped remote settings with 3 s turns, as the matcher reads them.
std::string ThreeSecondTurns(TempDir& dir) {
    nlohmann::json shipped = nlohmann::json::parse(
        std::ifstream(std::string(GAME_RESOURCES_DIR) + "/RemoteConfig/RemoteConfigSettings.json"));
    auto& defaults = shipped["DefaultsDictionary"];
    for (std::size_t i = 0; i < defaults["_keys"].size(); ++i) {
        if (defaults["_keys"][i] != "INGAME_DATA") continue;
        nlohmann::json& value = defaults["_values"][i]["StringValue"];
        nlohmann::json model = value.is_string() ? nlohmann::json::parse(value.get<std::string>()) : value;
        model["TURN_MAX_TIME"] = 3;
        value = value.is_string() ? nlohmann::json(model.dump()) : model;
    }
    dir.Write("matcher-settings.json", shipped.dump());
    return (dir.Path() / "matcher-settings.json").string();
}

// The developer menu's "TurnTest" entry on a 1080x1920 screen (origin bottom left), from the
// menu's layout: two columns of 130-high rows under a 200-high title.
std::string EntryTap(int frame) {
    GameFlow_Template::SetDevelopmentBuild(true);
    engine::Engine eng;  // the wiring registers scenes
    // The developer tools' wiring in the game's order, so the entries stand where the game puts them.
    WireDevTools();
    WireDebugPanel();
    WireDevTesters();
    WireHacks();
    const std::vector<DevMenu::Entry> entries = DevMenu::Entries();
    DevMenu::ResetEntries();
    std::size_t index = entries.size();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].label == "TurnTest") index = i;
    EXPECT_LT(index, entries.size());
    const int rows = static_cast<int>((entries.size() + 1) / 2);
    const float height = 240 + 130.f * rows + 150;
    const float x = 540 + (static_cast<float>(index % 2) - 0.5f) * 460;
    const float y = 960 + height / 2 - (200 + 130 * (static_cast<float>(index / 2) + 0.5f));
    return std::to_string(frame) + " tap " + std::to_string(static_cast<int>(x)) + " " +
           std::to_string(static_cast<int>(y)) + "\n";
}

// How often `text` shows in `log` from `from` on (to `to`).
int Count(const std::string& log, const std::string& text, std::size_t from = 0, std::size_t to = std::string::npos) {
    int n = 0;
    for (std::size_t at = log.find(text, from); at != std::string::npos && at < to; at = log.find(text, at + 1)) ++n;
    return n;
}

// The turn-time lines of `log` from `from` on, as the numbers shown.
std::vector<int> Shown(const std::string& log, std::size_t from, std::size_t to = std::string::npos) {
    std::vector<int> out;
    const std::string key = "TestGame: turn time ";
    for (std::size_t at = log.find(key, from); at != std::string::npos && at < to; at = log.find(key, at + 1))
        out.push_back(std::stoi(log.substr(at + key.size())));
    return out;
}

class TurnTestDuel : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!TwoGameDuel::Available()) GTEST_SKIP() << "redis-server is not installed";
        ASSERT_TRUE(duel.Start(ThreeSecondTurns(dir))) << duel.MatcherLog();
        ASSERT_TRUE(duel.MakeReturningPlayer(a, 3)) << a.Tail();
        ASSERT_TRUE(duel.MakeReturningPlayer(b, 3)) << b.Tail();
    }
    // Waits until `p` logged `text` after its first `from` characters: where it starts.
    std::size_t WaitFor(const GameProcess& p, const std::string& text, std::size_t from = 0,
                        std::chrono::seconds limit = 60s) {
        EXPECT_TRUE(p.WaitForLog(text, limit, from)) << "no '" << text << "'" << p.Tail();
        const std::size_t at = p.LogText().find(text, from);
        return at == std::string::npos ? p.LogText().size() : at;
    }

    TempDir dir;
    TwoGameDuel duel{dir.Path()};
    GameProcess a{dir.Path(), "a"}, b{dir.Path(), "b"};
};

TEST_F(TurnTestDuel, TheHoldersTimerPassesTheTurnOnceAndAPauseHoldsOnlyTheOpponentsTimer) {
    const std::string input = "420 key F10\n" + EntryTap(450);
    ASSERT_TRUE(a.Start(TwoGameDuel::RealtimeArgs(60 * 240), duel.GameEnv(), input));
    ASSERT_TRUE(b.Start(TwoGameDuel::RealtimeArgs(60 * 240), duel.GameEnv(), input));
    WaitFor(a, "TestGame: match ", 0, 120s);
    WaitFor(b, "TestGame: match ", 0, 60s);
    // The holder is the one whose first turn is its own.
    WaitFor(a, ", roll button ", 0, 10s);
    const bool aHolds = a.LogText().find("TestGame: my turn, 3 s, roll button on") != std::string::npos;
    GameProcess& holder = aHolds ? a : b;
    GameProcess& other = aHolds ? b : a;
    const std::size_t hTurn = WaitFor(holder, "TestGame: my turn, 3 s, roll button on");
    const std::size_t oTurn = WaitFor(other, "TestGame: the opponent's turn, 3 s, roll button off");

    // The holder: 2, 1, 0, then the record goes out once with the other player and 30 s.
    // A copy of the record that reaches a device late (a busy machine) sets its turn up
    // again from the record's 3 s, logging the turn line anew: the count runs from the last.
    const std::size_t sent = WaitFor(holder, "TestGame: match record sent, turn of ", hTurn);
    const std::size_t hLast = holder.LogText().rfind("TestGame: my turn, 3 s, roll button on", sent);
    EXPECT_EQ(Shown(holder.LogText(), hLast, sent), (std::vector<int>{2, 1, 0}));
    // The other device counts the same down and passes nothing; then its own turn comes.
    const std::size_t oMine = WaitFor(other, "TestGame: my turn, 30 s, roll button on", oTurn);
    const std::size_t oLast = other.LogText().rfind("TestGame: the opponent's turn, 3 s, roll button off", oMine);
    EXPECT_EQ(Shown(other.LogText(), oLast, oMine), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(Count(other.LogText(), "TestGame: match record sent", 0, oMine), 0);
    const std::size_t hTheirs = WaitFor(holder, "TestGame: the opponent's turn, 30 s, roll button off", sent);
    EXPECT_EQ(Count(holder.LogText(), "TestGame: match record sent", 0, hTheirs), 1);
    const std::string log = holder.LogText();
    const std::size_t at = log.find("TestGame: match ") + 16;
    const std::string game = log.substr(at, log.find(',', at) - at);
    auto data = duel.Read("production/games/" + game + "/data");
    ASSERT_TRUE(data) << game;
    EXPECT_EQ(data->At({"turnTime"}).AsDouble(), 30);
    EXPECT_NE(data->At({"player"}).AsString(), "");

    // The other device now holds the turn (30 s). The holder stopped: the other pauses, and
    // its own timer goes on.
    const pid_t holderPid = holder.Pid();
    ASSERT_GT(holderPid, 0);
    std::size_t from = other.LogText().size();
    ::kill(holderPid, SIGSTOP);
    const std::size_t otherPaused = WaitFor(other, "GE: Game paused: True", from, 60s);
    WaitFor(other, "TestGame: turn time ", otherPaused, 10s);
    EXPECT_EQ(Count(other.LogText(), "TestGame: turn timer held", otherPaused), 0);
    ::kill(holderPid, SIGCONT);
    WaitFor(other, "GE: Game paused: False", otherPaused, 60s);

    // The other stopped in turn: the first device pauses, and the timer of its opponent's turn
    // holds until the pause is over.
    const pid_t otherPid = other.Pid();
    from = holder.LogText().size();
    ::kill(otherPid, SIGSTOP);
    const std::size_t holderPaused = WaitFor(holder, "GE: Game paused: True", from, 60s);
    const std::size_t held = WaitFor(holder, "TestGame: turn timer held", holderPaused, 10s);
    std::this_thread::sleep_for(3s);
    EXPECT_TRUE(Shown(holder.LogText(), held).empty()) << "the opponent's turn ran on in a pause";
    ::kill(otherPid, SIGCONT);
    const std::size_t resumed = WaitFor(holder, "TestGame: turn timer running", held, 60s);
    WaitFor(holder, "TestGame: turn time ", resumed, 10s);

    a.AskToQuit();
    b.AskToQuit();
    EXPECT_EQ(a.Wait(), 0) << a.Tail();
    EXPECT_EQ(b.Wait(), 0) << b.Tail();
    // At the end each dump tells whose turn it is: the roll button is on only there.
    for (GameProcess* p : {&a, &b}) {
        const nlohmann::json c = gametest::RequireComponent(gametest::LoadDump(p->Dump()), "TestGameController");
        EXPECT_EQ(c["rollInteractable"], c["localTurn"]) << p->Name() << c;
    }
}

}  // namespace
