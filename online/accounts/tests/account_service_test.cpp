// The account service's requests, asked the way the game asks them
// (IDatabaseBackend::Call) on both databases: the embedded one (the handler
// registered beside it) and a private Redis server (the request stream, the
// service on a thread of its own).
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "online/accounts/AccountServiceHost.h"
#include "online/accounts/tests/AccountFakes.h"
#include "platform/database/EmbeddedDatabase.h"
#include "platform/database/RedisBackend.h"
#include "player/user/VelmorUser.h"
#include "platform/database/TestRedisServer.h"

using platform::DbErrorCode;
using platform::DbStatus;
using platform::DbValue;

namespace {

enum class Backend { Embedded, Redis };

// Runs each TEST_P body once per backend. A request goes from Ask through client->Call to the
// hosted service, which works on serviceDb and asks access and social; tests then compare the
// answer with what the two fakes recorded and with what Read finds in the database.
class AccountServiceTest : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        access = std::make_shared<FakeAccess>();
        social = std::make_shared<FakeSocial>();
        if (GetParam() == Backend::Embedded) {
            auto db = std::make_shared<platform::EmbeddedDatabase>();
            // The embedded database lives in this process, so client and service must share one
            // object; on Redis they get separate connections and meet only in the server.
            serviceDb = client = db;
            MakeService();
            embeddedHost = std::make_unique<AccountServiceThread>(db, service);
            return;
        }
        if (!platform::TestRedisServer::Available()) GTEST_SKIP() << "redis-server is not installed";
        server = std::make_unique<platform::TestRedisServer>();
        if (!server->Start()) GTEST_SKIP() << "redis-server could not be started";
        auto settings = *platform::RedisSettings::FromUrl(server->Url(), nullptr);
        auto redis = std::make_shared<platform::RedisBackend>(settings);
        serviceDb = redis;
        client = std::make_shared<platform::RedisBackend>(settings);
        // Must follow the assignment of serviceDb, which MakeService passes on, and precede the
        // host, which takes the finished service.
        MakeService();
        redisHost = std::make_unique<RedisAccountService>(redis, service);
        redisHost->Start();
    }
    void TearDown() override {
        // The hosts are let go while the whole fixture still exists. Members are destroyed in
        // reverse order, so without this logMutex and log would be gone before the hosts, while
        // the service's log callback still points at them through this.
        redisHost.reset();
        embeddedHost.reset();
    }
    void MakeService() {
        service = std::make_shared<AccountService>(serviceDb, access, social);
        service->log = [this](const std::string& line) {
            std::lock_guard lock(logMutex);
            log += line + "\n";
        };
    }
    DbStatus Ask(DbValue::Map request, DbValue* answer) {
        return client->Call("accounts", DbValue(std::move(request)), answer);
    }
    void Write(const std::string& path, const std::string& json) {
        auto value = DbValue::Parse(json);
        // A fatal assertion leaves only this helper: the test is marked failed but goes on after a
        // Write that did not happen.
        ASSERT_TRUE(value) << json;
        // The callback ignores the stored value, so this replaces whatever the path held.
        DbStatus st = client->Transact(*platform::DbPath::Parse(path, false, nullptr),
                                       [&](const DbValue&) { return value->Normalized(); }, nullptr);
        ASSERT_TRUE(st.ok()) << st.message;
    }
    DbValue Read(const std::string& path) {
        DbValue v;
        EXPECT_TRUE(client->Read(*platform::DbPath::Parse(path, false, nullptr), &v).ok());
        return v;
    }
    // Goes straight to the fake, so the token exists without any request to the service.
    std::string Token(const std::string& account) {
        std::string token;
        EXPECT_TRUE(social->IssueToken(account, {"public_profile"}, &token).ok);
        return token;
    }
    std::string Log() {
        std::lock_guard lock(logMutex);
        return log;
    }

    std::shared_ptr<FakeAccess> access;
    std::shared_ptr<FakeSocial> social;
    std::shared_ptr<platform::IDatabaseBackend> serviceDb, client;
    std::shared_ptr<AccountService> service;
    std::unique_ptr<platform::TestRedisServer> server;
    std::unique_ptr<AccountServiceThread> embeddedHost;
    std::unique_ptr<RedisAccountService> redisHost;
    std::mutex logMutex;
    std::string log;
};

TEST_P(AccountServiceTest, GuestsAreNumberedInOrderFromAMissingCounterEachWithItsOwnLogin) {
    std::vector<std::string> uids;
    for (int n = 1; n <= 3; ++n) {
        DbValue a;
        DbStatus st = Ask({{"op", "guest.create"}}, &a);
        ASSERT_TRUE(st.ok()) << st.message;
        EXPECT_EQ(a.At({"username"}).AsString(), VelmorUser::GetGuestUsername(n));
        const std::string uid = a.At({"uid"}).AsString();
        EXPECT_EQ(uid.size(), 15u);
        EXPECT_EQ(a.At({"user"}).AsString(), "p:" + uid);
        // One sign-up must create one login; a repeated CreatePlayerLogin would show as a second
        // password.
        ASSERT_EQ(access->Passwords(uid).size(), 1u);
        EXPECT_EQ(a.At({"password"}).AsString(), access->Passwords(uid)[0]);
        uids.push_back(uid);
    }
    EXPECT_EQ(Read("production/users/count").AsInt(), 3);
    EXPECT_NE(uids[0], uids[1]);
    // Nothing is written under the players' records: a guest first reaches
    // the directory with its own first write.
    for (const auto& uid : uids) EXPECT_TRUE(Read("production/users/" + uid).IsNull());
}

TEST_P(AccountServiceTest, TheCounterDecidesTheNameOrRefuses) {
    struct Case {
        const char* stored;
        bool ok;
        const char* name;
        const char* after;
    };
    // The stored count is raised by one and the name takes the new value, padded to four digits:
    // 41 gives Guest 0042, while 9999 gives Guest 10000, unpadded. A text and the largest 64-bit
    // integer, which has no successor, must be refused and left as they were.
    for (const Case& c : {Case{"41", true, "Guest 0042", "42"},
                          Case{"9999", true, "Guest 10000", "10000"},
                          Case{"\"many\"", false, "", "\"many\""},
                          Case{"9223372036854775807", false, "", "9223372036854775807"}}) {
        SCOPED_TRACE(c.stored);
        Write("production/users/count", c.stored);
        DbValue a;
        DbStatus st = Ask({{"op", "guest.create"}}, &a);
        EXPECT_EQ(st.ok(), c.ok) << st.message;
        if (c.ok) {
            EXPECT_EQ(a.At({"username"}).AsString(), c.name);
        } else {
            EXPECT_EQ(st.code, DbErrorCode::Invalid);
            EXPECT_NE(st.message.find("users/count"), std::string::npos) << st.message;
        }
        EXPECT_EQ(Read("production/users/count"), *DbValue::Parse(c.after));
    }
}

TEST_P(AccountServiceTest, ATakenIdIsDrawnAgain) {
    // A record, a login and another guest's reservation each hold an id.
    Write("production/users/aaaaaaaaaaaaaaa", R"({"uid":"aaaaaaaaaaaaaaa","username":"Old"})");
    platform::DbLogin login;
    ASSERT_TRUE(access->CreatePlayerLogin("bbbbbbbbbbbbbbb", &login).ok());
    // The first guest takes the c id. The second draws a, which has a record, b, which has a
    // login, and c, which the first guest holds though it has no record yet, before d is free:
    // five draws in all.
    std::vector<std::string> draws{"ccccccccccccccc", "aaaaaaaaaaaaaaa", "bbbbbbbbbbbbbbb",
                                   "ccccccccccccccc", "ddddddddddddddd"};
    std::mutex drawn;
    std::size_t next = 0;
    service->SetIdSource([&] {
        std::lock_guard lock(drawn);
        // at() throws once the list is used up, so an extra draw cannot read past its end.
        return draws.at(next++);
    });
    DbValue first, second;
    ASSERT_TRUE(Ask({{"op", "guest.create"}}, &first).ok());
    EXPECT_EQ(first.At({"uid"}).AsString(), "ccccccccccccccc");
    ASSERT_TRUE(Ask({{"op", "guest.create"}}, &second).ok());
    EXPECT_EQ(second.At({"uid"}).AsString(), "ddddddddddddddd");
    {
        std::lock_guard lock(drawn);
        EXPECT_EQ(next, draws.size());
    }
    // Drawing ids again must not use up guest numbers: four draws for the second guest still give
    // number 2.
    EXPECT_EQ(second.At({"username"}).AsString(), "Guest 0002");
    EXPECT_EQ(Read("production/users/aaaaaaaaaaaaaaa/username").AsString(), "Old");
}

TEST_P(AccountServiceTest, ALinkIsFoundOnlyForALiveTokenAfterAVerifiedLink) {
    Write("production/users/aaa", R"({"uid":"aaa","username":"Ana","facebookID":"1000001"})");
    // Claims the same social account, never linked through the service.
    Write("production/users/000", R"({"uid":"000","username":"Claim","facebookID":"1000001"})");
    // Claims Ben's account while the token given is Ana's.
    Write("production/users/bbb", R"({"uid":"bbb","username":"Ben","facebookID":"1000002"})");
    const std::string ana = Token("1000001");
    const std::string revoked = Token("1000001");
    ASSERT_TRUE(social->Revoke(revoked).ok);

    struct Link {
        std::string token, uid;
        bool ok;
    };
    // Five refusals come first, among them a revoked token, an unknown one, Ana's token for a
    // record naming Ben's account and a uid with no record. Ana's token with her own record goes
    // last, and the index read below must show that this link alone was written.
    for (const Link& l : {Link{revoked, "aaa", false}, Link{"tok-unknown", "aaa", false},
                          Link{ana, "bbb", false}, Link{ana, "zzz", false}, Link{"", "aaa", false},
                          Link{ana, "aaa", true}}) {
        SCOPED_TRACE(l.uid);
        DbValue a;
        DbStatus st = Ask({{"op", "facebook.link"}, {"token", l.token}, {"uid", l.uid}}, &a);
        EXPECT_EQ(st.ok(), l.ok) << st.message;
        if (!l.ok) {
            EXPECT_EQ(st.code, DbErrorCode::Invalid);
        }
    }
    EXPECT_EQ(Read("production/facebookIndex/1000001"), *DbValue::Parse(R"({"aaa":true})"));
    EXPECT_TRUE(Read("production/facebookIndex/1000002").IsNull());

    struct Check {
        std::string token;
        bool ok;
        bool found;
    };
    const std::string ben = Token("1000002");
    // A valid token without a link is a success with found false, as for Ben, whose account is
    // only claimed by a record; a revoked or unknown token is an error instead.
    for (const Check& c : {Check{ana, true, true}, Check{revoked, false, false},
                           Check{"tok-unknown", false, false}, Check{ben, true, false}}) {
        DbValue a;
        DbStatus st = Ask({{"op", "facebook.check"}, {"token", c.token}}, &a);
        EXPECT_EQ(st.ok(), c.ok) << st.message;
        if (!c.ok) continue;
        // The fallback is the opposite of the expected value, so an answer lacking the field
        // fails.
        EXPECT_EQ(a.At({"found"}).AsBool(!c.found), c.found);
        if (c.found) {
            // "000" sorts first but was never linked.
            EXPECT_EQ(a.At({"user", "uid"}).AsString(), "aaa");
            EXPECT_EQ(a.At({"user", "username"}).AsString(), "Ana");
            EXPECT_EQ(a.At({"login", "user"}).AsString(), "p:aaa");
            // FakeAccess appends, so back() is the login this very check made.
            EXPECT_EQ(a.At({"login", "password"}).AsString(), access->Passwords("aaa").back());
        }
    }
    // The one look-up that found the account made one more password (another device).
    EXPECT_EQ(access->Passwords("aaa").size(), 1u);
}

TEST_P(AccountServiceTest, TwoLinkedRecordsGiveTheSmallerKeyAndAStaleLinkIsSkipped) {
    const std::string ana = Token("1000001");
    // Linked from largest to smallest key, so aaa comes back because of its key, not because it
    // was linked first.
    for (const char* uid : {"ccc", "bbb", "aaa"}) {
        Write(std::string("production/users/") + uid,
              std::string(R"({"uid":")") + uid + R"(","facebookID":"1000001"})");
        ASSERT_TRUE(Ask({{"op", "facebook.link"}, {"token", ana}, {"uid", uid}}, nullptr).ok());
    }
    DbValue a;
    ASSERT_TRUE(Ask({{"op", "facebook.check"}, {"token", ana}}, &a).ok());
    EXPECT_EQ(a.At({"user", "uid"}).AsString(), "aaa");
    // "aaa" is tied to another account now: its old link no longer counts.
    Write("production/users/aaa/facebookID", R"("1000002")");
    ASSERT_TRUE(Ask({{"op", "facebook.check"}, {"token", ana}}, &a).ok());
    // The test leaves the link for aaa in place and changes only the record, so the check has to
    // compare the record's facebookID with the token's account before it accepts a link.
    EXPECT_EQ(a.At({"user", "uid"}).AsString(), "bbb");
}

TEST_P(AccountServiceTest, TheHostedSocialNetworkAnswersThroughTheService) {
    // Carries each ISocialServer call to the service as a request through client, so the values
    // below have made the whole trip to FakeSocial and back.
    AccountsSocialServer remote(client);
    std::vector<platform::social::SocialAccountInfo> accounts;
    ASSERT_TRUE(remote.TestAccounts(&accounts).ok);
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[1].name, "Ben Roth");
    EXPECT_EQ(accounts[0].photoUrl, "https://img.test/ana.png");
    std::string token;
    ASSERT_TRUE(remote.IssueToken("1000002", {"public_profile", "email"}, &token).ok);
    EXPECT_EQ(social->Granted(token), (std::vector<std::string>{"public_profile", "email"}));
    platform::social::SocialAccountInfo who;
    ASSERT_TRUE(remote.Verify(token, &who).ok);
    EXPECT_EQ(who.id, "1000002");
    std::string json;
    ASSERT_TRUE(remote.Graph(token, "/me/friends", &json).ok);
    EXPECT_EQ(json, R"({"id":"1000002","query":"/me/friends"})");
    ASSERT_TRUE(remote.Revoke(token).ok);
    auto r = remote.Verify(token, &who);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("revoked"), std::string::npos) << r.error;
    EXPECT_FALSE(remote.IssueToken("999", {}, &token).ok);
}

TEST_P(AccountServiceTest, TokensAndPasswordsNeverReachTheLog) {
    const std::string ana = Token("1000001");
    Write("production/users/aaa", R"({"uid":"aaa","facebookID":"1000001"})");
    DbValue guest, found;
    ASSERT_TRUE(Ask({{"op", "guest.create"}}, &guest).ok());
    ASSERT_TRUE(Ask({{"op", "facebook.link"}, {"token", ana}, {"uid", "aaa"}}, nullptr).ok());
    ASSERT_TRUE(Ask({{"op", "facebook.check"}, {"token", ana}}, &found).ok());
    // Sends refused requests as well, since an error line is where a token or request could easily
    // be quoted.
    EXPECT_FALSE(Ask({{"op", "facebook.check"}, {"token", "tok-unknown-secret"}}, nullptr).ok());
    EXPECT_FALSE(Ask({{"op", "no.such"}}, nullptr).ok());
    const std::string text = Log();
    // These two lines prove that the log was filled; on an empty log the search for secrets below
    // would pass without showing anything.
    EXPECT_NE(text.find("guest 1 signed up"), std::string::npos) << text;
    EXPECT_NE(text.find("no.such"), std::string::npos) << text;
    for (const std::string& secret : {ana, std::string("tok-unknown-secret"),
                                      guest.At({"password"}).AsString(),
                                      found.At({"login", "password"}).AsString()}) {
        // find returns 0 for an empty string, so a missing password would look like a leaked one;
        // this stops with the real cause.
        ASSERT_FALSE(secret.empty());
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
}

TEST_P(AccountServiceTest, ADatabaseWithoutLoginsGivesAccountsWithoutOne) {
    // Rebuilt on the access rules a database without logins has.
    auto noLogins = MakeAccountAccess(serviceDb);
    // Asked through Handle directly, without a host, so that the rules from MakeAccountAccess are
    // used and not the fixture's FakeAccess.
    AccountService plain(serviceDb, noLogins, social);
    DbValue a;
    ASSERT_TRUE(plain.Handle(*DbValue::Parse(R"({"op":"guest.create"})"), &a).ok());
    EXPECT_EQ(a.At({"username"}).AsString(), "Guest 0001");
    EXPECT_FALSE(a.At({"uid"}).AsString().empty());
    // The guest still gets a name and an id, but no password.
    EXPECT_TRUE(a.At({"password"}).IsNull());
}

INSTANTIATE_TEST_SUITE_P(Backends, AccountServiceTest,
                         ::testing::Values(Backend::Embedded, Backend::Redis),
                         [](const auto& info) {
                             // Becomes the last part of the test name, where Google Test allows
                             // only letters, digits and underscores.
                             return info.param == Backend::Embedded ? "Embedded" : "Redis";
                         });

TEST(EmbeddedServiceCall, WithoutTheServiceACallFailsAtOnceAsUnavailable) {
    auto db = std::make_shared<platform::EmbeddedDatabase>();
    DbValue a;
    DbStatus st = db->Call("accounts", DbValue(DbValue::Map{{"op", "guest.create"}}), &a);
    EXPECT_EQ(st.code, DbErrorCode::Unavailable);
    EXPECT_NE(st.message.find("\"accounts\""), std::string::npos) << st.message;
    {
        // The service is reachable only within this block: building the host makes the call
        // succeed, and destroying it makes the same call Unavailable again.
        AccountServiceThread host(db, std::make_shared<AccountService>(
                                          db, std::make_shared<FakeAccess>(),
                                          std::make_shared<FakeSocial>()));
        EXPECT_TRUE(db->Call("accounts", DbValue(DbValue::Map{{"op", "guest.create"}}), &a).ok());
    }
    EXPECT_EQ(db->Call("accounts", DbValue(DbValue::Map{{"op", "guest.create"}}), &a).code,
              DbErrorCode::Unavailable);
}

}  // namespace
