/*
 * Plays whole duels in-process and checks how GameController handles turns, rounds, points,
 * boosters, helpers and pauses. Each test starts a Device on a game from MakeGame, then drives it
 * through the screen: Move plays a swap and Frame lets time pass. What the controller did is read
 * back from its own state and from the sink, whose last record carries the match's events so far.
 * The remote player's part is made by copying a record, appending an event with the next id and
 * passing it to OnMatchDataUpdateListener.
 */
#include <gtest/gtest.h>

#include <limits>

#include "match3/duel/tests/DuelFixture.h"
#include "match3/records/OnlineEvents.h"

namespace {

using GS = GameController::GameStates;
using Dir = Board::Directions;

class DuelMatch : public ::testing::Test {
  protected:
    void SetUp() override { InstallBoosters(); }
};

// What one finished match leaves for comparison. Index 0 of points is this device's side, and
// actions counts the swaps of both sides together.
struct Played {
    std::array<int, 2> points{};
    std::string dump;
    int actions = 0;
};

// Both sides play the first valid swap until the match ends.
Played PlayFirstSwapMatch(const std::string& id, bool localStarts) {
    Device d("me");
    d.Start(MakeGame(id, "me", "cpu", localStarts ? "me" : "cpu", true));
    Played out;
    // The guard turns a stalled match into a failed End check below instead of an endless loop.
    for (int guard = 0; guard < 5000 && d.gc->GameState() != GS::End; ++guard) {
        int x = 0, y = 0;
        Dir dir = Dir::None;
        // The state is tested first, so no swap is searched for while the controller is outside
        // Play. Then, or when the board offers no swap, a one-second frame moves the match on.
        if (d.gc->GameState() == GS::Play && FirstValidSwap(d.board(), &x, &y, &dir)) {
            EXPECT_EQ(d.screen.Move(x, y, dir), Board::VALID);
            ++out.actions;
        } else {
            d.screen.Frame(1.f);
        }
    }
    EXPECT_EQ(d.gc->GameState(), GS::End);
    out.points = d.gc->Points();
    out.dump = d.board().ToString();
    return out;
}

TEST_F(DuelMatch, FullHeadlessMatchesArePinnedBySeed) {
    // The two "abc" rows differ in who starts, and their scores mirror each other: the starter
    // gets 58 both times, at index 0 when local and at index 1 when not.
    const struct {
        const char* id;
        bool localStarts;
        std::array<int, 2> points;
        int actions;
    } cases[] = {{"abc", true, {58, 81}, 31},
                 {"abc", false, {81, 58}, 31},
                 {"8dc2a3f4b1e0c12", true, {72, 57}, 30},
                 {"match-7", false, {57, 54}, 30}};
    for (const auto& c : cases) {
        // Two runs of the same case tell apart two kinds of failure: if they differ from each
        // other, play depends on something besides the seed; if they agree but miss the pinned
        // numbers, the rules or the generator changed.
        const Played a = PlayFirstSwapMatch(c.id, c.localStarts);
        const Played b = PlayFirstSwapMatch(c.id, c.localStarts);
        EXPECT_EQ(a.points, b.points) << c.id;
        EXPECT_EQ(a.dump, b.dump) << c.id;
        // 5 rounds x 2 turns x 3 actions, plus one per special tile made.
        EXPECT_EQ(a.actions, c.actions) << c.id;
        EXPECT_EQ(a.points, c.points) << c.id;
    }
    // The final board of the first match.
    EXPECT_EQ(PlayFirstSwapMatch("abc", true).dump,
              "Width: 7, Height: 7\nValid values: 0 1 2 3 4 5"
              "\n 3  2  2  3  3  0  4 "
              "\n 2  2  5  0  3  5  0 "
              "\n 0  3  2  3  0  0  3 "
              "\n 5  1  2  4  4  5  3 "
              "\n 2  0  1  1  4  2  1 "
              "\n 2  1  1  4  5  3  0 "
              "\n 3  2  3  0  1  3  4 "
              "\nTransforms:\nBasket:\nBox:\nSun:\nSausage:");
}

TEST_F(DuelMatch, TurnsPassByActionsAndByTimeAndFiveRoundsEndTheMatch) {
    Device d("me");
    d.Start(MakeGame("turns", "me", "them", "me", false));
    ASSERT_EQ(d.gc->GameState(), GS::Play);
    EXPECT_EQ(d.gc->ActionsLeft(), 3);
    int turnsLocal = 0, turnsRemote = 0;
    std::int64_t lastId = 0;
    for (int guard = 0; guard < 200 && d.gc->GameState() != GS::End; ++guard) {
        if (d.gc->PlayerSide() == 0) {
            const int roundBefore = d.gc->Round();
            // Local turns 0, 2 and 4 end by spending actions, turns 1 and 3 by time, so both ways
            // of passing the turn occur in one match.
            if (turnsLocal % 2 == 0) {
                // Use the actions up.
                for (int a = 0; a < 8 && d.gc->PlayerSide() == 0; ++a) {
                    // Eight tries leave room for the extra actions that special tiles give on top
                    // of the usual three; the loop stops once the side changes.
                    int x, y;
                    Dir dir;
                    ASSERT_TRUE(FirstValidSwap(d.board(), &x, &y, &dir));
                    d.screen.Move(x, y, dir);
                }
            } else {
                // Let the timer run out: a "MatchTurnFinish" is written.
                d.screen.Frame(25.f);
                ASSERT_TRUE(d.sink.last);
                auto* finish =
                    dynamic_cast<MatchTurnFinish*>(d.sink.last->data.events.back().get());
                ASSERT_NE(finish, nullptr);
                // The record that ends a turn already names the player who moves next.
                EXPECT_EQ(d.sink.last->data.player, "them");
                EXPECT_LE(d.sink.last->data.turnTime, 0.f);
            }
            EXPECT_EQ(d.gc->Round(),
                      roundBefore);  // the round changes only when the starter's turn comes back
            ++turnsLocal;
            lastId = d.gc->MatchEventID();
        } else {
            // The remote turn: this device never ends it by time.
            d.screen.Frame(100.f);
            ASSERT_EQ(d.gc->PlayerSide(), 1);
            // The last record written here already holds the earlier events, so the remote's
            // finish is appended to a copy of it.
            GameData record = *d.sink.last;
            auto finish = std::make_shared<MatchTurnFinish>();
            // Ids must continue without a gap, or the controller cannot follow the record and ends
            // the match.
            finish->id = lastId + 1;
            finish->type = "MatchTurnFinish";
            record.data.events.push_back(finish);
            record.data.turnTime = 0;
            const int roundBefore = d.gc->Round();
            d.gc->OnMatchDataUpdateListener(record);
            ++turnsRemote;
            // The last remote turn ends the match, so the step to the next round is checked just
            // for the turns before it.
            if (d.gc->GameState() != GS::End) {
                EXPECT_EQ(d.gc->Round(), roundBefore + 1);
            }
            lastId = d.gc->MatchEventID();
        }
    }
    EXPECT_EQ(d.gc->GameState(), GS::End);
    EXPECT_EQ(turnsLocal, 5);
    EXPECT_EQ(turnsRemote, 5);
    // The counter stands one past the fifth round when the match ends.
    EXPECT_EQ(d.gc->Round(), 6);
    ASSERT_TRUE(d.screen.result);
}

TEST_F(DuelMatch, RecordsEveryUnrefusedSwapWithItsId) {
    Device d("me");
    d.Start(MakeGame("log", "me", "them", "me", false));
    // Off the board edge: refused (-1) or invalid (0) by the board, never a crash.
    EXPECT_EQ(d.gc->Move(0, 0, Dir::None), Board::ERROR);
    EXPECT_EQ(d.sink.writes, 0);
    // A swap that makes nothing is recorded too.
    Board& b = d.board();
    // Looks for a legal swap that makes no match: IsValid returns true but leaves the list empty.
    // Right and Bottom reach each neighbouring pair once, and ix stays -1 until a swap is found,
    // which also stops the outer loops after the break.
    int ix = -1, iy = -1;
    Dir idir = Dir::None;
    for (int x = 0; x < 7 && ix < 0; ++x)
        for (int y = 0; y < 7 && ix < 0; ++y)
            for (Dir dd : {Dir::Right, Dir::Bottom}) {
                // A fresh list for each probe, so matches found by an earlier one cannot hide an
                // empty result.
                Board::MatchList out;
                if (b.InBoard(x + (dd == Dir::Right), y + (dd == Dir::Bottom)) &&
                    b.IsValid(x, y, dd, out) && out.empty()) {
                    ix = x, iy = y, idir = dd;
                    break;
                }
            }
    ASSERT_GE(ix, 0);
    const auto before = b.values;
    // The swap leaves the cells and the three actions as they were, yet it takes id 1 and is
    // written.
    EXPECT_EQ(d.screen.Move(ix, iy, idir), Board::INVALID);
    EXPECT_EQ(b.values, before);
    EXPECT_EQ(d.gc->ActionsLeft(), 3);
    ASSERT_EQ(d.sink.writes, 1);
    auto* move = dynamic_cast<MatchMove*>(d.sink.last->data.events[0].get());
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->id, 1);
    EXPECT_EQ(move->x, ix);
    EXPECT_FLOAT_EQ(d.sink.last->data.turnTime, 20.f);
    // The record stores the time left when the swap is made: 20 - 2.5 = 17.5.
    d.screen.Frame(2.5f);
    int x, y;
    Dir dir;
    ASSERT_TRUE(FirstValidSwap(b, &x, &y, &dir));
    EXPECT_EQ(d.screen.Move(x, y, dir), Board::VALID);
    ASSERT_EQ(d.sink.last->data.events.size(), 2u);
    EXPECT_EQ(d.sink.last->data.events[1]->id, 2);
    EXPECT_FLOAT_EQ(d.sink.last->data.turnTime, 17.5f);
    // One of three actions is spent, but a special tile may give one back, so 2 and 3 are both
    // right.
    EXPECT_EQ(d.gc->ActionsLeft() >= 2, true);
}

TEST_F(DuelMatch, SwapsAloneWriteTheirCellsAndBoosterPicksLeaveUserInput) {
    Device d("me");
    d.host.rank = 4;
    d.Start(MakeGame("input", "me", "them", "me", false, "Ovni", "Frisbee"));
    int x, y;
    Dir dir;
    ASSERT_TRUE(FirstValidSwap(d.board(), &x, &y, &dir));
    d.screen.Move(x, y, dir);
    // Kept to compare after the booster: the swap's own cells must still be there, not the
    // booster's target.
    const auto input = d.board().userInput;
    EXPECT_EQ(input[0], (Board::Cell{x, y}));
    // Fills the gauge directly, so the booster can be used without first playing for the points.
    d.gc->boostersPoints[0] = d.gc->boostersPointsMax[0];
    d.screen.boosterTarget = {5, 5};
    d.gc->ActivateBooster();
    EXPECT_EQ(d.gc->BoostersPoints()[0] < d.gc->BoostersPointsMax()[0], true);
    EXPECT_EQ(d.board().userInput, input);
    auto* booster = dynamic_cast<MatchBooster*>(d.sink.last->data.events.back().get());
    ASSERT_NE(booster, nullptr);
    // The target travels in the event, which lets the other device replay the booster on the same
    // cell.
    EXPECT_EQ(booster->x, 5);
    EXPECT_EQ(booster->y, 5);
    EXPECT_EQ(d.gc->GameState(), GS::Play);
}

TEST_F(DuelMatch, BackKeyAndSurrender) {
    Device d("me");
    d.Start(MakeGame("back", "me", "them", "them", false));
    // On the opponent's turn the back key brings a toast and the match goes on.
    d.gc->AndroidBackButtonPressed(false);
    EXPECT_EQ(d.screen.lastToast, "<SURRENDER_TURN>");
    EXPECT_EQ(d.gc->GameState(), GS::Play);

    Device e("me");
    // The screen's answer to the surrender question has to be set before the key is pressed.
    e.screen.confirmOwnSurrender = true;
    e.Start(MakeGame("back2", "me", "them", "me", false));
    e.gc->AndroidBackButtonPressed(false);
    EXPECT_EQ(e.gc->GameState(), GS::End);
    ASSERT_TRUE(e.screen.result);
    EXPECT_TRUE(e.screen.result->isTechnicalResult);
    EXPECT_EQ(e.screen.result->result, MatchConnection::ConnectionIssuesResult::TECHNICAL_LOSS);
    // The surrender is written as the last event, so the opponent's device learns of it from the
    // record.
    EXPECT_NE(dynamic_cast<MatchSurrender*>(e.sink.last->data.events.back().get()), nullptr);
    EXPECT_EQ(e.host.sugarDefeats, 1);
    EXPECT_EQ(e.host.GetCurrency("Money"), 0);
}

TEST_F(DuelMatch, PauseHoldsTheTimerAndTheReplay) {
    Device d("me");
    d.Start(MakeGame("pause", "me", "them", "them", false));
    int shown = 0;
    bool lastShown = false;
    // The lambda holds references to this test's locals, so the listener is removed at the end.
    auto token = GEvent_ShowConnectionIssues::RegisterListener([&](GEvent_ShowConnectionIssues& e) {
        ++shown;
        lastShown = e.gamePausedData.gamePaused;
    });
    GEvent_OnGamePausedChanged pause;
    pause.gamePaused = true;
    pause.type = MatchConnection::NoConnectionType::OPPONENT_DISCONNECTED;
    pause.FireEvent();
    EXPECT_EQ(d.gc->GameState(), GS::Pause);
    EXPECT_EQ(shown, 1);
    // A record arriving during the pause waits.
    int x, y;
    Dir dir;
    ASSERT_TRUE(FirstValidSwap(d.board(), &x, &y, &dir));
    GameData record = d.gc->CurrentGame();
    auto m = std::make_shared<MatchMove>(x, y, dir);
    m->id = 1;
    record.data.events.push_back(m);
    record.data.turnTime = 12;
    d.gc->OnMatchDataUpdateListener(record);
    // Id 0 shows that the move has not been played yet.
    EXPECT_EQ(d.gc->MatchEventID(), 0);
    GEvent_OnGamePausedChanged resume;
    resume.gamePaused = false;
    resume.FireEvent();
    EXPECT_FALSE(lastShown);
    // The held record is played by the resume itself, with no frame in between.
    EXPECT_EQ(d.gc->MatchEventID(), 1);
    // Accepts 2, or 3 when the move made a special tile; other values fail.
    EXPECT_EQ(d.gc->ActionsLeft(), 2 + (d.gc->ActionsLeft() > 2 ? 1 : 0));
    GEvent_ShowConnectionIssues::UnregisterListener(token);
}

// A stock at the int range's end stays there: gains saturate, a use takes one, and the other
// side's stock is its own.
TEST_F(DuelMatch, HelperStocksSaturateAtTheEndsOfTheIntRange) {
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    // Covers both sides of the clamp: kMax - 1 plus 1 reaches the limit exactly, plus 2 would
    // overflow and is held there. A stock at kMax is not stuck, since -1 still lowers it.
    const struct {
        int count, amount, want;
    } sums[] = {{kMax, 1, kMax}, {kMax, kMax, kMax}, {kMax - 1, 1, kMax}, {kMax - 1, 2, kMax},
                {3, -1, 2},      {kMin, -1, kMin},  {kMax, -1, kMax - 1}, {0, kMin, kMin}};
    for (const auto& c : sums)
        EXPECT_EQ(GameController::SaturatingAdd(c.count, c.amount), c.want) << c.count << " + " << c.amount;

    Device d("me");
    d.host.rank = 6;  // both helpers from the start
    d.Start(MakeGame("helpers", "me", "cpu", "me", true));
    // At most 100 frames of 0.05 s, about 5 seconds, so the wait cannot use up a 20-second turn.
    for (int i = 0; i < 100 && d.gc->GameState() != GS::Play; ++i) d.screen.Frame(0.05f);
    ASSERT_EQ(d.gc->GameState(), GS::Play);
    // Read before side 0 is changed, to show afterwards that side 1 kept its own count.
    const int opponentShuffles = d.gc->GetHelperCountFor(DuelHelper::Shuffle, 1)->count;
    for (auto& h : d.gc->leftHelpers) h.count = kMax;
    // A gain counts as accepted even when the full stock cannot grow.
    EXPECT_TRUE(d.gc->AddHelpers(DuelHelper::Shuffle, 0, 1));
    EXPECT_TRUE(d.gc->AddHelpers(DuelHelper::TennisBall, 0, 5));
    EXPECT_EQ(d.gc->GetHelperCountFor(DuelHelper::Shuffle, 0)->count, kMax);
    EXPECT_EQ(d.gc->GetHelperCountFor(DuelHelper::TennisBall, 0)->count, kMax);
    EXPECT_EQ(d.gc->GetHelperCountFor(DuelHelper::Shuffle, 1)->count, opponentShuffles);
    EXPECT_FALSE(d.gc->AddHelpers(DuelHelper::None, 0, 1));
    d.gc->UseHelper(DuelHelper::TennisBall, 2, 2);
    EXPECT_EQ(d.gc->GetHelperCountFor(DuelHelper::TennisBall, 0)->count, kMax - 1);
}

}  // namespace
