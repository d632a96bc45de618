#include <gtest/gtest.h>

#include "match3/duel/tests/DuelFixture.h"
#include "match3/duel/CascadeLoop.h"
#include "framework/Trace.h"
#include "match3/records/OnlineEvents.h"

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
    EXPECT_EQ(r.screen.result->result, MatchConnection::ConnectionIssuesResult::TECHNICAL_WIN);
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

// Another build's kind, or a malformed element, at the next id: both devices
// step over it and the next honest event plays alike on both boards.
TEST_F(DuelReplay, AnElementNotPlayedHereStillTakesItsPlaceInTheIds) {
    const char* elements[] = {
        R"({"id":2,"type":"MatchEmote","emote":"wave"})",
        R"({"id":2,"type":"MatchMove","x":"left","y":0,"direction":"Top"})",
        R"({"id":2})",
    };
    for (const char* element : elements) {
        Device a("a"), b("b");
        const GameData game = MakeGame("unknown-kind", "a", "b", "a", false);
        a.Start(game);
        b.Start(game);
        a.gc->Activate();
        PlayFirstValidSwap(a);
        // The writer's build made element 2, which plays nothing on its board either.
        a.gc->matchEventID = 2;
        PlayFirstValidSwap(a);
        ASSERT_EQ(a.gc->MatchEventID(), 3);
        const GameData record = Wire(*a.sink.last, [&](nlohmann::json& events) {
            events.insert(events.begin() + 1, nlohmann::json::parse(element));
        });
        ASSERT_EQ(record.data.events.size(), 3u);
        Deliver(record, b);
        EXPECT_EQ(b.board().values, Exchanged(a.board().values)) << element;
        EXPECT_EQ(b.gc->MatchEventID(), 3) << element;
        EXPECT_EQ(b.gc->ActionsLeft(), a.gc->ActionsLeft()) << element;
        EXPECT_NE(b.gc->GameState(), GS::End) << element;
        // b's own next write carries the element back as it came.
        PlayFirstValidSwap(a);
        Deliver(Wire(*a.sink.last, [&](nlohmann::json& events) {
                    events.insert(events.begin() + 1, nlohmann::json::parse(element));
                }),
                b);
        EXPECT_EQ(b.board().values, Exchanged(a.board().values)) << element;
        if (b.gc->PlayerSide() == 0) {
            b.gc->Activate();
            PlayFirstValidSwap(b);
            ASSERT_TRUE(b.sink.last);
            EXPECT_EQ(b.sink.last->data.GetSerializedData()["events"]["1"].dump(),
                      nlohmann::ordered_json::parse(nlohmann::json::parse(element).dump()).dump())
                << element;
        }
    }
}

// Ids that cannot be followed (far ahead, at the 64-bit limit, a gap) are never
// adopted: the honest events around them play, then the match ends as a
// technical result with the reason logged; the device never stalls.
TEST_F(DuelReplay, AHostileIdEndsTheMatchAfterTheHonestEvents) {
    const struct {
        const char* element;
        int position;  // where it goes among a's two events
    } cases[] = {
        {R"({"id":1000000,"type":"MatchShuffle"})", 2},
        {R"({"id":1000000,"type":"MatchShuffle"})", 1},
        {R"({"id":9223372036854775807,"type":"MatchTurnFinish"})", 2},
        {R"({"id":4,"type":"MatchTurnFinish"})", 2},
    };
    for (const auto& c : cases) {
        GcLog log;
        Device a("a"), b("b");
        const GameData game = MakeGame("hostile", "a", "b", "a", false);
        a.Start(game);
        b.Start(game);
        a.gc->Activate();
        PlayFirstValidSwap(a);
        PlayFirstValidSwap(a);
        Deliver(Wire(*a.sink.last,
                     [&](nlohmann::json& events) {
                         events.insert(events.begin() + c.position,
                                       nlohmann::json::parse(c.element));
                     }),
                b);
        EXPECT_EQ(b.board().values, Exchanged(a.board().values)) << c.element;
        EXPECT_EQ(b.gc->MatchEventID(), 2) << c.element;
        EXPECT_EQ(b.gc->GameState(), GS::End) << c.element;
        ASSERT_TRUE(b.screen.result) << c.element;
        EXPECT_TRUE(b.screen.result->isTechnicalResult);
        EXPECT_EQ(log.Count("cannot be followed"), 1) << c.element;
    }
}

// A late record of an earlier match between the same players is not replayed
// and does not become the record later events are written to.
TEST_F(DuelReplay, ARecordOfAnotherMatchIsIgnored) {
    GcLog log;
    Receiver r;
    const auto before = r.board().values;
    GameData old = r.record();
    old.id = "an-earlier-match";
    old.data.events = {r.ValidMove(1)};
    r.gc->OnMatchDataUpdateListener(old);
    EXPECT_EQ(r.board().values, before);
    EXPECT_EQ(r.gc->MatchEventID(), 0);
    EXPECT_EQ(r.gc->CurrentGame().id, "recv");
    EXPECT_EQ(log.Count("an-earlier-match"), 1);
    // This match's own record still plays, and the next write goes to it.
    GameData own = r.record();
    own.data.events = {r.ValidMove(1)};
    r.gc->OnMatchDataUpdateListener(own);
    EXPECT_EQ(r.gc->MatchEventID(), 1);
    while (r.gc->PlayerSide() == 1) {
        auto finish = std::make_shared<MatchTurnFinish>();
        finish->id = r.gc->MatchEventID() + 1;
        own.data.events.push_back(finish);
        r.gc->OnMatchDataUpdateListener(own);
    }
    PlayFirstValidSwap(r);
    ASSERT_TRUE(r.sink.last);
    EXPECT_EQ(r.sink.last->id, "recv");
}

// Thousands of events that play nothing cost one log line and one pass over
// the list; a record beyond the bound ends the match.
TEST_F(DuelReplay, LargeRecordsAreBoundedAndLoggedOnce) {
    {
        GcLog log;
        Receiver r;
        GameData rec = r.record();
        for (int i = 1; i <= 4000; ++i) {
            auto outside = std::make_shared<MatchMove>(9, i % 7, Dir::Left);
            outside->id = i;
            rec.data.events.push_back(outside);
        }
        const auto before = r.board().values;
        rec.data.events.push_back(r.ValidMove(4001));
        r.gc->OnMatchDataUpdateListener(rec);
        EXPECT_EQ(r.gc->MatchEventID(), 4001);
        EXPECT_NE(r.board().values, before);
        EXPECT_EQ(log.Count("played nothing"), 1);
        EXPECT_LE(log.lines.size(), 2u);
        EXPECT_NE(r.gc->GameState(), GS::End);
    }
    {
        GcLog log;
        Receiver r;
        GameData rec = r.record();
        for (std::size_t i = 1; i <= MatchData::kMaxEvents + 1; ++i) {
            auto e = std::make_shared<MatchTurnFinish>();
            e->id = static_cast<std::int64_t>(i);
            rec.data.events.push_back(e);
        }
        r.gc->OnMatchDataUpdateListener(rec);
        EXPECT_EQ(r.gc->MatchEventID(), 0);
        EXPECT_EQ(r.gc->GameState(), GS::End);
        EXPECT_EQ(log.Count("cannot be followed"), 1);
    }
}

// A screen that, like the match screen, still finishes the last action's show when the
// action's end is reported: it takes nothing more until its next frame.
class LingeringScreen : public HeadlessMatchScreen {
  public:
    int Move(int x, int y, Board::Directions d) override {
        if (busy) return -2;
        busy = true;
        const int r = HeadlessMatchScreen::Move(x, y, d);
        if (r < 0) busy = false;
        return r;
    }
    bool UseHelper(int player, DuelHelper helper, int x, int y) override {
        if (busy) return false;
        busy = true;
        const bool played = HeadlessMatchScreen::UseHelper(player, helper, x, y);
        if (!played) busy = false;
        return played;
    }
    void Frame(float dt) {
        busy = false;
        HeadlessMatchScreen::Frame(dt);
    }
    bool busy = false;
};

// An invalid swap on a's board: one whose cells differ and make no match.
bool PlayInvalidSwap(Device& d) {
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 7; ++y) {
            Board::MatchList out;
            Board probe(d.board());
            StandaloneBoardController pc;
            probe.SetController(pc);
            if (probe.IsValid(x, y, Dir::Right, out) && out.empty() &&
                d.screen.Move(x, y, Dir::Right) == Board::INVALID)
                return true;
        }
    return false;
}

// A device that falls behind receives the opponent's whole turn in one record. Each event
// waits until the screen takes it, none is lost: the board, the points and the turn
// follow the record as on the writer's device.
TEST_F(DuelReplay, ATurnReceivedAtOnceIsReplayedWholeByABusyScreen) {
    const std::vector<std::vector<std::string>> turns = {
        {"move", "move", "move"},
        {"invalid", "move", "shuffle", "ball", "move", "move"},
        {"move", "timeout"},
    };
    for (const auto& turn : turns) {
        std::string name;
        for (const auto& s : turn) name += s + " ";
        SCOPED_TRACE(name);
        Device a("a");
        LocalDuelHost hostB;
        hostB.userId = "b";
        LingeringScreen screenB;
        RecordingSink sinkB;
        GameController b(hostB, screenB, &sinkB);
        screenB.Attach(b);
        a.host.rank = hostB.rank = 4;  // both helpers in play
        const GameData game = MakeGame("behind", "a", "b", "a", false);
        a.Start(game);
        b.Activate();
        b.Initialize(game);
        a.gc->Activate();
        for (const auto& step : turn) {
            ASSERT_EQ(a.gc->PlayerSide(), 0) << step;
            if (step == "move") {
                PlayFirstValidSwap(a);
            } else if (step == "shuffle") {
                ASSERT_TRUE(a.screen.UseHelper(0, DuelHelper::Shuffle, -1, -1));
            } else if (step == "ball") {
                ASSERT_TRUE(a.screen.UseHelper(0, DuelHelper::TennisBall, 2, 4));
            } else if (step == "timeout") {
                a.screen.Frame(30.f);
            } else {
                ASSERT_TRUE(PlayInvalidSwap(a));
            }
        }
        if (a.gc->PlayerSide() == 0) a.screen.Frame(30.f);  // extra moves: the time ends it
        ASSERT_EQ(a.gc->PlayerSide(), 1);
        b.Activate();
        GEvent_OnMatchDataUpdated update;
        update.currentGame = *a.sink.last;
        update.FireEvent();
        for (int frame = 0; frame < 20; ++frame) screenB.Frame(1.f / 60);
        EXPECT_EQ(b.MatchEventID(), a.gc->MatchEventID());
        EXPECT_EQ(b.GetBoard().values, Exchanged(a.board().values));
        EXPECT_EQ(b.Points()[1], a.gc->Points()[0]);
        EXPECT_EQ(b.Points()[0], a.gc->Points()[1]);
        EXPECT_EQ(b.PlayerSide(), 0) << "b's turn";
        EXPECT_EQ(b.ActionsLeft(), a.gc->ActionsLeft());
        EXPECT_FALSE(b.HasUnplayedEvents());
    }
}

// This device's turn runs out while its last cascade still ends on the board (the banner
// may even be over): the opponent's first move is received then, and waits for that
// cascade's end, as the opponent played it after the whole cascade.
TEST_F(DuelReplay, AMoveReceivedDuringTheLocalCascadesEndWaitsForIt) {
    Device a("a"), b("b");
    const GameData game = MakeGame("tail", "a", "b", "b", false);
    a.Start(game);
    b.Start(game);
    b.gc->Activate();
    int x, y;
    Dir dir;
    ASSERT_TRUE(FirstValidSwap(b.board(), &x, &y, &dir));
    ASSERT_EQ(b.gc->Move(x, y, dir), Board::VALID);
    CascadeLoop loop(*b.gc);
    loop.BeginSwap();
    while (loop.Next() != CascadeLoop::Step::ActionFinished) {
    }
    ASSERT_EQ(b.gc->GameState(), GS::Play);
    b.gc->UpdateTime(30.f);  // the time runs out; the headless banner ends at once
    ASSERT_EQ(b.gc->PlayerSide(), 1);
    ASSERT_TRUE(b.gc->InAction());
    Deliver(*b.sink.last, a);
    ASSERT_EQ(a.gc->PlayerSide(), 0);
    PlayFirstValidSwap(a);
    Deliver(*a.sink.last, b);
    EXPECT_EQ(b.gc->MatchEventID(), 2) << "a's move waits";
    loop.RunToEnd();
    EXPECT_EQ(b.gc->MatchEventID(), 3);
    EXPECT_EQ(b.board().values, Exchanged(a.board().values));
    EXPECT_EQ(b.gc->Points()[1], a.gc->Points()[0]);
    EXPECT_EQ(b.gc->ActionsLeft(), a.gc->ActionsLeft());
}

}  // namespace
