#include <gtest/gtest.h>

#include <fstream>
#include <random>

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
        std::random_device rd;
        dir = std::filesystem::temp_directory_path() /
              ("rc_client_" + std::to_string(::getpid()) + "_" + std::to_string(rd()));
        std::filesystem::create_directories(dir);
        engine::Application::SetPersistentDataPath(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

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
        RemoteConfigClient client({server.Url("/config.json"), 5});
        client.SetDefaults({{"LAST_APP_VERSION", int64_t{1}}, {"ONLY_DEFAULT", std::string("d")}});
        EXPECT_EQ(client.GetValue("LAST_APP_VERSION").source, ValueSource::Default);
        auto task = client.FetchAsync(0);
        ASSERT_EQ(Wait(task), FetchTask::Status::Succeeded) << task->Error();
        EXPECT_EQ(client.GetValue("LAST_APP_VERSION").text, "1");  // not active yet
        EXPECT_TRUE(client.ActivateFetched());
        const auto version = client.GetValue("LAST_APP_VERSION");
        EXPECT_EQ(version.source, ValueSource::Remote);
        EXPECT_EQ(version.AsLong(), 7);
        EXPECT_EQ(client.GetValue("ADS").text, R"({"SECONDS_WITHOUT_AD":30})");
        EXPECT_EQ(client.GetValue("FLAG").AsBool(), true);
        EXPECT_EQ(client.GetValue("ONLY_DEFAULT").source, ValueSource::Default);
        EXPECT_EQ(client.GetValue("NOPE").source, ValueSource::Static);
        EXPECT_EQ(client.Keys(), (std::vector<std::string>{"ADS", "FLAG", "LAST_APP_VERSION",
                                                           "NAME", "ONLY_DEFAULT"}));
        // Within the cache expiry a second fetch does not reach the server.
        ASSERT_EQ(Wait(client.FetchAsync(60)), FetchTask::Status::Succeeded);
        EXPECT_EQ(server.Requests(), 1);
    }
    RemoteConfigClient offline({"", 5});
    EXPECT_EQ(offline.GetValue("LAST_APP_VERSION").text, "7");
    EXPECT_EQ(offline.GetValue("LAST_APP_VERSION").source, ValueSource::Remote);
    EXPECT_EQ(Wait(offline.FetchAsync(0)), FetchTask::Status::Faulted);
    EXPECT_FALSE(offline.ActivateFetched());
    EXPECT_EQ(offline.GetValue("NAME").text, "x");
}

TEST_F(RemoteConfigClientTest, FailuresFault) {
    LoopbackHttpServer notFound({404, {}, "missing"});
    LoopbackHttpServer notJson({200, {}, "[1,2]"});
    LoopbackHttpServer slow({200, {}, "{}", std::chrono::milliseconds(1500)});
    const auto file = dir / "values.json";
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
    const std::string big = R"({"K": ")" + std::string(5u << 20, 'x') + R"("})";
    LoopbackHttpServer server({200, {}, big});
    RemoteConfigClient client({server.Url(), 5});
    auto task = client.FetchAsync(0);
    ASSERT_EQ(Wait(task), FetchTask::Status::Faulted);
    EXPECT_NE(task->Error().find("larger than"), std::string::npos) << task->Error();
    EXPECT_FALSE(client.ActivateFetched());
}

TEST(ConfigValueTest, Readings) {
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
