#pragma once

// The match the tap tests play against the computer, planned on the rules' headless driver:
// the helpers (the shuffle, the tennis ball's aim, its cancel, its flight), swaps that charge
// the booster (with the computer's turns between) and the booster's "Activate", each with what
// the driver holds once the step has played out. A headless run turns the steps into a
// frame-numbered input script; the window run feeds them to the mouse as the match gets ready.
//
//   matchtaps::Driver driver("taps-14");
//   matchtaps::Plan plan;
//   ASSERT_NO_FATAL_FAILURE(matchtaps::PlanTheMatch(driver, &plan));
//   for (const matchtaps::Step& s : plan.steps) ...   // s.check: the board after it, if any
//
// Screen points are input pixels (origin bottom left), read from a state dump.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/tests/GameRun.h"
#include "framework/config/RemoteConfigModels.h"
#include "match3/board/StandaloneBoardController.h"
#include "match3/bot/Bot.h"
#include "match3/duel/BoosterEffects.h"
#include "match3/duel/HeadlessDriver.h"
#include "match3/duel/MatchSeed.h"
#include "match3/duel/tests/DuelFixture.h"
#include "player/boosters/BoosterBase.h"
#include "player/user/VelmorUser.h"

namespace matchtaps {

using Dir = Board::Directions;
using GS = GameController::GameStates;

// The settings the game ships as its remote defaults (what a fresh data folder plays with).
struct Shipped {
    InGame_RCSettings inGame;
    Booster_RCSettings boosters;
    Bot_RCSettings bot;
};

// The shipped defaults' document: remote key -> its value (a JSON object).
inline nlohmann::json ShippedValues() {
    const auto file = nlohmann::json::parse(
        std::ifstream(std::string(GAME_RESOURCES_DIR) + "/RemoteConfig/RemoteConfigSettings.json"));
    const auto& d = file["DefaultsDictionary"];
    nlohmann::json out = nlohmann::json::object();
    for (std::size_t i = 0; i < d["_keys"].size(); ++i)
        out[d["_keys"][i].get<std::string>()] = d["_values"][i]["StringValue"];
    return out;
}

inline const Shipped& ShippedSettings() {
    static const Shipped s = [] {
        Shipped out;
        const nlohmann::json values = ShippedValues();
        for (auto it = values.begin(); it != values.end(); ++it) {
            const std::string text = it.value().dump();
            bool read = true;
            if (it.key() == InGame_RCSettings::RC_KEY) read = ReadRemoteModel(text, out.inGame);
            if (it.key() == Booster_RCSettings::RC_KEY) read = ReadRemoteModel(text, out.boosters);
            if (it.key() == Bot_RCSettings::RC_KEY) read = ReadRemoteModel(text, out.bot);
            EXPECT_TRUE(read) << it.key() << ": " << text;
        }
        return out;
    }();
    return s;
}

// The rules' headless driver for the match the developer start plays: a fresh player (rank 4,
// the default booster) against the computer, the match id seeding the board. `inGame` stands
// for the shipped match settings when the game is served others.
class Driver {
  public:
    explicit Driver(const std::string& matchId, const InGame_RCSettings* inGame = nullptr) {
        const Shipped& s = ShippedSettings();
        Boosters::SetSettingsSource([] { return &ShippedSettings().boosters; });
        RegisterModelBoosterEffects();
        host.userId = "player";
        host.rank = 4;
        host.inGame = inGame ? *inGame : s.inGame;
        host.bot = s.bot;
        gc = std::make_unique<GameController>(host, screen, nullptr);
        screen.Attach(*gc);
        bot = std::make_unique<Bot>(*gc, screen);
        bot->SetTiming({std::chrono::milliseconds(0), false});
        gc->SetComputerOpponent(bot.get());
        GameData game;
        game.id = matchId;
        game.players[0] = VelmorUser("player", "You");
        game.players[1] = VelmorUser("computer", "Rival");
        game.players[0].SetBoosterID(VelmorUser::DEFAULT_BOOSTER);
        game.players[1].SetBoosterID(VelmorUser::DEFAULT_BOOSTER);
        game.players[0].SetLevel(4);
        game.players[1].SetLevel(4);
        game.data.player = (MatchIdHash(std::string_view(matchId)) & 1) ? "computer" : "player";
        game.data.turnTime = host.inGame.TURN_MAX_TIME;
        game.data.isAgainstBot = true;
        gc->Activate();
        gc->Initialize(game);
    }
    ~Driver() {
        bot->Stop();
        bot.reset();
        gc.reset();
    }
    // Frames until the local player may act again (the computer's turn played out).
    bool PlayUntilLocalTurn() {
        gc->Activate();
        for (int guard = 0; guard < 20000; ++guard) {
            if (gc->PlayerSide() == 0 && gc->GameState() == GS::Play && !gc->InAction()) return true;
            if (gc->GameState() == GS::Play && gc->PlayerSide() == 1)
                if (auto snap = gc->LatestSnapshot())
                    bot->WaitProcessed(snap->serial, std::chrono::seconds(10));
            screen.Frame(1.f / 60);
        }
        return false;
    }
    const Board& board() const { return gc->GetBoard(); }

    LocalDuelHost host;
    HeadlessMatchScreen screen;
    std::unique_ptr<GameController> gc;
    std::unique_ptr<Bot> bot;
};

// The valid swap whose first matches hold the most tiles of `colour` (what charges a booster),
// probed on a copy that draws from a generator of its own; the first such in x, y, direction
// order among equals.
inline bool ChargingSwap(const Board& board, int colour, int* x, int* y, Dir* d) {
    StandaloneBoardController probeController(1);
    Board probe(board);
    probe.SetController(probeController);
    int best = -1;
    for (int px = 0; px < board.width; ++px)
        for (int py = 0; py < board.height; ++py)
            for (Dir pd : {Dir::Top, Dir::Bottom, Dir::Left, Dir::Right}) {
                int score = -1;
                if (probe.Move(px, py, pd) == Board::VALID) {
                    score = 0;
                    for (const auto& m : probe.FindMatches())
                        if (m.value == colour) score += m.Count();
                }
                probe.CopyStateFrom(board);
                if (score > best) {
                    best = score;
                    *x = px, *y = py, *d = pd;
                }
            }
    return best >= 0;
}

// A point of the screen in input pixels (origin bottom left).
struct Point {
    int x = 0, y = 0;
};

// The centre of the object at `path` in a state dump, from its world position and rect.
inline std::optional<Point> CentreOf(const nlohmann::json& dump, const std::string& path) {
    const nlohmann::json* o = gametest::FindObject(dump, path);
    if (!o) return std::nullopt;
    for (const auto& c : (*o)["components"])
        if (c["type"] == "engine::RectTransform") {
            const auto& p = c["worldPosition"];
            const auto& r = c["rect"];
            return Point{static_cast<int>(std::lround(p[0].get<double>() + r[0].get<double>() + r[2].get<double>() / 2)),
                         static_cast<int>(std::lround(p[1].get<double>() + r[1].get<double>() + r[3].get<double>() / 2))};
        }
    return std::nullopt;
}

inline bool ActiveIn(const nlohmann::json& dump, const std::string& path) {
    const nlohmann::json* o = gametest::FindObject(dump, path);
    return o && (*o).value("activeInHierarchy", false);
}

inline std::string TilePath(int x, int y) {
    return "GameCanvas/Column/Board/X: " + std::to_string(x) + ", Y:" + std::to_string(y);
}

// The objects the steps tap or look at.
inline const std::string kShuffleButton = "GameCanvas/Column/Shuffle0", kTennisButton = "GameCanvas/Column/TennisBall0",
                         kCancel = "GameCanvas/Column/TennisBallCancel",
                         kActivate = "GameCanvas/Column/PlayerLeft/BoosterButton",
                         kBall = "GameCanvas/Boosters/TennisBallFlight", kDark = "GameCanvas/Column/BoardBlack";

// What the driver holds at a checkpoint, to be found on the game's screen then.
struct Checkpoint {
    std::string what;
    int frame = 0;  // of the headless run's script
    std::string board;
    std::array<int, 2> points{}, boostersPoints{};
    int player = 0, actionsLeft = 0, round = 0;
    // Objects of the screen shown (true) or hidden (false) then.
    std::vector<std::pair<std::string, bool>> shown;
};

inline Checkpoint Take(const Driver& driver, const std::string& what,
                       std::vector<std::pair<std::string, bool>> shown = {}) {
    const GameController& gc = *driver.gc;
    return {what, 0, driver.board().ToString(), gc.Points(), gc.BoostersPoints(), gc.PlayerSide(),
            gc.ActionsLeft(), gc.Round(), std::move(shown)};
}

// One step of the match: a tap on a button or a cell, a swipe from a cell, or the computer's
// turn (no input); `check` is the driver's state once it has played out, when it is looked at.
struct Step {
    enum class Kind { Shuffle, Aim, Cancel, Target, Swipe, ComputerTurn, Booster };
    Kind kind;
    Board::Cell cell{};  // Target, Swipe
    Dir dir = Dir::Top;  // Swipe
    std::optional<Checkpoint> check;
};

struct Plan {
    Checkpoint start;  // the local turn's start
    std::vector<Step> steps;
};

// The helpers, then swaps that charge the booster until it is full (the computer's turns
// between), then its button; played on the driver as planned.
inline void PlanTheMatch(Driver& driver, Plan* plan) {
    ASSERT_TRUE(driver.PlayUntilLocalTurn());
    plan->start = Take(driver, "the local turn");
    auto& steps = plan->steps;
    GameController& gc = *driver.gc;
    ASSERT_TRUE(driver.screen.UseHelper(0, DuelHelper::Shuffle, -1, -1));
    steps.push_back({Step::Kind::Shuffle, {}, Dir::Top, Take(driver, "the shuffle")});
    steps.push_back({Step::Kind::Aim, {}, Dir::Top,
                     Take(driver, "the tennis ball aimed", {{kCancel, true}, {kBall, true}, {kDark, true}})});
    steps.push_back({Step::Kind::Cancel, {}, Dir::Top,
                     Take(driver, "the aim cancelled", {{kCancel, false}, {kBall, false}, {kDark, false}})});
    steps.push_back({Step::Kind::Aim, {}, Dir::Top, std::nullopt});
    const Board::Cell target{3, 2};
    ASSERT_FALSE(driver.board().JailAt(target.x, target.y));
    ASSERT_TRUE(driver.screen.UseHelper(0, DuelHelper::TennisBall, target.x, target.y));
    steps.push_back({Step::Kind::Target, target, Dir::Top,
                     Take(driver, "the tennis ball's flight", {{kBall, false}, {kDark, false}})});

    bool used = false;
    for (int guard = 0; guard < 8 && !used; ++guard) {
        if (gc.PlayerSide() != 0) {
            ASSERT_TRUE(driver.PlayUntilLocalTurn());
            steps.push_back({Step::Kind::ComputerTurn, {}, Dir::Top, Take(driver, "the computer's turn")});
        }
        if (gc.BoostersPoints()[0] >= gc.BoostersPointsMax()[0]) {
            ASSERT_FALSE(gc.GetBoosters()[0]->PickPosition());  // used at once, no target
            gc.Activate();
            gc.ActivateBooster();
            used = true;
            steps.push_back({Step::Kind::Booster, {}, Dir::Top, Take(driver, "the booster", {{kActivate, false}})});
            break;
        }
        int x, y;
        Dir d;
        ASSERT_TRUE(ChargingSwap(driver.board(), gc.BoostersColors()[0], &x, &y, &d));
        gc.Activate();
        ASSERT_EQ(driver.screen.Move(x, y, d), Board::VALID);
        // A swap that ends the turn is seen after the computer's turn.
        steps.push_back({Step::Kind::Swipe, {x, y}, d,
                         gc.PlayerSide() == 0 ? std::optional(Take(driver, "a swap")) : std::nullopt});
    }
    ASSERT_TRUE(used) << "the booster did not fill";
}

}  // namespace matchtaps
