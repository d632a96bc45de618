// The game binary with its content address on a loopback server: a newer catalogue brings a
// changed opponent list and a new opponent's photo, and the run ends with the content ready
// and every listed opponent holding a photo.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/tests/GameRun.h"
#include "engine/Resources.h"
#include "engine/tests/TempDir.h"
#include "platform/content/ContentService.h"
#include "platform/remoteconfig/tests/LoopbackHttpServer.h"

namespace fs = std::filesystem;

namespace {

using gametest::ReadText;

int RunWithContent(const std::vector<std::string>& args, const fs::path& log,
                   const std::string& contentUrl) {
    return gametest::ExecGame(GAME_BINARY, args,
                              {.log = log, .env = {"GAME_CONTENT_URL=" + contentUrl}});
}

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
    const std::size_t shippedBots = bots["bots"].size();
    // One more opponent, whose photo only the server has (drawn like the first shipped one).
    bots["bots"].push_back({{"username", "Loopback Lou"}, {"image", "bot_loopback"}, {"countryCode", "IE"}});
    const std::string list = bots.dump();
    const std::string firstImage = bots["bots"][0]["image"].get<std::string>();
    const std::string photo = ReadText(shipped / "BotImages" / (firstImage + ".svg"));
    ASSERT_FALSE(photo.empty());
    const int version = catalogue["version"].get<int>() + 1;
    catalogue["version"] = version;
    for (auto& e : catalogue["entries"])
        if (e["key"] == "botsData") e = Entry("botsData", {}, "text", "botsData.json", list);
    catalogue["entries"].push_back(
        Entry("BotImages/bot_loopback", {"BotImages"}, "sprite", "BotImages/bot_loopback.svg", photo));

    LoopbackRoutes routes;
    routes.Set("/catalogue.json", {200, {}, catalogue.dump()});
    routes.Set("/botsData.json", {200, {}, list});
    routes.Set("/BotImages/bot_loopback.svg", {200, {}, photo});
    LoopbackHttpServer server{routes.Handler()};

    const fs::path data = dir.Path() / "data";
    const fs::path state = dir.Path() / "state.json";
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
    EXPECT_EQ(server.Requests(), 3);
    EXPECT_EQ(ReadText(data / "Content" / "BotImages" / "bot_loopback.svg"), photo);
}

}  // namespace
