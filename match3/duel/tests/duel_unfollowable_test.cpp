// A match record one device cannot follow ends the match on both devices alike,
// with no result and nothing paid.
#include <gtest/gtest.h>

#include <climits>

#include "match3/duel/tests/DuelFixture.h"

namespace {

using GS = GameController::GameStates;

class DuelUnfollowable : public ::testing::Test {
  protected:
    void SetUp() override { InstallBoosters(); }
};

int Marks(const GameData& record) {
    int n = 0;
    for (const auto& e : record.data.events) n += dynamic_cast<const MatchUnfollowable*>(e.get()) != nullptr;
    return n;
}

// a plays two swaps and writes them; what b receives is edited so b cannot follow it. b
// ends and writes its mark into the record; a reads the record and ends the same way. On
// neither device are coins paid, a victory or defeat counted or anything booked.
TEST_F(DuelUnfollowable, BothDevicesEndAlikeWithNoResultAndNothingPaid) {
    const struct {
        const char* what;
        std::function<GameData(const GameData&)> edit;
    } cases[] = {
        {"a gap", [](const GameData& g) {
             return Wire(g, [](nlohmann::json& ev) { ev.push_back({{"id", 4}, {"type", "MatchTurnFinish"}}); });
         }},
        {"a huge id", [](const GameData& g) {
             return Wire(g, [](nlohmann::json& ev) {
                 ev.insert(ev.begin() + 1, nlohmann::json::object({{"id", 1000000}, {"type", "MatchShuffle"}}));
             });
         }},
        {"the 64-bit limit", [](const GameData& g) {
             return Wire(g, [](nlohmann::json& ev) {
                 ev.push_back({{"id", LLONG_MAX}, {"type", "MatchTurnFinish"}});
             });
         }},
        {"swapped events", [](const GameData& g) {
             return Wire(g, [](nlohmann::json& ev) { std::swap(ev[0], ev[1]); });
         }},
        {"more events than a match holds", [](const GameData& g) {
             return Wire(g, [](nlohmann::json& ev) {
                 for (std::size_t i = 0; i < MatchData::kMaxEvents; ++i)
                     ev.push_back({{"id", static_cast<long long>(i + 3)}, {"type", "MatchTurnFinish"}});
             });
         }},
        {"an opponent put in the place of a", [](const GameData& g) {
             GameData forged = Wire(g);
             forged.players[0] = VelmorUser("mallory", "Mallory");
             return forged;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GcLog log;
        Device a("a"), b("b");
        const GameData game = MakeGame("unfollowable", "a", "b", "a", false, "Aspirador", "Ovni");
        a.Start(game);
        b.Start(game);
        a.gc->Activate();
        PlayFirstValidSwap(a);
        PlayFirstValidSwap(a);
        ASSERT_TRUE(a.sink.last);
        const int moneyA = a.host.GetCurrency("Money"), moneyB = b.host.GetCurrency("Money");

        Deliver(c.edit(*a.sink.last), b);
        EXPECT_EQ(b.gc->GameState(), GS::End);
        EXPECT_EQ(log.Count("cannot be followed"), 1);
        ASSERT_TRUE(b.sink.last);
        EXPECT_EQ(Marks(*b.sink.last), 1);
        // The match's own players, never the forged one, are in what b writes.
        EXPECT_EQ(b.sink.last->players[0].UserId(), "a");
        EXPECT_EQ(b.gc->CurrentGame().players[0].UserId(), "a");

        // a reads the record with b's mark as the database hands it back.
        const int writesA = a.sink.writes;
        Deliver(Wire(*b.sink.last), a);
        EXPECT_EQ(a.gc->GameState(), GS::End);
        EXPECT_EQ(log.Count("other device cannot follow"), 1);
        EXPECT_EQ(a.sink.writes, writesA);  // a writes no mark of its own

        for (Device* d : {&a, &b}) {
            const char* who = d == &a ? "a" : "b";
            ASSERT_TRUE(d->screen.result) << who;
            EXPECT_TRUE(d->screen.result->noResult) << who;
            EXPECT_TRUE(d->screen.result->isTechnicalResult) << who;
            EXPECT_EQ(d->screen.result->bookedExp, 0) << who;
            EXPECT_FALSE(d->screen.result->boosterLost) << who;
            EXPECT_EQ(d->host.merges, 0) << who;
            EXPECT_EQ(d->host.sugarVictories + d->host.sugarDefeats, 0) << who;
        }
        EXPECT_EQ(a.host.GetCurrency("Money"), moneyA);
        EXPECT_EQ(b.host.GetCurrency("Money"), moneyB);
        EXPECT_EQ(log.Count("ended with no result"), 2);
    }
}

// The players of a match are the ones it started with: a record naming another player
// in either place is not taken into the match, and the honest record after it is not
// played either (the match has ended).
TEST_F(DuelUnfollowable, ARecordWithReplacedPlayersIsNotTaken) {
    for (int place : {0, 1}) {
        SCOPED_TRACE(place);
        GcLog log;
        Device a("a"), b("b");
        const GameData game = MakeGame("players", "a", "b", "a", false);
        a.Start(game);
        b.Start(game);
        a.gc->Activate();
        PlayFirstValidSwap(a);
        const auto before = b.board().values;
        GameData forged = *a.sink.last;
        forged.players[static_cast<std::size_t>(place)] = VelmorUser("mallory", "Mallory");
        forged.players[static_cast<std::size_t>(place)].SetBoosterID("Ovni");
        Deliver(forged, b);
        EXPECT_EQ(b.board().values, before);  // nothing of it played
        EXPECT_EQ(b.gc->MatchEventID(), 0);
        EXPECT_EQ(b.gc->CurrentGame().players[0].UserId(), "a");
        EXPECT_EQ(b.gc->CurrentGame().players[1].UserId(), "b");
        EXPECT_EQ(log.Count("'mallory', not '"), 1);
        ASSERT_TRUE(b.sink.last);
        for (const auto& p : b.sink.last->players) EXPECT_NE(p.UserId(), "mallory");
        Deliver(*a.sink.last, b);
        EXPECT_EQ(b.board().values, before);
        ASSERT_TRUE(b.screen.result);
        EXPECT_TRUE(b.screen.result->noResult);
    }
}

}  // namespace
