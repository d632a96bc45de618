/*
 * Exercises the remote-config client end to end against loopback servers and file URLs, and the
 * value readings on their own. A fixture test typically starts a fetch, polls the task through
 * Wait, activates the result and reads values back. The fixture gives each test its own
 * persistent-data folder, so values saved by one client are found by the next client of the same
 * test but not by other tests.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "engine/Application.h"
#include "platform/remoteconfig/RemoteConfigClient.h"
#include "platform/remoteconfig/tests/LoopbackHttpServer.h"

namespace {

using platform::FetchTask;
using platform::RemoteConfigClient;
using platform::ValueSource;

class RemoteConfigClientTest : public ::testing::Test {
  protected:
    std::filesystem::path dir;
    void SetUp() override {
        // Process id plus a random number keeps test processes that run at the same time out of
        // each other's folders.
        std::random_device rd;
        dir = std::filesystem::temp_directory_path() /
              ("rc_client_" + std::to_string(::getpid()) + "_" + std::to_string(rd()));
        std::filesystem::create_directories(dir);
        // Has to come before a test builds its client, since the kept values are read from this
        // folder.
        engine::Application::SetPersistentDataPath(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Polls for at most about 1000 x 5 ms = 5 s. A task that is still going then returns Running,
    // so the caller's comparison fails instead of the test hanging.
    static FetchTask::Status Wait(const std::shared_ptr<FetchTask>& task) {
        for (int i = 0; i < 1000 && !task->IsCompleted(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return task->GetStatus();
    }
};

TEST_F(RemoteConfigClientTest, FetchOverHttpActivatesAndKeepsValuesForTheNextRun) {
    LoopbackHttpServer server(
        {200,
         {{"Content-Type", "application/json"}},
         R"({"LAST_APP_VERSION": 7, "ADS": {"SECONDS_WITHOUT_AD": 30}, "FLAG": true, "NAME": "x"})"});
    {
        // The inner scope destroys this client before the offline one is built, which stands in
        // for a program restart.
        RemoteConfigClient client({server.Url("/config.json"), 5});
        client.SetDefaults({{"LAST_APP_VERSION", int64_t{1}}, {"ONLY_DEFAULT", std::string("d")}});
        EXPECT_EQ(client.GetValue("LAST_APP_VERSION").source, ValueSource::Default);
        // An expiry of 0 accepts no held values, so this call goes to the server.
        auto task = client.FetchAsync(0);
        ASSERT_EQ(Wait(task), FetchTask::Status::Succeeded) << task->Error();
        EXPECT_EQ(client.GetValue("LAST_APP_VERSION").text, "1");  // not active yet
        EXPECT_TRUE(client.ActivateFetched());
        const auto version = client.GetValue("LAST_APP_VERSION");
        EXPECT_EQ(version.source, ValueSource::Remote);
        EXPECT_EQ(version.AsLong(), 7);
        // The body has a space after the colon and the value has none: objects are written out
        // again as compact JSON, not copied from the document.
        EXPECT_EQ(client.GetValue("ADS").text, R"({"SECONDS_WITHOUT_AD":30})");
        EXPECT_EQ(client.GetValue("FLAG").AsBool(), true);
        EXPECT_EQ(client.GetValue("ONLY_DEFAULT").source, ValueSource::Default);
        EXPECT_EQ(client.GetValue("NOPE").source, ValueSource::Static);
        // LAST_APP_VERSION is both an active value and a default, yet is listed once.
        EXPECT_EQ(client.Keys(), (std::vector<std::string>{"ADS", "FLAG", "LAST_APP_VERSION",
                                                           "NAME", "ONLY_DEFAULT"}));
        // Within the cache expiry a second fetch does not reach the server.
        ASSERT_EQ(Wait(client.FetchAsync(60)), FetchTask::Status::Succeeded);
        // Still 1: the 60 s expiry let the second task succeed from the values already held.
        EXPECT_EQ(server.Requests(), 1);
    }
    // With an empty URL nothing can be fetched, so the values below can come only from the file
    // the first client saved on activation.
    RemoteConfigClient offline({"", 5});
    EXPECT_EQ(offline.GetValue("LAST_APP_VERSION").text, "7");
    EXPECT_EQ(offline.GetValue("LAST_APP_VERSION").source, ValueSource::Remote);
    EXPECT_EQ(Wait(offline.FetchAsync(0)), FetchTask::Status::Faulted);
    // A faulted fetch leaves nothing to activate, and the values loaded at the start stay
    // readable.
    EXPECT_FALSE(offline.ActivateFetched());
    EXPECT_EQ(offline.GetValue("NAME").text, "x");
}

TEST_F(RemoteConfigClientTest, FailuresFault) {
    LoopbackHttpServer notFound({404, {}, "missing"});
    // Valid JSON, but an array at the top level, where an object is required.
    LoopbackHttpServer notJson({200, {}, "[1,2]"});
    // The 1500 ms delay is well over the 0.3 s time-out the clients below use, so this case faults
    // by time-out.
    LoopbackHttpServer slow({200, {}, "{}", std::chrono::milliseconds(1500)});
    const auto file = dir / "values.json";
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before a client reads it.
    std::ofstream(file) << R"({"K": "v"})";
    struct Case {
        std::string url;
        FetchTask::Status expected;
    } cases[] = {
        {notFound.Url(), FetchTask::Status::Faulted},
        {notJson.Url(), FetchTask::Status::Faulted},
        {slow.Url(), FetchTask::Status::Faulted},
        {"ftp://example.invalid/x", FetchTask::Status::Faulted},
        {"file://" + (dir / "absent.json").string(), FetchTask::Status::Faulted},
        {"file://" + file.string(), FetchTask::Status::Succeeded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        RemoteConfigClient client({c.url, 0.3});
        EXPECT_EQ(Wait(client.FetchAsync(0)), c.expected);
    }
}

TEST_F(RemoteConfigClientTest, OversizedDocumentIsRefused) {
    // 5u << 20 is 5,242,880 characters inside well-formed JSON, so size is the one reason to
    // refuse it.
    const std::string big = R"({"K": ")" + std::string(5u << 20, 'x') + R"("})";
    LoopbackHttpServer server({200, {}, big});
    RemoteConfigClient client({server.Url(), 5});
    auto task = client.FetchAsync(0);
    ASSERT_EQ(Wait(task), FetchTask::Status::Faulted);
    EXPECT_NE(task->Error().find("larger than"), std::string::npos) << task->Error();
    EXPECT_FALSE(client.ActivateFetched());
}

TEST_F(RemoteConfigClientTest, DeeplyNestedDocumentFailsAndTheHeldValuesStay) {
    // Balanced brackets make this well-formed, so depth alone must cause the failure. Its
    // LAST_APP_VERSION of 1 differs from the held 3, which would show up a partly applied
    // document.
    const std::string bomb =
        R"({"LAST_APP_VERSION":1,"ADS":)" + std::string(70000, '[') + std::string(70000, ']') + "}";
    LoopbackHttpServer good({200, {}, R"({"LAST_APP_VERSION": 3, "ADS": {"A": [[1]]}})"});
    {
        RemoteConfigClient client({good.Url(), 5});
        ASSERT_EQ(Wait(client.FetchAsync(0)), FetchTask::Status::Succeeded);
        ASSERT_TRUE(client.ActivateFetched());
    }
    LoopbackHttpServer server({200, {}, bomb});
    const auto file = dir / "bomb.json";
    std::ofstream(file) << bomb;
    for (const std::string& url : {server.Url(), "file://" + file.string()}) {
        SCOPED_TRACE(url.substr(0, 7));
        RemoteConfigClient client({url, 5});
        auto task = client.FetchAsync(0);
        ASSERT_EQ(Wait(task), FetchTask::Status::Faulted);
        EXPECT_NE(task->Error().find("nested deeper than 64"), std::string::npos) << task->Error();
        EXPECT_FALSE(client.ActivateFetched());
        EXPECT_EQ(client.GetValue("LAST_APP_VERSION").text, "3");
        EXPECT_EQ(client.GetValue("ADS").text, R"({"A":[[1]]})");
    }
    // Nesting up to the limit is a document like any other.
    std::string deepest = "1";
    // 63 arrays wrapped around the 1, plus the enclosing object, make exactly 64 levels; the last
    // check adds one array and reaches 65.
    for (int n = 1; n < 64; ++n) deepest = "[" + deepest + "]";
    std::string error;
    const auto values = platform::ParseRemoteDocument(R"({"K": )" + deepest + "}", error);
    ASSERT_TRUE(values) << error;
    EXPECT_EQ(values->at("K"), deepest);
    EXPECT_FALSE(platform::ParseRemoteDocument(R"({"K": [)" + deepest + "]}", error));
}

TEST_F(RemoteConfigClientTest, DroppingTheClientEndsAFetchAStalledServerHolds) {
    StalledHttpServer stalled;
    const auto start = std::chrono::steady_clock::now();
    // Declared outside the scope so that the outcome can be read after the client is gone.
    std::shared_ptr<FetchTask> task;
    {
        RemoteConfigClient client({stalled.Url(), 30});
        task = client.FetchAsync(0);
        // Waits up to about 1 s for the connection, so that the client is dropped in the middle of
        // a request and not before it began.
        for (int i = 0; i < 500 && stalled.Accepted() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(stalled.Accepted(), 1);
    }
    // Far below the 30 s limit of the request.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // Read without Wait: the task must already be finished when the client's destructor returns.
    // Being dropped shows as Faulted, not Cancelled.
    EXPECT_EQ(task->GetStatus(), FetchTask::Status::Faulted);
    EXPECT_EQ(task->Error(), "aborted");
}

TEST(ConfigValueTest, Readings) {
    // nullopt marks a reading that must fail. "2.5" has no integer reading, so it is not truncated
    // to 2, and "-12" is a number but not a boolean.
    struct Case {
        std::string text;
        std::optional<bool> b;
        std::optional<double> d;
        std::optional<int64_t> l;
    } cases[] = {
        {"TRUE", true, std::nullopt, std::nullopt},
        {"1", true, 1.0, 1},
        {"0", false, 0.0, 0},
        {"2.5", std::nullopt, 2.5, std::nullopt},
        {"-12", std::nullopt, -12.0, -12},
        {"{\"a\":1}", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        platform::ConfigValue v{c.text, ValueSource::Remote};
        EXPECT_EQ(v.AsBool(), c.b) << c.text;
        EXPECT_EQ(v.AsDouble(), c.d) << c.text;
        EXPECT_EQ(v.AsLong(), c.l) << c.text;
    }
}

}  // namespace
