/*
 * Runs DownloadImageManager against a real engine, a temporary data folder and a loopback HTTP
 * server. The fixture sets these up for each test, and Await runs engine frames until a photo task
 * ends. Results are judged by the sprite returned, the files left under data/images, and the
 * server's request counts, which show whether the network was used. IsAnon recognises the default
 * photo, so the image dictionary must hold "anonimo64".
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/gfx/tests/ImageBombs.h"
#include "framework/images/DownloadImageManager.h"
#include "framework/images/ImageDictionary.h"
#include "engine/Resources.h"
#include "platform/content/ContentService.h"
#include "platform/remoteconfig/tests/LoopbackHttpServer.h"

namespace fs = std::filesystem;

namespace {

// A valid picture whose width of 8 lets a test tell that it was really decoded.
const std::string kSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="6"><rect width="8" height="6" fill="#f00"/></svg>)";

class DownloadImageTest : public ::testing::Test {
  protected:
    fs::path dir;
    std::unique_ptr<engine::Engine> eng;
    DownloadImageManager* photos = nullptr;
    LoopbackRoutes routes;
    // Built from routes, so it must stay declared after it: members are initialised in order of
    // declaration.
    LoopbackHttpServer server{routes.Handler()};

    void SetUp() override {
        std::random_device rd;
        // The process id and a random number keep test runs side by side out of each other's
        // folders.
        dir = fs::temp_directory_path() / ("photos_" + std::to_string(::getpid()) + "_" + std::to_string(rd()));
        fs::create_directories(dir / "data");
        // The cache folder lies under this path, so it is set before a photo is requested.
        engine::Application::SetPersistentDataPath(dir / "data");
        eng = std::make_unique<engine::Engine>();
        photos = engine::GameObject::Create("Photos")->AddComponent<DownloadImageManager>();
        // Short enough for the stalled request to time out within the wait in Await, which lasts
        // at least 2 seconds.
        photos->requestTimeoutSeconds = 0.5;
        routes.Set("/me.svg", {200, {}, kSvg});
        routes.Set("/other.svg", {200, {}, kSvg});
        routes.Set("/missing.svg", {404, {}, "no"});
        // A success status with a body that is no image, as a network sign-in page would send.
        routes.Set("/portal.html", {200, {}, "<html><body>Sign in to the network</body></html>"});
        routes.Set("/stall.svg", {0, {}, "", {}, true});
    }
    void TearDown() override {
        // The engine goes first, so that nothing it runs can still use the folder being deleted.
        eng.reset();
        fs::remove_all(dir);
    }
    // Gives up after 1000 frames with a 2 ms sleep each. An unfinished task fails the test and
    // answers null, so its result is not read too early.
    engine::SpritePtr Await(engine::Task<engine::SpritePtr> t) {
        for (int i = 0; i < 1000 && !t.IsDone(); ++i) {
            eng->RunFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_TRUE(t.IsDone());
        return t.IsDone() ? t.Result() : nullptr;
    }
    // Compares textures, not sprite pointers, so another sprite over the same texture also counts.
    // Answers false when the dictionary has no default photo.
    static bool IsAnon(const engine::SpritePtr& s) {
        engine::SpritePtr anon = ImageDictionary::GetImage("anonimo64");
        return s && anon && s->texture == anon->texture;
    }
    fs::path Images() const { return dir / "data/images"; }
};

TEST_F(DownloadImageTest, DownloadsOnceAndShowsTheCachedFileAfterTheUrlChanged) {
    engine::SpritePtr first = Await(photos->GetImageAsync("a1b2c3", server.Url("/me.svg")));
    ASSERT_TRUE(first && !IsAnon(first));
    EXPECT_EQ(first->width(), 8);
    // Pivot 0 is that of GetSpriteFromBytes; GetSpriteFromTexture centres it.
    EXPECT_EQ(first->pivot.x, 0);
    EXPECT_EQ(first->pixelsPerUnit, 100);
    EXPECT_TRUE(fs::exists(Images() / "a1b2c3"));
    EXPECT_FALSE(fs::exists(Images() / "a1b2c3.part"));
    // The new address must be ignored: the cache goes by user id alone, so /other.svg stays at 0
    // requests.
    engine::SpritePtr again = Await(photos->GetImageAsync("a1b2c3", server.Url("/other.svg")));
    ASSERT_TRUE(again && !IsAnon(again));
    EXPECT_EQ(server.Requests("/me.svg"), 1);
    EXPECT_EQ(server.Requests("/other.svg"), 0);
}

TEST_F(DownloadImageTest, FailuresAnswerTheDefaultPhotoAndWriteNothing) {
    // Without this sprite IsAnon would be false for every case below and hide the real cause.
    ASSERT_NE(ImageDictionary::GetImage("anonimo64"), nullptr);
    struct Case {
        const char* name;
        std::string url;
    } cases[] = {
        {"empty url", ""},
        {"http error", server.Url("/missing.svg")},
        {"html body", server.Url("/portal.html")},
        {"never answers", server.Url("/stall.svg")},
        {"not a web address", "file:///etc/passwd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = server.Requests();
        engine::SpritePtr s = Await(photos->GetImageAsync("u1", c.url));
        EXPECT_TRUE(IsAnon(s));
        EXPECT_FALSE(fs::exists(Images() / "u1"));
        // These two addresses must be turned down before a request is made, so the count may not
        // move.
        if (c.url.empty() || c.url.rfind("file:", 0) == 0) {
            EXPECT_EQ(server.Requests(), before);
        }
    }
    // The next request tries again.
    EXPECT_FALSE(IsAnon(Await(photos->GetImageAsync("u1", server.Url("/me.svg")))));
    EXPECT_TRUE(fs::exists(Images() / "u1"));
}

TEST_F(DownloadImageTest, AContentAddressShowsThePictureOfTheShippedContent) {
    content::ContentService::Get().Configure({engine::Resources::Root() / "Content", dir / "content", "", 2});
    auto init = content::ContentService::Get().InitializeAsync();
    // The same wait as in Await, which takes sprite tasks only.
    for (int i = 0; i < 1000 && !init.AsTask().IsDone(); ++i) {
        eng->RunFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(init.AsTask().IsDone());
    engine::SpritePtr s = Await(photos->GetImageAsync("1000001", "content:BotImages/bot_lucia"));
    ASSERT_TRUE(s && !IsAnon(s));
    EXPECT_TRUE(fs::exists(Images() / "1000001"));
    // An unknown content key ends in the default photo, like a failed download.
    EXPECT_TRUE(IsAnon(Await(photos->GetImageAsync("u2", "content:BotImages/nobody"))));
    EXPECT_EQ(server.Requests(), 0);
    // The service is shared by the whole process, so its settings are emptied for the tests that
    // follow.
    content::ContentService::Get().Configure({});
}

TEST_F(DownloadImageTest, UnsafeIdsAreShownButNeverNameAFile) {
    for (const std::string id : {"../evil", "a/b", "..", "x y"}) {
        SCOPED_TRACE(id);
        engine::SpritePtr s = Await(photos->GetImageAsync(id, server.Url("/me.svg")));
        EXPECT_TRUE(s && !IsAnon(s));
    }
    // Joined to data/images unchecked, "../evil" would land here and "a/b" would need a folder
    // "a".
    EXPECT_FALSE(fs::exists(dir / "data/evil"));
    EXPECT_FALSE(fs::exists(Images() / "a"));
    // Either outcome is fine: the folder was never created, or it holds nothing.
    EXPECT_TRUE(!fs::exists(Images()) || fs::is_empty(Images()));
    EXPECT_EQ(server.Requests("/me.svg"), 4);  // nothing cached, so each asks again
}

TEST_F(DownloadImageTest, TheAtlasIsAskedFirst) {
    auto tex = DownloadImageManager::GetTexture2DFromBytes(kSvg);
    ASSERT_NE(tex, nullptr);
    int updates = 0;
    auto token = DownloadImageManager::OnAtlasUpdated.Add([&] { ++updates; });
    // Packed directly, without the manager, so that the request below can only be answered by the
    // atlas.
    photos->texturePacker().AddAndPackTexture("packed", tex);
    engine::SpritePtr s = Await(photos->GetImageAsync("packed", server.Url("/other.svg")));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->texture, photos->texturePacker().AtlasTexture());
    EXPECT_EQ(server.Requests(), 0);
    // The atlas variants pack downloads and cached files; a failed atlas download answers null.
    engine::SpritePtr packed = Await(photos->GetImageInAtlasAsync("p2", server.Url("/me.svg")));
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(packed->texture, photos->texturePacker().AtlasTexture());
    // Only the download of "p2" counts; packing straight into the packer raises no signal.
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(Await(photos->DownloadImageInAtlasAsync("p3", server.Url("/missing.svg"), Images() / "p3")), nullptr);
    EXPECT_EQ(Await(photos->GetImageWithoutSave("")), nullptr);
    engine::SpritePtr unsaved = Await(photos->GetImageWithoutSave(server.Url("/me.svg")));
    ASSERT_NE(unsaved, nullptr);
    EXPECT_FALSE(fs::exists(Images() / "p3"));
    // The signal is static and the handler refers to the local updates, so it must be removed
    // before the test returns.
    DownloadImageManager::OnAtlasUpdated.Remove(token);
    EXPECT_EQ(DownloadImageManager::GetSpriteFromTexture(tex)->pivot.x, 0.5f);
}

TEST_F(DownloadImageTest, ImageBombsAreRefusedFromTheNetworkAndDroppedFromTheCache) {
    std::vector<std::string> logged;
    // The sink writes to the local logged, so the old one must be restored before the test ends.
    // The checks below use EXPECT, which does not return early, so the last line is reached.
    engine::LogSink old = engine::SetLogSink([&](engine::LogLevel, std::string_view l) { logged.emplace_back(l); });
    const auto saw = [&](const std::string& part) {
        // Searches for a part of the line, so the reasons below need only give its beginning.
        for (const auto& l : logged)
            if (l.find(part) != std::string::npos) return true;
        return false;
    };
    struct Bomb {
        const char* name;
        std::string bytes;
        const char* reason;
    } bombs[] = {
        {"svg12", imagebombs::Svg(12000, 12000), "Image refused: SVG image declares 12000x12000"},
        {"svg60", imagebombs::Svg(60000, 60000), "Image refused: SVG image declares 60000x60000"},
        {"png12", imagebombs::Png(12000, 12000, true), "Image refused: PNG image declares 12000x12000"},
        {"png60", imagebombs::Png(60000, 60000, false), "Image refused: PNG image declares 60000x60000"},
    };
    for (const Bomb& b : bombs) {
        SCOPED_TRACE(b.name);
        const std::string path = std::string("/") + b.name;
        routes.Set(path, {200, {}, b.bytes});
        // Downloaded: refused, shown as the default photo, never cached.
        logged.clear();
        EXPECT_TRUE(IsAnon(Await(photos->GetImageAsync(std::string("net_") + b.name, server.Url(path)))));
        EXPECT_TRUE(saw(b.reason));
        EXPECT_FALSE(fs::exists(Images() / (std::string("net_") + b.name)));
        // Emptied before each request, so a refusal logged earlier cannot satisfy the next check.
        logged.clear();
        // Unlike GetImageAsync above, the atlas variant answers null for a refused download.
        EXPECT_EQ(Await(photos->GetImageInAtlasAsync(std::string("atl_") + b.name, server.Url(path))), nullptr);
        EXPECT_TRUE(saw(b.reason));
        EXPECT_FALSE(fs::exists(Images() / (std::string("atl_") + b.name)));
        // Cached by an earlier build: refused and removed, so later starts do not read it again.
        for (bool atlas : {false, true}) {
            const std::string id = std::string(atlas ? "cacheA_" : "cache_") + b.name;
            fs::create_directories(Images());
            // The stream is a temporary, closed at the end of this statement, so the whole file is
            // on disk before the request reads it.
            std::ofstream(Images() / id, std::ios::binary) << b.bytes;
            logged.clear();
            // The empty address rules out a download, so the outcome depends on the cached file
            // alone. Both variants then answer the default photo.
            engine::SpritePtr s = Await(atlas ? photos->GetImageInAtlasAsync(id, "") : photos->GetImageAsync(id, ""));
            EXPECT_TRUE(IsAnon(s));
            EXPECT_TRUE(saw(b.reason));
            EXPECT_FALSE(fs::exists(Images() / id));
        }
    }
    // The same address with an ordinary photo afterwards is shown and cached.
    routes.Set("/svg12", {200, {}, kSvg});
    // The loop left no file for this id, so the photo has to come from the server, which now sends
    // the small picture at the same address.
    engine::SpritePtr s = Await(photos->GetImageAsync("cache_svg12", server.Url("/svg12")));
    EXPECT_TRUE(s && !IsAnon(s));
    EXPECT_TRUE(fs::exists(Images() / "cache_svg12"));
    engine::SetLogSink(old);
}

}  // namespace
