#include <gtest/gtest.h>

#include "match3/duel/tests/DuelFixture.h"
#include "online/records/OnlineEvents.h"

namespace {

using GS = GameController::GameStates;
using Dir = Board::Directions;

class DuelReplay : public ::testing::Test {
  protected:
    void SetUp() override { InstallBoosters(); }
};

std::vector<Board::Cell> SpecialCells(const Board& b) {
    return b.transformsLocations.Compacted().Keys();
}

// Device a and device b play one online match in the same process; every
// record one writes is handed to the other, which replays it.
TEST_F(DuelReplay, TwoDevicesStayIdenticalAfterEveryEvent) {
    Device a("a"), b("b");
    a.host.rank = b.host.rank = 4;  // both helpers in play
    const GameData game = MakeGame("duel-42", "a", "b", "a", false, "Aspirador", "Frisbee");
    a.Start(game);
    b.Start(game);
    ASSERT_EQ(a.board().values, Exchanged(b.board().values));

    auto check = [&](const char* what, int step) {
        ASSERT_EQ(a.board().values, Exchanged(b.board().values)) << what << " step " << step;
        ASSERT_EQ(SpecialCells(a.board()), SpecialCells(b.board())) << what << " step " << step;
        ASSERT_EQ(a.gc->Points()[0], b.gc->Points()[1]) << what << " step " << step;
        ASSERT_EQ(a.gc->Points()[1], b.gc->Points()[0]) << what << " step " << step;
        ASSERT_EQ(a.gc->MatchEventID(), b.gc->MatchEventID()) << what << " step " << step;
        ASSERT_EQ(a.gc->BoostersPoints()[0], b.gc->BoostersPoints()[1]) << what << " step " << step;
        ASSERT_EQ(a.gc->ActionsLeft(), b.gc->ActionsLeft()) << what << " step " << step;
    };
    auto deliver = [&](Device& from, Device& to) {
        ASSERT_TRUE(from.sink.last);
        to.gc->Activate();
        GEvent_OnMatchDataUpdated update;
        update.currentGame = *from.sink.last;
        update.FireEvent();
    };

    bool usedBooster[2] = {false, false}, usedShuffle = false, usedBall = false, timedOut = false,
         invalidSwap = false;
    int turn = 0, steps = 0;
    for (int guard = 0; guard < 400 && a.gc->GameState() != GS::End; ++guard) {
        Device& mover = a.gc->PlayerSide() == 0 ? a : b;
        Device& other = &mover == &a ? b : a;
        const int who = &mover == &a ? 0 : 1;
        mover.gc->Activate();
        const std::uint64_t turnBefore = mover.gc->TurnSerial();
        const std::int64_t idBefore = mover.gc->MatchEventID();
        const char* what = "swap";
        if (!usedBooster[who] && mover.gc->CanUseBooster(0)) {
            mover.screen.boosterTarget = {3, 2};
            mover.gc->ActivateBooster();
            usedBooster[who] = true;
            what = "booster";
        } else if (who == 0 && turn >= 2 && !usedShuffle) {
            ASSERT_TRUE(mover.screen.UseHelper(0, DuelHelper::Shuffle, -1, -1));
            usedShuffle = true;
            what = "shuffle";
        } else if (who == 1 && turn >= 3 && !usedBall) {
            ASSERT_TRUE(mover.screen.UseHelper(0, DuelHelper::TennisBall, 2, 4));
            usedBall = true;
            what = "tennis ball";
        } else if (who == 0 && turn == 4 && !timedOut) {
            mover.screen.Frame(30.f);
            timedOut = true;
            what = "time-out";
        } else if (who == 1 && !invalidSwap) {
            const Board& board = mover.board();
            for (int x = 0; x < 6 && !invalidSwap; ++x)
                for (int y = 0; y < 7 && !invalidSwap; ++y) {
                    Board::MatchList out;
                    Board probe(board);
                    StandaloneBoardController pc;
                    probe.SetController(pc);
                    if (probe.IsValid(x, y, Dir::Right, out) && out.empty() &&
                        mover.screen.Move(x, y, Dir::Right) == Board::INVALID)
                        invalidSwap = true;
                }
            what = "invalid swap";
        } else {
            int x, y;
            Dir dir;
            ASSERT_TRUE(FirstValidSwap(mover.board(), &x, &y, &dir));
            ASSERT_EQ(mover.screen.Move(x, y, dir), Board::VALID);
        }
        ASSERT_GT(mover.gc->MatchEventID(), idBefore) << what;
        deliver(mover, other);
        check(what, steps++);
        if (mover.gc->TurnSerial() != turnBefore) ++turn;
    }
    EXPECT_EQ(a.gc->GameState(), GS::End);
    EXPECT_EQ(b.gc->GameState(), GS::End);
    EXPECT_TRUE(usedBooster[0] && usedBooster[1] && usedShuffle && usedBall && timedOut &&
                invalidSwap);
    ASSERT_TRUE(a.screen.result && b.screen.result);
    EXPECT_EQ((*a.screen.result->points)[0], (*b.screen.result->points)[1]);
}

// A device whose opponent starts; the remote's records are built here.
struct Receiver : Device {
    Receiver() : Device("me") { Start(MakeGame("recv", "me", "them", "them", false)); }
    GameData record() {
        GameData r = gc->CurrentGame();
        return r;
    }
    std::shared_ptr<MatchMove> ValidMove(std::int64_t id) {
        int x, y;
        Dir d;
        EXPECT_TRUE(FirstValidSwap(board(), &x, &y, &d));
        auto m = std::make_shared<MatchMove>(x, y, d);
        m->id = id;
        m->type = "MatchMove";
        return m;
    }
};

TEST_F(DuelReplay, InvalidReceivedEventsAreSkippedWithoutStalling) {
    Receiver r;
    GameData rec = r.record();
    auto outside = std::make_shared<MatchMove>(9, 2, Dir::Left);
    outside->id = 1;
    auto noDirection = std::make_shared<MatchMove>(2, 2, Dir::None);
    noDirection->id = 2;
    rec.data.events = {outside, noDirection, r.ValidMove(3)};
    r.gc->OnMatchDataUpdateListener(rec);
    EXPECT_EQ(r.gc->MatchEventID(), 3);
    EXPECT_EQ(r.gc->ActionsLeft(), 2 + (r.gc->ActionsLeft() > 2 ? 1 : 0));
    EXPECT_FALSE(r.gc->currentExecution.has_value());

    // An id jump is skipped; the valid event after it still plays.
    auto jump = std::make_shared<MatchShuffle>();
    jump->id = 7;
    rec.data.events.push_back(jump);
    rec.data.events.push_back(r.ValidMove(8));
    const int actions = r.gc->ActionsLeft();
    r.gc->OnMatchDataUpdateListener(rec);
    EXPECT_EQ(r.gc->MatchEventID(), 8);
    EXPECT_LT(r.gc->ActionsLeft(), actions + 1);
    EXPECT_EQ(r.gc->GetHelperCountFor(DuelHelper::Shuffle, 1)->count, 0);

    // Out of turn: once the remote's turn is over, its moves are refused.
    while (r.gc->PlayerSide() == 1) {
        auto m = r.ValidMove(r.gc->MatchEventID() + 1);
        rec.data.events.push_back(m);
        r.gc->OnMatchDataUpdateListener(rec);
    }
    const auto before = r.board().values;
    const std::int64_t id = r.gc->MatchEventID();
    auto late = std::make_shared<MatchTennisBall>(1, 1);
    late->id = id + 1;
    rec.data.events.push_back(late);
    rec.data.events.push_back(r.ValidMove(id + 2));
    r.gc->OnMatchDataUpdateListener(rec);
    EXPECT_EQ(r.board().values, before);
    EXPECT_EQ(r.gc->MatchEventID(), id + 2);
    EXPECT_EQ(r.gc->PlayerSide(), 0);
    EXPECT_FALSE(r.gc->currentExecution.has_value());
}

TEST_F(DuelReplay, RecordsReplayInOrderAndEventsNeverRunTwice) {
    Receiver r;
    GameData rec = r.record();
    rec.data.events = {r.ValidMove(1)};
    r.gc->OnMatchDataUpdateListener(rec);
    const auto afterFirst = r.board().values;
    // The same record again plays nothing.
    r.gc->OnMatchDataUpdateListener(rec);
    EXPECT_EQ(r.board().values, afterFirst);
    EXPECT_EQ(r.gc->MatchEventID(), 1);
    // A finished record still brings its last events (the surrender) to this board.
    auto surrender = std::make_shared<MatchSurrender>();
    surrender->id = 2;
    rec.data.events.push_back(surrender);
    rec.data.gameFinished = true;
    r.screen.confirmOpponentSurrender = true;
    r.gc->OnMatchDataUpdateListener(rec);
    EXPECT_EQ(r.gc->GameState(), GS::End);
    ASSERT_TRUE(r.screen.result);
    EXPECT_TRUE(r.screen.result->isTechnicalResult);
    EXPECT_EQ(r.screen.result->result, AliveManager::ConnectionIssuesResult::TECHNICAL_WIN);
    EXPECT_EQ(r.host.GetCurrency("Money"), 25);  // premium opponent booster: full coins
}

TEST_F(DuelReplay, OwnEventsComeBackWithoutReplayAndIdsAreShared) {
    Device d("me");
    d.Start(MakeGame("ids", "me", "them", "me", false));
    for (int i = 0; i < 3 && d.gc->PlayerSide() == 0; ++i) {
        int x, y;
        Dir dir;
        ASSERT_TRUE(FirstValidSwap(d.board(), &x, &y, &dir));
        d.screen.Move(x, y, dir);
    }
    while (d.gc->PlayerSide() == 0) d.screen.Frame(30.f);
    const auto board = d.board().values;
    GameData echo = *d.sink.last;
    const std::int64_t own = d.gc->MatchEventID();
    d.gc->OnMatchDataUpdateListener(echo);
    EXPECT_EQ(d.board().values, board);
    auto finish = std::make_shared<MatchTurnFinish>();
    finish->id = own + 1;
    echo.data.events.push_back(finish);
    d.gc->OnMatchDataUpdateListener(echo);
    EXPECT_EQ(d.gc->PlayerSide(), 0);
    int x, y;
    Dir dir;
    ASSERT_TRUE(FirstValidSwap(d.board(), &x, &y, &dir));
    d.screen.Move(x, y, dir);
    EXPECT_EQ(d.sink.last->data.events.back()->id, own + 2);
}

}  // namespace
