// A device's own listener around a lost connection: every write the server
// acknowledged is heard once, in commit order, before the values of the
// writes made while it was away, however the server's reports of them are
// timed against its answers.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "engine/MainThread.h"
#include "platform/database/DatabaseClient.h"
#include "platform/database/EmbeddedDatabase.h"
#include "platform/database/tests/MainThreadPump.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

using dbtest::PumpUntil;

// An embedded database whose change reports can be held back: a server whose
// report of a commit reaches the listener after its answer reached the writer
// (or never before the connection went away).
class LateReports : public EmbeddedDatabase {
  public:
    std::uint64_t Watch(const DbPath& path, WatchFunction fn) override {
        return EmbeddedDatabase::Watch(path, [this, fn](const DbValue& v) {
            std::lock_guard lock(m_);
            if (held_)
                queue_.push_back([fn, v] { fn(v); });
            else
                fn(v);
        });
    }
    void Hold() {
        std::lock_guard lock(m_);
        held_ = true;
    }
    // The held reports, in the order they were made; later ones come at once.
    void Release() {
        std::lock_guard lock(m_);
        held_ = false;
        for (auto& report : queue_) report();
        queue_.clear();
    }
    std::size_t Held() {
        std::lock_guard lock(m_);
        return queue_.size();
    }

  private:
    std::mutex m_;
    bool held_ = false;
    std::vector<std::function<void()>> queue_;
};

constexpr const char* kData = "production/games/g1/data";

DbValue Data(int n, int turnTime = 0) {
    DbValue::Map m{{"n", DbValue(n)}};
    if (turnTime) m["turnTime"] = DbValue(turnTime);
    return DbValue(std::move(m));
}

std::string Text(const DbValue& v) {
    return v.IsNull() ? "-" : v.Dump();
}

struct Case {
    const char* name;
    bool holdReports;        // the reports of the acknowledged writes come late
    bool releaseWhileAway;   // ... while the server is away (else after the reconnect)
    bool byTransaction;      // the acknowledged writes are transactions (as the duel's)
    bool offlineOnAChild;    // the offline write changes one child of the listened node
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class OwnListener : public ::testing::TestWithParam<Case> {};

TEST_P(OwnListener, HearsEveryAcknowledgedWriteBeforeTheOfflineOnes) {
    const Case c = GetParam();
    auto db = std::make_shared<LateReports>();
    DatabaseClientOptions o;
    o.reconnectInterval = 10ms;
    auto client = std::make_unique<DatabaseClient>(db, o);
    std::vector<std::string> heard;
    client->AddValueListener(kData, [&](const DataSnapshot& s) { heard.push_back(Text(s.Value())); });
    ASSERT_TRUE(PumpUntil([&] { return heard.size() == 1; }));

    if (c.holdReports) db->Hold();
    for (int n = 1; n <= 2; ++n) {
        bool acked = false;
        auto done = [&](DbStatus s) {
            EXPECT_TRUE(s.ok()) << s.message;
            acked = true;
        };
        if (c.byTransaction)
            client->RunTransaction(
                kData,
                [n](MutableData& d) {
                    d.SetValue(Data(n));
                    return TransactionResult::Success(d);
                },
                [done](DbStatus s, bool, DataSnapshot) { done(s); });
        else
            client->Set(kData, Data(n), done);
        ASSERT_TRUE(PumpUntil([&] { return acked; }));
    }
    if (c.holdReports) {
        ASSERT_EQ(db->Held(), 2u);
    }

    db->SetAvailable(false);
    bool offlineDone = false;
    if (c.offlineOnAChild)
        client->Set(std::string(kData) + "/turnTime", DbValue(9), [&](DbStatus) { offlineDone = true; });
    else
        client->Set(kData, Data(3), [&](DbStatus) { offlineDone = true; });
    ASSERT_TRUE(PumpUntil([&] { return client->PendingWriteCount() == 1; }));
    if (c.holdReports && c.releaseWhileAway) db->Release();
    db->SetAvailable(true);
    ASSERT_TRUE(PumpUntil([&] { return offlineDone && client->PendingWriteCount() == 0; }));
    db->Release();
    // A last write online: everything before it has been heard once it is.
    bool lastDone = false;
    client->Set(kData, Data(4), [&](DbStatus) { lastDone = true; });
    ASSERT_TRUE(PumpUntil([&] { return lastDone && !heard.empty() && heard.back() == Text(Data(4)); }))
        << ::testing::PrintToString(heard);

    const std::string third = c.offlineOnAChild ? Text(Data(2, 9)) : Text(Data(3));
    EXPECT_EQ(heard, (std::vector<std::string>{"-", Text(Data(1)), Text(Data(2)), third,
                                               Text(Data(4))}));
    client.reset();
    engine::MainThreadQueue::Get().Drain();
}

INSTANTIATE_TEST_SUITE_P(
    ReportsAndAnswers, OwnListener,
    ::testing::Values(Case{"ReportsBeforeAnswers", false, false, false, false},
                      Case{"ReportsWhileAway", true, true, false, false},
                      Case{"ReportsAfterTheReconnect", true, false, false, false},
                      Case{"TransactionsReportedWhileAway", true, true, true, false},
                      Case{"TransactionsReportedAfterTheReconnect", true, false, true, false},
                      Case{"OfflineChildReportsWhileAway", true, true, false, true},
                      Case{"OfflineChildReportsAfterTheReconnect", true, false, false, true},
                      Case{"OfflineChildReportsBeforeAnswers", false, false, true, true}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
