/*
 * Checks how a duel or a level ends and what the ending pays, along with the sugar mode's counters
 * and the cells each booster hits. The match tests set up the host first, start a device, then end
 * the game either by firing GEvent_OnGameFinished or by playing swaps, and read the outcome from
 * the host and the screen's result. The sugar and booster cell tests call their functions directly
 * on a ledger or a board. Where a random row matters, the test copies the generator beforehand and
 * makes the same draw itself.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "framework/GEvents.h"
#include "match3/duel/tests/DuelFixture.h"
#include "match3/levels/SinglePlayerController.h"
#include "match3/records/OnlineEvents.h"

namespace {

using GS = GameController::GameStates;
using Dir = Board::Directions;
using R = MatchConnection::ConnectionIssuesResult;

// Installs the booster settings and effects before each test, since the devices started here rely
// on them.
class DuelEnd : public ::testing::Test {
  protected:
    void SetUp() override { InstallBoosters(); }
};

TEST_F(DuelEnd, PayoutsAndResultDataByOutcome) {
    // `result` only counts when `technical` is set: the plain loss carries TECHNICAL_WIN and still
    // pays nothing. A technical result in turn overrides the score, so 10 to 90 pays the winner's
    // 10 coins and 90 to 10 pays none. Sugar mode doubles a win from 10 to 20 but leaves a loss at
    // 0.
    const struct {
        const char* name;
        std::array<int, 2> points;
        bool technical;
        R result;
        bool x2;
        const char* opponentBooster;
        int coins;
        bool victory;
    } cases[] = {
        {"win", {120, 45}, false, R::TECHNICAL_WIN, false, "Aspirador", 10, true},
        {"win in x2", {120, 45}, false, R::TECHNICAL_WIN, true, "Aspirador", 20, true},
        {"draw, premium opponent", {60, 60}, false, R::TECHNICAL_WIN, false, "Ovni", 12, false},
        {"loss", {45, 120}, false, R::TECHNICAL_WIN, false, "Aspirador", 0, false},
        {"loss in x2", {45, 120}, false, R::TECHNICAL_WIN, true, "Aspirador", 0, false},
        {"technical win behind", {10, 90}, true, R::TECHNICAL_WIN, false, "Aspirador", 10, true},
        {"technical loss ahead", {90, 10}, true, R::TECHNICAL_LOSS, false, "Ovni", 0, false},
    };
    for (const auto& c : cases) {
        Device d("me");
        d.host.boosterId = "King Dog";
        d.host.rank = 4;
        // The three values are active, wins counted and games left: the mode is on with two games
        // to go.
        if (c.x2) d.host.sugar.current = {true, 0, 2};
        d.Start(MakeGame("end", "me", "cpu", "me", true, "Aspirador", c.opponentBooster));
        *d.host.points = c.points;
        // The match is ended by the event rather than played out, so the score written just above
        // is the one that gets judged.
        GEvent_OnGameFinished finished;
        finished.isTechnicalResult = c.technical;
        finished.result = c.result;
        finished.FireEvent();
        EXPECT_EQ(d.gc->GameState(), GS::End) << c.name;
        EXPECT_EQ(d.host.GetCurrency("Money"), c.coins) << c.name;
        EXPECT_EQ(d.host.sugarVictories, c.victory ? 1 : 0) << c.name;
        // There is no third outcome here: the 60 to 60 draw pays 12 coins yet is booked as a
        // defeat.
        EXPECT_EQ(d.host.sugarDefeats, c.victory ? 0 : 1) << c.name;
        EXPECT_EQ(d.host.merges, 1) << c.name;
        ASSERT_TRUE(d.screen.result) << c.name;
        const GameResultData& r = *d.screen.result;
        // Compares the pointers, so the result must share the host's points rather than hold an
        // equal copy.
        EXPECT_EQ(r.points.get(), d.host.points.get()) << c.name;
        EXPECT_EQ(r.isTechnicalResult, c.technical) << c.name;
        EXPECT_EQ(r.result, c.result) << c.name;
        EXPECT_EQ(r.hasDoubleExp, c.x2) << c.name;
        EXPECT_EQ(r.hasPremiumBooster, std::string(c.opponentBooster) == "Ovni") << c.name;
        // The level comes from the host's rank of 4, not from the level 3 that MakeGame writes
        // into the record. The booster below likewise is the host's King Dog, not the record's
        // Aspirador.
        EXPECT_EQ(r.playerLevel, 4) << c.name;
        EXPECT_EQ(r.boosterID, "King Dog") << c.name;
        // Move counts belong to single player, so a duel reports zero for both.
        EXPECT_EQ(r.maxMoves, 0) << c.name;
        EXPECT_EQ(r.leftMoves, 0) << c.name;
        EXPECT_EQ(d.host.sessionSugar, c.x2) << c.name;
        EXPECT_EQ(d.host.isTechnical, c.technical) << c.name;
        EXPECT_TRUE(d.gc->isLevelFinished) << c.name;
        // A second end in the same match changes nothing.
        GEvent_OnGameFinished again;
        again.isTechnicalResult = true;
        again.result = R::TECHNICAL_WIN;
        again.FireEvent();
        EXPECT_EQ(d.host.GetCurrency("Money"), c.coins) << c.name;
        EXPECT_EQ(d.host.merges, 1) << c.name;
    }
}

// Each row gives the experience and booster stock before and after the merge. The result should
// carry the difference, such as 280 - 300 = -20, and report the booster lost when its stock fell,
// as from 2 to 1.
TEST_F(DuelEnd, TheResultDataCarriesWhatTheMergeBooked) {
    // The merge stands in for the experience system: whatever it books is what the panel
    // is handed, nothing reckoned beside it.
    const struct {
        const char* name;
        int expBefore, expAfter, stockBefore, stockAfter;
        bool selectsNext;  // the last unit went and the next booster was chosen
        int booked;
        bool lost;
    } cases[] = {
        {"newcomer's clamped loss", 0, 0, 5, 5, false, 0, false},
        {"loss at the booster's rank", 300, 280, 2, 1, false, -20, true},
        {"last unit lost", 300, 280, 1, 0, true, -20, true},
        {"win", 120, 150, 2, 2, false, 30, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Device d("me");
        d.host.boosterId = "King Dog";
        d.host.exp = c.expBefore;
        d.host.currencies["King Dog"] = c.stockBefore;
        // Runs in place of the real booking and overwrites the host's values while the match is
        // ending. The before values therefore have to be on the host by then, and they are set
        // ahead of Start.
        d.host.onMerge = [&c](LocalDuelHost& h) {
            h.exp = c.expAfter;
            h.currencies["King Dog"] = c.stockAfter;
            if (c.selectsNext) h.boosterId = "Aspirador";
        };
        d.Start(MakeGame("booked", "me", "cpu", "me", true, "Aspirador", "Aspirador"));
        *d.host.points = {45, 120};
        // All rows, the one named win included, finish 45 to 120, so the booked figures cannot
        // have been worked out from the score.
        GEvent_OnGameFinished finished;
        finished.FireEvent();
        ASSERT_TRUE(d.screen.result);
        EXPECT_EQ(d.screen.result->bookedExp, c.booked);
        EXPECT_EQ(d.screen.result->boosterLost, c.lost);
        // In the last unit row the merge has already switched the host to Aspirador; the result
        // must still name the booster that was played.
        EXPECT_EQ(d.screen.result->boosterID, "King Dog");
    }
}

// Follows one full cycle: three wins switch the mode on, two games use it up, and a 24 hour lock
// follows before wins count again.
TEST(SugarTime, WinsSwitchTheModeOnAndUsingItUpLocksIt) {
    // In order: wins needed to switch on, games the mode lasts, hours of the lock.
    SugarTimeSettings s{3, 2, 24};
    SugarTimeLedger l;
    std::optional<std::int64_t> clock = std::int64_t{1000};
    // Answers at once, so the ledger is settled when each call returns. It reads `clock` by
    // reference, so assigning to `clock` later moves the time.
    OnlineTimeRequest now = [&](std::function<void(std::optional<std::int64_t>)> done) {
        done(clock);
    };
    SugarTime::AddVictory(l, s, now);
    SugarTime::AddVictory(l, s, now);
    EXPECT_EQ(l.current, (SugarCounts{false, 2, 0}));
    SugarTime::AddVictory(l, s, now);
    EXPECT_EQ(l.current, (SugarCounts{true, 0, 2}));
    // `last` keeps the counts from just before the third win, while `current` has already moved on
    // to the active state.
    EXPECT_EQ(l.last, (SugarCounts{false, 2, 0}));
    SugarTime::AddDefeat(l, s, now);  // a defeat while active counts one game down
    EXPECT_EQ(l.current, (SugarCounts{true, 0, 1}));
    EXPECT_FALSE(l.animate);
    // The second game uses the mode up. A win counts down just as the defeat did, and the counts
    // are cleared as the lock begins.
    SugarTime::AddVictory(l, s, now);
    EXPECT_TRUE(l.locked);
    EXPECT_EQ(l.current, SugarCounts{});
    EXPECT_EQ(l.lockEndGmtTicks, 1000 + 24 * SugarTime::kTicksPerHour);
    // While locked nothing is counted; after the lock end it counts again.
    SugarTime::AddVictory(l, s, now);
    EXPECT_EQ(l.current, SugarCounts{});
    EXPECT_TRUE(l.locked);
    // One tick past the lock's end of 1000 plus 24 hours.
    clock = 1001 + 24 * SugarTime::kTicksPerHour;
    // The win that finds the lock run out is itself counted, so the run stands at 1 and not 0.
    SugarTime::AddVictory(l, s, now);
    EXPECT_FALSE(l.locked);
    EXPECT_EQ(l.current, (SugarCounts{false, 1, 0}));
}

// The clock starts empty, as when no online time can be had. Counting a run works without it; only
// ending a lock needs it.
TEST(SugarTime, DefeatsBreakTheRunAndMissingTimeKeepsTheLock) {
    SugarTimeSettings s{3, 2, 24};
    SugarTimeLedger l;
    std::optional<std::int64_t> clock;
    OnlineTimeRequest now = [&](std::function<void(std::optional<std::int64_t>)> done) {
        done(clock);
    };
    SugarTime::AddVictory(l, s, now);
    SugarTime::AddDefeat(l, s, now);
    SugarTime::AddVictory(l, s, now);
    // The defeat cleared the first win, so the run is 1; without the reset it would be 2.
    EXPECT_EQ(l.current, (SugarCounts{false, 1, 0}));
    // Puts the ledger straight into the mode's last game, so that the next result uses it up.
    l.current = {true, 0, 1};
    SugarTime::AddVictory(l, s, now);  // no online time: locked without a lock end
    EXPECT_TRUE(l.locked);
    EXPECT_FALSE(l.lockEndGmtTicks);
    // The lock has no end time, but with no current time either it cannot be judged over, so this
    // win is dropped.
    SugarTime::AddVictory(l, s, now);
    EXPECT_TRUE(l.locked);
    clock = 5;  // a lock without a lock end counts as run out
    SugarTime::AddVictory(l, s, now);
    EXPECT_FALSE(l.locked);
    EXPECT_EQ(l.current, (SugarCounts{false, 1, 0}));
}

// Checks the raw cell lists first, then what CommonSkipIndex and RemoveCommon make of them once
// jails and sausages are on the board.
TEST(BoosterCells, AreasRowsAndReportedCells) {
    StandaloneBoardController controller(11);
    auto board = Board::Create(7, 7, 3, Board::PlayerStartNormalColors, {}, controller);
    using C = BoosterCells::Cells;
    // In a corner only the part of the area inside the board is left, here four cells.
    EXPECT_EQ(BoosterCells::Ovni(*board, 0, 0, 2), (C{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
    const C r4 = BoosterCells::Ovni(*board, 0, 0, 4);
    EXPECT_NE(std::find(r4.begin(), r4.end(), std::make_pair(0, 2)), r4.end());
    EXPECT_NE(std::find(r4.begin(), r4.end(), std::make_pair(2, 0)), r4.end());
    // With 4 the area reaches two cells along each axis but not to (1, 2), so it is not a full
    // square.
    EXPECT_EQ(std::find(r4.begin(), r4.end(), std::make_pair(1, 2)), r4.end());

    const C frisbee = BoosterCells::Frisbee(*board, 3, 2);
    // A whole row and a whole column, 7 + 7 cells. The crossing cell (3, 2) is listed in both, at
    // index 3 of the row and at index 7 + 2 of the column, and RemoveCommon keeps both entries.
    ASSERT_EQ(frisbee.size(), 14u);
    EXPECT_EQ(frisbee[3], std::make_pair(3, 2));
    EXPECT_EQ(frisbee[7 + 2], std::make_pair(3, 2));
    EXPECT_EQ(BoosterCells::RemoveCommon(*board, frisbee).size(), 14u);
    // A centre off the board, x = 9 on a width of 7, gives no cells instead of a clipped line.
    EXPECT_TRUE(BoosterCells::Frisbee(*board, 9, 2).empty());

    // A copy taken before the sweep draws its row. The same draw on the copy tells the row in
    // advance and leaves the controller's generator where it was.
    MatchGenerator expected = controller.generator;
    const int row = expected.NextInt(0, 7);
    const C sweep = BoosterCells::Aspirador(*board);
    ASSERT_EQ(sweep.size(), 7u);
    // The cells are reported in reverse: the sweep runs from x = 0 to 6, the report from x = 6
    // down to 0.
    const C reported = BoosterCells::RemoveCommon(*board, sweep);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(reported[static_cast<std::size_t>(i)], std::make_pair(6 - i, row));

    // A jail is not animated but reported; a sausage of charge 4 is left out, 5 reported.
    board->LOCKED_COORDINATES = {{1, row}};
    board->ACUMULATOR_VALUES.Add({2, row}, 4);
    board->ACUMULATOR_VALUES.Add({4, row}, 5);
    // The values are positions in the sweep, not coordinates: the jail at x = 1 is the sweep's
    // entry 1.
    EXPECT_EQ(BoosterCells::CommonSkipIndex(*board, sweep), std::vector<int>{1});
    const C kept = BoosterCells::RemoveCommon(*board, sweep);
    // Seven cells less the sausage of charge 4 leaves six; the jail and the sausage of charge 5
    // stay in.
    EXPECT_EQ(kept.size(), 6u);
    EXPECT_NE(std::find(kept.begin(), kept.end(), std::make_pair(1, row)), kept.end());
    EXPECT_EQ(std::find(kept.begin(), kept.end(), std::make_pair(2, row)), kept.end());
    EXPECT_NE(std::find(kept.begin(), kept.end(), std::make_pair(4, row)), kept.end());

    StandaloneBoardController wide;
    // A board wider than it is high, hit at its far corner, would show width and height being
    // mixed up in the bounds check.
    auto nine = Board::Create(9, 5, 3, Board::PlayerStartNormalColors, {}, wide);
    for (const auto& [x, y] : BoosterCells::Ovni(*nine, 8, 4, 8)) EXPECT_TRUE(nine->InBoard(x, y));
}

TEST_F(DuelEnd, BoosterHitRechargesOnItsColourAfterUse) {
    Device d("me");
    d.host.rank = 4;
    d.Start(MakeGame("charge", "me", "them", "me", false, "Aspirador", "Frisbee"));
    // Fills the bar directly, so the booster can be used without playing swaps to charge it.
    d.gc->boostersPoints[0] = d.gc->boostersPointsMax[0];
    // Count the cells of the side's booster colour in the row the vacuum will draw.
    MatchGenerator peek = d.gc->rng;
    const int row = peek.NextInt(0, 7);
    int own = 0;
    for (int x = 0; x < 7; ++x) own += d.board().CellValue(x, row) == d.gc->BoostersColors()[0];
    std::vector<GEvent_OnLaunchAnalytic> statistics;
    // The listener writes to a local vector, so it is unregistered right after the use, before
    // that vector can go out of scope.
    const auto token = GEvent_OnLaunchAnalytic::RegisterListener(
        [&](GEvent_OnLaunchAnalytic& e) { statistics.push_back(e); });
    d.gc->ActivateBooster();
    GEvent_OnLaunchAnalytic::UnregisterListener(token);
    // The use is counted for the per-player statistics, not written yet.
    ASSERT_EQ(statistics.size(), 1u);
    EXPECT_EQ(statistics[0].type, DBAnalyticsTypes::BOOSTER_USED);
    EXPECT_FALSE(statistics[0].sendToDB);
    // A lower bound only: the cascade after the hit may clear more tiles of the booster's colour
    // and charge the bar further.
    EXPECT_GE(d.gc->BoostersPoints()[0], own);
    EXPECT_GE(d.gc->ActionsLeft(), 3);  // a booster costs no action (its cascade may add one)
    EXPECT_EQ(d.gc->GameState(), GS::Play);
    EXPECT_GT(d.gc->Points()[0], 0);
}

// Shares the duel fixture's setup; the separate name groups the level tests in a suite of their
// own.
class SinglePlayer : public DuelEnd {};

TEST_F(SinglePlayer, GoalsCountDownAndCompletingWinsTheLevel) {
    // Levels are split by "|" and their fields by ";". Here 4a gives the four actions and (2N_7) a
    // goal count of 2, small enough for the first valid swap to finish the level.
    SinglePlayerController::InitializeAllLevels(
        "1i;1p;1g;7w;7h;6c;4a;0s;(2N_7)fn|2i;2p;1g;(900N_2)fn;1a");
    Device d("me");
    d.host.singleplayer = true;
    d.host.currentLevel = {1, 1};
    d.Start(MakeGame("", "me", "cpu", "me", false));
    EXPECT_EQ(d.gc->ActionsLeft(), 4);
    int x, y;
    Dir dir;
    ASSERT_TRUE(FirstValidSwap(d.board(), &x, &y, &dir));
    d.screen.Move(x, y, dir);
    EXPECT_EQ(d.gc->GameState(), GS::End);
    EXPECT_EQ(d.sink.writes, 0);  // single player writes no record
    EXPECT_EQ(d.host.lastLevel, (std::pair<int, int>{1, 1}));
    ASSERT_TRUE(d.screen.result);
    EXPECT_EQ(d.screen.result->maxMoves, 4);
    // The swap spends an action and a cascade may add one, so the moves left are compared with the
    // controller and not with a fixed number.
    EXPECT_EQ(d.screen.result->leftMoves, d.gc->ActionsLeft());
    EXPECT_EQ(d.host.leftMoves, d.gc->ActionsLeft());
    EXPECT_GT(d.host.GetCurrency("Money"), 0);
    // The list's own goals were not counted down.
    EXPECT_EQ(SinglePlayerController::GetLevel(1, 1).fichasNecesarias[0].cantidadNecesaria, 2);
}

TEST_F(SinglePlayer, OutOfMovesOfferAddsTenOrEndsTheLevelLost) {
    // One action and a goal of 900 make the first swap use up the moves with the goal unmet, which
    // brings up the offer. The fields 1g and 2p are the page and position that currentLevel
    // selects below.
    SinglePlayerController::InitializeAllLevels("2i;2p;1g;(900N_2)fn;1a");
    for (bool accept : {true, false}) {
        Device d("me");
        d.host.singleplayer = true;
        d.host.currentLevel = {1, 2};
        // Set before the swap, because the offer is answered while that move is being played.
        d.screen.acceptExtraMoves = accept;
        d.Start(MakeGame("", "me", "cpu", "me", false));
        // Far more than the record's turn time of 20, so a running timer would have ended the
        // turn.
        d.screen.Frame(500.f);  // the timer never runs in single player
        EXPECT_EQ(d.gc->GameState(), GS::Play);
        int x, y;
        Dir dir;
        ASSERT_TRUE(FirstValidSwap(d.board(), &x, &y, &dir));
        d.screen.Move(x, y, dir);
        if (accept) {
            EXPECT_EQ(d.gc->GameState(), GS::Play);
            // The offer adds ten to the zero actions left; a cascade may have added more, hence at
            // least ten.
            EXPECT_GE(d.gc->ActionsLeft(), 10);
        } else {
            EXPECT_EQ(d.gc->GameState(), GS::End);
            EXPECT_EQ(d.host.GetCurrency("Money"), 0);
            // The starting value is still there: a lost level is not recorded as the last one
            // completed.
            EXPECT_EQ(d.host.lastLevel, (std::pair<int, int>{-1, -1}));
            EXPECT_EQ(d.host.sugarDefeats, 1);
        }
    }
}

// The host's single player flag stays off: rank 1 with the tutorial step at 0 is what makes this a
// tutorial match.
TEST_F(SinglePlayer, TutorialMatchesUseTheirBoardSeedAndAdvanceTheStep) {
    Device d("me");
    d.host.rank = 1;
    d.host.currencies["Tutorial"] = 0;
    // A goal of one piece lets the first valid swap win, so the step can be seen to move from 0 to
    // 1.
    d.host.tutorials.SINGLE_LEVEL_1 = "7w;7h;6c;10a;1N_7";
    d.Start(MakeGame("", "me", "coach", "me", false));
    EXPECT_TRUE(d.gc->IsTutorialMatch());
    EXPECT_EQ(d.gc->Seed(), 5);
    EXPECT_EQ(d.gc->GetHelperCountFor(DuelHelper::Shuffle, 0)->count, 0);
    d.gc->AndroidBackButtonPressed(false);  // ignored in the tutorial
    EXPECT_EQ(d.gc->GameState(), GS::Play);
    int x, y;
    Dir dir;
    ASSERT_TRUE(FirstValidSwap(d.board(), &x, &y, &dir));
    d.screen.Move(x, y, dir);
    EXPECT_EQ(d.gc->GameState(), GS::End);
    EXPECT_EQ(d.host.GetCurrency("Tutorial"), 1);
}

}  // namespace

namespace {

// Looks up one remote config default in the game's resources. An absent key gives a null value, on
// which the callers' at() throws and so fails the test.
nlohmann::json ShippedDefault(const std::string& key) {
    std::ifstream in(std::string(GAME_RESOURCES_DIR) + "/RemoteConfig/RemoteConfigSettings.json");
    const nlohmann::json all = nlohmann::json::parse(in);
    const auto& d = all.at("DefaultsDictionary");
    // Keys and values are parallel arrays: the value at index i belongs to the key at index i.
    for (std::size_t i = 0; i < d.at("_keys").size(); ++i)
        if (d["_keys"][i] == key) return d["_values"][i]["StringValue"];
    return {};
}

// Plays every level of the shipped list with first valid swaps. Each must load at its stated size,
// offer a valid swap whenever one is due and reach an end, won or lost.
TEST_F(SinglePlayer, ShippedLevelsAllLoadAndPlay) {
    const std::string text = ShippedDefault("SINGLE_PLAYER").at("LEVELS");
    EXPECT_TRUE(SinglePlayerController::InitializeAllLevels(text).empty());
    const auto levels = SinglePlayerController::AllLevels;
    ASSERT_GE(levels.size(), 20u);
    std::set<std::string> distinct;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const SingleLevel& l = levels[i];
        // Cuts off the id, position and page so that only the content is compared: "1i;1p;1g;7w"
        // becomes ";7w". Two levels that differ only in their numbering then collapse into one
        // entry of the set.
        distinct.insert(l.serialized.substr(l.serialized.find(';', l.serialized.find('g'))));
        if (i > 0) {
            // Strictly ascending by page, then position, which also rules out two levels in the
            // same place.
            EXPECT_LT(std::make_pair(levels[i - 1].page, levels[i - 1].position),
                      std::make_pair(l.page, l.position));
        }
        Device d("me");
        d.host.singleplayer = true;
        d.host.currentLevel = {l.page, l.position};
        // With more moves refused, a level whose actions run out ends at once instead of going on.
        d.screen.acceptExtraMoves = false;
        d.Start(MakeGame("", "me", "cpu", "me", false));
        EXPECT_EQ(d.board().width, l.boardWidth) << l.id;
        EXPECT_EQ(d.board().height, l.boardHeight) << l.id;
        // The cap keeps a level that never ends from hanging the test; the state check after the
        // loop then reports it.
        for (int move = 0; move < 60 && d.gc->GameState() == GS::Play; ++move) {
            int x, y;
            Dir dir;
            ASSERT_TRUE(FirstValidSwap(d.board(), &x, &y, &dir))
                << "level " << l.id << " move " << move;
            d.screen.Move(x, y, dir);
        }
        EXPECT_EQ(d.gc->GameState(), GS::End)
            << l.id << " actions " << d.gc->ActionsLeft() << " goal "
            << (l.fichasNecesarias.empty() ? -1 : d.gc->FichasNecesarias()[0].cantidadNecesaria)
            << "\n"
            << d.board().ToString();
    }
    EXPECT_EQ(distinct.size(), levels.size());  // no two levels alike
    // The next level walks the list in order.
    EXPECT_EQ(SinglePlayerController::GetNext(1, 1, nullptr).position, 2);

    const auto tutorials = ShippedDefault("TUTORIALS");
    for (const char* key : {"SINGLE_LEVEL_1", "SINGLE_LEVEL_2", "SINGLE_LEVEL_3"}) {
        std::string error;
        // The tutorial levels are read through DeserializeOld, apart from the list above, and only
        // have to parse.
        EXPECT_TRUE(SingleLevel::DeserializeOld(tutorials.at(key).get<std::string>(), &error))
            << key << error;
    }
}

}  // namespace

// The black hole hits the cells that share the code of the chosen cell. The cases cover a plain
// colour, a special tile and ACTION cells, then the charging of sausages; King Dog and the food
// can are checked on the same board.
TEST(BoosterCells, BlackHoleHitsOneCodeAndChargesSausagesOnTheirPath) {
    StandaloneBoardController controller(5);
    auto board = Board::Create(7, 7, 3, Board::PlayerStartNormalColors, {}, controller);
    // RunModelBoosterEffect takes no board, so the test's board is made the current one. It is
    // cleared at the end because the board is destroyed with the test.
    Board::instance = board.get();
    // Plain colours by column; a jail, a key and two sausages hold ACTION; a red special.
    for (int x = 0; x < 7; ++x)
        for (int y = 0; y < 7; ++y) board->SetCell(x, y, (x + y) % 3);
    for (Board::Cell c : {Board::Cell{0, 0}, Board::Cell{6, 6}, Board::Cell{2, 3}, Board::Cell{5, 1}})
        board->SetCell(c.x, c.y, Board::ACTION);
    board->LOCKED_COORDINATES = {{2, 3}, {5, 1}};  // the jail, then its key
    board->ACUMULATOR_VALUES.Add({0, 0}, 2);
    board->ACUMULATOR_VALUES.Add({6, 6}, 5);
    // The special keeps colour 1, the value (1 + 0) % 3 had already given it, and gains a
    // transform.
    board->SetCell(1, 0, 1, Board::Transforms::Horizontal4);
    using C = BoosterCells::Cells;
    struct Case {
        int x, y;
        std::size_t hits;
        bool specialHit;
    };
    // Counts colour 1 without transforms, after the ACTION cells and the special are placed, so
    // the expected number leaves those out.
    int ones = 0;
    for (int x = 0; x < 7; ++x)
        for (int y = 0; y < 7; ++y) ones += board->CellValue(x, y) == 1 && !board->HasTransform(x, y);
    // Aiming at the special itself still hits only the plain tiles of its colour, so it is missing
    // from its own hit list.
    for (const Case& c : {Case{0, 1, static_cast<std::size_t>(ones), false},  // a plain tile
                          Case{1, 0, static_cast<std::size_t>(ones), false},  // the special's colour
                          Case{5, 1, 4u, false}}) {                           // a key: every ACTION cell
        const C hits = BoosterCells::AgujeroNegro(*board, c.x, c.y);
        EXPECT_EQ(hits.size(), c.hits) << c.x << "," << c.y;
        EXPECT_EQ(std::find(hits.begin(), hits.end(), std::make_pair(1, 0)) != hits.end(),
                  c.specialHit);
    }
    const C keyHits = BoosterCells::AgujeroNegro(*board, 2, 3);
    EXPECT_NE(std::find(keyHits.begin(), keyHits.end(), std::make_pair(2, 3)), keyHits.end());
    EXPECT_EQ(BoosterCells::CommonSkipIndex(*board, keyHits).size(), 1u);  // the jail: no copy

    // The sausage path: the first hit is the sausage at (0, 0); both sausages are
    // charged, and only the one already at 5 is broken.
    C broken;
    RunModelBoosterEffect("Agujero Negro", 0, 0, [&](const C& cells) { broken = cells; });
    // The charge goes from 2 to 3 and the other from 5 to 6. The jail at (2, 3) shares the ACTION
    // code and is broken in the same hit, with no charge to count.
    EXPECT_EQ(board->AcumulatorAt(0, 0), 3);
    EXPECT_EQ(board->AcumulatorAt(6, 6), 6);
    EXPECT_EQ(std::find(broken.begin(), broken.end(), std::make_pair(0, 0)), broken.end());
    EXPECT_NE(std::find(broken.begin(), broken.end(), std::make_pair(6, 6)), broken.end());
    EXPECT_NE(std::find(broken.begin(), broken.end(), std::make_pair(2, 3)), broken.end());
    // A colour's hit is not the sausage path: nothing is charged.
    RunModelBoosterEffect("Agujero Negro", 0, 1, [&](const C& cells) { broken = cells; });
    // The cell (0, 1) holds colour (0 + 1) % 3 = 1, so this use takes the colour path and the
    // charge stays at 3.
    EXPECT_EQ(board->AcumulatorAt(0, 0), 3);

    // King Dog radius 2 at (3, 3): the 3 x 3 square, reported from (4, 4) to (2, 2),
    // the jail in range listed.
    board->LOCKED_COORDINATES = {{2, 3}};
    const C dog = BoosterCells::KingDog(*board, 3, 3, 2);
    const C dogBroken = BoosterCells::RemoveCommon(*board, dog);
    // Radius 2 reaches one cell to each side of the centre, so x and y run from 2 to 4, which
    // makes 3 x 3 = 9.
    ASSERT_EQ(dogBroken.size(), 9u);
    EXPECT_EQ(dogBroken.front(), std::make_pair(4, 4));
    EXPECT_EQ(dogBroken.back(), std::make_pair(2, 2));
    EXPECT_NE(std::find(dogBroken.begin(), dogBroken.end(), std::make_pair(2, 3)), dogBroken.end());
    // The food can's centre is always an inner cell.
    for (int i = 0; i < 200; ++i) {
        // Each call draws a new centre from the controller's generator, so 200 calls sample the
        // range; on a 7 x 7 board the inner cells are 1 to 5 on both axes.
        const C can = BoosterCells::LataDeComida(*board, 0);
        ASSERT_EQ(can.size(), 1u);
        EXPECT_GE(can[0].first, 1);
        EXPECT_LE(can[0].first, 5);
        EXPECT_GE(can[0].second, 1);
        EXPECT_LE(can[0].second, 5);
    }
    Board::instance = nullptr;
}
