#pragma once

// What the app tests share: running the game (in this process, in a child process, or as the
// built binary), reading the state dump a run wrote, and reading a run's screenshot.
//
//   ASSERT_EQ(gametest::RunWith({"--headless", "--frames", "30", "--screenshot", file}), 0);
//   const gametest::Shot shot(file);
//   gametest::Pixel p = shot.At(540, 300);   // origin top left; AtUp counts from the bottom
//
//   gametest::ExecGame(GAME_BINARY, args, {.log = dir / "log.txt", .env = {"NAME=value"}});
//
// The in-process runs need the test linked with game_app; the binary runs take its path.
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/App.h"
#include "engine/Screen.h"

namespace gametest {

#ifdef GAME_RESOURCES_DIR
// The shipped default of a remote setting (its "StringValue"), null when the file lacks it.
inline nlohmann::json ShippedRemoteValue(const std::string& key) {
    const auto shipped = nlohmann::json::parse(
        std::ifstream(std::string(GAME_RESOURCES_DIR) + "/RemoteConfig/RemoteConfigSettings.json"));
    const auto& defaults = shipped["DefaultsDictionary"];
    for (std::size_t i = 0; i < defaults["_keys"].size(); ++i)
        if (defaults["_keys"][i] == key) return defaults["_values"][i]["StringValue"];
    return nullptr;
}

// The shipped in-game settings with short turns (4 s, a 1 s turn notice), as a remote-settings
// document to serve: a whole match then takes about a minute. Empty when the file lacks them.
inline std::string ShortTurns() {
    nlohmann::json inGame = ShippedRemoteValue("INGAME_DATA");
    if (inGame.is_null()) return {};
    inGame["TURN_MAX_TIME"] = 4;
    inGame["CHANGE_TURN_INFO_TIME"] = 1;
    return nlohmann::json{{"INGAME_DATA", inGame}}.dump();
}

// The shipped "INTERNAL_ADS" with no waits before the offers, as a document to serve.
inline std::string ImmediateOffers() {
    nlohmann::json ads = ShippedRemoteValue("INTERNAL_ADS");
    if (ads.is_null()) return {};
    ads["SPECIAL_OFFER_INIT_TIME"] = 0;
    ads["BOOSTER_INTERNAL_AD_TIME"] = 0;
    return nlohmann::json{{"INTERNAL_ADS", ads}}.dump();
}

// The shipped "ADS" with no pause between ads, as a document to serve.
inline std::string NoAdPause() {
    nlohmann::json ads = ShippedRemoteValue("ADS");
    if (ads.is_null()) return {};
    ads["SECONDS_WITHOUT_AD"] = 0;
    return nlohmann::json{{"ADS", ads}}.dump();
}
#endif

inline std::string ReadText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The words of a command line written as one string (no quoting).
inline std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Runs the game in this process with `args` after the program name; its exit code.
inline int RunWith(std::vector<std::string> args) {
    args.insert(args.begin(), "game");
    std::vector<const char*> argv;
    for (auto& a : args) argv.push_back(a.c_str());
    return RunGame(static_cast<int>(argv.size()), argv.data());
}

// The same, then the screen back to its defaults for the next run.
inline int RunAndReset(std::vector<std::string> args) {
    const int rc = RunWith(std::move(args));
    engine::Screen::Reset();
    return rc;
}

// The same in a child process of its own: a run starts from a fresh process, as the game
// does. -1 when the child did not exit.
inline int RunInChild(std::vector<std::string> args) {
    args.insert(args.begin(), "game");
    std::vector<const char*> argv;
    for (auto& a : args) argv.push_back(a.c_str());
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) ::_exit(RunGame(static_cast<int>(argv.size()), argv.data()));
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

struct ExecOptions {
    std::filesystem::path log = {};     // the run's standard error (and output, with logOutput)
    std::vector<std::string> env = {};  // extra "NAME=value" entries
    bool unprivileged = false;          // as user nobody when run as root (root may write anywhere)
    bool logOutput = false;
    bool leakCheck = false;  // keep this process's sanitizer options (leaks fail the run)
};

// Runs the built game binary with `args` and waits for it: its exit code, -1 when it did not
// exit (120-122: the child could not drop its rights, open the log or start the binary).
inline int ExecGame(const std::string& binary, const std::vector<std::string>& args,
                    const ExecOptions& options) {
    constexpr uid_t kNobody = 65534;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        if (options.unprivileged && ::geteuid() == 0 &&
            (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(120);
        for (const auto& e : options.env) ::putenv(const_cast<char*>(e.c_str()));
        if (!options.leakCheck) ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        if (!std::freopen(options.log.c_str(), "w", stderr)) ::_exit(121);
        if (options.logOutput && ::dup2(::fileno(stderr), ::fileno(stdout)) < 0) ::_exit(121);
        std::vector<std::string> all{binary};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(binary.c_str(), argv.data());
        ::_exit(122);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

inline nlohmann::json LoadDump(const std::filesystem::path& file) {
    return nlohmann::json::parse(std::ifstream(file));
}

// The object at `path` in a state dump, or null.
inline const nlohmann::json* FindObject(const nlohmann::json& dump, const std::string& path) {
    for (const auto& s : dump["scenes"])
        for (const auto& o : s["objects"])
            if (o["path"] == path) return &o;
    return nullptr;
}

// Components of a given type in a state dump, by object path.
inline std::vector<std::pair<std::string, nlohmann::json>> Components(const nlohmann::json& dump,
                                                                      const std::string& type) {
    std::vector<std::pair<std::string, nlohmann::json>> out;
    for (const auto& s : dump["scenes"])
        for (const auto& o : s["objects"])
            for (const auto& c : o["components"])
                if (c["type"] == type) out.emplace_back(o["path"].get<std::string>(), c);
    return out;
}

// The first component of that type, or null when there is none.
inline nlohmann::json FirstComponent(const nlohmann::json& dump, const std::string& type) {
    auto all = Components(dump, type);
    return all.empty() ? nlohmann::json() : all.front().second;
}

// The first component of that type; a test failure (and an empty object) when there is none.
inline nlohmann::json RequireComponent(const nlohmann::json& dump, const std::string& type) {
    nlohmann::json c = FirstComponent(dump, type);
    if (c.is_null()) {
        ADD_FAILURE() << "no " << type;
        return nlohmann::json::object();
    }
    return c;
}

// Whether an active object shows the text (a label's dump carries its text).
inline bool ShowsText(const nlohmann::json& dump, const std::string& text) {
    for (const auto& s : dump["scenes"])
        for (const auto& o : s["objects"]) {
            if (!o.value("activeInHierarchy", true)) continue;
            for (const auto& c : o["components"])
                if (c.value("text", std::string()) == text) return true;
        }
    return false;
}

struct Pixel {
    int r, g, b;
};

// The pixels of a screenshot, loaded once; a missing or unreadable file, or a point outside it,
// reads as (-1, -1, -1).
class Shot {
  public:
    explicit Shot(const std::string& file) {
        if (SDL_Surface* loaded = IMG_Load(file.c_str())) {
            img_ = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
            SDL_FreeSurface(loaded);
        }
    }
    ~Shot() {
        if (img_) SDL_FreeSurface(img_);
    }
    Shot(const Shot&) = delete;
    Shot& operator=(const Shot&) = delete;

    bool Loaded() const { return img_ != nullptr; }
    int Width() const { return img_ ? img_->w : 0; }
    int Height() const { return img_ ? img_->h : 0; }
    // The packed RGBA value, for telling colours apart.
    Uint32 Raw(int x, int y) const {
        return static_cast<Uint32*>(img_->pixels)[y * (img_->pitch / 4) + x];
    }
    // Origin top left.
    Pixel At(int x, int y) const {
        if (!img_ || x < 0 || y < 0 || x >= img_->w || y >= img_->h) return {-1, -1, -1};
        Uint8 r, g, b, a;
        SDL_GetRGBA(Raw(x, y), img_->format, &r, &g, &b, &a);
        return {r, g, b};
    }
    // Origin bottom left, as the game's input scripts count.
    Pixel AtUp(int x, int yUp) const { return At(x, Height() - 1 - yUp); }

  private:
    SDL_Surface* img_ = nullptr;
};

// One pixel of a screenshot file (origin top left, or bottom left for PixelAtUp).
inline Pixel PixelAt(const std::string& file, int x, int y) {
    return Shot(file).At(x, y);
}
inline Pixel PixelAtUp(const std::string& file, int x, int yUp) {
    return Shot(file).AtUp(x, yUp);
}

// Checks that a screenshot shows the splash: the expected size, the splash colour in the
// corner and many colours in the band [bandTop, bandBottom), sampled every `step` pixels.
inline void ExpectSplashScreenshot(const std::string& file, int width, int height, int bandTop,
                                   int bandBottom, int step) {
    const Shot shot(file);
    ASSERT_TRUE(shot.Loaded()) << IMG_GetError();
    EXPECT_EQ(shot.Width(), width);
    EXPECT_EQ(shot.Height(), height);
    const Pixel corner = shot.At(0, 0);
    EXPECT_NEAR(corner.r, 38, 1);
    EXPECT_NEAR(corner.g, 70, 1);
    EXPECT_NEAR(corner.b, 140, 1);
    std::set<Uint32> colours;
    for (int y = bandTop; y < bandBottom && y < shot.Height(); y += step)
        for (int x = 0; x < shot.Width(); x += step) colours.insert(shot.Raw(x, y));
    EXPECT_GT(colours.size(), 10u);
}

}  // namespace gametest
