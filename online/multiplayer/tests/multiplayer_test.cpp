/*
 * Drives guest sign-up, sign-in by link, the match queue and generated opponents through a
 * VelmorMultiplayer component that works on the fixture's own profile. A test makes its database
 * on the same host object, embedded unless it passes a server URL, and pumps RunUntil until the
 * callbacks have answered. Read goes through the login the client acts as, while Seed and Peek
 * reach records that login may not, and several tests rest on that difference. Hooks such as
 * BalanceReader, PlayerProfile and the clock are process-wide, so the tests that set them put them
 * back at the end.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/MainThread.h"
#include "engine/Object.h"
#include "engine/gfx/Random.h"
#include "framework/GEvents.h"
#include "framework/Trace.h"
#include "player/profile/Profile.h"
#include "online/accounts/AccountServiceHost.h"
#include "online/accounts/tests/AccountFakes.h"
#include "online/database/FirebaseDBManager.h"
#include "online/database/tests/DbManagerFixture.h"
#include "online/gate/Firebase_Template.h"
#include "online/multiplayer/ISignInService.h"
#include "online/multiplayer/VelmorMultiplayer.h"
#include "platform/crashreport/CrashReport.h"
#include "platform/database/RedisAccessControl.h"
#include "platform/database/TestRedisServer.h"
#include "framework/time/DateTime.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The component and the databases share host_, and LiveProfile points at the profile member, so a
// guest signed up through mp appears in profile.User.
class Multiplayer : public DbManagerFixture {
  protected:
    void SetUp() override {
        // Static state outlives a test, so it is reset on the way in as well as on the way out.
        VelmorMultiplayer::ResetStaticState();
        DbManagerFixture::SetUp();
        VelmorMultiplayer::LiveProfile = [this] { return &profile; };
        host_ = engine::GameObject::Create("Host");
        mp = host_->AddComponent<VelmorMultiplayer>();
    }
    void TearDown() override {
        DbManagerFixture::TearDown();
        VelmorMultiplayer::ResetStaticState();
    }
    FirebaseDBManager* Db(const std::string& url = "embedded") { return AddDb(host_, url); }
    // Drops the status and returns the value alone, so a caller cannot tell a refusal from the
    // value that came with it. Running out of time gives a null value and a failed expectation.
    platform::DbValue Read(FirebaseDBManager* db, const std::string& path) {
        std::optional<platform::DbValue> v;
        db->ReadDataAsync(path, [&](platform::DbStatus, platform::DataSnapshot s) { v = s.Value(); });
        EXPECT_TRUE(RunUntil([&] { return v.has_value(); }));
        return v.value_or(platform::DbValue());
    }
    VelmorMultiplayer* mp = nullptr;
    Profile profile{1};
};

TEST_F(Multiplayer, GuestsAreNumberedByTheCounterAndNotWrittenToTheDirectory) {
    FirebaseDBManager* db = Db();
    for (int n = 1; n <= 2; ++n) {
        // Counters rather than flags: the checks below then also notice a callback that fired
        // twice, or both of them firing.
        int ok = 0, failed = 0;
        mp->CreateNewGuestUser([&] { ++ok; }, [&] { ++failed; });
        ASSERT_TRUE(RunUntil([&] { return ok + failed > 0; }));
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(failed, 0);
        ASSERT_TRUE(profile.User);
        char name[16];
        // Spells out the expected name independently of the code under test: 1 gives "Guest 0001",
        // 2 gives "Guest 0002".
        std::snprintf(name, sizeof name, "Guest %04d", n);
        EXPECT_EQ(profile.User->Username(), name);
        EXPECT_FALSE(profile.User->UserId().empty());
    }
    // Only the counter: no record under "users/<id>" before the first experience change (the
    // whole collection is the service's to read).
    const platform::DbValue users = dbtest::Peek(*db, "users");
    ASSERT_TRUE(users.IsMap());
    // Two guests have signed up, yet the collection has a single child.
    EXPECT_EQ(users.AsMap().size(), 1u);
    EXPECT_EQ(users.AsMap().begin()->first, "count");
}

TEST_F(Multiplayer, ACounterThatHoldsNoIntegerFails) {
    FirebaseDBManager* db = Db();
    // The counter exists but is text, which must not be treated like a missing counter and start
    // again from 0.
    ASSERT_TRUE(dbtest::Seed(*db, "users/count", platform::DbValue(std::string("many"))));
    int ok = 0, failed = 0;
    mp->CreateNewGuestUser([&] { ++ok; }, [&] { ++failed; });
    ASSERT_TRUE(RunUntil([&] { return ok + failed > 0; }));
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(ok, 0);
    // A failed sign-up leaves the profile without a record.
    EXPECT_FALSE(profile.User);
}

TEST_F(Multiplayer, RankOneMeetsTheCoachAfterTheWait) {
    profile.User = VelmorUser("me", "Guest 0001");
    std::string found;
    auto token = GEvent_OnMatchGameFoundSuccess::RegisterListener(
        [&](GEvent_OnMatchGameFoundSuccess& e) { found = e.gameID; });
    mp->AddPlayerToQueue();
    EXPECT_TRUE(mp->Searching());
    // Joining the queue does not announce a match before it returns; the event comes from a later
    // frame.
    EXPECT_TRUE(found.empty());
    // The shipped "COACH_WAIT_TIME" is not loaded here: the model's 0 ends at the next frame.
    for (int f = 0; f < 5 && found.empty(); ++f) engine_.RunFrame();
    // The listener writes to a local, so it is removed before the first assertion that could leave
    // the test.
    GEvent_OnMatchGameFoundSuccess::UnregisterListener(token);
    ASSERT_FALSE(found.empty());
    ASSERT_TRUE(VelmorMultiplayer::CurrentMatch());
    const GameData g = *VelmorMultiplayer::CurrentMatch();
    EXPECT_EQ(g.id, found);
    EXPECT_EQ(g.players[0].UserId(), "me");
    // The coach has a fixed id, by which the generated opponents of higher ranks are told apart
    // from it.
    EXPECT_EQ(g.players[1].UserId(), "00000000000");
    EXPECT_EQ(g.players[1].Username(), "Coach D.");
    EXPECT_EQ(g.players[1].Exp(), 60);
    EXPECT_TRUE(g.data.isAgainstBot);
    // Either side may be named here, so the check accepts both.
    EXPECT_TRUE(g.data.player == "me" || g.data.player == "00000000000");
}

TEST_F(Multiplayer, CounterFortyOneGivesGuest0042AndTheFirstExperienceChangeWritesTheRecord) {
    FirebaseDBManager* db = Db();
    // The next guest gets the stored value plus one: 41 becomes 42, in the name and in the
    // counter.
    ASSERT_TRUE(dbtest::Seed(*db, "users/count", platform::DbValue(41)));
    // Stands in for the device's balances. Every currency reads as 3, which is what "Money" must
    // show in the written record.
    VelmorUser::BalanceReader = [](const std::string&) { return 3; };
    mp->Initialize();
    int ok = 0, failed = 0;
    mp->CreateNewGuestUser([&] { ++ok; }, [&] { ++failed; });
    ASSERT_TRUE(RunUntil([&] { return ok + failed > 0; }));
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(profile.User->Username(), "Guest 0042");
    EXPECT_EQ(dbtest::Peek(*db, "users/count").AsInt(), 42);
    const std::string id = profile.User->UserId();
    // Signing up has moved the counter but written no record.
    EXPECT_TRUE(Read(db, "users/" + id).IsNull());

    // The matching service's assignment is a child the record write keeps.
    ASSERT_TRUE(dbtest::Seed(*db, "users/" + id + "/currentGame",
                             platform::DbValue("0123456789abcdef0123456789abcdef")));
    GEvent_Data_Exp e;
    e.exp = 130;
    e.level = 2;
    // This event is what triggers the first write of the record, with the experience and level it
    // carries.
    e.FireEvent();
    // The write finishes some time after the event, so the record is read again and again until
    // the new value shows.
    ASSERT_TRUE(RunUntil([&] { return Read(db, "users/" + id + "/exp").AsInt() == 130; }));
    const platform::DbValue rec = Read(db, "users/" + id);
    std::set<std::string> keys;
    for (const auto& [k, v] : rec.AsMap()) keys.insert(k);
    // The database drops empty lists ("unlockedChallengeTrophies").
    EXPECT_EQ(keys, (std::set<std::string>{"uid", "username", "photoURL", "lastConnection",
                                           "facebookID", "level", "exp", "unlockedAvatars",
                                           "currencies", "countryCode", "currentGame"}));
    EXPECT_EQ(rec.At({"level"}).AsInt(), 2);
    EXPECT_EQ(rec.At({"username"}).AsString(), "Guest 0042");
    // The event updates the profile's own record too, not just the stored copy.
    EXPECT_EQ(profile.User->Exp(), 130);
    EXPECT_EQ(rec.At({"currencies", "Money"}).AsInt(), 3);
    VelmorUser::BalanceReader = nullptr;
}

TEST_F(Multiplayer, GuestsSigningUpAtOnceGetDifferentNumbers) {
    FirebaseDBManager* db = Db();
    (void)db;
    std::vector<std::string> names;
    // Two managers over one database, neither with a profile, so their sign-ups have only the
    // counter in common.
    VelmorUsersManager a([db] { return db; }, [] { return nullptr; });
    VelmorUsersManager b([db] { return db; }, [] { return nullptr; });
    // All 12 requests (6 rounds of 2 managers) are issued before the first wait, so they are
    // pending together.
    for (int n = 0; n < 6; ++n)
        for (VelmorUsersManager* m : {&a, &b})
            m->CreateNewGuestUser([&](bool ok, std::optional<VelmorUser> u) {
                if (ok && u) names.push_back(u->Username());
            });
    // Failures add no name, so a single failed sign-up keeps the size below 12 and the wait runs
    // out.
    ASSERT_TRUE(RunUntil([&] { return names.size() == 12; }));
    // A set drops duplicates; 12 entries left from 12 names means that no number was given twice.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 12u);
}

// Two processes on one server, released together, each signing up five guests
// at once through the one account service: every guest gets its own number.
TEST_F(Multiplayer, TwoProcessesSigningUpAtOnceGetDifferentNumbers) {
    platform::TestRedisServer server;
    // The shipped logins: each device starts as the newcomer and goes on as its guest's login.
    server.UseShippedLogins();
    if (!server.Start()) GTEST_SKIP() << "redis-server could not be started";
    ::setenv("GAME_REDIS_NEWCOMER_PASSWORD", server.Password("newcomer").c_str(), 1);
    // Clears the variable on every way out of the test, including a failed assertion.
    struct Unset {
        ~Unset() { ::unsetenv("GAME_REDIS_NEWCOMER_PASSWORD"); }
    } unset;
    constexpr int kEach = 5;
    // The children share ready to report in. Each has its own go pipe, on which it is released,
    // and its own out pipe for its results.
    int ready[2], go[2][2], out[2][2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t pids[2];
    for (int c = 0; c < 2; ++c) {
        ASSERT_EQ(::pipe(go[c]), 0);
        ASSERT_EQ(::pipe(out[c]), 0);
        // The children inherit the environment, and with it the newcomer password set above. Each
        // opens its own database connection after the fork instead of sharing one.
        pids[c] = ::fork();
        ASSERT_GE(pids[c], 0);
        if (pids[c] == 0) {
            // Two devices: each keeps its logins in a data folder of its own.
            engine::Application::SetPersistentDataPath(dir_ / ("device" + std::to_string(c)));
            FirebaseDBManager* db = Db(server.Url());
            VelmorUsersManager users([db] { return db; }, [] { return nullptr; });
            std::string lines;
            int made = 0;
            char byte = 'r';
            // Reports ready, then blocks until the parent's byte arrives, so neither child signs
            // up before both are set up and the service is running.
            if (::write(ready[1], &byte, 1) != 1 || ::read(go[c][0], &byte, 1) != 1) std::_Exit(2);
            for (int k = 0; k < kEach; ++k)
                users.CreateNewGuestUser([&](bool ok, std::optional<VelmorUser> u) {
                    if (ok && u) lines += u->Username() + "\t" + u->UserId() + "\n";
                    // Counts failures as well, so the wait ends once all five have answered; the
                    // parent notices a missing guest by the number of lines.
                    ++made;
                });
            const bool done = RunUntil([&] { return made == kEach; });
            if (::write(out[c][1], lines.data(), lines.size()) != static_cast<ssize_t>(lines.size()))
                std::_Exit(3);
            // Leaves without running destructors or the rest of the test run, which belong to the
            // parent, as does the server. The code tells what happened: 0 all answered, 1 out of
            // time, 2 the handshake failed, 3 the results were not written in full.
            std::_Exit(done ? 0 : 1);
        }
        ::close(go[c][0]);
        ::close(out[c][1]);
    }
    // Started after the fork: the children inherit no thread of it.
    platform::RedisSettings serviceLogin = *platform::RedisSettings::FromUrl(server.Url(), nullptr);
    // The service works under its own login, because the newcomer's does not reach the counter.
    serviceLogin.user = "accounts";
    serviceLogin.password = server.Password("accounts");
    auto serviceDb = std::make_shared<platform::RedisBackend>(serviceLogin);
    RedisAccountService accounts(
        serviceDb, std::make_shared<AccountService>(serviceDb,
                                                    std::make_shared<platform::RedisAccessControl>(serviceLogin),
                                                    std::make_shared<FakeSocial>()));
    accounts.Start();
    char byte = 0;
    // Both children must have reported before either is released; otherwise the first could be
    // finished before the second starts.
    for (int c = 0; c < 2; ++c) ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    for (int c = 0; c < 2; ++c) ASSERT_EQ(::write(go[c][1], "g", 1), 1);
    std::set<std::string> names, ids;
    int signedUp = 0;
    for (int c = 0; c < 2; ++c) {
        std::string text;
        char buf[512];
        // Reads until end of file, which comes when the child exits. That works because the parent
        // closed its copy of the write end before the next fork, so no other process holds it
        // open. Reading before waitpid also keeps a child from blocking on a full pipe.
        for (ssize_t n; (n = ::read(out[c][0], buf, sizeof buf)) > 0;) text.append(buf, n);
        int status = 0;
        ASSERT_EQ(::waitpid(pids[c], &status, 0), pids[c]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "process " << c << ": " << status;
        // Takes one line per guest, such as "Guest 0003", a tab and the id. The newline ends each
        // entry, so text after the last one is ignored.
        for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string line = text.substr(at, end - at);
            const auto tab = line.find('\t');
            ASSERT_NE(tab, std::string::npos) << line;
            names.insert(line.substr(0, tab));
            ids.insert(line.substr(tab + 1));
            ++signedUp;
        }
        ::close(go[c][1]);
        ::close(out[c][0]);
    }
    ::close(ready[0]);
    ::close(ready[1]);
    // Counts lines, not set entries, so a duplicate is not mistaken for a missing guest: ten lines
    // must arrive, and the sets then have to hold ten entries too.
    ASSERT_EQ(signedUp, 2 * kEach);
    std::set<std::string> expected;
    for (int n = 1; n <= 2 * kEach; ++n) expected.insert(VelmorUser::GetGuestUsername(n));
    // Stronger than being distinct: the names must be exactly numbers 1 to 10, with no gap,
    // whichever process got which.
    EXPECT_EQ(names, expected);
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(2 * kEach));
    // The counter is the service's: a newcomer's login does not reach it.
    platform::DbValue count;
    // The backend is used directly here, so the path spells out the "production/" root that paths
    // given to the manager leave out.
    ASSERT_TRUE(serviceDb->Read(*platform::DbPath::Parse("production/users/count", false, nullptr), &count).ok());
    EXPECT_EQ(count.AsInt(), 2 * kEach);
    EXPECT_FALSE(Read(Db(server.Url()), "users/count").IsInt());
}

TEST_F(Multiplayer, WithTheClockFrozenNewGuestsStillGetDistinctIds) {
    FirebaseDBManager* db = Db();
    // Turns Unix seconds into ticks of 100 nanoseconds, 10,000,000 to the second, counted from the
    // epoch's own tick value. The clock then stands still, so an id made from the time alone would
    // repeat.
    DateTime::SetUtcClock([] { return DateTime::UnixEpochTicks + std::int64_t{1767225600} * 10'000'000; });
    std::set<std::string> ids;
    for (int n = 0; n < 8; ++n) {
        int ok = 0, failed = 0;
        mp->CreateNewGuestUser([&] { ++ok; }, [&] { ++failed; });
        ASSERT_TRUE(RunUntil([&] { return ok + failed > 0; }));
        ASSERT_EQ(ok, 1);
        ids.insert(profile.User->UserId());
    }
    VelmorUsersManager users([db] { return db; }, [] { return nullptr; });
    int made = 0;
    // The first eight guests came one after another; these eight are requested at once, the harder
    // case for distinct ids.
    for (int n = 0; n < 8; ++n)
        users.CreateNewGuestUser([&](bool ok, std::optional<VelmorUser> u) {
            if (ok && u) ids.insert(u->UserId());
            ++made;
        });
    const bool done = RunUntil([&] { return made == 8; });
    // The real clock is back before the assertion, so running out of time here does not leave it
    // frozen for later tests.
    DateTime::SetUtcClock({});
    ASSERT_TRUE(done);
    // 8 in turn and 8 at once: any repeated id would make the set smaller than 16.
    EXPECT_EQ(ids.size(), 16u);
}

TEST_F(Multiplayer, SignInByLinkRefreshesOnlyTheLastConnection) {
    FirebaseDBManager* db = Db();
    // Records that only claim the link are never taken: other records of an account come from
    // the account service's verified look-up (its own tests), not from what records say.
    ASSERT_TRUE(dbtest::Seed(*db, "users/aaa", *platform::DbValue::Parse(R"({"uid":"aaa","username":"A","facebookID":"fb3","currencies":{"Money":700},"lastConnection":1})")));
    // The device acts as its own record's login; the other record's was kept by a look-up.
    ASSERT_TRUE(ActAs(db, "ccc"));
    ASSERT_TRUE(dbtest::KeepLogin(*db, "aaa"));
    VelmorUser::BalanceReader = [](const std::string&) { return 5; };  // the device's balances
    mp->Initialize();
    VelmorUsersManager* users = mp->Users();

    // The profile's own link: no look-up, its record's connection only.
    std::optional<std::optional<VelmorUser>> found;
    profile.User = VelmorUser("ccc", "C");
    profile.User->SetFacebookID("fb3");
    found.reset();
    // The token is empty on purpose: the profile already carries "fb3", so no look-up needs one.
    users->LoginUserWithFacebookID("fb3", "", [&](std::optional<VelmorUser> u) { found = u; });
    // Checked without pumping: on this path the callback runs before the call returns, while the
    // write of the connection is still to come.
    ASSERT_TRUE(found.has_value() && *found);
    EXPECT_EQ((*found)->UserId(), "ccc");
    ASSERT_TRUE(RunUntil([&] { return !Read(db, "users/ccc/lastConnection").IsNull(); }));
    // Only "lastConnection" was written. Had the whole record gone out, the device's balances of 5
    // would be stored here as well.
    EXPECT_EQ(Read(db, "users/ccc").AsMap().size(), 1u);
    // The record that only claimed the link is untouched.
    EXPECT_EQ(dbtest::Peek(*db, "users/aaa/lastConnection").AsInt(), 1);

    // Balances: none stored in the own record; another record's only as that record's login.
    using Money = std::optional<std::map<std::string, long long>>;
    // The first part tells whether the read was allowed and worked, the second whether balances
    // were stored. The own record gives true and nothing.
    auto currencies = [&](const std::string& uid) {
        std::optional<std::pair<bool, Money>> got;
        users->GetCurrenciesFromDB(uid, [&](bool ok, Money m) { got.emplace(ok, m); });
        EXPECT_TRUE(RunUntil([&] { return got.has_value(); }));
        return got.value_or(std::make_pair(false, Money()));
    };
    auto own = currencies("ccc");
    EXPECT_TRUE(own.first);
    EXPECT_FALSE(own.second);
    EXPECT_FALSE(currencies("aaa").first) << "another player's record";
    std::optional<bool> switched;
    // Switches to the login kept for "aaa" at the start; the read refused a moment ago is then
    // allowed.
    users->UseLoginOf("aaa", [&](bool ok) { switched = ok; });
    ASSERT_TRUE(RunUntil([&] { return switched.has_value(); }));
    ASSERT_TRUE(*switched);
    auto theirs = currencies("aaa");
    ASSERT_TRUE(theirs.first && theirs.second);
    // The stored 700 comes back, not the 5 the device reports.
    EXPECT_EQ((*theirs.second)["Money"], 700);
    VelmorUser::BalanceReader = nullptr;
}

// Notes each token it is asked to sign in with and answers "not signed in" at once, so a test can
// check the attempts without a network.
class CountingSignIn : public ISignInService {
  public:
    void SignInSilently(const std::string& token, Done done) override {
        tokens.push_back(token);
        done(std::nullopt);
    }
    void SignIn(Done done) override { done(std::nullopt); }
    void SignOut() override {}
    std::optional<SignedInAccount> CurrentAccount() const override { return std::nullopt; }
    std::vector<std::string> tokens;
};

TEST_F(Multiplayer, ASavedTokenStartsOneSilentSignIn) {
    EXPECT_FALSE(SignInServices::Provided());
    auto service = std::make_shared<CountingSignIn>();
    SignInServices::Install(service);
    EXPECT_TRUE(SignInServices::Provided());
    mp->Initialize();
    // With no token saved, Initialize leaves the service alone.
    EXPECT_TRUE(service->tokens.empty());
    fs::create_directories(dir_ / "data");
    ASSERT_TRUE(profile.AccessTokenFB("tok-1"));
    mp->Initialize();
    // Comparing the whole list proves the count as well as the token: one attempt, made by the
    // second Initialize.
    EXPECT_EQ(service->tokens, std::vector<std::string>{"tok-1"});
    SignInServices::Install(nullptr);
    EXPECT_FALSE(SignInServices::Provided());

    // Until a service is installed the answer is "not signed in", never at once.
    std::optional<std::optional<SignedInAccount>> answer;
    // The outer optional tells whether an answer came, the inner one whether an account is signed
    // in. The answer waits in the main thread's queue, so it is still empty until Drain runs.
    SignInServices::Get().SignIn([&](std::optional<SignedInAccount> a) { answer = a; });
    EXPECT_FALSE(answer.has_value());
    engine::MainThreadQueue::Get().Drain();
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(*answer);
}

// Above rank 1 the opponent comes from the generator: a listed bot (that record, changed) or,
// one time in ten, a guest-named one, with experience near the player's.
TEST_F(Multiplayer, HigherRanksMeetAGeneratedOpponent) {
    profile.User = VelmorUser("me", "Guest 0500");
    profile.CurrentRank(3);
    profile.Cheat_SetRankAndExp(30, 3);
    BotGenerator::PlayerProfile = [this] { return &profile; };
    // A fixed seed makes the 40 draws the same on every run, so the counts checked at the end do
    // not vary.
    engine::Random::InitState(77);
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < 3; ++i)
        list.push_back({{"username", "Bot " + std::to_string(i)}, {"image", "b" + std::to_string(i)}, {"countryCode", "FR"}});
    mp->Bots()->SetBotsFromJson(nlohmann::json{{"bots", list}}.dump());
    // Photos are matched to the bots by the "image" names given in the list above.
    mp->Bots()->AssignPhotos({{"b0", std::make_shared<int>(0)}, {"b1", std::make_shared<int>(1)}, {"b2", std::make_shared<int>(2)}});
    int listed = 0, guests = 0;
    for (int n = 0; n < 40; ++n) {
        const GameData g = mp->CreateGameAgaintsBot();
        const VelmorUser& rival = g.players[1];
        EXPECT_NE(rival.UserId(), "00000000000");
        EXPECT_GE(rival.Exp(), 0);
        EXPECT_LE(rival.Exp(), 129);
        EXPECT_FALSE(rival.BoosterID().empty());
        EXPECT_EQ(rival.Level(), 3);
        // A search anchored at position 0 is a prefix test. The listed bots are all called "Bot ",
        // so this separates the two kinds.
        if (rival.Username().rfind("Guest ", 0) == 0) {
            ++guests;
            continue;
        }
        ++listed;
        const VelmorUser* stored = nullptr;
        for (const VelmorUser& b : mp->Bots()->Bots())
            if (b.UserId() == rival.UserId()) stored = &b;
        // A listed opponent keeps its bot's id, and the list must hold the same experience, so the
        // change reached the stored record and not only the copy in the game.
        ASSERT_NE(stored, nullptr) << rival.UserId();
        EXPECT_EQ(stored->Exp(), rival.Exp());
        EXPECT_EQ(stored->CountryCode(), "FR");
        EXPECT_NE(rival.Photo(), nullptr);
    }
    // At one guest in ten about 36 of 40 opponents are listed, so more than 25 leaves wide room
    // while still catching a swapped ratio.
    EXPECT_GT(listed, 25);
    EXPECT_GT(guests, 0);
    EXPECT_EQ(mp->GetRandomUsers().size(), 15u);
    // The hook captures the fixture, so it must not outlive this test.
    BotGenerator::PlayerProfile = nullptr;
}

}  // namespace
