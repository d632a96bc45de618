// The social sign-in on the real road: the game binary on a fresh data folder, scripted taps
// only. The home screen's connect button opens the social login dialog, Allow links the guest
// (name, link, coins), and the next start signs in silently; the token stays in the credential
// store alone. Escape on the dialog cancels it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/tests/GameRun.h"
#include "engine/tests/TempDir.h"

namespace {

using gametest::Pixel;

// Home screen (portrait): the connect button; the dialog's Allow (its lower right).
constexpr const char* kConnect = "300 tap 230 90\n";
constexpr const char* kAllow = "400 tap 770 342\n";

class SocialRoad : public ::testing::Test {
  protected:
    int Game(std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.begin(), {"--headless", "--data-dir", Data().string(), "--dump-state", Dump().string(),
                                   "--screenshot", Shot()});
        if (!input.empty()) {
            dir.Write("input.txt", input);
            args.push_back("--input");
            args.push_back((dir.Path() / "input.txt").string());
        }
        return gametest::ExecGame(GAME_EXECUTABLE, args, {.log = dir.Path() / "log.txt", .logOutput = true});
    }
    std::filesystem::path Data() const { return dir.Path() / "data"; }
    std::filesystem::path Dump(const std::string& suffix = "") const { return dir.Path() / ("state" + suffix + ".json"); }
    std::string Shot(const std::string& suffix = "") const { return (dir.Path() / ("shot" + suffix + ".png")).string(); }
    std::string Log() const { return gametest::ReadText(dir.Path() / "log.txt"); }
    static nlohmann::json One(const nlohmann::json& dump, const std::string& type) {
        auto all = gametest::Components(dump, type);
        EXPECT_EQ(all.size(), 1u) << type;
        return all.empty() ? nlohmann::json::object() : all.front().second;
    }
    static bool Active(const nlohmann::json& dump, const std::string& path) {
        const nlohmann::json* o = gametest::FindObject(dump, path);
        return o && (*o)["activeInHierarchy"].get<bool>();
    }
    int Money(const nlohmann::json& dump) {
        for (const auto& [path, c] : gametest::Components(dump, "CurrencyUI"))
            if (c.contains("currency") && c["currency"] == "Money") return c.value("shown", -1);
        return -1;
    }
    TempDir dir;
};

}  // namespace

TEST_F(SocialRoad, TheConnectButtonOpensTheDialogAllowLinksAndTheNextStartSignsInSilently) {
    // A first run makes the newcomer's guest record; the second opens the home screen on it.
    ASSERT_EQ(Game({"--frames", "500"}), 0) << Log();
    ASSERT_EQ(Game({"--frames", "620", "--scene", "Menu", "--snapshot-at", "390"}, std::string(kConnect) + kAllow), 0)
        << Log();

    // Frame 390: the dialog over the home screen asks the shipped permissions (USE_FLAGS on).
    const nlohmann::json open = gametest::LoadDump(Dump("-390"));
    ASSERT_EQ(open["activeScene"], "Menu");
    const nlohmann::json dialog = One(open, "LoginDialog");
    EXPECT_EQ(dialog["permissions"],
              (nlohmann::json{"public_profile", "email", "user_location", "user_hometown"}));
    EXPECT_EQ(dialog["selected"], "1000001");
    EXPECT_TRUE(gametest::ShowsText(open, "Match Duel would like to access:"));
    const gametest::Shot openShot(Shot("-390"));
    ASSERT_TRUE(openShot.Loaded());
    const Pixel allow = openShot.At(600, 1920 - 342), veil = openShot.At(540, 60), sheet = openShot.At(100, 900);
    EXPECT_TRUE(allow.b > 180 && allow.r < 140) << allow.r << "," << allow.g << "," << allow.b;
    EXPECT_TRUE(veil.r < 60 && veil.g < 60 && veil.b < 80) << veil.r << "," << veil.g << "," << veil.b;
    EXPECT_TRUE(sheet.r > 235 && sheet.g > 235 && sheet.b > 235) << sheet.r << "," << sheet.g << "," << sheet.b;

    // The end: signed in, the guest linked under the account's name, the connect button gone.
    const nlohmann::json linked = gametest::LoadDump(Dump());
    const nlohmann::json auth = One(linked, "AuthManager");
    EXPECT_EQ(auth["signedIn"], true);
    EXPECT_EQ(auth["userId"], "1000001");
    EXPECT_TRUE(gametest::ShowsText(linked, "Clara Ruiz"));
    EXPECT_FALSE(Active(linked, "MenuCanvas/ConnectButton"));
    EXPECT_TRUE(gametest::Components(linked, "LoginDialog").empty());

    // The token: in the credential store, and in no other file of the data folder nor the log.
    const auto store = nlohmann::json::parse(gametest::ReadText(Data() / "credentials"));
    ASSERT_TRUE(store.contains("AccessTokenFB"));
    const std::string token = store["AccessTokenFB"];
    ASSERT_EQ(token.size(), 64u);
    for (const auto& f : std::filesystem::recursive_directory_iterator(Data()))
        if (f.is_regular_file() && f.path().filename() != "credentials") {
            EXPECT_EQ(gametest::ReadText(f.path()).find(token), std::string::npos) << f.path();
        }
    EXPECT_EQ(Log().find(token), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(Data() / "social_accounts.json"));
    // The account's photo (a picture of the game's content) loads: no failed photo is reported.
    EXPECT_EQ(gametest::ReadText(Data() / "crash_reports.jsonl").find("photo addresses"), std::string::npos);
    EXPECT_FALSE(std::filesystem::is_empty(Data() / "images"));  // cached under the record's id

    // The next start: one silent sign-in with the saved token; the player stays linked.
    ASSERT_EQ(Game({"--frames", "400", "--scene", "Menu"}), 0) << Log();
    const nlohmann::json again = gametest::LoadDump(Dump());
    const nlohmann::json silent = One(again, "AuthManager");
    EXPECT_EQ(silent["signedIn"], true);
    EXPECT_EQ(silent["userId"], "1000001");
    EXPECT_EQ(silent["signInsStarted"], 1);
    EXPECT_EQ(One(again, "VelmorMultiplayer")["silentSignIns"], 1);
    EXPECT_FALSE(One(again, "VelmorMultiplayer").contains("pendingRestore"));
    EXPECT_TRUE(gametest::ShowsText(again, "Clara Ruiz"));
    EXPECT_FALSE(Active(again, "MenuCanvas/ConnectButton"));
    EXPECT_EQ(Log().find(token), std::string::npos);
    // Every start sent one app activation.
    int activations = 0;
    std::ifstream events(Data() / "social_events.jsonl");
    for (std::string line; std::getline(events, line);)
        activations += nlohmann::json::parse(line)["event"] == "fb_mobile_activate_app";
    EXPECT_EQ(activations, 3);
}

TEST_F(SocialRoad, EscapeOnTheDialogCancelsAndThePlayerStaysAGuest) {
    ASSERT_EQ(Game({"--frames", "500"}), 0) << Log();
    ASSERT_EQ(Game({"--frames", "470", "--scene", "Menu"}, std::string(kConnect) + "400 key Escape\n"), 0) << Log();
    const nlohmann::json dump = gametest::LoadDump(Dump());
    EXPECT_TRUE(gametest::Components(dump, "LoginDialog").empty());
    EXPECT_EQ(One(dump, "AuthManager")["signedIn"], false);
    EXPECT_TRUE(Active(dump, "MenuCanvas/ConnectButton"));
    bool toast = false;
    for (const auto& [path, c] : gametest::Components(dump, "engine::Label")) {
        std::string t = c.value("text", std::string());
        std::replace(t.begin(), t.end(), '\n', ' ');
        toast = toast || t == "Your account could not be created. Please try again.";
    }
    EXPECT_TRUE(toast);
    // The key was the dialog's: the home screen did not take it as its own back key.
    EXPECT_EQ(One(dump, "MenuController")["backArmed"], false);
    const auto store = nlohmann::json::parse(gametest::ReadText(Data() / "credentials"));
    EXPECT_FALSE(store.contains("AccessTokenFB"));
}
