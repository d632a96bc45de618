/*
 * Drives a MatchDataManager through the events and calls the game uses, over a database that the
 * tests read and write directly. A test stores a game, announces its id and then watches two
 * sides: the counters that the fixture's listeners raise, and the values left in the database.
 * Delivery is asynchronous, so an expected result is awaited with PumpUntil, while Settle comes
 * before a check that nothing happened. Delays are collected in timers and run by hand, so no test
 * waits for real seconds.
 */
#include <gtest/gtest.h>

#include "online/exchange/MatchRecordMerge.h"

#include <chrono>
#include <thread>

#include "engine/MainThread.h"
#include "framework/GEvents.h"
#include "online/exchange/MatchDataManager.h"
#include "match3/records/OnlineEvents.h"
#include "online/exchange/tests/ExchangeFixture.h"
#include "platform/database/EmbeddedDatabase.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

using dbtest::PumpUntil;
using dbtest::Settle;

// 32 characters, the same length as the ids that other tests build by repeating one letter.
const std::string kGame = "0123456789abcdef0123456789abcdef";

// Fixes each hook to a constant or a plain rule, so ids, opponents and waits can be compared
// exactly. Only the rank varies: currentRank reads the member on each call, so a test can change
// it after SetUp.
struct Fixture : ExchangeFixture {
    std::unique_ptr<MatchDataManager> manager;
    // Counts since SetUp, unless a test resets them: games reported ready, versions of the match
    // data heard, and announcements with neither an id nor a bot, which is how a released game
    // shows itself.
    int ready = 0, updates = 0, empties = 0;
    std::string readyId;
    GEventListenerToken t1, t2, t3;

    void SetUp() override {
        MatchDataManagerHooks h;
        h.localUser = [] { return VelmorUser("me", "Me"); };
        h.currentRank = [this] { return rank; };
        h.coachBot = [] { return VelmorUser("00000000000", "Coach D."); };
        h.createBot = [] { return VelmorUser("bot1", "Bot"); };
        h.turnMaxTime = [] { return 15.f; };
        h.botWaitTime = [] { return 10.f; };
        h.randomRange = [](int, int max) { return max; };
        // A frozen clock: the id of a bot match is these ticks in hexadecimal, so
        // 638400000000000000 gives "8dc0d6ae89c0000".
        h.localTicks = [] { return std::int64_t{638400000000000000}; };
        h.after = After();
        manager = std::make_unique<MatchDataManager>(client.get(), h);
        manager->Initialize();
        t1 = GEvent_OnMatchGameFoundSuccess::RegisterListener(
            [this](GEvent_OnMatchGameFoundSuccess& e) {
                ++ready;
                readyId = e.gameID;
            });
        t2 = GEvent_OnMatchDataUpdated::RegisterListener([this](auto&) { ++updates; });
        t3 = GEvent_OnMatchGameFound::RegisterListener([this](GEvent_OnMatchGameFound& e) {
            if (e.gameID.empty() && !e.isAgainstBot) ++empties;
        });
    }
    // The listeners capture this fixture, so they go before it does. The manager holds a plain
    // pointer to the client and must be gone before the client closes.
    void TearDown() override {
        GEvent_OnMatchGameFoundSuccess::UnregisterListener(t1);
        GEvent_OnMatchDataUpdated::UnregisterListener(t2);
        GEvent_OnMatchGameFound::UnregisterListener(t3);
        manager.reset();
        CloseClient();
    }
    // Builds a stored game with no events whose next player is turn. The second player carries a
    // file URL as photo, which must not reach the loaded record. The arguments are pasted in
    // unescaped, so they may hold no quotes or backslashes.
    static std::string GameJson(const std::string& id, const std::string& a,
                                const std::string& b, const std::string& turn) {
        return R"({"id":")" + id + R"(","players":[{"uid":")" + a +
               R"(","username":"A"},{"uid":")" + b +
               R"(","username":"B","photoURL":"file:///etc/passwd"}],"data":{"player":")" + turn +
               R"(","turnTime":15,"gameFinished":false}})";
    }
    void Announce(const std::string& id, bool bot = false) {
        GEvent_OnMatchGameFound e;
        e.gameID = id;
        e.isAgainstBot = bot;
        e.FireEvent();
    }
};

TEST_F(Fixture, AnnouncedGameIsReadyThenHearsEveryStateAndWritesItsEndOnce) {
    Put("games/" + kGame, GameJson(kGame, "you", "me", "you"));
    Announce(kGame);
    ASSERT_TRUE(PumpUntil([&] { return ready == 1 && updates == 1; }));
    EXPECT_EQ(readyId, kGame);
    ASSERT_TRUE(manager->CurrentMatch());
    // "you" is the opponent here and sits first, without a photo in the stored record.
    EXPECT_EQ(manager->CurrentMatch()->Opponent("me").PhotoURL(), "");

    // The device's own write comes back; the stored turn time of +inf is clamped.
    GameData g = *manager->CurrentMatch();
    auto m = std::make_shared<MatchMove>(1, 1, Board::Directions::Right);
    m->id = 1;
    g.data.events.push_back(m);
    manager->SendMatchData(g);
    ASSERT_TRUE(PumpUntil([&] { return updates == 2; }));
    EXPECT_EQ(manager->CurrentMatch()->data.events.size(), 1u);
    // A change made by someone else still counts as a version, but the stored bot flag is not
    // taken over: the match stays one between two players.
    Put("games/" + kGame + "/data/isAgainstBot", "true");
    ASSERT_TRUE(PumpUntil([&] { return updates == 3; }));
    EXPECT_FALSE(manager->CurrentMatch()->data.isAgainstBot);

    GEvent_OnGameFinished f1;
    f1.FireEvent();
    GEvent_OnGameFinished f2;
    f2.FireEvent();
    ASSERT_TRUE(PumpUntil([&] { return Get("games/" + kGame + "/data/gameFinished").AsBool(); }));
    // One write for the move and one for the end; the second finish event adds none.
    EXPECT_EQ(manager->WritesSent(), 2u);
    EXPECT_EQ(Get("games/" + kGame + "/data/events").ChildrenCount(), 1u);
}

// A state changed by its turn alone: the duel's write keeps the stored turn, the turn write
// takes the writer's player and time and keeps the stored events.
TEST_F(Fixture, TheTurnWriteTakesTheWritersTurnWithoutAnEvent) {
    Put("games/" + kGame, GameJson(kGame, "you", "me", "me"));
    Announce(kGame);
    ASSERT_TRUE(PumpUntil([&] { return ready == 1 && updates == 1; }));
    GameData g = *manager->CurrentMatch();
    auto m = std::make_shared<MatchMove>(1, 1, Board::Directions::Right);
    m->id = 1;
    g.data.events.push_back(m);
    manager->SendMatchData(g);
    ASSERT_TRUE(PumpUntil([&] { return updates == 2; }));

    // Taken again after the echo, so the copy already holds the stored event and differs from the
    // record only in player and time.
    g = *manager->CurrentMatch();
    g.data.player = "you";
    g.data.turnTime = 30;
    const platform::DbValue stored = Get("games/" + kGame + "/data");
    // Calls the merge directly on the stored data: both sides hold one event, so the new player
    // "you" is not taken and "me" stays.
    EXPECT_EQ(MergeMatchData(stored, g.data).At({"player"}).AsString(), "me") << "no event: the merge keeps the turn";

    manager->SendMatchTurn(g);
    ASSERT_TRUE(PumpUntil([&] { return Get("games/" + kGame + "/data/player").AsString() == "you"; }));
    EXPECT_EQ(Get("games/" + kGame + "/data/turnTime").AsDouble(), 30);
    EXPECT_EQ(Get("games/" + kGame + "/data/events").ChildrenCount(), 1u);
    // The manager's own copy follows only when the written version comes back, hence a second wait
    // after the one on the database.
    ASSERT_TRUE(PumpUntil([&] { return manager->CurrentMatch()->data.player == "you"; }));
}

// Each case announces a game that cannot be played. The manager must report neither a game nor a
// state, schedule one wait, and at its end announce an empty game and clear the user's
// currentGame.
TEST_F(Fixture, BadAnnouncedGamesAreReleasedAfterTheWait) {
    const std::string other(32, 'b');
    struct Case {
        const char* name;
        std::string announced;
        std::string stored;  // empty: nothing stored
    };
    const std::vector<Case> cases = {
        {"a path instead of an id", "../users/x", ""},
        {"no own id", kGame, GameJson(kGame, "you", "him", "you")},
        {"player names neither", kGame, GameJson(kGame, "you", "me", "him")},
        {"a wrong id", kGame, GameJson(other, "you", "me", "me")},
        {"a missing node", kGame, ""},
        {"not a record", kGame, R"({"id":7})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture. A timer left by the case before would satisfy the wait
        // below at once, and old counts would spoil the checks.
        timers.clear();
        ready = updates = empties = 0;
        // Writing null removes the record that the case before left under the same id.
        Put("games/" + kGame, c.stored.empty() ? "null" : c.stored);
        Put("users/me/currentGame", R"(")" + kGame + R"(")");
        Announce(c.announced);
        ASSERT_TRUE(PumpUntil([&] { return !timers.empty(); }));
        // Gives a wrongly accepted game time to show up before the counts are expected to be zero.
        Settle();
        EXPECT_EQ(ready, 0);
        EXPECT_EQ(updates, 0);
        // The wait is the 10 seconds that the botWaitTime hook returns.
        EXPECT_FLOAT_EQ(timers[0].first, 10.f);
        timers[0].second();
        EXPECT_EQ(empties, 1);
        EXPECT_TRUE(Get("users/me/currentGame").IsNull());
    }
}

// Rank 1 meets the coach and rank 4 the created bot. The bot sits second and has the first turn,
// and the match lives in memory only.
TEST_F(Fixture, BotMatchAtEachRankWritesNothing) {
    for (int r : {1, 4}) {
        rank = r;
        ready = 0;
        Announce("", true);
        EXPECT_EQ(ready, 1);  // while the announcement is delivered
        const auto& g = *manager->CurrentMatch();
        EXPECT_EQ(readyId, g.id);
        EXPECT_EQ(g.id, "8dc0d6ae89c0000");
        EXPECT_EQ(g.players[1].UserId(), r == 1 ? "00000000000" : "bot1");
        EXPECT_EQ(g.data.player, g.players[1].UserId());
        EXPECT_TRUE(g.data.isAgainstBot);
        EXPECT_FLOAT_EQ(g.data.turnTime, 15.f);
        // Both calls may write for a stored game; for a bot match they must leave the database
        // untouched, as checked after the loop.
        manager->SendMatchData(g);
        manager->OnApplicationFocus(true);
    }
    Settle();
    EXPECT_TRUE(Get("games").IsNull());
    // An empty announcement without a bot starts nothing, so ready stays at the 1 of the last
    // round.
    Announce("", false);
    EXPECT_EQ(ready, 1);
}

TEST_F(Fixture, SinglePlayerAndFocusRegained) {
    manager->CreateSinglePlayerMatchData();
    ASSERT_TRUE(manager->CurrentMatch());
    EXPECT_TRUE(manager->CurrentMatch()->id.empty());
    EXPECT_EQ(manager->CurrentMatch()->players[0].UserId(), "me");
    EXPECT_FALSE(manager->CurrentMatch()->data.isAgainstBot);

    Put("games/" + kGame, GameJson(kGame, "you", "me", "you"));
    Announce(kGame);
    ASSERT_TRUE(PumpUntil([&] { return updates == 1; }));
    // Each write is awaited before the next, so every count stands for one known version.
    Put("games/" + kGame + "/data/turnTime", "3");
    ASSERT_TRUE(PumpUntil([&] { return updates == 2; }));
    // The turn is with "you", so regaining focus must not write a time over the stored 3.
    manager->OnApplicationFocus(true);  // not the own turn
    Settle();
    EXPECT_EQ(Get("games/" + kGame + "/data/turnTime").AsDouble(), 3);
    Put("games/" + kGame + "/data/player", R"("me")");
    ASSERT_TRUE(PumpUntil([&] { return updates == 3; }));
    Put("games/" + kGame + "/data/turnTime", "2");
    ASSERT_TRUE(PumpUntil([&] { return updates == 4; }));
    // The copy is taken on the own turn with time 2. Sending it with 9 changes the stored time and
    // leaves the player as it was.
    GameData held = *manager->CurrentMatch();
    held.data.turnTime = 9;
    manager->UpdateMatchTime(held);
    ASSERT_TRUE(PumpUntil([&] { return updates == 5; }));
    EXPECT_EQ(Get("games/" + kGame + "/data/turnTime").AsDouble(), 9);
    EXPECT_EQ(Get("games/" + kGame + "/data/player").AsString(), "me");
}

// Announcing a second game must detach the first. A later change to the first raises no update,
// and the finish event ends only the second.
TEST_F(Fixture, AnEarlierMatchNeverDeliversIntoALaterOne) {
    const std::string second(32, 'c');
    Put("games/" + kGame, GameJson(kGame, "you", "me", "you"));
    Put("games/" + second, GameJson(second, "me", "her", "me"));
    Announce(kGame);
    ASSERT_TRUE(PumpUntil([&] { return updates == 1; }));
    Announce(second);
    ASSERT_TRUE(PumpUntil([&] { return ready == 2 && updates == 2; }));
    Put("games/" + kGame + "/data/player", R"("me")");
    Settle();
    EXPECT_EQ(updates, 2);
    EXPECT_EQ(manager->CurrentMatch()->id, second);
    // The first match's end listener went with it.
    GEvent_OnGameFinished f;
    f.FireEvent();
    ASSERT_TRUE(PumpUntil([&] { return Get("games/" + second + "/data/gameFinished").AsBool(); }));
    EXPECT_FALSE(Get("games/" + kGame + "/data/gameFinished").AsBool());
}

}  // namespace

namespace {

// Follows a state through a failed write, a failed resend and a resend that works. The state stays
// marked as unsent until a write gets through, and each failure schedules exactly one new try.
TEST_F(Fixture, AStateWrittenOfflineIsSentOnceTheServerAnswers) {
    Put("games/" + kGame, GameJson(kGame, "you", "me", "me"));
    Announce(kGame);
    ASSERT_TRUE(PumpUntil([&] { return ready == 1 && updates == 1; }));
    db->SetAvailable(false);
    GameData g = *manager->CurrentMatch();
    for (int id = 1; id <= 2; ++id) {
        // The x of each move equals its id, so the stored order can be checked by both fields.
        auto m = std::make_shared<MatchMove>(id, 1, Board::Directions::Right);
        m->id = id;
        g.data.events.push_back(m);
    }
    manager->SendMatchData(g);
    ASSERT_TRUE(PumpUntil([&] { return manager->HasUnsentState(); }));
    // Still offline: the resend fails and is scheduled again.
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_EQ(timers[0].first, MatchDataManager::kResendSeconds);
    // Copied out before the list is cleared, since clearing destroys the stored function and a
    // failing resend adds a new timer to the same list. The empty list also makes a size of 1 mean
    // a newly scheduled try.
    auto resend = timers[0].second;
    timers.clear();
    resend();
    ASSERT_TRUE(PumpUntil([&] { return timers.size() == 1; }));
    EXPECT_TRUE(manager->HasUnsentState());
    db->SetAvailable(true);
    resend = timers[0].second;
    timers.clear();
    resend();
    ASSERT_TRUE(PumpUntil([&] { return !manager->HasUnsentState(); }));
    const DbValue events = Get("games/" + kGame + "/data/events");
    // Both moves arrive with the one resend, in order and without doubles, although the state was
    // tried three times.
    ASSERT_TRUE(events.IsList()) << events.Dump();
    ASSERT_EQ(events.AsList().size(), 2u);
    EXPECT_EQ(events.AsList()[0].At({"id"}).AsInt(), 1);
    EXPECT_EQ(events.AsList()[1].At({"id"}).AsInt(), 2);
    EXPECT_EQ(events.AsList()[1].At({"x"}).AsInt(), 2);
    // Once the write succeeds, no further try may be pending.
    EXPECT_TRUE(timers.empty());
}

}  // namespace
