#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <thread>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/MainThread.h"
#include "engine/Object.h"
#include "framework/Trace.h"
#include "online/database/FirebaseDBManager.h"
#include "online/database/tests/DbManagerFixture.h"
#include "online/gate/Firebase_Template.h"
#include "platform/crashreport/CrashReport.h"

namespace fs = std::filesystem;
using platform::DbValue;
using namespace std::chrono_literals;

namespace {

class FirebaseDBManagerTest : public DbManagerFixture {
  protected:
    void SetUp() override {
        DbManagerFixture::SetUp();
        FirebaseDBManager_Template::OnFirebaseDBInitialized = nullptr;
    }
    FirebaseDBManager* Make(const std::string& url = "embedded") {
        host_ = engine::GameObject::Create("Host");
        return AddDb(host_, url);
    }
    bool Logged(const std::string& text) {
        for (const auto& r : platform::CrashReport::ReadAll())
            if (r.message.find(text) != std::string::npos) return true;
        return false;
    }
    bool SetSync(FirebaseDBManager* m, const std::string& path, DbValue v) {
        std::optional<bool> ok;
        m->SetValueAsync(path, std::move(v), [&](bool r) { ok = r; });
        EXPECT_TRUE(RunUntil([&] { return ok.has_value(); }));
        return ok.value_or(false);
    }
    void TearDown() override {
        if (second_) engine::Destroy(second_);
        DbManagerFixture::TearDown();
    }
    // Two game copies in this process on one embedded file with the matcher beside it, each
    // acting as a login of its own ("aa11", "bb22"), both queued for rank 2 as the game queues:
    // `assigned` is the game the matcher gave each.
    void MatchTwoCopies() {
        const nlohmann::ordered_json s = DbSettings("embedded", "shared.json", true);
        Firebase_Template::DependenciesValid = true;
        host_ = engine::GameObject::Create("Host");
        second_ = engine::GameObject::Create("Host2");
        devices[0] = host_->AddComponent<FirebaseDBManager>();
        devices[1] = second_->AddComponent<FirebaseDBManager>();
        const char* uids[2] = {"aa11", "bb22"};
        for (int d = 0; d < 2; ++d) {
            devices[d]->Initialize(std::make_shared<const nlohmann::ordered_json>(s));
            ASSERT_TRUE(devices[d]->isInitialized);
            std::string uid = uids[d];
            ASSERT_TRUE(ActAs(devices[d], uid));
            devices[d]
                ->dbReference
                .Child(FirebaseDBManager_Template::ENVIRONMENT + "users/" + uid + "/currentGame")
                .AddValueChanged([this, d](const platform::DataSnapshot& snap) {
                    if (snap.Exists()) assigned[d] = snap.Value().AsString();
                });
            // The entry the app's queue transaction writes.
            DbValue entry(DbValue::Map{{"uid", DbValue(uid)},         {"username", DbValue("G")},
                                       {"photoURL", DbValue("")},     {"level", DbValue(2)},
                                       {"exp", DbValue(10)},          {"boosterID", DbValue("Ovni")},
                                       {"avatarName", DbValue("Dog001")}, {"countryCode", DbValue("")}});
            devices[d]->RunTransaction(
                "queue/2",
                [uid, entry](platform::MutableData& q) {
                    DbValue v = q.Value();
                    if (!v.Find({uid})) v.MutableMap()[uid] = entry;
                    q.SetValue(v);
                    return platform::TransactionResult::Success(q);
                },
                nullptr);
        }
        ASSERT_TRUE(RunUntil([&] { return !assigned[0].empty() && !assigned[1].empty(); }));
    }

    engine::GameObject* second_ = nullptr;
    FirebaseDBManager* devices[2] = {nullptr, nullptr};
    std::string assigned[2];
};

TEST_F(FirebaseDBManagerTest, EveryPathLiesUnderTheEnvironmentPrefix) {
    auto* m = Make();
    ASSERT_TRUE(m->isInitialized);
    ASSERT_TRUE(ActAs(m, "u1"));
    ASSERT_TRUE(SetSync(m, "analytics/u1", DbValue(DbValue::Map{{"games", DbValue(3)}})));
    std::optional<platform::DataSnapshot> snap;
    m->Client()->Read("production/analytics/u1",
                      [&](platform::DbStatus, platform::DataSnapshot s) { snap = s; });
    ASSERT_TRUE(RunUntil([&] { return snap.has_value(); }));
    EXPECT_EQ(snap->Value().At({"games"}).AsInt(), 3);
    // Listeners go through the root reference with the prefix themselves.
    std::vector<std::int64_t> seen;
    m->dbReference.Child(FirebaseDBManager_Template::ENVIRONMENT + "analytics/u1/games")
        .AddValueChanged(
            [&](const platform::DataSnapshot& s) { seen.push_back(s.Value().AsInt()); });
    ASSERT_TRUE(RunUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen[0], 3);
}

TEST_F(FirebaseDBManagerTest, ReadsOfNothingAndFailedReadsBothCallBack) {
    auto* m = Make();
    ASSERT_TRUE(ActAs(m, "nobody"));
    std::optional<FirebaseDBResult<VelmorUser>> empty;
    m->ReadData<VelmorUser>("users/nobody", [&](FirebaseDBResult<VelmorUser> r) { empty = r; });
    ASSERT_TRUE(RunUntil([&] { return empty.has_value(); }));
    EXPECT_TRUE(empty->ok);
    EXPECT_FALSE(empty->value.has_value());

    std::optional<FirebaseDBResult<std::vector<VelmorUser>>> list;
    m->ReadDataList<VelmorUser>("queue/4/",
                                [&](FirebaseDBResult<std::vector<VelmorUser>> r) { list = r; });
    ASSERT_TRUE(RunUntil([&] { return list.has_value(); }));
    ASSERT_TRUE(list->ok && list->value);
    EXPECT_TRUE(list->value->empty());

    // A whole collection is the services' to read: refused, and it calls back all the same.
    std::optional<FirebaseDBResult<std::vector<VelmorUser>>> all;
    m->ReadDataList<VelmorUser>("users/",
                                [&](FirebaseDBResult<std::vector<VelmorUser>> r) { all = r; });
    ASSERT_TRUE(RunUntil([&] { return all.has_value(); }));
    EXPECT_FALSE(all->ok);
    EXPECT_FALSE(all->value.has_value());
    EXPECT_NE(all->error.find("access denied"), std::string::npos) << all->error;

    // A server that cannot be reached: the read fails, calls back and logs.
    auto* off = Make("redis://127.0.0.1:1");
    std::optional<FirebaseDBResult<VelmorUser>> failed;
    off->ReadData<VelmorUser>("users/u1", [&](FirebaseDBResult<VelmorUser> r) { failed = r; });
    ASSERT_TRUE(RunUntil([&] { return failed.has_value(); }));
    EXPECT_FALSE(failed->ok);
    EXPECT_TRUE(Logged("OnTaskCompleted encountered an error: "));
}

TEST_F(FirebaseDBManagerTest, ListOrderAndLimitsAndRawTypes) {
    auto* m = Make();
    // Inside the player's own record, the one place its login writes lists of its own.
    ASSERT_TRUE(ActAs(m, "u1"));
    const std::string scores = "users/u1/scores";
    for (int i = 1; i <= 10; ++i)
        ASSERT_TRUE(SetSync(m, scores + "/k" + std::to_string(11 - i),
                            DbValue(DbValue::Map{{"uid", DbValue("u" + std::to_string(i))},
                                                 {"level", DbValue(i)}})));
    std::optional<FirebaseDBResult<std::vector<VelmorUser>>> top;
    m->ReadDataListOrderDescAndLimit<VelmorUser>(
        scores, 3, "level", [&](FirebaseDBResult<std::vector<VelmorUser>> r) { top = r; });
    ASSERT_TRUE(RunUntil([&] { return top.has_value(); }));
    ASSERT_TRUE(top->ok && top->value);
    ASSERT_EQ(top->value->size(), 3u);
    EXPECT_EQ((*top->value)[0].level, 8);
    EXPECT_EQ((*top->value)[2].level, 10);

    std::optional<FirebaseDBResult<std::string>> asText;
    m->ReadDataRaw<std::string>(scores + "/k1/level",
                                [&](FirebaseDBResult<std::string> r) { asText = r; });
    std::optional<FirebaseDBResult<std::int64_t>> asInt;
    m->ReadDataRaw<std::int64_t>(scores + "/k1/level",
                                 [&](FirebaseDBResult<std::int64_t> r) { asInt = r; });
    std::optional<FirebaseDBResult<std::int64_t>> count;
    m->GetNumChildren(scores, [&](FirebaseDBResult<std::int64_t> r) { count = r; });
    ASSERT_TRUE(RunUntil([&] { return asText && asInt && count; }));
    EXPECT_FALSE(asText->ok);  // a number asked for as text
    ASSERT_TRUE(asInt->ok && asInt->value);
    EXPECT_EQ(*asInt->value, 10);
    EXPECT_EQ(count->value.value_or(-1), 10);
}

TEST_F(FirebaseDBManagerTest, EmptyIdsAreRefusedAndNothingIsWritten) {
    auto* m = Make();
    ASSERT_TRUE(ActAs(m, "u1"));
    ASSERT_TRUE(SetSync(m, "queue/3/u1", DbValue(DbValue::Map{{"uid", DbValue("u1")}})));
    const std::string empty;
    EXPECT_FALSE(SetSync(m, "users/" + empty, DbValue(DbValue::Map{{"uid", DbValue("x")}})));
    std::optional<std::pair<bool, bool>> removed;
    m->RemoveValueAsync("queue/3/" + empty, [&](bool s, bool e) { removed = {s, e}; });
    ASSERT_TRUE(RunUntil([&] { return removed.has_value(); }));
    EXPECT_EQ(*removed, std::make_pair(false, false));
    std::optional<FirebaseDBResult<VelmorUser>> read;
    m->ReadData<VelmorUser>("users/" + empty, [&](FirebaseDBResult<VelmorUser> r) { read = r; });
    ASSERT_TRUE(RunUntil([&] { return read.has_value(); }));
    EXPECT_FALSE(read->ok);
    EXPECT_TRUE(Logged("refused a path with an empty key"));
    std::optional<FirebaseDBResult<std::int64_t>> count;
    m->GetNumChildren("queue/3", [&](FirebaseDBResult<std::int64_t> r) { count = r; });
    ASSERT_TRUE(RunUntil([&] { return count.has_value(); }));
    EXPECT_EQ(count->value.value_or(-1), 1);
}

TEST_F(FirebaseDBManagerTest, UserRecordWriteKeepsTheServicesChildren) {
    auto* m = Make();
    // The matcher's assignment, written beside the database.
    ASSERT_TRUE(dbtest::Seed(*m, "users/u1/currentGame", DbValue("g9")));
    ASSERT_TRUE(ActAs(m, "u1"));
    VelmorUser me("u1", "Guest 0001");
    me.level = 3;
    std::optional<platform::DbStatus> st;
    m->WriteData("users/u1", me, [&](platform::DbStatus s) { st = s; });
    ASSERT_TRUE(RunUntil([&] { return st.has_value(); }));
    ASSERT_TRUE(st->ok());
    ASSERT_TRUE(SetSync(m, "users/u1", DbValue(DbValue::Map{{"uid", DbValue("u1")}})));
    std::optional<FirebaseDBResult<std::string>> game;
    m->ReadDataRaw<std::string>("users/u1/currentGame",
                                [&](FirebaseDBResult<std::string> r) { game = r; });
    ASSERT_TRUE(RunUntil([&] { return game.has_value(); }));
    EXPECT_EQ(game->value.value_or(""), "g9");
}

TEST_F(FirebaseDBManagerTest, ExistsUserTakesTheSmallerKeyOfTwoMatches) {
    auto* m = Make();
    // Other players' entries, in a queue every login reaches, and their records.
    for (const char* id : {"b2", "a1"}) {
        const DbValue entry(DbValue::Map{{"uid", DbValue(id)}, {"facebookID", DbValue("fb")}});
        ASSERT_TRUE(dbtest::Seed(*m, std::string("queue/7/") + id, entry));
        ASSERT_TRUE(dbtest::Seed(*m, std::string("users/") + id, entry));
    }
    ASSERT_TRUE(ActAs(m, "c3"));
    std::optional<FirebaseDBResult<VelmorUser>> found, none, users;
    m->ExistsUser("queue/7/", "facebookID", "fb", [&](FirebaseDBResult<VelmorUser> r) { found = r; });
    m->ExistsUser("queue/7/", "facebookID", "zz", [&](FirebaseDBResult<VelmorUser> r) { none = r; });
    // A search of the players' records is the account service's: refused, not "none found".
    m->ExistsUser("users/", "facebookID", "fb", [&](FirebaseDBResult<VelmorUser> r) { users = r; });
    ASSERT_TRUE(RunUntil([&] { return found && none && users; }));
    ASSERT_TRUE(found->ok && found->value);
    EXPECT_EQ(found->value->uid, "a1");
    EXPECT_TRUE(none->ok);
    EXPECT_FALSE(none->value.has_value());
    EXPECT_FALSE(users->ok);
    EXPECT_FALSE(users->value.has_value());
}

TEST_F(FirebaseDBManagerTest, AnUnknownAddressIsLoggedWithoutItsCredentials) {
    std::vector<std::string> lines;
    Trace::SetDeviceLogSink([&](std::string_view line) { lines.emplace_back(line); });
    const bool echo = Trace::EchoEnabled();
    Trace::SetEcho(true);
    auto* m = Make("rediss://game:hunter2@db.example:6380");
    Trace::SetEcho(echo);
    Trace::SetDeviceLogSink(nullptr);
    ASSERT_TRUE(m->isInitialized);  // fell back to the embedded database
    bool named = false;
    for (const auto& line : lines) {
        EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
        named = named || line.find("rediss://***@db.example:6380") != std::string::npos;
    }
    EXPECT_TRUE(named);
}

TEST_F(FirebaseDBManagerTest, ACounterStartsFromAMissingValueAndTheGuestCounterIsTheServices) {
    auto* m = Make();
    ASSERT_TRUE(ActAs(m, "u1"));
    std::vector<std::int64_t> got;
    for (int i = 0; i < 2; ++i)
        m->RunTransaction("analytics/u1/games", FirebaseDBManager_Template::IncrementCounter,
                          [&](platform::DbStatus s, bool committed, platform::DataSnapshot snap) {
                              EXPECT_TRUE(s.ok() && committed);
                              got.push_back(snap.Value().AsInt());
                          });
    ASSERT_TRUE(RunUntil([&] { return got.size() == 2; }));
    EXPECT_EQ(got, (std::vector<std::int64_t>{1, 2}));
    // Guests are numbered by the account service: a player's login never counts one.
    std::optional<std::pair<bool, bool>> guest;
    m->RunTransaction("users/count", FirebaseDBManager_Template::IncrementCounter,
                      [&](platform::DbStatus s, bool committed, platform::DataSnapshot) {
                          guest = {s.ok(), committed};
                      });
    ASSERT_TRUE(RunUntil([&] { return guest.has_value(); }));
    EXPECT_EQ(*guest, std::make_pair(false, false));
    EXPECT_TRUE(dbtest::Peek(*m, "users/count").IsNull());
    platform::MutableData text(DbValue("x"));
    EXPECT_FALSE(FirebaseDBManager_Template::IncrementCounter(text).success);
    platform::MutableData full(DbValue(static_cast<long long>(INT64_MAX)));
    EXPECT_FALSE(FirebaseDBManager_Template::IncrementCounter(full).success);
    platform::MutableData below(DbValue(static_cast<long long>(INT64_MAX - 1)));
    const auto next = FirebaseDBManager_Template::IncrementCounter(below);
    EXPECT_TRUE(next.success);
    EXPECT_EQ(next.value.AsInt(), INT64_MAX);
}

TEST_F(FirebaseDBManagerTest, SetUpWaitsForTheServicesAndReportsReadyOnce) {
    int ready = 0;
    FirebaseDBManager_Template::OnFirebaseDBInitialized = [&] { ++ready; };
    host_ = engine::GameObject::Create("Host");
    auto* m = host_->AddComponent<FirebaseDBManager>();
    Firebase_Template::DependenciesValid = false;
    m->Initialize(std::make_shared<const nlohmann::ordered_json>(DbSettings()));
    EXPECT_FALSE(m->isInitialized);
    Firebase_Template::DependenciesValid = true;
    Firebase_Template::OnDependenciesValid.Invoke();
    EXPECT_TRUE(m->isInitialized);
    Firebase_Template::OnDependenciesValid.Invoke();
    EXPECT_EQ(ready, 1);
    // No settings: an error and no set-up.
    auto* other = host_->AddComponent<FirebaseDBManager>();
    other->Initialize(nullptr);
    EXPECT_FALSE(other->isInitialized);
    EXPECT_TRUE(Logged("Settings Scriptable Object is null"));
}

TEST_F(FirebaseDBManagerTest, TwoGameInstancesInOneProcessAreMatchedByTheEmbeddedService) {
    ASSERT_NO_FATAL_FAILURE(MatchTwoCopies());
    EXPECT_EQ(assigned[0], assigned[1]);
    std::optional<platform::DataSnapshot> game;
    devices[1]->ReadDataAsync("games/" + assigned[0],
                              [&](platform::DbStatus, platform::DataSnapshot g) { game = g; });
    ASSERT_TRUE(RunUntil([&] { return game.has_value(); }));
    EXPECT_EQ(game->Value().At({"id"}).AsString(), assigned[0]);
    EXPECT_EQ(game->Value().At({"players"}).AsList().size(), 2u);
}

TEST_F(FirebaseDBManagerTest, TwoGameCopiesInOneProcessEachReachOnlyWhatTheirOwnLoginReaches) {
    ASSERT_NO_FATAL_FAILURE(MatchTwoCopies());
    ASSERT_EQ(assigned[0], assigned[1]);
    FirebaseDBManager* a = devices[0];
    FirebaseDBManager* b = devices[1];
    ASSERT_TRUE(SetSync(b, "users/bb22/exp", DbValue(40)));

    // A neither reads nor writes B's record, nor hears it change.
    std::optional<platform::DbStatus> read;
    a->ReadDataAsync("users/bb22", [&](platform::DbStatus st, platform::DataSnapshot) { read = st; });
    ASSERT_TRUE(RunUntil([&] { return read.has_value(); }));
    EXPECT_FALSE(read->ok());
    EXPECT_NE(read->message.find("access denied"), std::string::npos) << read->message;
    EXPECT_FALSE(SetSync(a, "users/bb22/exp", DbValue(9999)));
    EXPECT_FALSE(SetSync(a, "users/bb22", DbValue(DbValue::Map{{"uid", DbValue("aa11")}})));
    int aHeard = 0, bHeard = 0;
    a->dbReference.Child(FirebaseDBManager_Template::ENVIRONMENT + "users/bb22/exp")
        .AddValueChanged([&](const platform::DataSnapshot&) { ++aHeard; });
    b->dbReference.Child(FirebaseDBManager_Template::ENVIRONMENT + "users/bb22/exp")
        .AddValueChanged([&](const platform::DataSnapshot& snap) {
            if (snap.Value().AsInt() == 41) ++bHeard;
        });
    ASSERT_TRUE(SetSync(b, "users/bb22/exp", DbValue(41)));
    ASSERT_TRUE(RunUntil([&] { return bHeard == 1; }));
    EXPECT_EQ(aHeard, 0);
    EXPECT_EQ(dbtest::Peek(*b, "users/bb22/exp").AsInt(), 41);
    EXPECT_TRUE(dbtest::Peek(*b, "users/bb22/uid").IsNull());
    EXPECT_EQ(dbtest::Peek(*b, "users/bb22/currentGame").AsString(), assigned[1]);

    // Each writes its own record, and both write the game the matcher granted them.
    EXPECT_TRUE(SetSync(a, "users/aa11/exp", DbValue(12)));
    const std::string game = "games/" + assigned[0];
    EXPECT_TRUE(SetSync(a, game + "/notes/aa11", DbValue("from a")));
    EXPECT_TRUE(SetSync(b, game + "/notes/bb22", DbValue("from b")));
    EXPECT_EQ(dbtest::Peek(*a, game + "/notes/aa11").AsString(), "from a");
    EXPECT_EQ(dbtest::Peek(*a, game + "/notes/bb22").AsString(), "from b");
    EXPECT_EQ(dbtest::Peek(*a, "users/aa11/exp").AsInt(), 12);
    // A game the matcher did not grant them is out of reach.
    EXPECT_FALSE(SetSync(a, "games/someoneelses/notes/aa11", DbValue("x")));
    EXPECT_TRUE(dbtest::Peek(*a, "games/someoneelses").IsNull());
}

}  // namespace
