/*
 * Drives the content service end to end: each fixture test ships a catalogue and files into a
 * temporary folder, points the service at it and at a loopback server or no address, then starts
 * operations and pumps the main-thread queue until they finish. The checks look at handle states
 * and results, files on disk, request counts and captured log lines. The service is one shared
 * object, so a further Service() call within a test plays the part of a restart: the loaded
 * catalogue is forgotten, while whatever was written to the folders stays.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/MainThread.h"
#include "engine/gfx/tests/ImageBombs.h"
#include "platform/content/ContentService.h"
#include "platform/remoteconfig/tests/LoopbackHttpServer.h"

namespace fs = std::filesystem;
using content::Catalogue;
using content::ContentService;
using content::Handle;

namespace {

// A file that can't be opened reads as an empty string, so comparing with non-empty content also
// proves that the file exists.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Completions run on the main thread, which here is the test's own, so the queue must be drained
// while waiting or they would not run. It gives up after 2000 rounds of at least 2 ms, about 4
// seconds, and then returns a handle whose status is still None; callers see that as a failed
// status check. The last drain runs what was queued as the operation finished.
template <class T>
Handle<T> Wait(Handle<T> h) {
    for (int i = 0; i < 2000 && !h.IsDone(); ++i) {
        engine::MainThreadQueue::Get().Drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    engine::MainThreadQueue::Get().Drain();
    return h;
}

// Size and hash are computed from the given bytes, so the entry is truthful about them. A test
// gets a mismatch by shipping or serving different bytes under the same file name.
nlohmann::json EntryFor(const std::string& key, const std::string& file, const std::string& bytes,
                        std::vector<std::string> labels = {}) {
    return {{"key", key}, {"labels", labels}, {"kind", "text"}, {"file", file},
            {"size", bytes.size()}, {"sha256", content::Sha256Hex(bytes)}};
}

class ContentServiceTest : public ::testing::Test {
  protected:
    fs::path dir, shipped, cache;
    // The process id and a random number keep test processes running side by side out of each
    // other's folders. Only the shipped folder is created; the cache starts out absent, as on a
    // first run. The queue is bound to this thread because Wait() drains it from here.
    void SetUp() override {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("content_" + std::to_string(::getpid()) + "_" + std::to_string(rd()));
        shipped = dir / "shipped";
        cache = dir / "cache";
        fs::create_directories(shipped);
        engine::MainThreadQueue::Get().BindMainThread();
    }
    void TearDown() override { fs::remove_all(dir); }

    // Writes the catalogue and just the files passed in. An entry without a file is how a test
    // makes content that has to be downloaded. Each stream is a temporary, closed at the end of
    // its statement, so the content is on disk before the service reads it.
    void Ship(int version, const std::vector<nlohmann::json>& entries,
              const std::map<std::string, std::string>& files) {
        std::ofstream(shipped / "catalogue.json") << nlohmann::json{{"version", version}, {"entries", entries}}.dump();
        for (auto& [name, bytes] : files) {
            fs::create_directories((shipped / name).parent_path());
            std::ofstream(shipped / name, std::ios::binary) << bytes;
        }
    }
    // Returns the same object on every call, so references from earlier calls also see the new
    // settings. The 2-second timeout is shorter than the limit in Wait(), which lets a network
    // failure arrive as Failed rather than as an unfinished handle.
    ContentService& Service(const std::string& url) {
        ContentService& s = ContentService::Get();
        s.Configure({shipped, cache, url, 2});
        return s;
    }
};

TEST(ContentNames, OnlyPlainRelativeNames) {
    for (const char* ok : {"botsData.json", "BotImages/bot_a.svg", "a-b_c.1"})
        EXPECT_TRUE(content::IsSafeRelativeName(ok)) << ok;
    // Covers climbing out of the folder, absolute paths, empty and "." segments, and characters
    // outside the allowed set. The percent-encoded dots fail on the "%" itself, without any
    // decoding.
    for (const char* bad : {"", "../x", "a/../b", "/etc/passwd", "a//b", "a/", "./a", "a b", "a\\b", "%2e%2e/x"})
        EXPECT_FALSE(content::IsSafeRelativeName(bad)) << bad;
    // One unsafe name makes the whole catalogue throw; the entry is not merely skipped.
    nlohmann::json j{{"version", 2}, {"entries", {EntryFor("k", "../k", "x")}}};
    EXPECT_THROW(Catalogue::FromJson(j), std::invalid_argument);
}

TEST_F(ContentServiceTest, ShippedContentNeedsNoDownload) {
    Ship(1, {EntryFor("botsData", "botsData.json", "{}")}, {{"botsData.json", "{}"}});
    ContentService& s = Service("");
    auto loc = Wait(s.InitializeAsync());
    ASSERT_EQ(loc.Status(), content::AsyncOperationStatus::Succeeded);
    EXPECT_EQ(loc.Result().keys, std::vector<std::string>{"botsData"});
    EXPECT_EQ(Wait(s.GetDownloadSizeAsync({"botsData"})).Result(), 0);
    EXPECT_TRUE(Wait(s.CheckForCatalogUpdates()).Result().empty());
    EXPECT_EQ(Wait(s.LoadAssetAsync("botsData")).Result().bytes, "{}");
    // An unknown key fails through the handle instead of throwing at the call, and the message has
    // to name the key.
    auto missing = Wait(s.LoadAssetAsync("nope"));
    EXPECT_EQ(missing.Status(), content::AsyncOperationStatus::Failed);
    EXPECT_NE(missing.OperationException().find("nope"), std::string::npos);
}

TEST_F(ContentServiceTest, MissingFileIsDownloadedAndCachedWhole) {
    const std::string bytes = "photo bytes";
    Ship(1, {EntryFor("p", "BotImages/p.svg", bytes, {"BotImages"})}, {});
    // Declared before the server, so it is destroyed after it. Routes set once the server is
    // running still take effect, which the later tests use to change answers midway.
    LoopbackRoutes routes;
    LoopbackHttpServer server{routes.Handler()};
    routes.Set("/BotImages/p.svg", {200, {}, bytes});
    ContentService& s = Service(server.Url(""));
    Wait(s.InitializeAsync());
    // Nothing is shipped or cached yet, so the full 11 bytes are due; after the download the same
    // question must give 0.
    EXPECT_EQ(Wait(s.GetDownloadSizeAsync({"p"})).Result(), static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(Wait(s.DownloadDependenciesAsync({"p"})).Status(), content::AsyncOperationStatus::Succeeded);
    EXPECT_EQ(ReadAll(cache / "BotImages/p.svg"), bytes);
    EXPECT_FALSE(fs::exists(cache / "BotImages/p.svg.part"));
    EXPECT_EQ(Wait(s.GetDownloadSizeAsync({"p"})).Result(), 0);
    auto label = Wait(s.LoadAssetsAsync("BotImages"));
    ASSERT_EQ(label.Result().size(), 1u);
    EXPECT_EQ(label.Result()[0].name, "p");
    // Still one request after the label load, so that load was served from the cached copy.
    EXPECT_EQ(server.Requests("/BotImages/p.svg"), 1);
}

// Bad downloads are refused and a good cached copy stays in place.
TEST_F(ContentServiceTest, BadDownloadsKeepTheOldCopy) {
    // 12 bytes, as is "evil content", so in that case only the hash can tell them apart. The
    // oversized answer starts with the right 12 bytes and runs to 20, so a matching beginning must
    // not be enough.
    const std::string good = "good content";
    struct Case {
        const char* name;
        LoopbackHttpServer::Response answer;
    } cases[] = {
        {"wrong hash", {200, {}, "evil content"}},
        {"oversized", {200, {}, good + "and more"}},
        {"server error", {500, {}, "oops"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(cache);
        Ship(1, {EntryFor("k", "k.txt", good)}, {});
        LoopbackRoutes routes;
        LoopbackHttpServer server{routes.Handler()};
        routes.Set("/k.txt", c.answer);
        ContentService& s = Service(server.Url(""));
        Wait(s.InitializeAsync());
        EXPECT_EQ(Wait(s.DownloadDependenciesAsync({"k"})).Status(), content::AsyncOperationStatus::Failed);
        EXPECT_FALSE(fs::exists(cache / "k.txt"));
        // A newer catalogue whose file comes back wrong is not adopted.
        fs::create_directories(cache);
        // Placed by hand, this copy matches version 1. The file's route still gives the bad
        // answer, so the update to version 2 cannot get the 13 bytes it lists and has to leave
        // both this copy and the current catalogue alone.
        std::ofstream(cache / "k.txt") << good;
        const std::string next = "newer content";
        routes.Set("/catalogue.json", {200, {}, nlohmann::json{{"version", 2}, {"entries", {EntryFor("k", "k.txt", next)}}}.dump()});
        auto ids = Wait(s.CheckForCatalogUpdates());
        ASSERT_EQ(ids.Result(), std::vector<std::string>{"remote"});
        EXPECT_EQ(Wait(s.UpdateCatalogs(ids.Result())).Status(), content::AsyncOperationStatus::Failed);
        EXPECT_EQ(ReadAll(cache / "k.txt"), good);
        EXPECT_EQ(s.Current().version, 1);
        EXPECT_EQ(Wait(s.LoadAssetAsync("k")).Result().bytes, good);
    }
}

TEST_F(ContentServiceTest, NewerRemoteCatalogueIsAdoptedAndKeptForTheNextRun) {
    Ship(1, {EntryFor("k", "k.txt", "old")}, {{"k.txt", "old"}});
    LoopbackRoutes routes;
    LoopbackHttpServer server{routes.Handler()};
    routes.Set("/catalogue.json", {200, {}, nlohmann::json{{"version", 3}, {"entries", {EntryFor("k", "k.txt", "new!")}}}.dump()});
    routes.Set("/k.txt", {200, {}, "new!"});
    ContentService& s = Service(server.Url(""));
    Wait(s.InitializeAsync());
    auto ids = Wait(s.CheckForCatalogUpdates());
    ASSERT_EQ(ids.Result().size(), 1u);
    EXPECT_EQ(Wait(s.UpdateCatalogs(ids.Result())).Status(), content::AsyncOperationStatus::Succeeded);
    EXPECT_EQ(s.Current().version, 3);
    EXPECT_EQ(Wait(s.LoadAssetAsync("k")).Result().bytes, "new!");
    // Offline next run: the cached newer catalogue and file are used.
    ContentService& offline = Service("");
    Wait(offline.InitializeAsync());
    EXPECT_EQ(offline.Current().version, 3);
    EXPECT_EQ(Wait(offline.LoadAssetAsync("k")).Result().bytes, "new!");
    // A remote catalogue naming an unsafe file is refused.
    routes.Set("/catalogue.json", {200, {}, nlohmann::json{{"version", 4}, {"entries", {EntryFor("k", "../k.txt", "x")}}}.dump()});
    ContentService& again = Service(server.Url(""));
    Wait(again.InitializeAsync());
    EXPECT_EQ(Wait(again.CheckForCatalogUpdates()).Status(), content::AsyncOperationStatus::Failed);
    EXPECT_FALSE(fs::exists(dir / "k.txt"));
    EXPECT_EQ(again.Current().version, 3);
}

// Pictures listed with their true sizes and hashes, but declaring sizes no decoder should make.
TEST_F(ContentServiceTest, ImageBombsAreNeitherStoredNorKeptNorLoaded) {
    std::vector<std::string> logged;
    engine::LogSink old = engine::SetLogSink([&](engine::LogLevel, std::string_view l) { logged.emplace_back(l); });
    // Searches every line logged since the last clear, so each phase clears the list first to
    // avoid matching messages of an earlier one.
    const auto saw = [&](const std::string& part) {
        for (const auto& l : logged)
            if (l.find(part) != std::string::npos) return true;
        return false;
    };
    const std::string good = imagebombs::Svg(64, 64);
    const std::map<std::string, std::string> bombs = {
        {"BotImages/svg12.svg", imagebombs::Svg(12000, 12000)},
        {"BotImages/svg60.svg", imagebombs::Svg(60000, 60000)},
        {"BotImages/png12.png", imagebombs::Png(12000, 12000, true)},
        {"BotImages/png60.png", imagebombs::Png(60000, 60000, false)},
    };
    // The file path doubles as the key, so the same string serves for loading by key, for the
    // route and for the path in the cache.
    const auto sprite = [](const std::string& file, const std::string& bytes) {
        nlohmann::json e = EntryFor(file, file, bytes, {"BotImages"});
        e["kind"] = "sprite";
        return e;
    };
    std::vector<nlohmann::json> entries{sprite("BotImages/good.svg", good)};
    for (const auto& [file, bytes] : bombs) entries.push_back(sprite(file, bytes));
    // Builds the expected message from the file name: "BotImages/png12.png" gives "PNG image
    // declares 12000x12000, over 4096 pixels a side; refused" after the name. The text fixes the
    // limit at 4096, so changing that limit breaks these checks.
    const auto reason = [](const std::string& file) {
        const std::string size = file.find("12") != std::string::npos ? "12000x12000" : "60000x60000";
        const std::string format = file.find(".png") != std::string::npos ? "PNG" : "SVG";
        return file + ": " + format + " image declares " + size + ", over 4096 pixels a side; refused";
    };
    // A label load must succeed with the one good picture although four entries of the same label
    // are refused.
    const auto onlyTheGoodOne = [&](ContentService& s) {
        auto label = Wait(s.LoadAssetsAsync("BotImages"));
        ASSERT_EQ(label.Status(), content::AsyncOperationStatus::Succeeded) << label.OperationException();
        ASSERT_EQ(label.Result().size(), 1u);
        EXPECT_EQ(label.Result()[0].bytes, good);
    };

    // From the content server: refused after the hash check, never written to the cache.
    Ship(1, entries, {{"BotImages/good.svg", good}});
    LoopbackRoutes routes;
    LoopbackHttpServer server{routes.Handler()};
    for (const auto& [file, bytes] : bombs) routes.Set("/" + file, {200, {}, bytes});
    ContentService& online = Service(server.Url(""));
    Wait(online.InitializeAsync());
    logged.clear();
    onlyTheGoodOne(online);
    for (const auto& [file, bytes] : bombs) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(saw("Content: " + reason(file)));
        EXPECT_TRUE(saw("left out of \"BotImages\""));
        EXPECT_FALSE(fs::exists(cache / file));
        EXPECT_EQ(Wait(online.LoadAssetAsync(file)).Status(), content::AsyncOperationStatus::Failed);
    }
    auto download = Wait(online.DownloadDependenciesAsync({"BotImages/svg12.svg", "BotImages/png60.png"}));
    EXPECT_EQ(download.Status(), content::AsyncOperationStatus::Failed);
    // Names the second key, so the refusal of the first must not hide that of the next.
    EXPECT_NE(download.OperationException().find("BotImages/png60.png: refused before; not fetched again"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(cache / "BotImages"));
    // Known by its hash: a later start neither fetches nor decodes it again.
    ContentService& later = Service(server.Url(""));
    Wait(later.InitializeAsync());
    onlyTheGoodOne(later);
    // One request per file covers the label load, the load by key, the explicit download and the
    // restart.
    for (const auto& [file, bytes] : bombs) EXPECT_EQ(server.Requests("/" + file), 1) << file;

    // Cached by an earlier build, with no server: each copy is refused and removed once.
    fs::remove(cache / "refused-images.txt");
    for (const auto& [file, bytes] : bombs) {
        fs::create_directories((cache / file).parent_path());
        std::ofstream(cache / file, std::ios::binary) << bytes;
    }
    ContentService& offline = Service("");
    Wait(offline.InitializeAsync());
    logged.clear();
    onlyTheGoodOne(offline);
    for (const auto& [file, bytes] : bombs) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(saw("Content: " + reason(file)));
        EXPECT_TRUE(saw("Content: removed the cached " + file));
        EXPECT_FALSE(fs::exists(cache / file));
    }
    // Once removed, the picture counts as missing again, so its full size is reported although it
    // has been refused.
    EXPECT_EQ(Wait(offline.GetDownloadSizeAsync({"BotImages/png12.png"})).Result(),
              static_cast<std::int64_t>(bombs.at("BotImages/png12.png").size()));
    logged.clear();
    onlyTheGoodOne(offline);
    EXPECT_FALSE(saw("removed the cached"));

    // A newer catalogue bringing one is not adopted.
    routes.Set("/catalogue.json", {200, {}, nlohmann::json{{"version", 2}, {"entries", entries}}.dump()});
    ContentService& update = Service(server.Url(""));
    Wait(update.InitializeAsync());
    auto ids = Wait(update.CheckForCatalogUpdates());
    ASSERT_EQ(ids.Result(), std::vector<std::string>{"remote"});
    EXPECT_EQ(Wait(update.UpdateCatalogs(ids.Result())).Status(), content::AsyncOperationStatus::Failed);
    EXPECT_EQ(update.Current().version, 1);
    EXPECT_FALSE(fs::exists(cache / "catalogue.json"));
    // The sink writes into a local vector, so it has to be replaced before that vector goes away.
    engine::SetLogSink(old);
}

}  // namespace
