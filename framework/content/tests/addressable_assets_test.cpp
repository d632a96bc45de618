/*
 * Drives the content start sequence with a real engine loop, temporary folders and an HTTP server
 * on the loopback interface. The fixture creates one temporary directory, and the cases lay out a
 * shipped and a cached copy in it, configure the content service, call Initialize and run frames
 * until the sequence ends. Results are read from the ready flag, the collected advices, the
 * requests the server counted and the files on disk. The flag, the waiting consumers and the
 * service are shared by the whole process, so the fixture resets the first two and each test
 * configures the service anew. The last test checks the game's own shipped content instead.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Resources.h"
#include "framework/GEvents.h"
#include "framework/Trace.h"
#include "framework/content/AddressableAssetsManager.h"
#include "platform/remoteconfig/tests/LoopbackHttpServer.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Size and hash come from the same bytes, so an entry describes its content exactly. A test
// creates a mismatch by serving other bytes under that name.
nlohmann::json EntryFor(const std::string& key, const std::string& bytes) {
    return {{"key", key}, {"labels", {"L"}}, {"kind", "text"}, {"file", key + ".txt"},
            {"size", bytes.size()}, {"sha256", content::Sha256Hex(bytes)}};
}
// For the single pair a and "alpha" this gives one entry with the file a.txt and the size 5.
std::string CatalogueOf(int version, const std::map<std::string, std::string>& files) {
    nlohmann::json entries = nlohmann::json::array();
    for (auto& [k, v] : files) entries.push_back(EntryFor(k, v));
    return nlohmann::json{{"version", version}, {"entries", entries}}.dump();
}

class AddressableAssetsTest : public ::testing::Test {
  protected:
    fs::path dir;
    std::unique_ptr<engine::Engine> eng;
    AddressableAssetsManager* manager = nullptr;
    // The callbacks are kept so that a test can invoke one later, as a player answering the advice
    // would.
    std::vector<std::function<void()>> advices;
    GEventListenerToken token{};
    std::vector<std::string> logs;

    void SetUp() override {
        std::random_device rd;
        // The process id and a random number keep parallel runs out of each other's folders.
        dir = fs::temp_directory_path() / ("adr_" + std::to_string(::getpid()) + "_" + std::to_string(rd()));
        fs::create_directories(dir / "shipped");
        AddressableAssetsManager::ResetStaticState();
        Online(true);
        Trace::SetDeviceLogSink([this](std::string_view l) { logs.emplace_back(l); });
        eng = std::make_unique<engine::Engine>();
        manager = engine::GameObject::Create("Host")->AddComponent<AddressableAssetsManager>();
        token = GEvent_ShowNoConnectionAdvice::RegisterListener(
            [this](GEvent_ShowNoConnectionAdvice& e) { advices.push_back(e.callback); }, this);
    }
    // The listener and the log sink capture the fixture, so both are taken away before it dies.
    // The engine goes before the folder it may still be working in. The reachability override is
    // global to the process and would otherwise leak into the next test.
    void TearDown() override {
        GEvent_ShowNoConnectionAdvice::UnregisterListener(token);
        eng.reset();
        AddressableAssetsManager::ResetStaticState();
        engine::Application::SetReachabilityOverride(-1);
        Trace::SetDeviceLogSink({});
        fs::remove_all(dir);
    }
    static void Online(bool on) {
        engine::Application::SetReachabilityOverride(
            static_cast<int>(on ? engine::NetworkReachability::ReachableViaLocalAreaNetwork
                                : engine::NetworkReachability::NotReachable));
    }
    // Without withFiles only the catalogue is written, which gives entries the device has no copy
    // of and so forces a download.
    void Ship(int version, const std::map<std::string, std::string>& files, bool withFiles) {
        std::ofstream(dir / "shipped/catalogue.json") << CatalogueOf(version, files);
        if (withFiles)
            for (auto& [k, v] : files) std::ofstream(dir / "shipped" / (k + ".txt")) << v;
    }
    void Configure(const std::string& url) {
        content::ContentService::Get().Configure({dir / "shipped", dir / "cache", url, 2});
    }
    // Real requests need real time, hence the short sleep between frames. The loop gives up after
    // 1500 rounds of at least 2 ms, about 3 seconds. Running out of rounds is not a failure in
    // itself, so the caller's checks have to notice it.
    void RunUntilIdle() {
        for (int i = 0; i < 1500 && manager->Starting(); ++i) {
            eng->RunFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        eng->RunFrame();
    }
};

TEST_F(AddressableAssetsTest, StartsAsTheNetworkAndCatalogueAllow) {
    const std::map<std::string, std::string> files{{"a", "alpha"}, {"b", "beta"}};
    struct Case {
        const char* name;
        bool shipFiles;   // files beside the shipped catalogue
        bool online;
        bool serveFiles;  // the server has the files
        int remoteVersion;  // 0: the server has no catalogue
        bool ready;
        bool advice;
        int downloads;    // file requests
    } cases[] = {
        {"all shipped, offline", true, false, false, 0, true, false, 0},
        {"all shipped, no update", true, true, true, 1, true, false, 0},
        {"missing locally", false, true, true, 0, true, false, 2},
        {"offline, missing", false, false, false, 0, false, true, 2},
        {"size query fails nothing: catalogue check 404", true, true, true, 0, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both folders are emptied for each row. Otherwise the files fetched by the "missing
        // locally" row would satisfy the "offline, missing" row after it.
        fs::remove_all(dir / "cache");
        fs::remove_all(dir / "shipped");
        fs::create_directories(dir / "shipped");
        AddressableAssetsManager::ResetStaticState();
        advices.clear();
        Ship(1, files, c.shipFiles);
        // Routes set after the server exists still take effect, so the handler works on the live
        // table. Declaring the table first makes it outlive the server.
        LoopbackRoutes routes;
        LoopbackHttpServer server{routes.Handler()};
        if (c.serveFiles)
            for (auto& [k, v] : files) routes.Set("/" + k + ".txt", {200, {}, v});
        if (c.remoteVersion) routes.Set("/catalogue.json", {200, {}, CatalogueOf(c.remoteVersion, files)});
        // This changes only what the application reports; the loopback server still answers. The
        // "offline, missing" row therefore counts two requests, one for each file, which fail
        // because no route serves them.
        Online(c.online);
        // Only the offline row with shipped files goes without an address. The offline row with
        // missing files needs one for its requests to be counted.
        Configure(c.online || !c.shipFiles ? server.Url("") : "");
        manager->Initialize();
        RunUntilIdle();
        EXPECT_EQ(AddressableAssetsManager::IsInitialized(), c.ready);
        EXPECT_EQ(advices.size(), c.advice ? 1u : 0u);
        EXPECT_EQ(server.Requests("/a.txt") + server.Requests("/b.txt"), c.downloads);
    }
}

TEST_F(AddressableAssetsTest, OfflineKeepsOldFilesAndTheAdviceRetries) {
    const std::map<std::string, std::string> v1{{"a", "alpha"}};
    const std::map<std::string, std::string> v2{{"a", "alpha2"}, {"c", "gamma"}};
    Ship(1, v1, true);
    fs::create_directories(dir / "cache");
    // The cached catalogue is newer than the shipped one and names content the device lacks: the
    // shipped a.txt holds "alpha" where "alpha2" is listed, and c.txt is absent. The start
    // therefore has something to fetch.
    std::ofstream(dir / "cache/catalogue.json") << CatalogueOf(2, v2);
    LoopbackRoutes routes;
    LoopbackHttpServer server{routes.Handler()};
    Configure(server.Url(""));
    Online(false);
    int served = 0;
    // One registration spans both starts: it must survive the failed one and run in the successful
    // one.
    AddressableAssetsManager::OnInitialized += [&] { ++served; };
    manager->Initialize();
    RunUntilIdle();
    EXPECT_FALSE(AddressableAssetsManager::IsInitialized());
    ASSERT_EQ(advices.size(), 1u);
    EXPECT_EQ(served, 0);
    // The failed attempt must neither touch the shipped copy nor leave a partial file in the
    // cache.
    EXPECT_EQ(ReadAll(dir / "shipped/a.txt"), "alpha");
    EXPECT_FALSE(fs::exists(dir / "cache/a.txt"));

    Online(true);
    for (auto& [k, v] : v2) routes.Set("/" + k + ".txt", {200, {}, v});
    routes.Set("/catalogue.json", {200, {}, CatalogueOf(3, v2)});
    // Invoking the stored callback calls Initialize again, now with the network and the files
    // available.
    advices[0]();
    RunUntilIdle();
    EXPECT_TRUE(AddressableAssetsManager::IsInitialized());
    EXPECT_EQ(served, 1);
    // Version 3 lists the same files as version 2, so they are fetched by the download step and
    // the catalogue check then moves the version on.
    EXPECT_EQ(content::ContentService::Get().Current().version, 3);
    EXPECT_EQ(ReadAll(dir / "cache/a.txt"), "alpha2");
    // A later start serves nobody again.
    manager->Initialize();
    RunUntilIdle();
    EXPECT_EQ(served, 1);
}

// The server offers version 2 with "ALPHA" in each row and only the file it delivers varies.
// "ALPHB" has the right 5 bytes, so only its hash gives it away, while "ALPHA and more" starts
// correctly but has 14 bytes.
TEST_F(AddressableAssetsTest, NewerCatalogueUpdatesAndRefusedOnesKeepTheOldCopy) {
    const std::map<std::string, std::string> v1{{"a", "alpha"}};
    struct Case {
        const char* name;
        std::string remoteFile;  // what the server answers for a.txt
        int expectedVersion;
        std::string expected;
    } cases[] = {
        {"newer", "ALPHA", 2, "ALPHA"},
        {"wrong hash", "ALPHB", 1, "alpha"},
        {"oversized", "ALPHA and more", 1, "alpha"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AddressableAssetsManager::ResetStaticState();
        fs::remove_all(dir / "cache");
        Ship(1, v1, true);
        LoopbackRoutes routes;
        LoopbackHttpServer server{routes.Handler()};
        routes.Set("/catalogue.json", {200, {}, CatalogueOf(2, {{"a", "ALPHA"}})});
        routes.Set("/a.txt", {200, {}, c.remoteFile});
        Configure(server.Url(""));
        manager->Initialize();
        RunUntilIdle();
        // A refused update does not hold up the start, so the ready flag is set in each row.
        EXPECT_TRUE(AddressableAssetsManager::IsInitialized());
        EXPECT_EQ(content::ContentService::Get().Current().version, c.expectedVersion);
        // Loading through the service shows which copy it picks, which a look at the folders would
        // not.
        auto h = content::ContentService::Get().LoadAssetAsync("a");
        for (int i = 0; i < 100 && !h.IsDone(); ++i) eng->RunFrame();
        EXPECT_EQ(h.Result().bytes, c.expected);
    }
    // A "../" name in a remote catalogue: refused, logged, still ready with the shipped copy.
    AddressableAssetsManager::ResetStaticState();
    LoopbackRoutes routes;
    LoopbackHttpServer server{routes.Handler()};
    nlohmann::json bad = nlohmann::json::parse(CatalogueOf(5, v1));
    // Only the name is altered. Size and hash still fit, and version 5 is newer than the shipped
    // 1, so the name is the one ground for refusal.
    bad["entries"][0]["file"] = "../a.txt";
    routes.Set("/catalogue.json", {200, {}, bad.dump()});
    Configure(server.Url(""));
    logs.clear();
    manager->Initialize();
    RunUntilIdle();
    EXPECT_TRUE(AddressableAssetsManager::IsInitialized());
    EXPECT_EQ(content::ContentService::Get().Current().version, 1);
    // This is where "../a.txt" would land when resolved from either the shipped or the cache
    // folder.
    EXPECT_FALSE(fs::exists(dir / "a.txt"));
}

TEST_F(AddressableAssetsTest, OverlappingStartsRunOneSequence) {
    // Shipping no files makes the first start wait for a download, so the second call arrives
    // while it is still running.
    Ship(1, {{"a", "alpha"}}, false);
    LoopbackRoutes routes;
    LoopbackHttpServer server{routes.Handler()};
    routes.Set("/a.txt", {200, {}, "alpha"});
    Configure(server.Url(""));
    int served = 0;
    AddressableAssetsManager::OnInitialized += [&] { ++served; };
    manager->Initialize();
    manager->Initialize();
    // The counter rises only for starts that get past the guard.
    EXPECT_EQ(manager->Starts(), 1);
    RunUntilIdle();
    EXPECT_TRUE(AddressableAssetsManager::IsInitialized());
    EXPECT_EQ(served, 1);
    EXPECT_EQ(server.Requests("/a.txt"), 1);
}

TEST(ShippedContent, CatalogueMatchesItsFiles) {
    content::ContentService& s = content::ContentService::Get();
    // With a cache folder that is not there and no server address, only the shipped content can
    // satisfy the checks.
    s.Configure({engine::Resources::Root() / "Content", fs::temp_directory_path() / "no_such_cache_dir_xyz", "", 2});
    auto loc = s.InitializeAsync();
    // No frames are run here, so initialising from local files has to be complete when the call
    // returns.
    ASSERT_TRUE(loc.IsDone());
    // A lower bound lets content be added without touching this test.
    EXPECT_GE(loc.Result().keys.size(), 21u);
    for (const content::Entry& e : s.Current().entries) EXPECT_TRUE(s.HasValidCopy(e)) << e.key;
    EXPECT_NE(s.Current().Find("botsData"), nullptr);
    // This is the resource the module initializer reads its server address from.
    EXPECT_TRUE(engine::Resources::LoadJson("AddressableAssets/ContentSettings").has_value());
}

}  // namespace
