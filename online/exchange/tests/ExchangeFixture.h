#pragma once

// A manager of the online exchange on an embedded database: the client, the timers the
// manager asked for, and reads and writes of the stored tree below "production/".
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/MainThread.h"
#include "platform/database/DatabaseClient.h"
#include "platform/database/EmbeddedDatabase.h"
#include "platform/database/tests/MainThreadPump.h"

struct ExchangeFixture : ::testing::Test {
    std::shared_ptr<platform::EmbeddedDatabase> db = std::make_shared<platform::EmbeddedDatabase>();
    std::unique_ptr<platform::DatabaseClient> client = std::make_unique<platform::DatabaseClient>(db);
    std::vector<std::pair<float, std::function<void()>>> timers;
    int rank = 3;

    // The manager's timer hook: queued, fired by the test.
    std::function<void(float, std::function<void()>)> After() {
        return [this](float s, std::function<void()> fn) { timers.emplace_back(s, fn); };
    }
    // After the manager is gone: the client, then what it left on the main thread.
    void CloseClient() {
        client.reset();
        engine::MainThreadQueue::Get().Drain();
    }
    void Put(const std::string& path, const std::string& json) {
        std::optional<platform::DbStatus> s;
        client->Set("production/" + path, *platform::DbValue::Parse(json),
                    [&](platform::DbStatus st) { s = st; });
        ASSERT_TRUE(dbtest::PumpUntil([&] { return s.has_value(); }));
    }
    platform::DbValue Get(const std::string& path) {
        std::optional<platform::DbValue> v;
        client->Read("production/" + path,
                     [&](platform::DbStatus, platform::DataSnapshot s) { v = s.Value(); });
        EXPECT_TRUE(dbtest::PumpUntil([&] { return v.has_value(); }));
        return v.value_or(platform::DbValue());
    }
    // Fires the timers queued so far whose wait is `seconds`.
    void Fire(float seconds) {
        auto now = timers;
        timers.clear();
        for (auto& [s, fn] : now)
            if (s == seconds)
                fn();
            else
                timers.emplace_back(s, fn);
    }
};
