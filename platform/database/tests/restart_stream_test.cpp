// A redis-server killed (SIGKILL) and started again on its port and folder
// while a device streams versions of one record: the device's own listener and
// another device's listener both hear every acknowledged version, once each,
// in commit order.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/MainThread.h"
#include "platform/database/DatabaseClient.h"
#include "platform/database/RedisBackend.h"
#include "platform/database/TestRedisServer.h"
#include "platform/database/tests/MainThreadPump.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

using dbtest::PumpUntil;

// The first place where `heard` is not the initial absent value followed by
// 1..last, each once and in order; empty when it is.
std::string FirstFault(const std::vector<long long>& heard, long long last) {
    if (heard.empty() || heard.front() != -1) return "the present value was not heard first";
    for (std::size_t i = 1; i < heard.size(); ++i)
        if (heard[i] != static_cast<long long>(i))
            return "after " + std::to_string(heard[i - 1]) + " came " + std::to_string(heard[i]);
    if (static_cast<long long>(heard.size()) - 1 != last)
        return "heard up to " + std::to_string(heard.back()) + " of " + std::to_string(last);
    return {};
}

TEST(ServerKilledUnderAWriteStream, BothListenersHearEveryAcknowledgedVersionInOrder) {
    if (!TestRedisServer::Available()) GTEST_SKIP() << "redis-server is not installed";
    TestRedisServer server;
    ASSERT_TRUE(server.Start());
    auto backend = [&] {
        RedisSettings s = *RedisSettings::FromUrl(server.Url(), nullptr);
        s.keyPrefix = "stream:";
        s.connectTimeout = 300ms;
        return std::make_shared<RedisBackend>(s);
    };
    DatabaseClientOptions o;
    o.reconnectInterval = 20ms;
    auto writer = std::make_unique<DatabaseClient>(backend(), o);
    auto peer = std::make_unique<DatabaseClient>(backend(), o);
    const std::string path = "production/games/k1/data";
    std::vector<long long> own, other;
    auto n = [](const DataSnapshot& s) { return s.Value().At({"n"}).AsInt(-1); };
    writer->AddValueListener(path, [&](const DataSnapshot& s) { own.push_back(n(s)); });
    peer->AddValueListener(path, [&](const DataSnapshot& s) { other.push_back(n(s)); });
    ASSERT_TRUE(PumpUntil([&] { return own.size() == 1 && other.size() == 1; }, 10s));

    // The writer keeps a few writes unanswered and stays well within the
    // history the server keeps of what the slower listener has not heard.
    constexpr long long kUnanswered = 4;
    constexpr long long kAhead = 24;
    constexpr int kRounds = 10;
    constexpr std::size_t kPerRound = 60;  // acknowledged writes a round; the kill comes midway
    long long issued = 0;
    std::vector<long long> acked;
    std::vector<std::string> failures;
    bool streaming = true;
    auto feed = [&] {
        const long long heard = std::min(own.back(), other.back());
        while (streaming && issued - static_cast<long long>(acked.size() + failures.size()) < kUnanswered &&
               issued - heard < kAhead) {
            const long long v = ++issued;
            writer->Set(path, DbValue(DbValue::Map{{"n", DbValue(v)}}), [&, v](DbStatus s) {
                if (s.ok())
                    acked.push_back(v);
                else
                    failures.push_back(std::to_string(v) + ": " + s.message);
            });
        }
    };
    auto streamUntil = [&](auto done) {
        return PumpUntil(
            [&] {
                feed();
                return done();
            },
            20s);
    };

    for (int round = 0; round < kRounds; ++round) {
        const std::size_t start = acked.size();
        ASSERT_TRUE(streamUntil([&] { return acked.size() >= start + kPerRound / 2; })) << round;
        server.Kill();
        // The writer finds the server gone and keeps its writes for later.
        ASSERT_TRUE(streamUntil([&] { return writer->PendingWriteCount() > 0; })) << round;
        ASSERT_TRUE(server.Start()) << round;
        ASSERT_TRUE(streamUntil([&] { return acked.size() >= start + kPerRound; })) << round;
    }
    streaming = false;
    ASSERT_TRUE(PumpUntil(
        [&] {
            return static_cast<long long>(acked.size() + failures.size()) == issued &&
                   !acked.empty() && own.back() == acked.back() && other.back() == acked.back();
        },
        20s))
        << "issued " << issued << ", answered " << acked.size() + failures.size() << ", own heard "
        << own.back() << ", the peer heard " << other.back();

    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
    for (std::size_t i = 0; i < acked.size(); ++i)
        ASSERT_EQ(acked[i], static_cast<long long>(i) + 1) << "answers out of order";
    EXPECT_EQ(FirstFault(own, issued), "") << "the writer's own listener";
    EXPECT_EQ(FirstFault(other, issued), "") << "the other device's listener";
    writer.reset();
    peer.reset();
    engine::MainThreadQueue::Get().Drain();
}

}  // namespace
