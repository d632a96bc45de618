// Two game processes in a duel on a private Redis server, held to real time, each reaching
// the match from the home screen: their heartbeats across time zones, one of them killed, and
// one cut off from the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "app/tests/GameRun.h"
#include "app/tests/TcpCutProxy.h"
#include "app/tests/TwoGameDuel.h"
#include "engine/tests/TempDir.h"
#include "framework/time/DateTime.h"

namespace {

using namespace std::chrono_literals;
using two_games::Clock;
using two_games::GameProcess;
using two_games::TwoGameDuel;

// The first component of a type in a dump (a failure when there is none).
nlohmann::json Component(const nlohmann::json& dump, const std::string& type) {
    nlohmann::json c = gametest::FirstComponent(dump, type);
    EXPECT_FALSE(c.is_null()) << "no " << type;
    return c.is_null() ? nlohmann::json::object() : c;
}

nlohmann::json Parse(const std::filesystem::path& file) {
    std::ifstream in(file);
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << file;
    return j.is_discarded() ? nlohmann::json::object() : j;
}

// The pause changes a process logged, in order (for failure messages).
std::string PauseLines(const GameProcess& p) {
    std::string out = "\npause changes of " + p.Name() + ":";
    const std::string log = p.LogText();
    for (size_t at = log.find("GE: Game paused: "); at != std::string::npos; at = log.find("GE: Game paused: ", at + 1))
        out += log.compare(at + 17, 4, "True") == 0 ? " T" : " F";
    return out;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

constexpr const char* kPaused = "GE: Game paused: True";
constexpr const char* kResumed = "GE: Game paused: False";
constexpr const char* kHidden = "ConnectionIssues: overlay hidden";

class PresenceDuel : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!TwoGameDuel::Available()) GTEST_SKIP() << "redis-server is not installed";
        ASSERT_TRUE(duel.Start()) << duel.MatcherLog();
        ASSERT_TRUE(duel.MakeReturningPlayer(a, 3)) << a.Tail();
        ASSERT_TRUE(duel.MakeReturningPlayer(b, 3)) << b.Tail();
    }
    // Both search from the home screen and meet: the match's id.
    std::string Meet() {
        const std::string id = TwoGameDuel::BothInTheMatch(a, b);
        EXPECT_FALSE(id.empty()) << a.Tail() << b.Tail() << duel.MatcherLog();
        return id;
    }

    TempDir dir;
    TwoGameDuel duel{dir.Path()};
    GameProcess a{dir.Path(), "a"}, b{dir.Path(), "b"};
};

// A in UTC, B nine hours ahead: the heartbeat holds for over a minute, and every moment
// written is the true UTC instant five seconds after the writer's now.
TEST_F(PresenceDuel, HeartbeatsAcrossTimeZonesKeepTheMatchGoing) {
    ASSERT_TRUE(a.Start(TwoGameDuel::RealtimeArgs(60 * 110), duel.GameEnv("UTC"), TwoGameDuel::SearchInput()));
    ASSERT_TRUE(b.Start(TwoGameDuel::RealtimeArgs(60 * 110), duel.GameEnv("Asia/Tokyo"), TwoGameDuel::SearchInput()));
    const std::string id = Meet();
    ASSERT_FALSE(id.empty());
    const std::string path = "production/alives/" + id + "/time";
    int moments = 0;
    std::int64_t last = 0;
    const auto end = Clock::now() + 62s;
    while (Clock::now() < end && a.Running() && b.Running()) {
        if (auto v = duel.Read(path); v && v->IsInt() && v->AsInt() != last) {
            last = v->AsInt();
            const DateTime moment = DateTime::FromBinary(last);
            EXPECT_EQ(moment.Kind(), DateTimeKind::Utc);
            const double ahead = (moment - DateTime::UtcNow()).TotalSeconds();
            EXPECT_GT(ahead, 4.0) << "moment " << moments;
            EXPECT_LE(ahead, 5.0 + 1.0) << "moment " << moments;
            ++moments;
        }
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(Clock::now() >= end) << "a game ended early" << a.Tail() << b.Tail();
    // A minute of 5 s heartbeats (each a little longer than 5 s).
    EXPECT_GE(moments, 10);
    EXPECT_EQ(a.LogText().find(kPaused), std::string::npos) << a.Tail();
    EXPECT_EQ(b.LogText().find(kPaused), std::string::npos) << b.Tail();
}

// B is killed mid-match: A pauses once its own flag stands alone, shows the overlay, and
// after the match's 45 s takes the technical win, writing the finished record once.
TEST_F(PresenceDuel, AKilledOpponentGivesTheTechnicalWinAfterTheBudget) {
    const long snapshot = 60 * 48;
    std::vector<std::string> args = TwoGameDuel::RealtimeArgs(60 * 100);
    args.insert(args.end(), {"--snapshot-at", std::to_string(snapshot)});
    ASSERT_TRUE(a.Start(args, duel.GameEnv("UTC"), TwoGameDuel::SearchInput()));
    ASSERT_TRUE(b.Start(TwoGameDuel::RealtimeArgs(60 * 100), duel.GameEnv("UTC"), TwoGameDuel::SearchInput()));
    const std::string id = Meet();
    ASSERT_FALSE(id.empty());
    // B goes 30 s into A's run, with the heartbeat going.
    std::this_thread::sleep_until(a.Started() + 30s);
    ASSERT_EQ(a.LogText().find(kPaused), std::string::npos) << a.Tail();
    const size_t from = a.LogText().size();
    const auto killed = Clock::now();
    b.Kill();
    auto paused = a.WaitForLog(kPaused, 90s, from);
    ASSERT_TRUE(paused) << a.Tail();
    // The next heartbeat moment, then 3 s of frames with the own flag alone; the snapshot's
    // frame (below) bounds it in frames: B goes by A's frame 1800 at the latest, the heartbeat's
    // 5 s plus its tick and the 3 s take no more than 540 frames, and the snapshot at 2880
    // shows the pause. (A loaded machine's frames keep no pace with the wall clock.)
    EXPECT_GE(Seconds(*paused - killed), 3.0 - 0.5);
    // The technical win once the budget's 45 s of frames are spent: no fewer wall seconds
    // (frames never run ahead of the wall clock by more than the one second they catch up).
    const std::string mark = "MatchDataManager: game " + id + " marked finished";
    auto won = a.WaitForLog(mark, 300s, from);
    ASSERT_TRUE(won) << a.Tail();
    EXPECT_GE(Seconds(*won - *paused), 45.0 - 1.0);
    EXPECT_EQ(a.Wait(), 0) << a.Tail();

    const nlohmann::json mid = Parse(a.Snapshot(".json", snapshot));
    nlohmann::json overlay = Component(mid, "ConnectionIssues");
    EXPECT_TRUE(overlay.value("shown", false));
    EXPECT_NE(overlay.value("top", "").find("WAITING OPPONENT"), std::string::npos) << overlay;
    EXPECT_EQ(overlay.value("bottom", "").rfind("TECHNICAL WIN IN ", 0), 0u) << overlay;
    // The overlay's light panel over the board, its dark band behind the texts.
    const std::string shot = a.Snapshot(".png", snapshot).string();
    if (const char* keep = std::getenv("GAME_TEST_SHOTS"))  // a copy for a look by eye
        std::filesystem::copy_file(shot, std::filesystem::path(keep) / "presence_overlay.png",
                                   std::filesystem::copy_options::overwrite_existing);
    const gametest::Pixel panel = gametest::PixelAt(shot, 100, 1000);
    EXPECT_GT(panel.r, 200);
    EXPECT_GT(panel.g, 200);

    const nlohmann::json end = Parse(a.Dump());
    overlay = Component(end, "ConnectionIssues");
    EXPECT_LE(overlay.value("timeLeft", 99.0f), 0.0f);
    EXPECT_TRUE(Component(end, "AliveManager").value("ended", false));
    auto finished = duel.Read("production/games/" + id + "/data/gameFinished");
    ASSERT_TRUE(finished);
    EXPECT_TRUE(finished->IsBool() && finished->AsBool());
    EXPECT_NE(end.dump().find("Your opponent left. You win!"), std::string::npos);
    // One finished mark written, for the technical win.
    const std::string log = a.LogText();
    ASSERT_NE(log.find(mark), std::string::npos) << a.Tail();
    EXPECT_EQ(log.find(mark, log.find(mark) + 1), std::string::npos) << "marked finished twice";
}

// A's link to the server is cut: A pauses for its own connection, B for a quiet opponent;
// restored within the budget, both play on with what is left of it.
//
// Frames of a loaded machine run behind the wall clock while the heartbeat keeps to it, so
// the steps follow what the games do (the heartbeat's rounds, the pauses, the resumes), and
// the two runs are ended together: neither sees the other's flags stop.
TEST_F(PresenceDuel, ACutLinkPausesBothAndTheyPlayOnWhenItReturns) {
    TcpCutProxy proxy(duel.Port());
    ASSERT_TRUE(proxy.Listening());
    const std::string viaProxy = "redis://127.0.0.1:" + std::to_string(proxy.Port());
    const std::vector<std::string> args = TwoGameDuel::RealtimeArgs(60 * 600);  // ended by the test
    ASSERT_TRUE(a.Start(args, duel.GameEnv("UTC", viaProxy), TwoGameDuel::SearchInput()));
    ASSERT_TRUE(b.Start(args, duel.GameEnv("UTC"), TwoGameDuel::SearchInput()));
    const std::string id = Meet();
    ASSERT_FALSE(id.empty());
    // The heartbeat going, with a few rounds behind it.
    ASSERT_TRUE(duel.WaitForHeartbeats(id, 3, 90s)) << a.Tail() << b.Tail();
    ASSERT_EQ(a.LogText().find(kPaused), std::string::npos) << a.Tail();
    ASSERT_EQ(b.LogText().find(kPaused), std::string::npos) << b.Tail();
    const size_t aFrom = a.LogText().size(), bFrom = b.LogText().size();
    const auto cut = Clock::now();
    proxy.Cut(true);
    auto aPaused = a.WaitForLog(kPaused, 90s, aFrom);
    auto bPaused = b.WaitForLog(kPaused, 90s, bFrom);
    ASSERT_TRUE(aPaused) << a.Tail();
    ASSERT_TRUE(bPaused) << b.Tail();
    // Paused a while (the budget runs), then the link returns.
    std::this_thread::sleep_until(std::max(*aPaused, *bPaused) + 8s);
    proxy.Cut(false);
    const auto restored = Clock::now();
    // Play goes on after each one's pause, within what is left of the budget (45 s of each
    // game's frames, which a loaded machine runs behind the wall clock).
    auto aResumed = a.WaitForLog(kResumed, 90s, a.LogText().find(kPaused, aFrom));
    auto bResumed = b.WaitForLog(kResumed, 90s, b.LogText().find(kPaused, bFrom));
    EXPECT_TRUE(aResumed) << a.Tail();
    EXPECT_TRUE(bResumed) << b.Tail();
    ASSERT_TRUE(aResumed && bResumed);
    // And goes on: two more rounds of the heartbeat before both runs are ended, and each
    // overlay has played out after its last pause (in its own frames, which a loaded machine
    // runs behind the heartbeat).
    EXPECT_TRUE(duel.WaitForHeartbeats(id, 2, 90s)) << a.Tail() << b.Tail();
    EXPECT_TRUE(a.WaitForLog(kHidden, 90s, a.LogText().rfind(kPaused))) << a.Tail();
    EXPECT_TRUE(b.WaitForLog(kHidden, 90s, b.LogText().rfind(kPaused))) << b.Tail();
    a.AskToQuit();
    b.AskToQuit();
    EXPECT_EQ(a.Wait(), 0) << a.Tail();
    EXPECT_EQ(b.Wait(), 0) << b.Tail();

    struct Side {
        GameProcess* p;
        Clock::time_point paused, resumed;
        const char* reason;  // what the overlay showed for the pause
    };
    for (const Side& s : {Side{&a, *aPaused, *aResumed, "TRYING TO RECONNECT"},
                          Side{&b, *bPaused, *bResumed, "WAITING OPPONENT"}}) {
        SCOPED_TRACE(s.p->Name());
        // Resumed once the link was back, before the budget ran out (the match went on).
        EXPECT_GT(s.resumed, restored);
        const nlohmann::json end = Parse(s.p->Dump());
        const nlohmann::json overlay = Component(end, "ConnectionIssues");
        // The overlay keeps the texts of the pause it showed.
        EXPECT_NE(overlay.value("top", "").find(s.reason), std::string::npos) << overlay << PauseLines(*s.p);
        // Spent only while paused, and what is left stays for the rest of the match.
        const double spent = 45.0 - overlay.value("timeLeft", 45.0f);
        EXPECT_LE(spent, Seconds(s.resumed - cut) + 1.0) << overlay << PauseLines(*s.p);
        EXPECT_GE(spent, 1.0) << overlay;
        // A finds its link lost at its next heartbeat write, B its own flag alone after the
        // next heartbeat; each pauses 3 s of its frames later, while the link is still cut.
        // (How many frames each step takes is checked frame by frame in AliveManagerTest: a
        // loaded machine's frames keep no pace with the wall clock.)
        EXPECT_GE(Seconds(s.paused - cut), 3.0 - 0.5);
        EXPECT_LT(s.paused, restored);
        EXPECT_FALSE(overlay.value("paused", true)) << PauseLines(*s.p);
        EXPECT_FALSE(overlay.value("shown", true)) << PauseLines(*s.p);
        const nlohmann::json presence = Component(end, "AliveManager");
        EXPECT_TRUE(presence.value("watching", false)) << "the match went on";
        EXPECT_FALSE(presence.value("ended", true));
    }
    auto finished = duel.Read("production/games/" + id + "/data/gameFinished");
    EXPECT_FALSE(finished && finished->IsBool() && finished->AsBool());
}

}  // namespace
