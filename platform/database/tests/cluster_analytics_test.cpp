// The analytics stream on a cluster, written as the game's login.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/database/RedisBackend.h"
#include "platform/database/TestRedisCluster.h"

using namespace platform;
using namespace std::chrono_literals;

TEST(ClusterAnalytics, TheGameLoginAppendsToTheStreamOnItsSlot) {
    TestRedisCluster* cluster = TestRedisCluster::Shared();
    if (!cluster) GTEST_SKIP() << "the Redis cluster could not be started";
    RedisSettings s = *RedisSettings::FromUrl(cluster->Url(), nullptr);
    s.user = "game";
    s.password = cluster->GamePassword();
    s.keyPrefix = "game:an:";
    s.connectTimeout = 300ms;
    s.clusterRetryBudget = 15s;
    RedisBackend db(s);
    ASSERT_TRUE(db.AppendAnalytics(R"({"kind":"event","name":"first"})").ok());
    ASSERT_TRUE(db.AppendAnalytics(R"({"kind":"event","name":"second"})").ok());
    // Any node answers with a redirect or the entries; -c follows it.
    std::string out = cluster->Cli(0, "-c XLEN game:an:analytics:stream");
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    const std::string last =
        out.substr(out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1);
    EXPECT_EQ(last, "2") << out;
}
