// The account service on a Redis Cluster: the request stream, the service's
// place in it and every answer key live wherever their own slots are.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "online/accounts/AccountServiceHost.h"
#include "online/accounts/tests/AccountFakes.h"
#include "platform/database/RedisBackend.h"
#include "platform/database/RedisCluster.h"
#include "platform/database/TestRedisCluster.h"
#include "player/user/VelmorUser.h"

using namespace std::chrono_literals;
using platform::DbValue;

namespace {

TEST(AccountServiceOnACluster, GuestsAndSocialLinksAreAnsweredAcrossSlots) {
    platform::TestRedisCluster* cluster = platform::TestRedisCluster::Shared();
    if (!cluster) GTEST_SKIP() << "no test cluster could be started";
    auto settings = *platform::RedisSettings::FromUrl(cluster->Url(), nullptr);
    // The operator's login: the service's own and the players' rules are the access rules' concern.
    settings.user = "admin";
    settings.password = cluster->AdminPassword();
    settings.keyPrefix = "acct:";
    auto db = std::make_shared<platform::RedisBackend>(settings);
    auto social = std::make_shared<FakeSocial>();
    RedisAccountService host(db, std::make_shared<AccountService>(db, std::make_shared<FakeAccess>(),
                                                                  social));
    host.Start();
    platform::RedisBackend client(settings);
    // The keys a call touches are spread over the slots (no shared hash tag).
    std::set<std::uint16_t> slots{platform::ClusterKeySlot(client.ServiceRequestsKey("accounts")),
                                  platform::ClusterKeySlot(client.ServiceLastKey("accounts"))};
    EXPECT_EQ(slots.size(), 2u);
    for (int n = 1; n <= 6; ++n) {
        DbValue a;
        auto st = client.Call("accounts", DbValue(DbValue::Map{{"op", "guest.create"}}), &a);
        ASSERT_TRUE(st.ok()) << st.message;
        EXPECT_EQ(a.At({"username"}).AsString(), VelmorUser::GetGuestUsername(n));
    }
    std::string token;
    ASSERT_TRUE(social->IssueToken("1000001", {}, &token).ok);
    DbValue record = *DbValue::Parse(R"({"uid":"aaa","facebookID":"1000001"})");
    ASSERT_TRUE(client.Transact(*platform::DbPath::Parse("production/users/aaa", false, nullptr),
                                [&](const DbValue&) { return record; }, nullptr)
                    .ok());
    ASSERT_TRUE(client.Call("accounts",
                            DbValue(DbValue::Map{{"op", "facebook.link"}, {"token", token},
                                                 {"uid", "aaa"}}),
                            nullptr)
                    .ok());
    DbValue found;
    ASSERT_TRUE(client.Call("accounts",
                            DbValue(DbValue::Map{{"op", "facebook.check"}, {"token", token}}),
                            &found)
                    .ok());
    EXPECT_EQ(found.At({"user", "uid"}).AsString(), "aaa");
}

}  // namespace
