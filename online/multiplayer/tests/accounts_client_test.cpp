// The user directory's accounts as the game gets them: guests and social
// look-ups through the account service beside the embedded database, and the
// database login kept in the credential store.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "engine/Log.h"
#include "online/accounts/AccountServiceHost.h"
#include "online/accounts/tests/AccountFakes.h"
#include "online/database/FirebaseDBManager.h"
#include "online/database/tests/DbManagerFixture.h"
#include "online/multiplayer/VelmorUsersManager.h"
#include "platform/credentials/CredentialStore.h"

namespace {

// Runs a VelmorUsersManager against the embedded database with fakes behind the account service.
// Its profile getter returns nullptr, so these tests cover the manager without a profile slot.
class AccountsClient : public DbManagerFixture {
  protected:
    void SetUp() override {
        DbManagerFixture::SetUp();
        access = std::make_shared<FakeAccess>();
        social = std::make_shared<FakeSocial>();
        // The factories hand out the fixture's own fakes, so a test can read the passwords the
        // service set and revoke the tokens it issued. They are in place before AddDb makes the
        // database.
        AccountServiceParts::access = [a = access](auto) { return a; };
        AccountServiceParts::social = [s = social](const auto&) { return s; };
        // Appends under logMutex, which Written() takes too, so a line logged on another thread
        // cannot race with the reading.
        previousSink = engine::SetLogSink([this](engine::LogLevel, std::string_view line) {
            std::lock_guard lock(logMutex);
            logged += std::string(line) + "\n";
        });
        echo = Trace::EchoEnabled();
        Trace::SetEcho(true);
        host_ = engine::GameObject::Create("Host");
        db = AddDb(host_);
        users = std::make_unique<VelmorUsersManager>([this] { return db; }, [] { return nullptr; });
    }
    void TearDown() override {
        // The manager goes first, because its getter returns db, which was made on the host the
        // base fixture is about to take down.
        users.reset();
        DbManagerFixture::TearDown();
        // The sink captures this, so the previous one must be back before the fixture dies. Doing
        // it after the base teardown lets lines logged there still land in logged.
        engine::SetLogSink(previousSink);
        Trace::SetEcho(echo);
        AccountServiceParts::access = nullptr;
        AccountServiceParts::social = nullptr;
    }
    // Blocks until the write is confirmed, so a later look-up cannot overtake it.
    void Write(const std::string& path, const std::string& json) {
        std::optional<bool> set;
        db->SetValueAsync(path, *platform::DbValue::Parse(json), [&](bool r) { set = r; });
        ASSERT_TRUE(RunUntil([&] { return set.has_value(); }));
        ASSERT_TRUE(*set);
    }
    // Everything the run wrote where others may read it: the log and the crash reports.
    std::string Written() {
        // When there is no crash report nothing is inserted, and the result is the log alone.
        std::ifstream in(dir_ / "crash.jsonl");
        std::stringstream text;
        text << in.rdbuf();
        std::lock_guard lock(logMutex);
        return logged + text.str();
    }
    // Keeps two answers apart: *ok tells whether the look-up itself worked, the result whether it
    // found a record. An account nobody linked gives true and no record; a refused token gives
    // false.
    std::optional<VelmorUser> Check(const std::string& token, bool* ok) {
        std::optional<std::pair<bool, std::optional<VelmorUser>>> r;
        users->CheckUserByFacebookToken(token, [&](bool k, auto u) { r.emplace(k, u); });
        EXPECT_TRUE(RunUntil([&] { return r.has_value(); }));
        *ok = r && r->first;
        return r ? r->second : std::nullopt;
    }
    // Running out of time counts as a refusal and also fails the expectation.
    bool Link(const std::string& token, const std::string& uid) {
        std::optional<bool> r;
        users->LinkFacebookAccount(token, uid, [&](bool k) { r = k; });
        EXPECT_TRUE(RunUntil([&] { return r.has_value(); }));
        return r.value_or(false);
    }

    std::shared_ptr<FakeAccess> access;
    std::shared_ptr<FakeSocial> social;
    FirebaseDBManager* db = nullptr;
    std::unique_ptr<VelmorUsersManager> users;
    engine::LogSink previousSink;
    bool echo = false;
    std::mutex logMutex;
    std::string logged;
};

TEST_F(AccountsClient, AGuestsLoginIsKeptInTheCredentialStoreAndNeverWrittenElsewhere) {
    std::optional<VelmorUser> guest;
    // Only a success fills guest, so a failed sign-up shows as the wait below running out.
    users->CreateNewGuestUser([&](bool ok, std::optional<VelmorUser> u) {
        if (ok) guest = u;
    });
    ASSERT_TRUE(RunUntil([&] { return guest.has_value(); }));
    // No counter exists yet, which counts as 0, so the first guest gets number 1, padded to four
    // digits.
    EXPECT_EQ(guest->Username(), "Guest 0001");
    const std::string uid = guest->UserId();
    ASSERT_EQ(access->Passwords(uid).size(), 1u);
    const std::string password = access->Passwords(uid)[0];
    EXPECT_EQ(CredentialStore::Default().Get("DatabaseLogin/" + uid), password);
    EXPECT_TRUE(FirebaseDBManager_Template::HasSavedDatabaseLogin(uid));
    EXPECT_FALSE(FirebaseDBManager_Template::HasSavedDatabaseLogin("other"));

    // A failing sign-up and a refused look-up write their warnings; none holds a secret.
    bool ok = true;
    Check("tok-never-issued", &ok);
    EXPECT_FALSE(ok);
    const std::string text = Written();
    // The warning has to be there first: on an empty text the two absence checks below would pass
    // without proving anything.
    EXPECT_NE(text.find("social account look-up failed"), std::string::npos) << text;
    EXPECT_EQ(text.find(password), std::string::npos);
    EXPECT_EQ(text.find("tok-never-issued"), std::string::npos);
    // Nor does the database hold it.
    std::ifstream dbFile(dir_ / "db.json");
    std::stringstream stored;
    stored << dbFile.rdbuf();
    // Finding the counter shows that the file was written and read, which gives the missing
    // password its meaning.
    EXPECT_NE(stored.str().find("\"count\":1"), std::string::npos) << stored.str();
    EXPECT_EQ(stored.str().find(password), std::string::npos);
}

TEST_F(AccountsClient, ASocialAccountIsFoundOnlyAfterAVerifiedLink) {
    std::string token;
    ASSERT_TRUE(social->IssueToken("1000001", {"public_profile"}, &token).ok);
    Write("users/aaa", R"({"uid":"aaa","username":"Ana","facebookID":"1000001","level":4})");
    Write("users/bbb", R"({"uid":"bbb","username":"Ben","facebookID":"1000002"})");

    bool ok = false;
    // The record claims the account, but nothing linked it yet.
    EXPECT_FALSE(Check(token, &ok));
    // Finding nothing is a successful look-up, unlike the refusal after the token is revoked.
    EXPECT_TRUE(ok);
    EXPECT_FALSE(Link(token, "bbb"));  // carries another account
    ASSERT_TRUE(Link(token, "aaa"));
    auto found = Check(token, &ok);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->UserId(), "aaa");
    EXPECT_EQ(found->Username(), "Ana");
    EXPECT_EQ(found->Level(), 4);
    // The found record's login waits in the store for when it becomes the profile's.
    ASSERT_EQ(access->Passwords("aaa").size(), 1u);
    // The look-up itself stored this login; the client does not act as it until UseLoginOf is
    // called.
    EXPECT_EQ(CredentialStore::Default().Get("DatabaseLogin/aaa"), access->Passwords("aaa")[0]);
    std::optional<bool> used;
    users->UseLoginOf("aaa", [&](bool k) { used = k; });
    ASSERT_TRUE(RunUntil([&] { return used.has_value(); }));
    EXPECT_TRUE(*used);  // the embedded database has no logins yet: not an error

    // From here the token no longer verifies, so even the link that succeeded above is refused
    // when asked for again.
    ASSERT_TRUE(social->Revoke(token).ok);
    EXPECT_FALSE(Check(token, &ok));
    EXPECT_FALSE(ok);
    EXPECT_FALSE(Link(token, "aaa"));
}

TEST_F(AccountsClient, TheSavedLoginOfTheProfilesUidIsTheOneTheClientStartsWith) {
    ASSERT_TRUE(FirebaseDBManager_Template::SaveDatabaseLogin("abc", "pw-abc"));
    platform::DbLogin login = FirebaseDBManager_Template::SavedLoginFor("abc");
    // The database user name is the uid behind "p:", so "abc" logs in as "p:abc".
    EXPECT_EQ(login.user, "p:abc");
    EXPECT_EQ(login.password, "pw-abc");
    // No saved login, or no uid yet: the newcomer's.
    for (const char* uid : {"zzz", ""}) {
        login = FirebaseDBManager_Template::SavedLoginFor(uid);
        EXPECT_TRUE(login.user.empty());
        EXPECT_TRUE(login.password.empty());
    }
    // A login needs both parts: an empty uid or an empty password is refused.
    EXPECT_FALSE(FirebaseDBManager_Template::SaveDatabaseLogin("", "pw"));
    EXPECT_FALSE(FirebaseDBManager_Template::SaveDatabaseLogin("abc", ""));

    // The profile is read after the module started: its login follows.
    auto actingAs = [this] {
        nlohmann::json state;
        db->DumpState(state);
        return state["login"].get<std::string>();
    };
    EXPECT_EQ(actingAs(), "newcomer");
    std::string profileUid = "abc";
    // The hook reads the local profileUid by reference, so changing that string changes the next
    // answer. It has to be cleared before the test returns.
    FirebaseDBManager_Template::ProfileUserId = [&profileUid] { return profileUid; };
    // The uid is asked for again on each call: "abc" has a saved login and gives "player abc",
    // while "zzz" has none and falls back to the newcomer.
    db->UseProfileLogin();
    EXPECT_EQ(actingAs(), "player abc");
    profileUid = "zzz";  // a record whose login is not on this device
    db->UseProfileLogin();
    EXPECT_EQ(actingAs(), "newcomer");
    FirebaseDBManager_Template::ProfileUserId = nullptr;
    EXPECT_EQ(actingAs().find("pw-abc"), std::string::npos);
}

}  // namespace
