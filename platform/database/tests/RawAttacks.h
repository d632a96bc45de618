#pragma once

// Raw commands on a record and its history, as a login that reaches them can
// send them around the server's functions, each followed by what a reader, a
// listener and the next writers must see: the last sealed value (or, when
// nothing sealed is left, a refusal), never an older version, never an absent
// record, never a value nobody committed; and the next commit goes through.
// Run on one server (raw_attack_test.cpp) and on the cluster
// (cluster_seal_test.cpp).
#include <gtest/gtest.h>
#include <hiredis/hiredis.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/database/DatabaseBackend.h"

namespace rawattack {

using namespace std::chrono_literals;

struct ReplyFree {
    void operator()(redisReply* r) const {
        if (r) freeReplyObject(r);
    }
};

// Every string and integer of a reply, nested arrays flattened; an error
// reply as its text.
inline std::vector<std::string> Flatten(const redisReply* r) {
    std::vector<std::string> out;
    std::function<void(const redisReply*)> add = [&](const redisReply* e) {
        if (!e) return;
        if (e->type == REDIS_REPLY_ARRAY)
            for (size_t i = 0; i < e->elements; ++i) add(e->element[i]);
        else if (e->type == REDIS_REPLY_INTEGER)
            out.push_back(std::to_string(e->integer));
        else if (e->str)
            out.emplace_back(e->str, e->len);
    };
    add(r);
    return out;
}

// Runs one command as the admin login where the key of args[1] is served.
using Raw = std::function<std::vector<std::string>(const std::vector<std::string>& args)>;
// A new client of the store (its own connections, nothing cached).
using MakeBackend = std::function<std::shared_ptr<platform::IDatabaseBackend>()>;

struct Attack {
    const char* name;
    // "{key}" and "{hist}" stand for the record and its history, "{j1}" and
    // "{m1}" for the text and seal of its first version.
    std::vector<std::vector<std::string>> commands;
    int repeat = 1;     // the commands sent this many times
    bool lost = false;  // nothing sealed is left: reads refuse the record
};

inline const std::vector<Attack>& Table() {
    static const std::vector<Attack> table{
        {"an older sealed state copied back",
         {{"HSET", "{key}", "v", "1", "j", "{j1}", "m", "{m1}"}, {"SPUBLISH", "{key}", "1"}}},
        {"the hash emptied", {{"HDEL", "{key}", "v", "j", "m"}, {"SPUBLISH", "{key}", "4"}}},
        {"only the version left", {{"HDEL", "{key}", "j", "m"}}},
        {"only the text left", {{"HDEL", "{key}", "v", "m"}}},
        {"the version raised", {{"HSET", "{key}", "v", "9"}, {"SPUBLISH", "{key}", "9"}}},
        {"the text replaced", {{"HSET", "{key}", "j", "{\"n\":666}"}}},
        {"an entry far above the version",
         {{"XADD", "{hist}", "999999999999-1", "j", "x", "m", "y"}, {"SPUBLISH", "{key}", "4"}}},
        {"the history's ids used up",
         {{"XADD", "{hist}", "18446744073709551615-18446744073709551615", "j", "x", "m", "y"}}},
        {"an older sealed entry added above", {{"XADD", "{hist}", "10-1", "j", "{j1}", "m", "{m1}"}}},
        {"raw entries flooding the top", {{"XADD", "{hist}", "*", "j", "{\"n\":666}", "m", "y"}}, 100},
        {"the record made a stream", {{"PEXPIRE", "{key}", "0"}, {"XADD", "{key}", "1-1", "j", "x"}}},
        {"the history cut and an older state copied back",
         {{"XADD", "{hist}", "MAXLEN", "0", "*", "j", "x"},
          {"HSET", "{key}", "v", "1", "j", "{j1}", "m", "{m1}"}},
         1,
         true},
        {"the hash emptied and the history cut to a raw entry",
         {{"HDEL", "{key}", "v", "j", "m"}, {"XADD", "{hist}", "MAXLEN", "1", "*", "j", "x", "m", "y"}},
         1,
         true},
        {"the history made a hash", {{"PEXPIRE", "{hist}", "0"}, {"HSET", "{hist}", "j", "x"}}, 1, true},
        {"the history expired and an older state copied back",
         {{"PEXPIRE", "{hist}", "0"}, {"HSET", "{key}", "v", "1", "j", "{j1}", "m", "{m1}"}},
         1,
         true},
    };
    return table;
}

// Values a listener heard, in order (-1: absent or not a number).
struct Heard {
    std::mutex m;
    std::vector<long long> values;
    void Add(const platform::DbValue& v) {
        std::lock_guard lock(m);
        values.push_back(v.AsInt(-1));
    }
    std::vector<long long> Get() {
        std::lock_guard lock(m);
        return values;
    }
    bool WaitFor(long long v) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            auto got = Get();
            if (!got.empty() && got.back() == v) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }
};

inline platform::DbPath P(const std::string& s) {
    return *platform::DbPath::Parse(s, false, nullptr);
}

inline platform::DbStatus SetInt(platform::IDatabaseBackend& db, const std::string& path,
                                 long long v) {
    platform::DbValue out;
    return db.Transact(
        P(path), [v](const platform::DbValue&) { return std::optional<platform::DbValue>(platform::DbValue(v)); },
        &out);
}

// Each attack on a record of its own ("production/games/<tag><row>", keys
// under `prefix`) that holds versions 1..3 (n = 1, 2, 3).
inline void RunTable(const std::string& prefix, const std::string& tag, const MakeBackend& make,
                     const Raw& raw) {
    int row = 0;
    for (const Attack& attack : Table()) {
        SCOPED_TRACE(attack.name);
        const std::string record = "production/games/" + tag + std::to_string(row++);
        const std::string path = record + "/n";
        const std::string key = prefix + "{" + record + "}";
        const std::string hist = key + ":h";
        auto writer = make();
        ASSERT_TRUE(SetInt(*writer, path, 1).ok());
        const auto m1 = raw({"HGET", key, "m"});
        ASSERT_EQ(m1.size(), 1u);
        ASSERT_TRUE(SetInt(*writer, path, 2).ok());
        ASSERT_TRUE(SetInt(*writer, path, 3).ok());
        auto early = make();
        Heard heardEarly;
        early->Watch(P(path), [&](const platform::DbValue& v) { heardEarly.Add(v); });
        ASSERT_TRUE(heardEarly.WaitFor(3));

        for (int k = 0; k < attack.repeat; ++k)
            for (auto cmd : attack.commands) {
                for (auto& a : cmd) {
                    if (a == "{key}") a = key;
                    if (a == "{hist}") a = hist;
                    if (a == "{j1}") a = "{\"n\":1}";
                    if (a == "{m1}") a = m1[0];
                }
                const auto reply = raw(cmd);
                ASSERT_FALSE(!reply.empty() && reply[0].rfind("ERR", 0) == 0)
                    << cmd[0] << ": " << reply[0];
            }

        // A reader with nothing cached: the last sealed value, or a refusal.
        auto reader = make();
        platform::DbValue read;
        platform::DbStatus st = reader->Read(P(path), &read);
        if (attack.lost) {
            EXPECT_FALSE(st.ok()) << "read " << read.AsInt(-1);
        } else {
            ASSERT_TRUE(st.ok()) << st.message;
            EXPECT_EQ(read.AsInt(-1), 3);
        }
        // A transaction of a new client is made on the same (a lost record:
        // on nothing, never on the older state).
        {
            std::optional<long long> base;
            platform::DbValue out;
            const platform::DbStatus aborted = make()->Transact(
                P(path),
                [&](const platform::DbValue& was) -> std::optional<platform::DbValue> {
                    base = was.AsInt(-1);
                    return std::nullopt;
                },
                &out);
            EXPECT_EQ(aborted.code, platform::DbErrorCode::Aborted) << aborted.message;
            EXPECT_EQ(base, std::optional<long long>(attack.lost ? -1 : 3));
        }
        // A listener that starts now hears the same first.
        auto late = make();
        Heard heardLate;
        late->Watch(P(path), [&](const platform::DbValue& v) { heardLate.Add(v); });
        if (!attack.lost) {
            EXPECT_TRUE(heardLate.WaitFor(3));
        }

        // The next commits go through: the writer's (it knows version 3),
        // then a new client's.
        EXPECT_TRUE(SetInt(*writer, path, 4).ok());
        EXPECT_TRUE(SetInt(*make(), path, 5).ok());
        ASSERT_TRUE(reader->Read(P(path), &read).ok());
        EXPECT_EQ(read.AsInt(-1), 5);
        const auto version = raw({"HGET", key, "v"});
        ASSERT_EQ(version.size(), 1u);
        EXPECT_GE(std::atoll(version[0].c_str()), 5) << "the version went back";
        // The history holds only sealed entries again.
        const auto since = raw({"FCALL_RO", "game_since", "2", key, hist, "0"});
        ASSERT_GE(since.size(), 4u);
        EXPECT_EQ(since[3], "0") << "entries not written by game_commit are left";

        EXPECT_TRUE(heardEarly.WaitFor(5));
        EXPECT_TRUE(heardLate.WaitFor(5));
        for (Heard* heard : {&heardEarly, &heardLate}) {
            const auto got = heard->Get();
            for (std::size_t i = 0; i < got.size(); ++i) {
                EXPECT_GE(got[i], 3) << "heard " << got[i];
                EXPECT_LE(got[i], 5) << "heard " << got[i];
                if (i > 0) {
                    EXPECT_GT(got[i], got[i - 1]) << "heard a value again or an older one";
                }
            }
        }
    }
}

}  // namespace rawattack
