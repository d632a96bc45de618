#pragma once

// The three tutorial matches as their scripts set them up, and a player who follows the hand:
// the "Tutorial" step each loads at, the cells its script writes before the first move and the
// swaps its hand shows, in order; then the moves of the idle hint (the computer's strategy walk
// on a brain of its own: its own table, no level drawn, level 10, no helpers nor booster, its
// generator seeded with the match seed) until the match ends, and in match 3 the booster
// pressed the first time its bar is full. Planned on the rules' headless driver with the
// settings the game ships as its remote defaults (what a fresh data folder plays with).
//
//   for (const tutorialmatches::Match& m : tutorialmatches::Matches()) {
//       tutorialmatches::Plan plan;
//       ASSERT_NO_FATAL_FAILURE(tutorialmatches::PlanMatch(m, &plan));
//       EXPECT_TRUE(plan.won);                       // the goals met before the moves ran out
//       for (const tutorialmatches::Move& mv : plan.moves) ...   // mv.after: the driver then
//   }

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "framework/config/RemoteConfigModels.h"
#include "match3/board/StandaloneBoardController.h"
#include "match3/bot/Bot.h"
#include "match3/duel/BoosterEffects.h"
#include "match3/duel/HeadlessDriver.h"
#include "match3/duel/MatchSeed.h"
#include "player/boosters/BoosterBase.h"
#include "player/user/VelmorUser.h"

namespace tutorialmatches {

using Dir = Board::Directions;
using GS = GameController::GameStates;

// A cell a script paints before the first move (colour values of Board::Colores).
struct Paint {
    int x, y, colour;
};
// A swap the hand shows: the hinted cell and the one it points at.
struct Swap {
    Board::Cell from, to;
};

struct Match {
    int number;        // 1, 2 or 3
    int loadStep;      // the "Tutorial" step the match loads at
    int playStep;      // the step the script leaves for the match (match 3 moves it back to 2)
    int stepAfterWin;  // the step once the goals are met
    int seed;          // GameController::kTutorialSeeds of the load step
    std::vector<Paint> cells;
    std::vector<Swap> hinted;
    int firstHintColour;  // the colour the first hinted swap must match; -1: any
};

inline const std::vector<Match>& Matches() {
    static const std::vector<Match> all{
        {1, 0, 0, 1, 5, {{4, 0, 1}}, {{{3, 6}, {3, 5}}}, -1},
        {2, 1, 1, 2, 4, {{2, 0, 2}, {3, 0, 3}, {3, 1, 2}, {0, 3, 2}, {6, 3, 4}}, {{{2, 0}, {2, 1}}}, -1},
        {3,
         3,
         2,
         4,
         3,
         {{1, 3, 2}, {1, 4, 0}, {1, 6, 2}, {2, 4, 2}, {4, 2, 1}, {5, 2, 2}, {6, 1, 2}},
         {{{2, 4}, {1, 4}}, {{5, 2}, {6, 2}}},
         2},
    };
    return all;
}

// The direction of a swipe from `from` towards its neighbour `to`.
inline Dir DirectionOf(const Swap& s) {
    for (Dir d : {Dir::Top, Dir::Bottom, Dir::Left, Dir::Right}) {
        const Board::Cell o = Board::DirectionOffset(d);
        if (s.from.x + o.x == s.to.x && s.from.y + o.y == s.to.y) return d;
    }
    return Dir::None;
}

// The settings the game ships as its remote defaults.
struct Shipped {
    InGame_RCSettings inGame;
    Booster_RCSettings boosters;
    Bot_RCSettings bot;
    Tutorials_RCSettings tutorials;
};

inline const Shipped& ShippedSettings() {
    static const Shipped s = [] {
        Shipped out;
        const auto file = nlohmann::json::parse(std::ifstream(
            std::string(GAME_RESOURCES_DIR) + "/RemoteConfig/RemoteConfigSettings.json"));
        const auto& d = file["DefaultsDictionary"];
        for (std::size_t i = 0; i < d["_keys"].size(); ++i) {
            const std::string key = d["_keys"][i];
            const std::string text = d["_values"][i]["StringValue"].dump();
            bool read = true;
            if (key == InGame_RCSettings::RC_KEY) read = ReadRemoteModel(text, out.inGame);
            if (key == Booster_RCSettings::RC_KEY) read = ReadRemoteModel(text, out.boosters);
            if (key == Bot_RCSettings::RC_KEY) read = ReadRemoteModel(text, out.bot);
            if (key == Tutorials_RCSettings::RC_KEY) read = ReadRemoteModel(text, out.tutorials);
            EXPECT_TRUE(read) << key << ": " << text;
        }
        return out;
    }();
    return s;
}

// A newcomer's tutorial match on the rules' headless driver: rank 1, the default booster,
// the coach as the other player, the step the match loads at.
class Driver {
  public:
    explicit Driver(const Match& m) {
        const Shipped& s = ShippedSettings();
        Boosters::SetSettingsSource([] { return &ShippedSettings().boosters; });
        RegisterModelBoosterEffects();
        host.userId = "player";
        host.rank = 1;
        host.currencies["Tutorial"] = m.loadStep;
        host.inGame = s.inGame;
        host.bot = s.bot;
        host.tutorials = s.tutorials;
        gc = std::make_unique<GameController>(host, screen, nullptr);
        screen.Attach(*gc);
        bot = std::make_unique<Bot>(*gc, screen);
        bot->SetTiming({std::chrono::milliseconds(0), false});
        gc->SetComputerOpponent(bot.get());
        GameData game;
        game.id = "tutorial-" + std::to_string(m.number);
        game.players[0] = VelmorUser("player", "You");
        game.players[1] = VelmorUser("coach", "Coach");
        game.players[0].SetBoosterID(VelmorUser::DEFAULT_BOOSTER);
        game.players[1].SetBoosterID(VelmorUser::DEFAULT_BOOSTER);
        game.players[0].SetLevel(1);
        game.players[1].SetLevel(1);
        game.data.player = "player";
        game.data.turnTime = host.inGame.TURN_MAX_TIME;
        game.data.isAgainstBot = true;
        gc->Activate();
        gc->Initialize(game);
        // What the script does as the match starts.
        host.currencies["Tutorial"] = m.playStep;
        for (const Paint& p : m.cells) Board::Set(p.x, p.y, p.colour, Board::Transforms::None);
    }
    ~Driver() {
        bot->Stop();
        bot.reset();
        gc.reset();
    }
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    const Board& board() const { return gc->GetBoard(); }
    bool Over() const { return gc->GameState() == GS::End || screen.result.has_value(); }

    LocalDuelHost host;
    HeadlessMatchScreen screen;
    std::unique_ptr<GameController> gc;
    std::unique_ptr<Bot> bot;
};

// The colours of the first matches a swap makes, probed on a copy that draws from a generator
// of its own; empty when the swap is not valid.
inline std::vector<int> FirstMatchColours(const Board& board, Board::Cell at, Dir d) {
    StandaloneBoardController probeController(1);
    Board probe(board);
    probe.SetController(probeController);
    std::vector<int> colours;
    if (probe.Move(at.x, at.y, d) == Board::VALID)
        for (const auto& m : probe.FindMatches()) colours.push_back(m.value);
    return colours;
}

// What the driver holds after a move (the game's screen must show the same then).
struct State {
    std::string board;
    int actionsLeft = 0;
    std::array<int, 2> points{}, boostersPoints{};
    int step = 0;
    bool over = false;
};

inline State Take(const Driver& d) {
    const GameController& gc = *d.gc;
    return {d.board().ToString(), gc.ActionsLeft(), gc.Points(), gc.BoostersPoints(),
            d.host.GetCurrency("Tutorial"), d.Over()};
}

struct Move {
    enum class Kind { Hinted, Idle, Booster };
    Kind kind;
    Board::Cell cell{};  // Hinted, Idle: the swiped cell
    Dir dir = Dir::None;
    State after;
};

struct Plan {
    State start;  // once the script has painted its cells
    std::vector<Move> moves;
    bool won = false;  // the goals met before the moves ran out
    int firstGoal = 0;  // the level's first goal's count at the start
    // A valid swap of the start board that the first hand does not show (the game ignores it).
    Move stray{Move::Kind::Idle, {}, Dir::None, {}};
};

// The first valid swap (x, y, direction order) that is not the swap `s`, by either of its cells.
inline bool OtherValidSwap(const Board& board, const Swap& s, Board::Cell* cell, Dir* d) {
    for (int x = 0; x < board.width; ++x)
        for (int y = 0; y < board.height; ++y)
            for (Dir pd : {Dir::Top, Dir::Bottom, Dir::Left, Dir::Right}) {
                const Board::Cell o = Board::DirectionOffset(pd);
                const Board::Cell to{x + o.x, y + o.y};
                const bool hinted = (Board::Cell{x, y} == s.from && to == s.to) || (Board::Cell{x, y} == s.to && to == s.from);
                if (hinted || FirstMatchColours(board, {x, y}, pd).empty()) continue;
                *cell = {x, y};
                *d = pd;
                return true;
            }
    return false;
}

// The booster lesson comes the first time an action leaves the bar full (in match 3, where the
// bar charges): the player presses the booster, as the lesson asks.
inline void BoosterLesson(const Match& m, Driver& driver, Plan* plan, bool* shown) {
    GameController& gc = *driver.gc;
    if (*shown || driver.Over() || m.playStep < 2) return;
    if (gc.BoostersPoints()[0] < gc.BoostersPointsMax()[0]) return;
    *shown = true;
    gc.Activate();
    gc.ActivateBooster();
    plan->moves.push_back({Move::Kind::Booster, {}, Dir::None, Take(driver)});
}

// Plays the match as a player following the hand would, on `driver` (left as the match ended).
inline void PlanMatch(const Match& m, Driver& driver, Plan* plan) {
    GameController& gc = *driver.gc;
    ASSERT_TRUE(gc.IsTutorialMatch());
    ASSERT_TRUE(gc.IsSinglePlayerMatch());
    ASSERT_EQ(gc.GameState(), GS::Play);
    ASSERT_FALSE(gc.FichasNecesarias().empty()) << "match " << m.number << " has no goal";
    plan->firstGoal = gc.FichasNecesarias().front().cantidadNecesaria;
    plan->start = Take(driver);
    if (!m.hinted.empty()) {
        ASSERT_TRUE(OtherValidSwap(driver.board(), m.hinted.front(), &plan->stray.cell, &plan->stray.dir));
        plan->stray.after = plan->start;
    }
    bool boosterShown = false;
    auto afterMove = [&] { BoosterLesson(m, driver, plan, &boosterShown); };
    for (std::size_t i = 0; i < m.hinted.size(); ++i) {
        const Swap& s = m.hinted[i];
        const Dir d = DirectionOf(s);
        SCOPED_TRACE("match " + std::to_string(m.number) + ", hinted swap " + std::to_string(i + 1));
        ASSERT_NE(d, Dir::None) << "the hinted cells are not neighbours";
        ASSERT_FALSE(driver.Over());
        const std::vector<int> colours = FirstMatchColours(driver.board(), s.from, d);
        ASSERT_FALSE(colours.empty()) << "the hinted swap makes no match on\n" << driver.board().ToString();
        if (i == 0 && m.firstHintColour >= 0) {
            EXPECT_NE(std::find(colours.begin(), colours.end(), m.firstHintColour), colours.end())
                << "the first hinted swap makes no match of colour " << m.firstHintColour;
        }
        gc.Activate();
        ASSERT_EQ(driver.screen.Move(s.from.x, s.from.y, d), Board::VALID);
        plan->moves.push_back({Move::Kind::Hinted, s.from, d, Take(driver)});
        afterMove();
    }
    BotBrain hint;
    hint.InitializePriority(driver.host.BotSettings(), driver.host.CurrentRank(), false);
    MatchGenerator rng(m.seed);
    for (int guard = 0; guard < 200 && !driver.Over(); ++guard) {
        ASSERT_EQ(gc.GameState(), GS::Play);
        const auto snapshot = gc.MakeSnapshot();
        const BotCandidate c = hint.GetMoveByPriority(*snapshot, rng, 10, false, false, false);
        ASSERT_NE(c, BotBrain::NO_MOVES) << "the idle hint shows nothing on\n" << driver.board().ToString();
        ASSERT_EQ(c.helper, DuelHelper::None);
        ASSERT_FALSE(c.booster);
        gc.Activate();
        ASSERT_EQ(driver.screen.Move(c.x, c.y, c.direction), Board::VALID)
            << "the idle hint's swap (" << c.x << ", " << c.y << ") is not valid";
        plan->moves.push_back({Move::Kind::Idle, {c.x, c.y}, c.direction, Take(driver)});
        afterMove();
    }
    ASSERT_TRUE(driver.Over());
    plan->won = gc.IsSinglePlayerCompleted();
}

inline void PlanMatch(const Match& m, Plan* plan) {
    Driver driver(m);
    PlanMatch(m, driver, plan);
}

// Plays the match as a player who follows the hand and then keeps away from the goal's colour
// (the first valid swap, in x, y, direction order, whose first matches hold none of it) until
// the moves run out and the extra moves are refused: a lost match. The booster lesson, should
// the bar fill from the cascades, is answered as it asks.
inline void PlanLoss(const Match& m, Driver& driver, Plan* plan) {
    GameController& gc = *driver.gc;
    ASSERT_TRUE(gc.IsTutorialMatch());
    ASSERT_FALSE(gc.FichasNecesarias().empty());
    const int goal = static_cast<int>(gc.FichasNecesarias().front().color);
    ASSERT_NE(goal, static_cast<int>(Board::Colores::Cualquiera)) << "a goal of any colour cannot be avoided";
    plan->firstGoal = gc.FichasNecesarias().front().cantidadNecesaria;
    plan->start = Take(driver);
    bool boosterShown = false;
    for (const Swap& s : m.hinted) {
        ASSERT_FALSE(driver.Over());
        gc.Activate();
        ASSERT_EQ(driver.screen.Move(s.from.x, s.from.y, DirectionOf(s)), Board::VALID);
        plan->moves.push_back({Move::Kind::Hinted, s.from, DirectionOf(s), Take(driver)});
        BoosterLesson(m, driver, plan, &boosterShown);
    }
    for (int guard = 0; guard < 200 && !driver.Over(); ++guard) {
        bool found = false;
        for (int x = 0; x < driver.board().width && !found; ++x)
            for (int y = 0; y < driver.board().height && !found; ++y)
                for (Dir d : {Dir::Top, Dir::Bottom, Dir::Left, Dir::Right}) {
                    const std::vector<int> colours = FirstMatchColours(driver.board(), {x, y}, d);
                    if (colours.empty() || std::find(colours.begin(), colours.end(), goal) != colours.end()) continue;
                    gc.Activate();
                    ASSERT_EQ(driver.screen.Move(x, y, d), Board::VALID);
                    plan->moves.push_back({Move::Kind::Idle, {x, y}, d, Take(driver)});
                    BoosterLesson(m, driver, plan, &boosterShown);
                    found = true;
                    break;
                }
        ASSERT_TRUE(found) << "every swap matches the goal's colour on\n" << driver.board().ToString();
    }
    ASSERT_TRUE(driver.Over());
    plan->won = gc.IsSinglePlayerCompleted();
}

}  // namespace tutorialmatches
