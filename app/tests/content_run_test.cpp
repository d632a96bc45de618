// The game binary with its content address on a loopback server: a newer catalogue brings a
// changed opponent list and a new opponent's photo, and the run ends with the content ready
// and every listed opponent holding a photo.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include <sys/resource.h>
#include <sys/wait.h>

#include "app/tests/GameRun.h"
#include "engine/gfx/tests/ImageBombs.h"
#include "engine/Resources.h"
#include "engine/tests/TempDir.h"
#include "platform/content/ContentService.h"
#include "platform/remoteconfig/tests/LoopbackHttpServer.h"

namespace fs = std::filesystem;

namespace {

using gametest::ReadText;

// Runs the game on `args` and hands back what ExecGame returns, which the caller compares with 0.
// The content address travels as an environment entry for that run, not as a command-line
// argument.
int RunWithContent(const std::vector<std::string>& args, const fs::path& log,
                   const std::string& contentUrl) {
    return gametest::ExecGame(GAME_BINARY, args,
                              {.log = log, .env = {"GAME_CONTENT_URL=" + contentUrl}});
}

// Builds one catalogue entry whose size and SHA-256 are computed from `bytes`, so the entry agrees
// with a download only if the caller serves or stores exactly the same string.
nlohmann::json Entry(const std::string& key, const std::vector<std::string>& labels, const std::string& kind,
                     const std::string& file, const std::string& bytes) {
    return {{"key", key}, {"labels", labels}, {"kind", kind}, {"file", file},
            {"size", bytes.size()}, {"sha256", content::Sha256Hex(bytes)}};
}

TEST(ContentRun, ANewerCatalogueOnTheContentServerBringsItsOpponents) {
    TempDir dir;
    const fs::path shipped = engine::Resources::Root() / "Content";
    nlohmann::json catalogue = nlohmann::json::parse(ReadText(shipped / "catalogue.json"));
    nlohmann::json bots = nlohmann::json::parse(ReadText(shipped / "botsData.json"));
    ASSERT_TRUE(bots["bots"].is_array());
    // Counted before the extra opponent is appended, because the check on the run's list expects
    // this number plus one.
    const std::size_t shippedBots = bots["bots"].size();
    // One more opponent, whose photo only the server has (drawn like the first shipped one).
    bots["bots"].push_back({{"username", "Loopback Lou"}, {"image", "bot_loopback"}, {"countryCode", "IE"}});
    // Serialised once and kept: the same string is hashed into the catalogue entry and served on
    // the route, so the two cannot drift apart. A change to `bots` after this point would reach
    // neither.
    const std::string list = bots.dump();
    // Index 0 is still a shipped opponent, since the new one was appended at the end.
    const std::string firstImage = bots["bots"][0]["image"].get<std::string>();
    const std::string photo = ReadText(shipped / "BotImages" / (firstImage + ".svg"));
    ASSERT_FALSE(photo.empty());
    // One above the shipped number, whatever that is, so the served catalogue counts as newer; a
    // shipped 7 would be served as 8.
    const int version = catalogue["version"].get<int>() + 1;
    catalogue["version"] = version;
    // Replaces the entry in place, found by its key. Were there no such key, the loop would change
    // nothing and the new list would not be announced in the catalogue.
    for (auto& e : catalogue["entries"])
        if (e["key"] == "botsData") e = Entry("botsData", {}, "text", "botsData.json", list);
    catalogue["entries"].push_back(
        Entry("BotImages/bot_loopback", {"BotImages"}, "sprite", "BotImages/bot_loopback.svg", photo));

    // The catalogue is dumped here, after both of its edits; the paths are the entries' `file`
    // values with a leading slash.
    LoopbackRoutes routes;
    routes.Set("/catalogue.json", {200, {}, catalogue.dump()});
    routes.Set("/botsData.json", {200, {}, list});
    routes.Set("/BotImages/bot_loopback.svg", {200, {}, photo});
    LoopbackHttpServer server{routes.Handler()};

    const fs::path data = dir.Path() / "data";
    const fs::path state = dir.Path() / "state.json";
    // The data folder lies in a fresh temporary directory, so no earlier download can stand in for
    // a request counted below.
    ASSERT_EQ(RunWithContent({"--headless", "--frames", "240", "--screen", "270x480", "--data-dir",
                              data.string(), "--dump-state", state.string()},
                             dir.Path() / "log.txt", server.Url("")),
              0)
        << ReadText(dir.Path() / "log.txt");
    const nlohmann::json dump = nlohmann::json::parse(ReadText(state));

    auto manager = gametest::Components(dump, "AddressableAssetsManager");
    ASSERT_EQ(manager.size(), 1u);
    EXPECT_EQ(manager[0].second["initialized"], true);
    EXPECT_EQ(manager[0].second["starts"], 1);
    EXPECT_EQ(manager[0].second["catalogueVersion"], version);
    EXPECT_EQ(manager[0].second["contentAddress"], server.Url(""));

    auto mp = gametest::Components(dump, "VelmorMultiplayer");
    ASSERT_EQ(mp.size(), 1u);
    EXPECT_EQ(mp[0].second["botsLoaded"], true);
    ASSERT_EQ(mp[0].second["bots"].size(), shippedBots + 1);
    // Set only when a single opponent carries the name, the id and the country together; the three
    // values spread over different opponents would not do.
    bool lou = false;
    for (const auto& b : mp[0].second["bots"]) {
        EXPECT_EQ(b["photo"], true) << b.dump();
        lou = lou || (b["name"] == "Loopback Lou" && b["id"] == "bot_loopback" && b["country"] == "IE");
    }
    EXPECT_TRUE(lou);
    // Only what was missing or changed came over the network, once; the files are in the cache.
    EXPECT_EQ(server.Requests("/catalogue.json"), 1);
    EXPECT_EQ(server.Requests("/botsData.json"), 1);
    EXPECT_EQ(server.Requests("/BotImages/bot_loopback.svg"), 1);
    // The three single requests above already add up to 3, so this total rules out a request for
    // any other file of the catalogue.
    EXPECT_EQ(server.Requests(), 3);
    EXPECT_EQ(ReadText(data / "Content" / "BotImages" / "bot_loopback.svg"), photo);
}

// Runs the game binary like ExecGame and answers its peak resident size in kilobytes (0 when
// it did not exit with 0); the run's standard error goes to `log`.
long PeakKilobytes(const std::vector<std::string>& args, const fs::path& log, const std::string& contentUrl) {
    // Empties the stdio buffers before the fork; otherwise the child would inherit a copy of
    // pending output that could be written twice.
    std::fflush(nullptr);
    // Built before the fork and kept in a named string because putenv stores the pointer itself,
    // not a copy: the text has to stay alive until execv.
    const std::string env = "GAME_CONTENT_URL=" + contentUrl;
    const pid_t child = ::fork();
    if (child == 0) {
        ::putenv(const_cast<char*>(env.c_str()));
        ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        // The child leaves through _exit, so the test program's exit handlers and buffers are not
        // run a second time. Codes 121 (log not opened) and 122 (exec failed) both reach the
        // caller as 0.
        if (!std::freopen(log.c_str(), "w", stderr)) ::_exit(121);
        std::vector<std::string> all{GAME_BINARY};
        all.insert(all.end(), args.begin(), args.end());
        // The pointers refer into the strings of `all`, which must not grow or change from here
        // on. execv needs the closing null pointer, and the first element is the program's own
        // path.
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(GAME_BINARY, argv.data());
        ::_exit(122);
    }
    int status = 0;
    struct rusage usage {};
    // The order matters: a failed fork gives -1, which wait4 would take as "any child", and
    // `status` means something only once wait4 has returned this child.
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return 0;
    // Linux reports this in kilobytes. wait4 gives the figure of the one child waited for, whereas
    // getrusage over all children would keep the largest run so far and hide the later ones.
    return usage.ru_maxrss;
}

// A content catalogue with true sizes and hashes whose pictures declare 12000x12000 and
// 60000x60000 (SVG and PNG): from the content server and from the cache an earlier build
// filled, each is refused with a log line, and the game's peak memory stays that of the
// same catalogue with ordinary pictures.
TEST(ContentRun, ImageBombsFromTheServerOrTheCacheAreRefusedAndCostNoMemory) {
    TempDir dir;
    const fs::path shipped = engine::Resources::Root() / "Content";
    const nlohmann::json base = nlohmann::json::parse(ReadText(shipped / "catalogue.json"));
    const std::string photo = ReadText(shipped / "BotImages" / "bot_lucia.svg");
    ASSERT_FALSE(photo.empty());
    // `reason` is the text expected in the game's log when that picture is refused.
    struct Extra {
        std::string file, bomb, reason;
    } extras[] = {
        {"BotImages/bot_extra1.svg", imagebombs::Svg(12000, 12000), "SVG image declares 12000x12000"},
        {"BotImages/bot_extra2.svg", imagebombs::Svg(60000, 60000), "SVG image declares 60000x60000"},
        {"BotImages/bot_extra3.png", imagebombs::Png(12000, 12000, true), "PNG image declares 12000x12000"},
        {"BotImages/bot_extra4.png", imagebombs::Png(60000, 60000, false), "PNG image declares 60000x60000"},
    };
    const int version = base["version"].get<int>() + 1;
    // Both variants share version, keys and file names and differ only in the picture bytes, so a
    // gap in peak memory comes from the pictures. The ordinary variant uses the same SVG photo for
    // all four, even under the .png names.
    const auto catalogue = [&](bool bombs) {
        nlohmann::json c = base;
        c["version"] = version;
        for (const Extra& x : extras) {
            // Cuts the extension: "BotImages/bot_extra1.svg" gives the key "BotImages/bot_extra1".
            const std::string key = x.file.substr(0, x.file.rfind('.'));
            c["entries"].push_back(Entry(key, {"BotImages"}, "sprite", x.file, bombs ? x.bomb : photo));
        }
        return c;
    };
    const auto serve = [&](LoopbackRoutes& routes, bool bombs) {
        routes.Set("/catalogue.json", {200, {}, catalogue(bombs).dump()});
        for (const Extra& x : extras) routes.Set("/" + x.file, {200, {}, bombs ? x.bomb : photo});
    };
    // A data folder whose content cache already holds the newer catalogue and its pictures.
    const auto cached = [&](const std::string& name, bool bombs) {
        const fs::path data = dir.Path() / name;
        fs::create_directories(data / "Content" / "BotImages");
        std::ofstream(data / "Content" / "catalogue.json") << catalogue(bombs).dump();
        // Each stream is a temporary that closes at the end of its statement, so the files are
        // complete before a run reads them.
        for (const Extra& x : extras) std::ofstream(data / "Content" / x.file, std::ios::binary) << (bombs ? x.bomb : photo);
        return data;
    };
    // `name` ties things together: it is the data folder that `cached` fills and the stem of the
    // dump that `botsAllHavePhotos` reads.
    const auto args = [&](const std::string& name) {
        return std::vector<std::string>{"--headless", "--frames", "240", "--screen", "270x480", "--data-dir",
                                        (dir.Path() / name).string(), "--dump-state",
                                        (dir.Path() / (name + ".json")).string()};
    };
    // An ASSERT in here leaves only the lambda, not the test. The check for an empty list is
    // needed because the loop would pass over nothing.
    const auto botsAllHavePhotos = [&](const std::string& name) {
        const nlohmann::json dump = nlohmann::json::parse(ReadText(dir.Path() / (name + ".json")));
        auto mp = gametest::Components(dump, "VelmorMultiplayer");
        ASSERT_EQ(mp.size(), 1u);
        EXPECT_EQ(mp[0].second["botsLoaded"], true);
        EXPECT_FALSE(mp[0].second["bots"].empty());
        for (const auto& b : mp[0].second["bots"]) EXPECT_EQ(b["photo"], true) << b.dump();
    };
    // 51200 kB, or 50 MB. A 12000x12000 picture decoded at four bytes a pixel takes 576,000,000
    // bytes, about 562,500 kB, roughly eleven times this allowance.
    constexpr long kSlackKb = 50 * 1024;

    LoopbackRoutes plainRoutes, bombRoutes;
    serve(plainRoutes, false);
    serve(bombRoutes, true);
    LoopbackHttpServer plainServer{plainRoutes.Handler()}, bombServer{bombRoutes.Handler()};
    const long plainNet = PeakKilobytes(args("plain-net"), dir.Path() / "plain-net.log", plainServer.Url(""));
    const long bombNet = PeakKilobytes(args("bomb-net"), dir.Path() / "bomb-net.log", bombServer.Url(""));
    // Both peaks must be above 0 before they are subtracted: a failed second run would answer 0
    // and make the difference negative, which would pass the limit.
    ASSERT_GT(plainNet, 0) << ReadText(dir.Path() / "plain-net.log");
    ASSERT_GT(bombNet, 0) << ReadText(dir.Path() / "bomb-net.log");
    EXPECT_LT(bombNet - plainNet, kSlackKb) << "peak " << bombNet << " kB against " << plainNet << " kB";
    const std::string netLog = ReadText(dir.Path() / "bomb-net.log");
    // Any one of the four reasons is enough for the network run; the cache run further down asks
    // for every one, with its file name.
    EXPECT_TRUE(netLog.find(extras[0].reason) != std::string::npos ||
                netLog.find(extras[1].reason) != std::string::npos ||
                netLog.find(extras[2].reason) != std::string::npos ||
                netLog.find(extras[3].reason) != std::string::npos)
        << netLog;
    for (const Extra& x : extras) EXPECT_FALSE(fs::exists(dir.Path() / "bomb-net" / "Content" / x.file)) << x.file;
    botsAllHavePhotos("plain-net");
    botsAllHavePhotos("bomb-net");

    // The folders must be filled before the runs start, under the same names that `args` receives.
    cached("plain-cache", false);
    cached("bomb-cache", true);
    const long plainCache = PeakKilobytes(args("plain-cache"), dir.Path() / "plain-cache.log", "");
    const long bombCache = PeakKilobytes(args("bomb-cache"), dir.Path() / "bomb-cache.log", "");
    ASSERT_GT(plainCache, 0) << ReadText(dir.Path() / "plain-cache.log");
    ASSERT_GT(bombCache, 0) << ReadText(dir.Path() / "bomb-cache.log");
    EXPECT_LT(bombCache - plainCache, kSlackKb) << "peak " << bombCache << " kB against " << plainCache << " kB";
    const std::string cacheLog = ReadText(dir.Path() / "bomb-cache.log");
    for (const Extra& x : extras) {
        SCOPED_TRACE(x.file);
        // The file name in front pins each refusal to its own picture, as in
        // "BotImages/bot_extra1.svg: SVG image declares 12000x12000".
        EXPECT_NE(cacheLog.find(x.file + ": " + x.reason), std::string::npos) << cacheLog;
        // `cached` wrote this file before the run, so its absence shows that the game removed it;
        // the ordinary twin must survive, which rules out a cache that was simply emptied.
        EXPECT_FALSE(fs::exists(dir.Path() / "bomb-cache" / "Content" / x.file));
        EXPECT_TRUE(fs::exists(dir.Path() / "plain-cache" / "Content" / x.file));
    }
    botsAllHavePhotos("plain-cache");
    botsAllHavePhotos("bomb-cache");
}

}  // namespace
