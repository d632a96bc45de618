// The analytics stream on a cluster, written with a player's own login.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/database/RedisAccessControl.h"
#include "platform/database/RedisBackend.h"
#include "platform/database/TestRedisCluster.h"

using namespace platform;
using namespace std::chrono_literals;

// The cluster is shared with other tests, so the stream may already hold entries: the test
// compares its length before and after instead of expecting exactly two.
TEST(ClusterAnalytics, APlayersLoginAppendsToTheStreamOnItsSlot) {
    TestRedisCluster* cluster = TestRedisCluster::Shared();
    if (!cluster) GTEST_SKIP() << "the Redis cluster could not be started";
    RedisSettings service = *RedisSettings::FromUrl(cluster->Url(), nullptr);
    service.user = "accounts";
    service.password = cluster->AccountsPassword();
    service.clusterRetryBudget = 15s;
    const std::string before = [&] {
        std::string out = cluster->Cli(0, "-c XLEN game:analytics:stream");
        while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
        // Keeps only the last line, where the count stands: a redirect notice, a line break and
        // "5" give "5", while a bare "5" has no line break and is taken from position 0.
        return out.substr(out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1);
    }();
    DbLogin login;
    {
        // The block ends the access object before the player's backend is made; login lives
        // outside it because its name and password are needed afterwards.
        RedisAccessControl access(service);
        ASSERT_TRUE(access.CreatePlayerLogin("a11a11a11a11a11", &login).ok());
        ASSERT_TRUE(access.SaveNow().ok());
    }
    RedisSettings s = *RedisSettings::FromUrl(cluster->Url(), nullptr);
    s.user = login.user;
    s.password = login.password;
    s.connectTimeout = 300ms;
    s.clusterRetryBudget = 15s;
    RedisBackend db(s);
    ASSERT_TRUE(db.AppendAnalytics(R"({"kind":"event","name":"first"})").ok());
    ASSERT_TRUE(db.AppendAnalytics(R"({"kind":"event","name":"second"})").ok());
    // Any node answers with a redirect or the entries; -c follows it.
    std::string out = cluster->Cli(0, "-c XLEN game:analytics:stream");
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    const std::string last =
        out.substr(out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1);
    // Two appends make two more entries: a stream of 5 must now hold 7. An empty first reply
    // counts as 0, since stoll throws on text without a number.
    EXPECT_EQ(std::stoll(last), std::stoll(before.empty() ? "0" : before) + 2) << out;
}
