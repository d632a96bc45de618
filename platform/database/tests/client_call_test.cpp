// The client's service calls and login changes: in order with its other
// operations, answers and refusals handed over as they came.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/database/DatabaseClient.h"
#include "platform/database/EmbeddedDatabase.h"

using namespace platform;

namespace {

// Remembers each login asked for and how many commits came before it.
class LoginRecording : public EmbeddedDatabase {
  public:
    DbStatus SetLogin(const DbLogin& login) override {
        std::lock_guard lock(m);
        logins.push_back({login.user, login.password, CommitCount()});
        return DbStatus::Ok();
    }
    struct Seen {
        std::string user, password;
        std::uint64_t commitsBefore;
    };
    std::mutex m;
    std::vector<Seen> logins;
};

// Delivered calls wait here until the test runs them.
struct Inbox {
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::function<void()>> calls;
    void Post(std::function<void()> fn) {
        {
            std::lock_guard lock(m);
            calls.push_back(std::move(fn));
        }
        cv.notify_all();
    }
    void RunUntil(const std::function<bool()>& done) {
        while (!done()) {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return !calls.empty(); });
            auto fn = std::move(calls.front());
            calls.pop_front();
            lock.unlock();
            fn();
        }
    }
};

TEST(DatabaseClientCall, AnswersRefusalsAndLoginsComeInCallOrder) {
    auto db = std::make_shared<LoginRecording>();
    db->RegisterService("echo", [](const DbValue& request, DbValue* answer) {
        DbValue::Map m;
        m["got"] = request.At({"n"});
        m["list"] = DbValue(DbValue::List{DbValue("a"), DbValue("b")});
        *answer = DbValue(std::move(m));
        return DbStatus::Ok();
    });
    db->RegisterService("refuse", [](const DbValue&, DbValue*) {
        return DbStatus::Error(DbErrorCode::Invalid, "not for you");
    });
    Inbox inbox;
    DatabaseClientOptions options;
    options.deliver = [&inbox](std::function<void()> fn) { inbox.Post(std::move(fn)); };
    DatabaseClient client(db, options);

    struct Result {
        DbStatus status;
        DbValue answer;
    };
    std::vector<Result> results;
    auto keep = [&results](DbStatus st, DbValue a) { results.push_back({st, a}); };
    client.Set("production/users/a", DbValue(1), nullptr);
    client.SetLogin({"p:a", "pw-a"}, [&](DbStatus st) { results.push_back({st, DbValue("login")}); });
    client.Set("production/users/b", DbValue(2), nullptr);
    client.Call("echo", DbValue(DbValue::Map{{"n", DbValue(7)}}), keep);
    client.Call("refuse", DbValue(DbValue::Map{{"n", DbValue(7)}}), keep);
    client.Call("nobody", DbValue(DbValue::Map{{"n", DbValue(7)}}), keep);
    inbox.RunUntil([&] { return results.size() == 4; });
    client.Call("echo", DbValue(7), keep);
    inbox.RunUntil([&] { return results.size() == 5; });

    EXPECT_TRUE(results[0].status.ok());
    EXPECT_EQ(results[0].answer, DbValue("login"));
    ASSERT_EQ(db->logins.size(), 1u);
    EXPECT_EQ(db->logins[0].user, "p:a");
    EXPECT_EQ(db->logins[0].password, "pw-a");
    EXPECT_EQ(db->logins[0].commitsBefore, 1u);  // after the first write, before the second

    ASSERT_TRUE(results[1].status.ok()) << results[1].status.message;
    EXPECT_EQ(results[1].answer.At({"got"}).AsInt(), 7);
    // Lists come back as lists, as reads give them.
    ASSERT_TRUE(results[1].answer.At({"list"}).IsList());
    EXPECT_EQ(results[1].answer.At({"list"}).AsList().size(), 2u);

    EXPECT_EQ(results[2].status.code, DbErrorCode::Invalid);
    EXPECT_EQ(results[2].status.message, "not for you");
    EXPECT_EQ(results[3].status.code, DbErrorCode::Unavailable);
    EXPECT_EQ(results[4].status.code, DbErrorCode::Invalid);  // no map: never sent
    // A service that is not there does not make the database look offline.
    EXPECT_TRUE(client.IsConnected());
}

}  // namespace
