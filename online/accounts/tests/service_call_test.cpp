// Calls to a service over Redis: the request stream, the one-time answer keys
// and a service that stops and starts again.
#include <gtest/gtest.h>
#include <hiredis/hiredis.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "online/accounts/AccountServiceHost.h"
#include "online/accounts/tests/AccountFakes.h"
#include "platform/database/RedisBackend.h"
#include "player/user/VelmorUser.h"
#include "platform/database/TestRedisServer.h"

using namespace std::chrono_literals;
using platform::DbErrorCode;
using platform::DbStatus;
using platform::DbValue;

namespace {

// Gives every test a Redis server of its own, so counters start empty and stream lengths are
// exact. Services and clients are each built on their own RedisBackend from settings, as separate
// processes would be; a test that wants another timeout must change settings before it builds the
// client.
class RedisServiceCall : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!platform::TestRedisServer::Available()) GTEST_SKIP() << "redis-server is not installed";
        if (!server.Start()) GTEST_SKIP() << "redis-server could not be started";
        settings = *platform::RedisSettings::FromUrl(server.Url(), nullptr);
    }
    // All services share one access and one social object, so a second service finds the logins
    // the first one made.
    std::shared_ptr<AccountService> Service(std::shared_ptr<platform::RedisBackend> db) {
        return std::make_shared<AccountService>(db, access, social);
    }
    // A raw command on the server (the default user), as an operator would.
    std::string Raw(const std::vector<std::string>& args) {
        redisContext* c = redisConnect("127.0.0.1", server.Port());
        std::vector<const char*> argv;
        std::vector<size_t> lens;
        for (const auto& a : args) {
            argv.push_back(a.data());
            lens.push_back(a.size());
        }
        // The lengths are passed with the pointers, so an argument may hold any bytes. The
        // pointers borrow from args, which must stay unchanged until the reply is in.
        auto* r = static_cast<redisReply*>(
            redisCommandArgv(c, static_cast<int>(args.size()), argv.data(), lens.data()));
        std::string out;
        if (r && (r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS ||
                  r->type == REDIS_REPLY_ERROR))
            out.assign(r->str, r->len);
        // Integers become decimal text, so XLEN can be compared with "1". A nil reply, as for GET
        // on a missing key, leaves the result empty.
        if (r && r->type == REDIS_REPLY_INTEGER) out = std::to_string(r->integer);
        if (r) freeReplyObject(r);
        redisFree(c);
        return out;
    }
    static DbValue GuestRequest() { return DbValue(DbValue::Map{{"op", "guest.create"}}); }

    platform::TestRedisServer server;
    platform::RedisSettings settings;
    std::shared_ptr<FakeAccess> access = std::make_shared<FakeAccess>();
    std::shared_ptr<FakeSocial> social = std::make_shared<FakeSocial>();
};

TEST_F(RedisServiceCall, WithNoServiceRunningACallFailsAsUnavailableAfterItsTimeOut) {
    // Bounds the wait: no service reads the stream, so the call gives up after 300 ms.
    settings.serviceTimeout = 300ms;
    platform::RedisBackend client(settings);
    DbValue answer;
    DbStatus st = client.Call("accounts", GuestRequest(), &answer);
    EXPECT_EQ(st.code, DbErrorCode::Unavailable);
    EXPECT_NE(st.message.find("\"accounts\" service did not answer"), std::string::npos)
        << st.message;
    // With no server at all it fails the same way, at once.
    server.Stop();
    st = client.Call("accounts", GuestRequest(), &answer);
    EXPECT_EQ(st.code, DbErrorCode::Unavailable) << st.message;
}

TEST_F(RedisServiceCall, ARestartedServiceAnswersWhatCameMeanwhileAndNothingTwice) {
    auto first = std::make_shared<platform::RedisBackend>(settings);
    {
        // The first service exists only in this block; leaving it stops the host, so the next
        // request finds no reader.
        RedisAccountService host(first, Service(first));
        host.Start();
        platform::RedisBackend client(settings);
        for (int n = 1; n <= 2; ++n) {
            DbValue a;
            ASSERT_TRUE(client.Call("accounts", GuestRequest(), &a).ok());
            EXPECT_EQ(a.At({"username"}).AsString(), VelmorUser::GetGuestUsername(n));
        }
    }
    // The service is down: a request waits in the stream.
    settings.serviceTimeout = 60s;
    // This thread reads settings through this, so they must not change until waiting is done. The
    // call may wait up to 60 seconds, long enough for the second service to come up.
    auto waiting = std::async(std::launch::async, [this] {
        platform::RedisBackend client(settings);
        DbValue a;
        DbStatus st = client.Call("accounts", GuestRequest(), &a);
        return st.ok() ? a.At({"username"}).AsString() : "failed: " + st.message;
    });
    platform::RedisBackend probe(settings);
    // The loop on this key waits until the request is in the stream; otherwise the second service
    // could start first and the test would not cover a backlog.
    const std::string stream = probe.ServiceRequestsKey("accounts");
    while (Raw({"XLEN", stream}) != "1") std::this_thread::sleep_for(5ms);
    // A new process: nothing but the database remembers where the old one stopped.
    auto second = std::make_shared<platform::RedisBackend>(settings);
    RedisAccountService host(second, Service(second));
    std::size_t handled = 0;
    ASSERT_TRUE(host.ServeOnce(2000ms, &handled).ok());
    // One, not three: the two requests answered earlier must not be handled again. A repeat would
    // also push the name past Guest 0003 and the count past 3.
    EXPECT_EQ(handled, 1u);
    EXPECT_EQ(waiting.get(), "Guest 0003");
    DbValue count;
    ASSERT_TRUE(probe.Read(*platform::DbPath::Parse("production/users/count", false, nullptr),
                           &count).ok());
    EXPECT_EQ(count.AsInt(), 3);
    // Handled requests leave the stream; the last one's id is kept.
    EXPECT_EQ(Raw({"XLEN", stream}), "0");
    EXPECT_FALSE(Raw({"GET", probe.ServiceLastKey("accounts")}).empty());
}

TEST_F(RedisServiceCall, ASecondServiceWaitsUntilTheFirstStops) {
    auto firstDb = std::make_shared<platform::RedisBackend>(settings);
    auto secondDb = std::make_shared<platform::RedisBackend>(settings);
    auto first = std::make_unique<RedisAccountService>(firstDb, Service(firstDb));
    RedisAccountService second(secondDb, Service(secondDb));
    // Even a pass with no requests takes the service's place, which is why second is refused on
    // the next line while first exists.
    ASSERT_TRUE(first->ServeOnce(1ms).ok());
    DbStatus st = second.ServeOnce(1ms);
    EXPECT_EQ(st.code, DbErrorCode::Unavailable);
    EXPECT_NE(st.message.find("another \"accounts\" service"), std::string::npos) << st.message;
    // A request now is answered once, by the first.
    auto waiting = std::async(std::launch::async, [this] {
        platform::RedisBackend client(settings);
        DbValue a;
        return client.Call("accounts", GuestRequest(), &a).ok() ? a.At({"username"}).AsString()
                                                                 : std::string("failed");
    });
    // The request comes from another thread, so early passes may find nothing; an empty pass is ok
    // with handled 0 and the loop tries again.
    std::size_t handled = 0;
    while (handled == 0) ASSERT_TRUE(first->ServeOnce(200ms, &handled).ok());
    EXPECT_EQ(waiting.get(), "Guest 0001");
    EXPECT_EQ(second.ServeOnce(1ms).code, DbErrorCode::Unavailable);
    first.reset();  // gives the lease back
    EXPECT_TRUE(second.ServeOnce(1ms).ok());
}

TEST_F(RedisServiceCall, ARequestNamingAnotherKeyForItsAnswerIsDropped) {
    platform::RedisBackend probe(settings);
    const std::string stream = probe.ServiceRequestsKey("accounts");
    const std::string record = "game:{production/users/aaa}";
    const std::string tooOld = probe.ServiceAnswerPrefix("accounts") + std::string(32, 'a');
    // An answer key of the service's own, but from a request long past its answer's lifetime.
    Raw({"XADD", stream, "1000-1", "req", R"({"op":"guest.create"})", "ans", tooOld});
    // Added second because Redis accepts only rising ids in a stream: 1000-1 is a time one second
    // after the 1970 epoch, and * takes the present time, after which 1000-1 would be rejected.
    Raw({"XADD", stream, "*", "req", R"({"op":"guest.create"})", "ans", record});
    auto db = std::make_shared<platform::RedisBackend>(settings);
    RedisAccountService host(db, Service(db));
    // Starts at 7 so that the 0 below must have been written by ServeOnce.
    std::size_t handled = 7;
    ASSERT_TRUE(host.ServeOnce(500ms, &handled).ok());
    EXPECT_EQ(handled, 0u);
    // The player's key got nothing pushed into it; no counter was spent.
    EXPECT_EQ(Raw({"EXISTS", record}), "0");
    EXPECT_EQ(Raw({"EXISTS", tooOld}), "0");
    EXPECT_EQ(Raw({"EXISTS", "game:{production/users/count}"}), "0");
    // Dropped requests leave the stream too, so they are not met again on the next pass.
    EXPECT_EQ(Raw({"XLEN", stream}), "0");
}

TEST_F(RedisServiceCall, ARefusalComesBackWithTheServiceText) {
    auto db = std::make_shared<platform::RedisBackend>(settings);
    RedisAccountService host(db, Service(db));
    host.Start();
    platform::RedisBackend client(settings);
    DbStatus st = client.Call("accounts", DbValue(DbValue::Map{{"op", "facebook.check"},
                                                               {"token", "tok-nobody"}}),
                              nullptr);
    EXPECT_EQ(st.code, DbErrorCode::Invalid);
    EXPECT_NE(st.message.find("not accepted"), std::string::npos) << st.message;
    EXPECT_EQ(st.message.find("tok-nobody"), std::string::npos) << st.message;
    // A request that is no map is answered with Invalid; ignored, it would end as Unavailable
    // after the time-out.
    EXPECT_EQ(client.Call("accounts", DbValue(7), nullptr).code, DbErrorCode::Invalid);
}

}  // namespace
