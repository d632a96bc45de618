#include "match3/bot/Bot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>

#include "match3/duel/tests/DuelFixture.h"

namespace {

using GS = GameController::GameStates;
using Dir = Board::Directions;
using namespace std::chrono_literals;

class BotTest : public ::testing::Test {
  protected:
    void SetUp() override { InstallBoosters(); }
};

TEST_F(BotTest, LevelZeroNeverTriesTheFirstSevenStrategies) {
    Device d("me");
    d.Start(MakeGame("lvl0", "me", "cpu", "cpu", true));
    const auto world = d.gc->MakeSnapshot();
    const std::string liveBefore = d.board().ToString();
    const std::string worldBefore = world->board->ToString();
    BotBrain brain(7);
    brain.BotLevel = 0;
    int failTried = 0;
    for (int i = 0; i < 200; ++i) {
        brain.FailTimesLeft = 1;
        const auto move = brain.MakeMove(*world, 1);
        ASSERT_TRUE(move);
        for (BotStrategy s : brain.lastTried)
            EXPECT_TRUE(s == BotStrategy::FailMatch || s == BotStrategy::NormalMatch);
        failTried += brain.lastTried.front() == BotStrategy::FailMatch;
    }
    EXPECT_GT(failTried, 60);
    EXPECT_LT(failTried, 140);
    EXPECT_GE(brain.searches, 200);
    // Neither the live board nor the snapshot searched from was changed.
    EXPECT_EQ(d.board().ToString(), liveBefore);
    EXPECT_EQ(world->board->ToString(), worldBefore);
}

TEST_F(BotTest, LevelDrawByRankAndRange) {
    Bot_RCSettings s;
    s.LEVEL_RANGE = {-1, 1};
    BotBrain first(3);
    const MatchGenerator untouched = first.rng;
    first.InitializePriority(s, 1);
    EXPECT_EQ(first.BotLevel, 0);
    EXPECT_TRUE(first.rng == untouched);  // rank 1: no draw

    std::set<int> seen;
    for (int seed = 0; seed < 60; ++seed) {
        BotBrain b(seed);
        b.InitializePriority(s, 4);
        seen.insert(b.BotLevel);
    }
    EXPECT_EQ(seen, (std::set<int>{2, 3, 4}));
    for (int seed = 0; seed < 30; ++seed) {
        BotBrain b(seed);
        b.InitializePriority(s, 12);
        EXPECT_LE(b.BotLevel, 9);
    }
    // Reversed bounds are ordered; a malformed table keeps the built-in one.
    s.LEVEL_RANGE = {1, -1};
    s.PRIORITY_CONFIG = "2;0;1;Teleport;5;5";
    BotBrain b(5);
    b.InitializePriority(s, 4);
    EXPECT_GE(b.BotLevel, 2);
    EXPECT_LE(b.BotLevel, 4);
    EXPECT_EQ(b.table.rows.size(), 9u);
}

TEST_F(BotTest, ASwapWithTwoAcceptedMatchesIsEnteredTwice) {
    Device d("me");
    d.Start(MakeGame("two", "me", "cpu", "cpu", true));
    auto world = d.gc->MakeSnapshot();
    auto board = std::make_shared<Board>(*world->board);
    // Row 0: X X Y X Y Y Z; swapping (2,0) and (3,0) makes two runs of three.
    const int row0[7] = {0, 0, 1, 0, 1, 1, 2};
    for (int x = 0; x < 7; ++x) {
        board->values[static_cast<std::size_t>(x)] = row0[x];
        for (int y = 1; y < 7; ++y)
            board->values[static_cast<std::size_t>(x + 7 * y)] = (x + 2 * y) % 4 + 2;
    }
    board->ClearTransforms();
    ASSERT_TRUE(board->FindMatches().empty());
    world->board = board;
    const std::string given = board->ToString();
    const std::string live = d.board().ToString();
    BotBrain brain(1);
    MatchGenerator g(1);
    const auto list = brain.Strategy(BotStrategy::NormalMatch, *world, g, 1);
    const BotCandidate swap{2, 0, Dir::Right, DuelHelper::None, false};
    EXPECT_EQ(std::count(list.begin(), list.end(), swap), 2);
    // The private search never touched the board it was given, nor the live one.
    EXPECT_EQ(board->ToString(), given);
    EXPECT_EQ(d.board().ToString(), live);
}

TEST_F(BotTest, HintWalkGivesAPlayableSwap) {
    Device d("me");
    d.Start(MakeGame("hint", "me", "cpu", "me", true));
    BotBrain hint;
    hint.InitializePriority(d.host.bot, d.host.rank, false);
    MatchGenerator g(d.gc->Seed());
    const BotCandidate c =
        hint.GetMoveByPriority(*d.gc->MakeSnapshot(), g, 10, false, false, false);
    ASSERT_NE(c, BotBrain::NO_MOVES);
    EXPECT_EQ(c.helper, DuelHelper::None);
    EXPECT_FALSE(c.booster);
    EXPECT_EQ(d.screen.Move(c.x, c.y, c.direction), Board::VALID);
}

struct BotMatch {
    std::array<int, 2> points{};
    std::string dump;
    int decisions = 0;
};

BotMatch PlayAgainstBot(const std::string& id, int rank, bool localStarts) {
    Device d("me");
    d.host.rank = rank;
    d.host.bot.DELAY_SECONDS = {0, 0};
    Bot bot(*d.gc, d.screen);
    bot.SetTiming({std::chrono::milliseconds(0), false});
    d.gc->SetComputerOpponent(&bot);
    d.Start(MakeGame(id, "me", "cpu", localStarts ? "me" : "cpu", true, "Aspirador", "Frisbee"));
    EXPECT_TRUE(bot.IsRunning());
    BotBrain hint;
    hint.InitializePriority(d.host.bot, rank, false);
    MatchGenerator hintRng(d.gc->Seed());
    for (int guard = 0; guard < 20000 && d.gc->GameState() != GS::End; ++guard) {
        if (d.gc->GameState() == GS::Play && d.gc->PlayerSide() == 0) {
            const BotCandidate c =
                hint.GetMoveByPriority(*d.gc->MakeSnapshot(), hintRng, 10, false, false, false);
            if (c == BotBrain::NO_MOVES || d.screen.Move(c.x, c.y, c.direction) < 0)
                d.screen.Frame(1.f);
            continue;
        }
        if (d.gc->GameState() == GS::Play && d.gc->PlayerSide() == 1) {
            const auto snap = d.gc->LatestSnapshot();
            const std::string live = d.board().ToString();
            EXPECT_TRUE(bot.WaitProcessed(snap->serial, 10s));
            // The worker's search left the board the screen shows as it was.
            EXPECT_EQ(d.board().ToString(), live) << id;
        }
        d.screen.Frame(1.f / 60);
    }
    EXPECT_EQ(d.gc->GameState(), GS::End) << id;
    EXPECT_FALSE(bot.IsRunning());
    EXPECT_EQ(d.screen.droppedActions, 0) << id;  // nothing ran out of its turn
    EXPECT_FALSE(bot.WorkerFailed()) << id;
    EXPECT_GT(bot.Decisions(), 10) << id;
    return {d.gc->Points(), d.board().ToString(), bot.Decisions()};
}

TEST_F(BotTest, PlaysWholeMatchesAgainstAScriptedPlayerAndRepeatsBySeed) {
    const struct {
        const char* id;
        int rank;
        bool localStarts;
    } cases[] = {{"bot-1", 1, true}, {"bot-2", 4, false}, {"bot-3", 6, true}, {"bot-4", 10, false}};
    for (const auto& c : cases) {
        const BotMatch a = PlayAgainstBot(c.id, c.rank, c.localStarts);
        const BotMatch b = PlayAgainstBot(c.id, c.rank, c.localStarts);
        EXPECT_EQ(a.points, b.points) << c.id;
        EXPECT_EQ(a.dump, b.dump) << c.id;
        EXPECT_EQ(a.decisions, b.decisions) << c.id;
    }
}

// How often, and when, the computer is shown the same moment of its turn again:
// `again` more publications of each moment once the worker has decided on it, and
// `burst` more at once before it has had a chance to look.
struct Republish {
    int again = 0;
    int burst = 0;
};

struct BotRun {
    std::vector<std::string> boards;  // after each of the computer's decision points
    std::array<int, 2> points{};
    int decisions = 0;
};

BotRun PlayWithRepublished(const std::string& id, int rank, Republish extra) {
    Device d("me");
    d.host.rank = rank;
    d.host.bot.DELAY_SECONDS = {0, 0};
    Bot bot(*d.gc, d.screen);
    bot.SetTiming({std::chrono::milliseconds(0), false});
    d.gc->SetComputerOpponent(&bot);
    d.Start(MakeGame(id, "me", "cpu", "cpu", true, "Aspirador", "Frisbee"));
    BotBrain hint;
    hint.InitializePriority(d.host.bot, rank, false);
    MatchGenerator hintRng(d.gc->Seed());
    BotRun run;
    std::uint64_t shown = 0;
    for (int guard = 0; guard < 20000 && d.gc->GameState() != GS::End && d.gc->Round() <= 3;
         ++guard) {
        if (d.gc->GameState() == GS::Play && d.gc->PlayerSide() == 0) {
            const BotCandidate c =
                hint.GetMoveByPriority(*d.gc->MakeSnapshot(), hintRng, 10, false, false, false);
            if (c == BotBrain::NO_MOVES || d.screen.Move(c.x, c.y, c.direction) < 0)
                d.screen.Frame(1.f);
            continue;
        }
        if (d.gc->GameState() == GS::Play && d.gc->PlayerSide() == 1 && !d.gc->InAction()) {
            auto snap = d.gc->LatestSnapshot();
            if (snap->serial != shown) {
                for (int i = 0; i < extra.burst; ++i) d.gc->RepublishSnapshot();
                snap = d.gc->LatestSnapshot();
                EXPECT_TRUE(bot.WaitProcessed(snap->serial, 10s));
                for (int i = 0; i < extra.again; ++i) {
                    d.gc->RepublishSnapshot();
                    snap = d.gc->LatestSnapshot();
                    EXPECT_TRUE(bot.WaitProcessed(snap->serial, 10s));
                }
                shown = snap->serial;
                run.boards.push_back(d.board().ToString());
            }
        }
        d.screen.Frame(1.f / 60);
    }
    // The last moment shown is decided on before the count is read.
    if (const auto snap = d.gc->LatestSnapshot()) {
        EXPECT_TRUE(bot.WaitProcessed(snap->serial, 10s));
    }
    EXPECT_FALSE(bot.WorkerFailed()) << id;
    run.points = d.gc->Points();
    run.decisions = bot.Decisions();
    return run;
}

// The computer's choices follow from the board, the seed and the turn: a moment of
// its turn shown to it once, several times, or several times before it looked, gives
// the same decision, and the same match after it.
TEST_F(BotTest, ADecisionDoesNotDependOnHowOftenOrWhenTheMomentWasShown) {
    for (const int rank : {1, 4, 8}) {
        const std::string id = "seen-" + std::to_string(rank);
        const BotRun once = PlayWithRepublished(id, rank, {});
        ASSERT_GT(once.boards.size(), 4u) << id;
        for (const Republish extra : {Republish{1, 0}, Republish{3, 0}, Republish{0, 3},
                                      Republish{2, 2}}) {
            SCOPED_TRACE(id + " again " + std::to_string(extra.again) + " burst " +
                         std::to_string(extra.burst));
            const BotRun shown = PlayWithRepublished(id, rank, extra);
            EXPECT_EQ(shown.boards, once.boards);
            EXPECT_EQ(shown.points, once.points);
            EXPECT_EQ(shown.decisions, once.decisions);  // one decision per moment
        }
    }
}

TEST_F(BotTest, ATurnThatEndsDuringTheThinkDelayDropsTheAction) {
    Device d("me");
    d.host.rank = 4;
    d.host.bot.DELAY_SECONDS = {1, 1};
    d.host.inGame.TURN_MAX_TIME = 1;
    Bot bot(*d.gc, d.screen);
    d.gc->SetComputerOpponent(&bot);
    d.Start(MakeGame("late", "me", "cpu", "cpu", true));
    ASSERT_EQ(d.gc->PlayerSide(), 1);
    std::this_thread::sleep_for(100ms);  // the worker is in its think delay
    d.screen.Frame(2.f);                 // the bot's turn runs out
    EXPECT_EQ(d.gc->PlayerSide(), 0);
    for (int i = 0; i < 300 && bot.DroppedActions() == 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_GE(bot.DroppedActions(), 1);
    EXPECT_TRUE(d.screen.ActionSlot().IsActionNull());
    bot.Stop();
    EXPECT_FALSE(bot.IsRunning());
}

TEST_F(BotTest, AnAbsurdTutorialDelayNeitherOverflowsNorActs) {
    Device d("me");
    d.host.rank = 1;
    d.host.currencies["Tutorial"] = 0;
    d.host.bot.DELAY_SECONDS_TUTORIAL = INT_MAX;
    Bot bot(*d.gc, d.screen);
    d.gc->SetComputerOpponent(&bot);
    d.Start(MakeGame("slow", "me", "cpu", "cpu", true));
    ASSERT_TRUE(d.gc->IsTutorialMatch());
    if (d.gc->PlayerSide() == 0) d.gc->TurnFinished();
    ASSERT_EQ(d.gc->PlayerSide(), 1);
    if (!bot.IsRunning()) bot.Start(1);
    ASSERT_TRUE(bot.IsRunning());
    std::this_thread::sleep_for(100ms);  // the worker is in its think delay
    EXPECT_TRUE(d.screen.ActionSlot().IsActionNull());
    EXPECT_EQ(bot.Decisions(), 0);
    bot.Stop();
    EXPECT_FALSE(bot.IsRunning());
}

// Rows 1 to 5 hold no valid swap; row 0 {0,0,1,0,1,0,1} and row 6 {1,1,0,1,0,1,0}
// each have one: (2, y) Right, the same as (3, y) Left, making a run of three.
std::shared_ptr<Board> TwoSwapBoard(const Board& from) {
    auto board = std::make_shared<Board>(from);
    const int row0[7] = {0, 0, 1, 0, 1, 0, 1};
    const int row6[7] = {1, 1, 0, 1, 0, 1, 0};
    for (int x = 0; x < 7; ++x) {
        board->values[static_cast<std::size_t>(x)] = row0[x];
        board->values[static_cast<std::size_t>(x + 42)] = row6[x];
        for (int y = 1; y < 6; ++y)
            board->values[static_cast<std::size_t>(x + 7 * y)] = (x + 2 * y) % 4 + 2;
    }
    board->ClearTransforms();
    board->EXTRA_POINTS_COORDINATES.clear();
    return board;
}

// A basket ball at (3, 0) is carried by the row-0 swap into its run: the
// obstacle filters read the board after the swap.
TEST_F(BotTest, ObstaclesAreReadAfterTheSimulatedSwap) {
    Device d("me");
    d.host.rank = 5;  // the basket-ball layer
    d.Start(MakeGame("ball", "me", "cpu", "cpu", true));
    auto world = d.gc->MakeSnapshot();
    auto board = TwoSwapBoard(*world->board);
    board->EXTRA_POINTS_COORDINATES = {{3, 0}};
    world->board = board;
    const BotCandidate row0Right{2, 0, Dir::Right, DuelHelper::None, false};
    const BotCandidate row0Left{3, 0, Dir::Left, DuelHelper::None, false};
    const BotCandidate row6Right{2, 6, Dir::Right, DuelHelper::None, false};
    const BotCandidate row6Left{3, 6, Dir::Left, DuelHelper::None, false};
    BotBrain brain(1);
    MatchGenerator g(1);
    using List = std::vector<BotCandidate>;
    EXPECT_EQ(brain.Strategy(BotStrategy::ExploteAction, *world, g, 1), (List{row0Right, row0Left}));
    // The row-0 run holds the ball once swapped, so only row 6 is a plain three.
    EXPECT_EQ(brain.Strategy(BotStrategy::NormalMatch, *world, g, 1), (List{row6Right, row6Left}));
    // Without the ball both runs are plain.
    board->EXTRA_POINTS_COORDINATES.clear();
    EXPECT_TRUE(brain.Strategy(BotStrategy::ExploteAction, *world, g, 1).empty());
    EXPECT_EQ(brain.Strategy(BotStrategy::NormalMatch, *world, g, 1),
              (List{row0Right, row6Right, row0Left, row6Left}));
}

// Remote tables may number their rows anywhere in the int range: the walk visits
// the rows it has, in ascending order, and ends.
TEST_F(BotTest, TheWalkVisitsTheTablesOwnPrioritiesInOrder) {
    Device d("me");
    d.Start(MakeGame("walk", "me", "cpu", "cpu", true));
    const auto world = d.gc->MakeSnapshot();
    const struct {
        const char* config;
        std::vector<BotStrategy> tried;
    } cases[] = {
        {"1;0;2147483647;FailMatch;100", {BotStrategy::FailMatch}},
        {"1;0;2147483647;FailMatch;100;-2147483648;ExploteAction;100;0;NormalMatch;0",
         {BotStrategy::ExploteAction, BotStrategy::FailMatch}},
    };
    for (const auto& c : cases) {
        Bot_RCSettings s;
        s.PRIORITY_CONFIG = c.config;
        BotBrain brain(3);
        brain.InitializePriority(s, 1);
        ASSERT_EQ(brain.table.levels, 1) << c.config;
        brain.FailTimesLeft = 1;
        const auto move = brain.MakeMove(*world, 1);
        EXPECT_TRUE(move) << c.config;
        EXPECT_EQ(brain.lastTried, c.tried) << c.config;
    }
    // A stopped brain walks nothing.
    std::atomic<bool> stop{true};
    BotBrain brain(3);
    brain.stop = &stop;
    brain.FailTimesLeft = 1;
    EXPECT_FALSE(brain.MakeMove(*world, 1));
    EXPECT_TRUE(brain.lastTried.empty());
    EXPECT_EQ(brain.searches, 0);
}

// The computer's turn under a table spanning the whole int range: it decides
// (finding nothing) and a surrender in its turn stops it at once.
TEST_F(BotTest, ASurrenderDuringAWideTableTurnReturns) {
    Device d("me");
    d.host.bot.DELAY_SECONDS = {0, 0};
    d.host.bot.PRIORITY_CONFIG = "1;0;-2147483648;NormalMatch;0;2147483647;FailMatch;0";
    Bot bot(*d.gc, d.screen);
    bot.SetTiming({std::chrono::milliseconds(0), false});
    d.gc->SetComputerOpponent(&bot);
    d.Start(MakeGame("wide", "me", "cpu", "cpu", true));
    ASSERT_TRUE(bot.IsRunning());
    d.gc->Play();
    ASSERT_EQ(d.gc->PlayerSide(), 1);
    // The start's snapshot and Play's show the same moment of its turn: one decision,
    // whether the worker woke before Play or after it.
    EXPECT_TRUE(bot.WaitProcessed(d.gc->LatestSnapshot()->serial, 10s));
    EXPECT_EQ(bot.Decisions(), 1);
    EXPECT_TRUE(d.screen.ActionSlot().IsActionNull());
    d.gc->Surrender();
    EXPECT_FALSE(bot.IsRunning());
    EXPECT_EQ(d.gc->GameState(), GS::End);
}

TEST_F(BotTest, StartIsRefusedWhileAWorkerIsAlive) {
    Device d("me");
    d.host.bot.DELAY_SECONDS = {0, 0};
    Bot bot(*d.gc, d.screen);
    d.gc->SetComputerOpponent(&bot);
    d.Start(MakeGame("twice", "me", "cpu", "me", true));
    bot.Start(1);  // logged and refused
    EXPECT_TRUE(bot.IsRunning());
    bot.Stop();
    bot.Stop();
    EXPECT_FALSE(bot.IsRunning());
}

}  // namespace
