// The embedded database with many threads at once: writers on one record,
// watchers added and taken away while commits go on, and which watchers hear
// a change.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/database/EmbeddedDatabase.h"

using namespace platform;

namespace {

DbPath P(const std::string& text) { return *DbPath::Parse(text, false, nullptr); }

// {"v": v, "c": {"d": d, "e": e}}, built a key at a time.
DbValue Levels(int v, int d, int e) {
    DbValue::Map below;
    below.emplace("d", DbValue(d));
    below.emplace("e", DbValue(e));
    DbValue::Map top;
    top.emplace("v", DbValue(v));
    top.emplace("c", DbValue(std::move(below)));
    return DbValue(std::move(top));
}

DbStatus Increment(EmbeddedDatabase& db, const DbPath& path) {
    return db.Transact(
        path,
        [](const DbValue& now) { return std::optional<DbValue>(DbValue(now.AsInt(0) + 1)); },
        nullptr);
}

// What one watcher heard, in order (watch functions of one database are
// called one at a time, but from the writers' threads).
struct Heard {
    std::mutex mutex;
    std::vector<std::int64_t> values;
    void Add(const DbValue& v) {
        std::lock_guard lock(mutex);
        values.push_back(v.AsInt(0));
    }
    std::vector<std::int64_t> Get() {
        std::lock_guard lock(mutex);
        return values;
    }
};

void ExpectRising(const std::vector<std::int64_t>& values, std::int64_t last) {
    ASSERT_FALSE(values.empty());
    for (std::size_t i = 1; i < values.size(); ++i)
        ASSERT_LT(values[i - 1], values[i]) << "version " << values[i] << " heard after "
                                            << values[i - 1] << " (at " << i << ")";
    EXPECT_EQ(values.back(), last);
}

constexpr int kWriters = 8;
constexpr int kIncrements = 300;

TEST(EmbeddedConcurrency, WritersOnOneRecordLoseNothingAndWatchersHearCommitOrder) {
    EmbeddedDatabase db;
    const DbPath counter = P("games/g1/moves");
    Heard onRecord, onCounter, onCollection;
    db.Watch(P("games/g1"), [&](const DbValue& v) { onRecord.Add(v.At({"moves"})); });
    db.Watch(counter, [&](const DbValue& v) { onCounter.Add(v); });
    db.Watch(P("games"), [&](const DbValue& v) { onCollection.Add(v.At({"g1", "moves"})); });
    std::vector<std::thread> writers;
    std::atomic<int> failures{0};
    for (int t = 0; t < kWriters; ++t)
        writers.emplace_back([&] {
            for (int i = 0; i < kIncrements; ++i)
                if (!Increment(db, counter).ok()) ++failures;
        });
    for (auto& w : writers) w.join();
    EXPECT_EQ(failures, 0);
    DbValue now;
    ASSERT_TRUE(db.Read(counter, &now).ok());
    const std::int64_t total = kWriters * kIncrements;
    EXPECT_EQ(now.AsInt(), total);
    // Present value (nothing: 0) first, then every version once, in order.
    for (Heard* heard : {&onCounter, &onRecord, &onCollection}) {
        auto values = heard->Get();
        ExpectRising(values, total);
        EXPECT_EQ(values.size(), static_cast<std::size_t>(total) + 1);
    }
}

TEST(EmbeddedConcurrency, AWatcherAddedDuringCommitsHearsThePresentThenOnlyLaterVersions) {
    EmbeddedDatabase db;
    const DbPath counter = P("games/g2/moves");
    std::atomic<bool> writing{true};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&] {
            for (int i = 0; i < kIncrements; ++i) Increment(db, counter);
        });
    std::thread stop([&] {
        for (auto& w : writers) w.join();
        writing = false;
    });
    // Watchers come and go while the writers commit; the last ones stay.
    std::vector<std::unique_ptr<Heard>> heard;
    std::vector<std::uint64_t> ids;
    while (heard.size() < 200 && (writing || heard.size() < 20)) {
        heard.push_back(std::make_unique<Heard>());
        Heard* h = heard.back().get();
        const bool onRecord = heard.size() % 2 == 0;
        ids.push_back(db.Watch(onRecord ? P("games/g2") : counter, [h, onRecord](const DbValue& v) {
            h->Add(onRecord ? v.At({"moves"}) : v);
        }));
        std::this_thread::yield();
    }
    stop.join();
    const std::int64_t total = 4 * kIncrements;
    for (std::size_t i = 0; i < heard.size(); ++i) {
        SCOPED_TRACE("watcher " + std::to_string(i));
        ExpectRising(heard[i]->Get(), total);
    }
    for (auto id : ids) db.Unwatch(id);
}

TEST(EmbeddedConcurrency, AWatcherTakenAwayIsNeverCalledAgain) {
    EmbeddedDatabase db;
    const DbPath counter = P("games/g3/moves");
    std::atomic<bool> inside{false}, unwatching{false}, gone{false};
    std::atomic<int> lateCalls{0};
    // The first version finds its watch function taken away while it runs:
    // Unwatch may only return once that call is over.
    std::uint64_t id = db.Watch(counter, [&](const DbValue& v) {
        if (v.IsNull()) return;  // the present value
        if (inside.exchange(true)) {
            if (gone) ++lateCalls;
            return;
        }
        while (!unwatching) std::this_thread::yield();
        for (int i = 0; i < 20000 && !gone; ++i) std::this_thread::yield();
        if (gone) ++lateCalls;
    });
    // One writer: with more, the next one's commit would hold the data lock
    // and make Unwatch wait for the delivery whatever Unwatch itself does.
    std::atomic<bool> writing{true};
    std::vector<std::thread> writers;
    writers.emplace_back([&] {
        while (writing) Increment(db, counter);
    });
    while (!inside) std::this_thread::yield();
    unwatching = true;
    db.Unwatch(id);
    gone = true;
    // Later commits still go on, heard by nobody.
    DbValue before, after;
    ASSERT_TRUE(db.Read(counter, &before).ok());
    do {
        std::this_thread::yield();
        ASSERT_TRUE(db.Read(counter, &after).ok());
    } while (after.AsInt() < before.AsInt() + 100);
    writing = false;
    for (auto& w : writers) w.join();
    EXPECT_EQ(lateCalls, 0);
}

// Which watchers hear a write: those on its path, above it and below it.
TEST(EmbeddedConcurrency, AWriteReachesTheWatchersOnItsPathAboveAndBelow) {
    const std::vector<std::string> watched{"",         "a",       "a/b",   "a/b/c",
                                           "a/b/c/d",  "a/x",     "ab",    "b/b"};
    struct Case {
        const char* write;
        std::vector<std::string> hear;
    } cases[] = {
        {"a/b", {"", "a", "a/b", "a/b/c", "a/b/c/d"}},
        {"a/b/c/d", {"", "a", "a/b", "a/b/c", "a/b/c/d"}},
        {"a/x/y", {"", "a", "a/x"}},
        {"ab", {"", "ab"}},
        {"q/r", {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.write);
        EmbeddedDatabase db;
        // The value written holds every level below it, so a watcher below
        // the write sees a change too.
        ASSERT_TRUE(db.Transact(
                          P(c.write),
                          [](const DbValue&) { return std::optional<DbValue>(Levels(1, 2, 3)); },
                          nullptr)
                        .ok());
        std::map<std::string, int> calls;
        std::vector<std::uint64_t> ids;
        for (const auto& w : watched) {
            DbPath path;
            if (!w.empty()) path = P(w);
            ids.push_back(db.Watch(path, [&calls, w](const DbValue&) { ++calls[w]; }));
        }
        // The same paths once more (taken away again): a path's node outlives
        // one of its watchers.
        for (const auto& w : watched) db.Unwatch(db.Watch(w.empty() ? DbPath{} : P(w), [](const DbValue&) {}));
        calls.clear();
        ASSERT_TRUE(db.Transact(
                          P(c.write),
                          [](const DbValue&) { return std::optional<DbValue>(Levels(4, 5, 6)); },
                          nullptr)
                        .ok());
        std::vector<std::string> heard;
        for (const auto& [w, n] : calls) {
            EXPECT_EQ(n, 1) << w;
            heard.push_back(w);
        }
        std::vector<std::string> want = c.hear;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(heard, want);
        for (auto id : ids) db.Unwatch(id);
    }
}

}  // namespace
