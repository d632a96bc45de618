/*
 * Runs a search from entering the queue to its outcome on an embedded database, with the test in
 * the part of the matching service: it deletes a queue entry to claim a player and writes
 * "users/me/currentGame" to assign a game. The outcomes heard are gathered in `found`. The waits
 * are told apart by length: 4 s for the coach, 10 s for the computer, 3 s for the removal. Fire
 * runs the timers of one length, including those the manager has since given up.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/MainThread.h"
#include "framework/GEvents.h"
#include "online/exchange/MatchmakingManager.h"
#include "online/exchange/tests/ExchangeFixture.h"
#include "platform/database/EmbeddedDatabase.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

using dbtest::PumpUntil;
using dbtest::Settle;

const std::string kGame = "0123456789abcdef0123456789abcdef";

// One announced outcome: a game id, the computer with an empty id, or neither when the search was
// dropped.
struct Found {
    std::string gameID;
    bool bot = false;
};

struct Matchmaking : ExchangeFixture {
    // Read again whenever the manager asks for the local user, so a test can change it before the
    // search.
    std::string uid = "me";
    std::unique_ptr<MatchmakingManager> mm;
    std::vector<Found> found;
    GEventListenerToken token;

    void SetUp() override {
        MatchmakingHooks h;
        h.localUser = [this] {
            VelmorUser u(uid, "Me");
            u.SetBoosterID("Ovni");
            return u;
        };
        h.currentRank = [this] { return rank; };
        h.botWaitTime = [] { return 10.f; };
        h.coachWaitTime = [] { return 4.f; };
        h.after = After();
        mm = std::make_unique<MatchmakingManager>(client.get(), h);
        token = GEvent_OnMatchGameFound::RegisterListener(
            [this](GEvent_OnMatchGameFound& e) { found.push_back({e.gameID, e.isAgainstBot}); });
    }
    void TearDown() override {
        GEvent_OnMatchGameFound::UnregisterListener(token);
        mm.reset();
        CloseClient();
    }
};

TEST_F(Matchmaking, RankOneOnlyWaitsForTheCoach) {
    rank = 1;
    mm->AddPlayerToQueue();
    Settle();
    // The coach needs no opponent, so rank 1 leaves no entry and opens no listener.
    EXPECT_TRUE(Get("queue").IsNull());
    EXPECT_FALSE(mm->Listening());
    ASSERT_EQ(timers.size(), 1u);
    Fire(4.f);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].bot);
    EXPECT_TRUE(found[0].gameID.empty());
}


TEST_F(Matchmaking, LonePlayerLeavesTheQueueAndPlaysTheComputer) {
    Put("queue/3/other", R"({"uid":"other"})");
    // The add leaves an existing key alone, and the search goes on all the same: it listens and
    // its timer runs.
    Put("queue/3/me", R"({"uid":"me","username":"Old"})");  // kept as it was
    mm->AddPlayerToQueue();
    Settle();
    EXPECT_EQ(Get("queue/3/me/username").AsString(), "Old");
    EXPECT_TRUE(mm->Listening());
    Fire(10.f);
    // The computer is announced after the removal has been answered, which takes a trip through
    // the database; hence the pump.
    ASSERT_TRUE(PumpUntil([&] { return found.size() == 1; }));
    EXPECT_TRUE(found[0].bot);
    EXPECT_TRUE(Get("queue/3/me").IsNull());
    EXPECT_FALSE(Get("queue/3/other").IsNull());
    EXPECT_FALSE(mm->Listening());
    EXPECT_TRUE(mm->UserID().empty());
}

TEST_F(Matchmaking, TheEntryCarriesTheEightKeysAndAnAssignmentIsTaken) {
    // An assignment from an earlier search must be cleared before listening, or it would be taken
    // for the result of this one.
    Put("users/me/currentGame", R"(")" + std::string(32, 'f') + R"(")");  // left over
    mm->AddPlayerToQueue();
    Settle();
    EXPECT_TRUE(found.empty());
    const DbValue entry = Get("queue/3/me");
    std::vector<std::string> keys;
    for (const auto& [k, v] : entry.AsMap()) keys.push_back(k);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"avatarName", "boosterID", "countryCode", "exp",
                                              "level", "photoURL", "uid", "username"}));
    EXPECT_EQ(entry.At({"boosterID"}).AsString(), "Ovni");
    // A value that is no game id is deleted without an announcement, and the search stays open for
    // the real one below.
    Put("users/me/currentGame", R"("../users/x")");
    ASSERT_TRUE(PumpUntil([&] { return Get("users/me/currentGame").IsNull(); }));
    EXPECT_TRUE(found.empty());
    Put("users/me/currentGame", R"(")" + kGame + R"(")");
    ASSERT_TRUE(PumpUntil([&] { return found.size() == 1; }));
    EXPECT_EQ(found[0].gameID, kGame);
    EXPECT_FALSE(found[0].bot);
    // 0 means that no timer counts any more. The hook cannot cancel, so the old function still
    // runs later and must notice this by itself.
    EXPECT_EQ(mm->TimerID(), 0u);
    ASSERT_TRUE(PumpUntil([&] { return Get("users/me/currentGame").IsNull(); }));
    Fire(10.f);  // a stopped timer does nothing
    Settle();
    EXPECT_EQ(found.size(), 1u);
}

TEST_F(Matchmaking, CancelRemovesOnlyTheOwnEntryAndAnnouncesNothing) {
    Put("queue/3/other", R"({"uid":"other"})");
    mm->AddPlayerToQueue();
    Settle();
    std::optional<bool> left;
    mm->RemovePlayerFromQueue([&](bool l) { left = l; });
    ASSERT_TRUE(PumpUntil([&] { return left.has_value(); }));
    EXPECT_TRUE(*left);
    EXPECT_TRUE(Get("queue/3/me").IsNull());
    EXPECT_FALSE(Get("queue/3/other").IsNull());
    // The timer of the cancelled search still fires. The caller was answered through `done`, so no
    // event may follow.
    Fire(10.f);
    Settle();
    EXPECT_TRUE(found.empty());
}

TEST_F(Matchmaking, APauseWhileQueuedClosesTheSearch) {
    mm->AddPlayerToQueue();
    Settle();
    mm->OnApplicationPause(true);
    // The empty result is announced inside the pause call, before the removal of the entry has
    // finished.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].gameID.empty());
    EXPECT_FALSE(found[0].bot);
    ASSERT_TRUE(PumpUntil([&] { return Get("queue/3/me").IsNull(); }));
    Fire(10.f);
    Settle();
    EXPECT_EQ(found.size(), 1u);
}

TEST_F(Matchmaking, ClaimedAsTheTimerFiredPlaysOnline) {
    mm->AddPlayerToQueue();
    Settle();
    // The matching service claims the entry just before the fallback's removal.
    Put("queue/3/me", "null");
    // The removal finds no entry, which means that a game is on its way: the manager keeps
    // listening and does not start the computer.
    Fire(10.f);
    Settle();
    EXPECT_TRUE(found.empty());
    EXPECT_TRUE(mm->Listening());
    Put("users/me/currentGame", R"(")" + kGame + R"(")");
    ASSERT_TRUE(PumpUntil([&] { return found.size() == 1; }));
    EXPECT_EQ(found[0].gameID, kGame);
    // Timers of the removal wait and of the search may still be queued; after the assignment
    // neither may announce a second game.
    Fire(3.f);
    Fire(10.f);
    Settle();
    EXPECT_EQ(found.size(), 1u);
}

TEST_F(Matchmaking, AnEmptyUserIdNeverQueues) {
    uid.clear();
    mm->AddPlayerToQueue();
    Settle();
    ASSERT_EQ(found.size(), 1u);
    // The search is refused with the empty outcome, so whoever waits for a result still gets one.
    EXPECT_TRUE(found[0].gameID.empty());
    EXPECT_FALSE(found[0].bot);
    EXPECT_TRUE(Get("queue").IsNull());
}

TEST_F(Matchmaking, OfflineTheFallbackPlaysTheComputerAfterThreeSeconds) {
    mm->AddPlayerToQueue();
    Settle();
    db->SetAvailable(false);
    Fire(10.f);
    Settle();
    EXPECT_TRUE(found.empty());
    // With no answer to the removal, the computer starts after this wait. The removal stays
    // queued, and when it succeeds later it must not announce the computer again.
    Fire(MatchmakingManager::kRemovalWait);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].bot);
    db->SetAvailable(true);
    ASSERT_TRUE(PumpUntil([&] { return Get("queue/3/me").IsNull(); }, 5s));
    EXPECT_EQ(found.size(), 1u);
}

TEST_F(Matchmaking, InitializeRemovesAStaleAssignment) {
    Put("users/me/currentGame", R"(")" + kGame + R"(")");
    mm->Initialize();
    ASSERT_TRUE(PumpUntil([&] { return Get("users/me/currentGame").IsNull(); }));
}

}  // namespace
