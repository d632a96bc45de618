// Two newcomers climb to the rank where matchmaking opens and meet there: two `game` processes,
// each from a fresh data folder on a private Redis server with the matching and account
// services, with scripted input only. Each player's road is a few runs of the binary on its own
// data folder, as a player closes and reopens the game:
//
//   1. the first start makes the guest account and leads into the first tutorial match; the
//      player closes the game once the match is on (the next start books it as lost);
//   2. the next start walks the tutorial's matches against the computer by finger, to the home
//      screen past the tutorial; the script is the one a finger wrote on a third player of the
//      same road, played in this process (the game's frames follow the same road from the same
//      state, so the frame-numbered script leads both binaries as it led the finger);
//   3. a start at real time searches from the home screen: both meet through the matcher.
//
// On the way the result panels and the home screen show the experience and rank the shipped
// tables give.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/tests/ExperienceTables.h"
#include "app/tests/GameRun.h"
#include "app/tests/TutorialWalk.h"
#include "app/tests/TwoGameDuel.h"
#include "engine/Engine.h"
#include "engine/Screen.h"
#include "engine/tests/TempDir.h"
#include "framework/GEvents.h"
#include "framework/save/CipherSettings.h"
#include "gameflow/flow/GameFlow.h"
#include "progression/challengescreens/ChallengesPopUp.h"
#include "progression/chest/ChestPopUp.h"
#include "tutorial/screen/AvatarTip.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;
using namespace tutorialwalk;
using two_games::GameProcess;
using two_games::TwoGameDuel;

using experiencetables::Figures;
using experiencetables::Tables;

// The rank from which a search pairs players instead of meeting the computer (rank 1 always
// meets the coach).
constexpr int kMatchmakingRank = 2;

// The result panel's experience counter.
constexpr const char* kPanelAmount = "Trophies/Amount";

class ExperienceMeet : public ::testing::Test {
  protected:
    void TearDown() override {
        engine::Screen::Reset();
        for (const auto& [k, old] : saved_) {
            if (old)
                ::setenv(k.c_str(), old->c_str(), 1);
            else
                ::unsetenv(k.c_str());
        }
        ::tzset();
        // GAME_TEST_SHOTS names a folder that keeps the players' last screens and logs.
        if (const char* keep = std::getenv("GAME_TEST_SHOTS"))
            for (const auto& f : fs::directory_iterator(dir.Path()))
                if (f.path().extension() == ".png" || f.path().extension() == ".log")
                    fs::copy_file(f.path(), fs::path(keep) / ("meet-" + f.path().filename().string()),
                                  fs::copy_options::overwrite_existing);
    }

    // This process plays on the server as the binaries do (time zone, language).
    void UseTheServer(const TwoGameDuel& duel) {
        for (const auto& [k, v] : duel.GameEnv()) {
            const char* old = std::getenv(k.c_str());
            saved_[k] = old ? std::optional<std::string>(old) : std::nullopt;
            ::setenv(k.c_str(), v.c_str(), 1);
        }
        ::tzset();
    }

    // The first start: the guest account, then the first tutorial match, where the player
    // closes the game (once presence watches the match, its session is on disk).
    static ::testing::AssertionResult FirstStart(const TwoGameDuel& duel, GameProcess& p) {
        if (!p.Start({"--headless", "--frames", "100000"}, duel.GameEnv()))
            return ::testing::AssertionFailure() << "no start";
        if (!p.WaitForLog("AliveManager: watching match", 120s)) {
            p.Kill();
            return ::testing::AssertionFailure() << "no first match\n" << p.Tail();
        }
        if (const int rc = p.Terminate(); rc != 0) return ::testing::AssertionFailure() << "exit " << rc << p.Tail();
        const std::string log = p.LogText();
        if (log.find("FirebaseDB: acting as the login of ") == std::string::npos ||
            log.find("Match: against Coach") == std::string::npos)
            return ::testing::AssertionFailure() << "not the newcomer's road\n" << p.Tail();
        return ::testing::AssertionSuccess();
    }

    // The walk, in this process, on `data`: the finger's script and the frames it stopped at.
    int RunWalk(Walk& walk, const fs::path& data) {
        return tutorialwalk::RunWalk(walk, data.string(), {}, [this] { WatchResultPanel(); });
    }
    // The frame each result panel first shows its button, and the experience it counted.
    void WatchResultPanel() {
        const InGameUIController* ui = Screen();
        const bool ready = ui && ui->resultPanel && ui->resultPanel->closeButton &&
                           ui->resultPanel->closeButton->ActiveInHierarchy() && ui->resultPanel->trophies.amount;
        if (ready && !panelShown) {
            panels.push_back(ui->resultPanel->trophies.amount->text());
            panelFrames.push_back(static_cast<long>(engine::Time::FrameCount()));
        }
        panelShown = ready;
    }

    TempDir dir;
    std::vector<std::string> panels;
    std::vector<long> panelFrames;
    bool panelShown = false;

  private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// The text an active label shows on the object whose path holds `within` and ends with `end`
// ("" when there is none).
std::string TextAt(const nlohmann::json& dump, const std::string& within, const std::string& end) {
    for (const auto& s : dump["scenes"])
        for (const auto& o : s["objects"]) {
            const std::string path = o.value("path", std::string());
            if (!o.value("activeInHierarchy", false) || path.find(within) == std::string::npos || !path.ends_with(end))
                continue;
            for (const auto& c : o["components"])
                if (c.contains("text")) return c.value("text", std::string());
        }
    return {};
}

// The challenge track, when it shows.
const ChallengesPopUp* Track() {
    const auto* track = engine::FindObjectOfType<ChallengesPopUp>();
    return track && track->gameObject()->ActiveInHierarchy() ? track : nullptr;
}

bool TrackShown(const nlohmann::json& dump) {
    for (const auto& [path, c] : gametest::Components(dump, "ChallengesPopUp"))
        if (const nlohmann::json* o = gametest::FindObject(dump, path); o && o->value("activeInHierarchy", false))
            return true;
    return false;
}

// What the home screen's dump shows: the arenas card's rank, the bar's level and the
// experience label.
Figures HomeFigures(const nlohmann::json& dump, const Tables& tables) {
    const nlohmann::json arenas = gametest::RequireComponent(dump, "ArenasUIController");
    const nlohmann::json progress = gametest::RequireComponent(dump, "UIProgressionSystem");
    Figures f;
    f.rank = arenas.value("rank", 0);
    EXPECT_EQ(progress.value("level", std::string()), std::to_string(f.rank)) << progress;
    EXPECT_EQ(progress.value("nextLevel", std::string()), std::to_string(f.rank + 1)) << progress;
    EXPECT_EQ(arenas.value("title", std::string()).rfind(std::to_string(f.rank) + ". ", 0), 0u) << arenas;
    // The experience at which the rank ends.
    EXPECT_EQ(arenas.value("nextLevelAmount", std::string()), std::to_string(Tables::At(tables.next, f.rank)))
        << arenas;
    const std::string exp = TextAt(dump, "", "/Exp");
    f.exp = exp.empty() ? -1 : std::stoi(exp);
    return f;
}

TEST_F(ExperienceMeet, TwoNewcomersClimbToTheMatchmakingRankAndMeetThroughTheMatcher) {
    if (!TwoGameDuel::Available()) GTEST_SKIP() << "redis-server is not installed";
    const Tables tables = Tables::Shipped();
    ASSERT_GE(tables.next.size(), 3u);

    // The figures the tables give along the road: the match closed at the first start booked
    // as lost, then the three tutorial wins, the third one ending the tutorial before it is
    // merged (from then on the floor of rank 2 holds).
    const auto merge = [&tables](Figures f, int change, bool tutorialDone) { return tables.Merge(f, change, tutorialDone); };
    Figures f = merge({}, -Tables::At(tables.lose, 1), false);
    const Figures afterClosing = f;
    std::vector<Figures> wins;
    for (int win = 0; win < 3; ++win) wins.push_back(f = merge(f, Tables::At(tables.win, f.rank), win == 2));
    // The shipped tables reach the matchmaking rank with the tutorial's matches: no duel
    // against the computer is needed past them.
    ASSERT_GE(wins.back().rank, kMatchmakingRank) << "the road needs duels won against the computer";
    ASSERT_LT(wins[1].rank, kMatchmakingRank) << "the tables open matchmaking inside the tutorial";

    TwoGameDuel duel(dir.Path());
    ASSERT_TRUE(duel.Start()) << duel.MatcherLog();
    GameProcess a(dir.Path(), "a"), b(dir.Path(), "b"), finger(dir.Path(), "finger");

    // 1. The first start of the two players and of the finger's player.
    ASSERT_TRUE(FirstStart(duel, a));
    ASSERT_TRUE(FirstStart(duel, b));
    ASSERT_TRUE(FirstStart(duel, finger));

    // 2. The finger's walk through the tutorial, in this process on the finger's data folder.
    UseTheServer(duel);
    Road road;
    ASSERT_NO_FATAL_FAILURE(road.Plan());
    ScriptFinger script;
    Walk walk(script, {.frameBudget = 3000});
    road.AddMatch(walk, 0);
    road.AddMatch(walk, 1);
    road.AddBoosterLesson(walk);
    road.AddMatch(walk, 2);
    // The tutorial's wins reached the challenge's first step: the start-up opens the track,
    // and does at every start while the step waits. The player claims it (the chest shows the
    // coins and closes by itself), then closes the track.
    walk.Add({"the challenge track the start-up opened, its first step waiting",
              [] {
                  const ChallengesPopUp* track = Track();
                  return track && track->Interactable() && Ready(track->closeBtn.Get()) && !track->rewardsUI.empty() &&
                         track->rewardsUI.front().Get() && Ready(track->rewardsUI.front().Get()->button.Get());
              },
              [](Walk& w) {
                  EXPECT_EQ(LiveStep(), 4);
                  if (auto p = CentreOf(Track()->rewardsUI.front().Get()->button.Get()->gameObject())) w.Tap(*p);
              }});
    walk.Add({"the track after the chest",
              [] {
                  const ChallengesPopUp* track = Track();
                  const auto* chest = engine::FindObjectOfType<ChestPopUp>();
                  const Profile* p = GameFlow_Template::i()->Profile.get();
                  return track && track->Interactable() && Ready(track->closeBtn.Get()) && p &&
                         p->RewardsClaimed().size() == 1 && !(chest && chest->gameObject()->ActiveInHierarchy());
              },
              [](Walk& w) {
                  if (auto p = CentreOf(Track()->closeBtn.Get()->gameObject())) w.Tap(*p);
              }});
    walk.Add({"the avatar tip over the home screen",
              [] {
                  const auto* tip = engine::FindObjectOfType<AvatarTipController>();
                  return tip && tip->Showing();
              },
              [](Walk& w) { w.Escape(); }});
    walk.Add({"the home screen's play button",
              [] {
                  const auto* tip = engine::FindObjectOfType<AvatarTipController>();
                  const MenuController* menu = MenuController::i();
                  return ActiveScene() == "Menu" && menu && Ready(menu->multiPlayerButton.Get()) &&
                         !(tip && tip->Showing());
              },
              {}});
    ASSERT_EQ(RunWalk(walk, finger.Data()), 0);
    ASSERT_EQ(walk.failure, "") << "reached: " << (walk.reached.empty() ? "nothing" : walk.reached.back());
    ASSERT_EQ(panels.size(), 3u);

    // The same script replayed by both binaries, each on its own data folder, with the state
    // at each result panel and at the end, on the home screen.
    const long end = walk.reachedFrame.back() + 30;
    std::vector<std::string> args{"--headless", "--frames", std::to_string(end)};
    for (long frame : panelFrames) args.insert(args.end(), {"--snapshot-at", std::to_string(frame)});
    ASSERT_TRUE(a.Start(args, duel.GameEnv(), script.Script()));
    ASSERT_TRUE(b.Start(args, duel.GameEnv(), script.Script()));
    ASSERT_EQ(a.Wait(), 0) << a.Tail();
    ASSERT_EQ(b.Wait(), 0) << b.Tail();
    for (GameProcess* p : {&a, &b}) {
        SCOPED_TRACE(p->Name());
        // Each panel counted what its match booked, as the finger's panels did.
        int before = afterClosing.exp;
        for (std::size_t i = 0; i < panelFrames.size(); ++i) {
            const nlohmann::json shot = gametest::LoadDump(p->Snapshot(".json", panelFrames[i]));
            const int booked = wins[i].exp - before;
            before = wins[i].exp;
            const std::string shown = (booked < 0 ? "-" : booked > 0 ? "+" : "") + std::to_string(std::abs(booked));
            EXPECT_EQ(panels[i], shown) << "match " << i + 1;
            EXPECT_EQ(TextAt(shot, "GameResultPanel", kPanelAmount), shown) << "match " << i + 1;
        }
        const nlohmann::json home = gametest::LoadDump(p->Dump());
        ASSERT_EQ(home["activeScene"], "Menu") << p->Tail();
        EXPECT_EQ(gametest::RequireComponent(home, "GameFlow_Template").value("tutorialStep", -1), 4);
        const Figures shown = HomeFigures(home, tables);
        EXPECT_EQ(shown.rank, wins.back().rank);
        EXPECT_EQ(shown.exp, wins.back().exp);
        // The step claimed, the track and the avatar tip closed.
        EXPECT_EQ(gametest::RequireComponent(home, "ChallengesUIController").value("claimed", -1), 1);
        EXPECT_FALSE(TrackShown(home));
        EXPECT_FALSE(gametest::RequireComponent(home, "AvatarTipController").value("showing", true));
    }

    // 3. Both start again, at real time, and search from the home screen (its play button, then
    // the booster card's Play): the home screen shows the same figures after the restart, with
    // nothing over it, and the two meet in one match of the matcher's.
    std::vector<std::string> search = TwoGameDuel::RealtimeArgs(60 * 120);
    const long beforeThePlay = TwoGameDuel::kPlayFrame - 1;
    search.insert(search.end(), {"--snapshot-at", std::to_string(beforeThePlay)});
    ASSERT_TRUE(a.Start(search, duel.GameEnv(), TwoGameDuel::SearchInput()));
    ASSERT_TRUE(b.Start(search, duel.GameEnv(), TwoGameDuel::SearchInput()));
    const std::string id = TwoGameDuel::BothInTheMatch(a, b);
    ASSERT_FALSE(id.empty()) << a.Tail() << b.Tail() << duel.MatcherLog();
    a.AskToQuit();
    b.AskToQuit();
    EXPECT_EQ(a.Wait(), 0) << a.Tail();
    EXPECT_EQ(b.Wait(), 0) << b.Tail();
    for (GameProcess* p : {&a, &b}) {
        SCOPED_TRACE(p->Name());
        const nlohmann::json home = gametest::LoadDump(p->Snapshot(".json", beforeThePlay));
        ASSERT_EQ(home["activeScene"], "Menu") << p->Tail();
        const Figures shown = HomeFigures(home, tables);
        EXPECT_EQ(shown.rank, wins.back().rank);
        EXPECT_EQ(shown.exp, wins.back().exp);
        EXPECT_FALSE(TrackShown(home));
        // The search paired the two players: no computer opponent.
        const std::string log = p->LogText();
        EXPECT_NE(log.find("Match: online, id '" + id + "'"), std::string::npos) << p->Tail();
        EXPECT_EQ(log.find("Match: against"), std::string::npos) << p->Tail();
    }
    // The game the matcher made for the two.
    const auto game = duel.Read("production/games/" + id + "/data");
    ASSERT_TRUE(game.has_value()) << duel.MatcherLog();
    EXPECT_FALSE(game->Find({"isAgainstBot"})) << game->Dump();
}

}  // namespace
