#pragma once

// Two `game` processes meeting online: a private Redis server on a free loopback port, the
// matching service beside it, and game processes of their own data folders, made returning
// players of one rank (2 or more: pairing starts there). Link with game_app and
// platform_db_testing; define GAME_BINARY, MATCHER_BINARY and ACCOUNTS_BINARY.
//
//   TwoGameDuel duel(dir.Path());
//   ASSERT_TRUE(duel.Start());
//   GameProcess a(dir.Path(), "a"), b(dir.Path(), "b");
//   ASSERT_TRUE(duel.MakeReturningPlayer(a, 3));
//   ASSERT_TRUE(duel.MakeReturningPlayer(b, 3));
//   a.Start(TwoGameDuel::SearchArgs(60 * 90), duel.Env("UTC"));   // searches from the home screen
//   ...
//   a.WaitForLog("AliveManager: watching match", 90s);

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/tests/GameRun.h"
#include "engine/Application.h"
#include "engine/Screen.h"
#include "player/profile/CurrencyManager.h"
#include "player/profile/Profile.h"
#include "framework/save/CipherSettings.h"
#include "platform/database/RedisBackend.h"
#include "platform/database/TestRedisServer.h"

extern char** environ;

namespace two_games {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Env = std::vector<std::pair<std::string, std::string>>;

// This process's environment with `env` replacing or adding variables.
inline std::vector<std::string> Environment(const Env& env) {
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        bool replaced = false;
        for (const auto& [k, _] : env) replaced |= v.rfind(k + "=", 0) == 0;
        if (!replaced) vars.push_back(v);
    }
    for (const auto& [k, v] : env) vars.push_back(k + "=" + v);
    return vars;
}

// Starts `program` with `args` (without argv[0]); stdout and stderr to `log` when given.
inline pid_t Spawn(const std::string& program, const std::vector<std::string>& args, const Env& env,
                   const fs::path& log = {}) {
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<std::string> vars = Environment(env);
    std::vector<char*> argv, envp;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string logPath = log.string();
    if (!logPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// One game process of its own data folder; its output goes to a log file, its dump and
// screenshot (always asked for) beside it in `dir`, named after the process.
class GameProcess {
  public:
    GameProcess(fs::path dir, std::string name) : dir_(std::move(dir)), name_(std::move(name)) {}
    ~GameProcess() { Kill(); }
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    const std::string& Name() const { return name_; }
    fs::path Data() const { return dir_ / (name_ + "-data"); }
    fs::path Log() const { return dir_ / (name_ + ".log"); }
    fs::path Input() const { return dir_ / (name_ + ".input"); }
    fs::path Dump() const { return dir_ / (name_ + ".json"); }
    fs::path Shot() const { return dir_ / (name_ + ".png"); }
    // What --snapshot-at writes at `frame`: ext ".json" or ".png".
    fs::path Snapshot(const std::string& ext, long frame) const {
        return dir_ / (name_ + "-" + std::to_string(frame) + ext);
    }

    // Starts the game: `args` after the data folder, dump and screenshot; `input` (when not
    // empty) becomes its scripted input.
    bool Start(std::vector<std::string> args, const Env& env, const std::string& input = {}) {
        Kill();
        std::vector<std::string> all = {"--data-dir", Data().string(), "--dump-state", Dump().string(),
                                        "--screenshot", Shot().string()};
        if (!input.empty()) {
            std::ofstream(Input()) << input;
            all.push_back("--input");
            all.push_back(Input().string());
        }
        all.insert(all.end(), args.begin(), args.end());
        pid_ = Spawn(GAME_BINARY, all, env, Log());
        exit_ = -1;
        started_ = Clock::now();
        return pid_ > 0;
    }
    // Waits for the end of the run: its exit status (128 + signal when killed).
    int Wait() {
        if (pid_ <= 0) return exit_;
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // True once the run is over (its status kept for Wait()); does not wait.
    bool Ended() {
        if (pid_ <= 0) return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
        pid_ = -1;
        exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    }
    // Asks the run to end (SIGTERM): it quits after the frame, writing its dump and screenshot;
    // its exit status.
    int Terminate() {
        AskToQuit();
        return Wait();
    }
    // The same without waiting, so that two runs end together: Wait() then gives the status.
    void AskToQuit() {
        if (pid_ > 0) ::kill(pid_, SIGTERM);
    }
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    bool Running() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    std::string LogText() const { return gametest::ReadText(Log()); }
    // The moment `text` first shows in the log after its first `from` characters (polled),
    // or nothing within `limit`.
    std::optional<Clock::time_point> WaitForLog(const std::string& text, std::chrono::milliseconds limit,
                                                size_t from = 0) const {
        const auto end = Clock::now() + limit;
        for (;;) {
            const std::string log = LogText();
            if (log.size() > from && log.find(text, from) != std::string::npos) return Clock::now();
            if (Clock::now() >= end) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    // The id of the match presence watches ("" before).
    std::string MatchId() const {
        const std::string key = "AliveManager: watching match ";
        const std::string log = LogText();
        auto at = log.find(key);
        if (at == std::string::npos) return {};
        at += key.size();
        return log.substr(at, log.find_first_of("\r\n", at) - at);
    }
    // The log's last `lines` lines, without the image loader's (for failure messages).
    std::string Tail(size_t lines = 60) const {
        std::stringstream in(LogText());
        std::vector<std::string> kept;
        for (std::string l; std::getline(in, l);)
            if (l.find("Images") == std::string::npos) kept.push_back(l);
        std::string out = "---- " + name_ + "\n";
        for (size_t i = kept.size() > lines ? kept.size() - lines : 0; i < kept.size(); ++i) out += kept[i] + "\n";
        return out;
    }
    Clock::time_point Started() const { return started_; }

  private:
    fs::path dir_;
    std::string name_;
    pid_t pid_ = -1;
    int exit_ = -1;  // the ended run's status
    Clock::time_point started_;
};

// The private server, the matching and account services and the reader the test checks
// records with.
class TwoGameDuel {
  public:
    explicit TwoGameDuel(fs::path dir) : dir_(std::move(dir)) {}
    ~TwoGameDuel() { Stop(); }
    TwoGameDuel(const TwoGameDuel&) = delete;
    TwoGameDuel& operator=(const TwoGameDuel&) = delete;

    static bool Available() { return platform::TestRedisServer::Available(); }

    // The server, the matching service (pairing every 100 ms) and the account service;
    // false when one failed.
    // `matcherSettings` (a remote-settings file) replaces the shipped one the matcher reads.
    bool Start(const std::string& matcherSettings = {}) {
        if (!redis_.Start()) return false;
        // Its claim secret is made in the test's folder.
        std::vector<std::string> matcherArgs{"--interval-ms", "100", "--secret-file", (dir_ / "matcher.secret").string()};
        if (!matcherSettings.empty()) matcherArgs.insert(matcherArgs.end(), {"--settings", matcherSettings});
        matcher_ = Spawn(MATCHER_BINARY, matcherArgs,
                         {{"GAME_DATABASE_URL", redis_.Url()}},
                         dir_ / "matcher.log");
        accounts_ = Spawn(ACCOUNTS_BINARY, {"--data-dir", (dir_ / "accounts").string()},
                          {{"GAME_DATABASE_URL", redis_.Url()}}, dir_ / "accounts.log");
        auto settings = platform::RedisSettings::FromUrl(redis_.Url(), nullptr);
        if (!settings) return false;
        backend_ = std::make_shared<platform::RedisBackend>(*settings);
        return matcher_ > 0 && accounts_ > 0;
    }
    void Stop() {
        for (pid_t* service : {&matcher_, &accounts_}) {
            if (*service <= 0) continue;
            ::kill(*service, SIGTERM);
            waitpid(*service, nullptr, 0);
            *service = -1;
        }
        backend_.reset();
        redis_.Stop();
    }

    std::string Url() const { return redis_.Url(); }
    int Port() const { return redis_.Port(); }
    platform::TestRedisServer& Redis() { return redis_; }
    std::string MatcherLog() const { return gametest::ReadText(dir_ / "matcher.log"); }

    // The environment of a game process on `url` (default: the server) in time zone `tz`,
    // with English texts.
    Env GameEnv(const std::string& tz = "UTC", std::string url = {}) const {
        return {{"GAME_DATABASE_URL", url.empty() ? Url() : url}, {"TZ", tz}, {"LANG", "C"}, {"LC_ALL", "C"}};
    }

    // A first run (on the server) makes the guest account; its profile then becomes a
    // returning player of `rank` past the tutorial (and the home screen's tip) with a few games
    // played, who lands on the home screen. Runs in this process only to rewrite the saved
    // profile.
    //
    // The first run waits at the splash until the account service has answered (a service
    // just started, in wall time); it is ended once the splash is over, when the new account's
    // user is in the profile, not after a count of frames, which a quiet machine runs through
    // before the answer comes, nor as soon as the game takes the account's login, which comes
    // before the user reaches the profile. Ended, it saves as a quit does.
    bool MakeReturningPlayer(GameProcess& p, int rank) {
        if (!p.Start({"--headless", "--frames", "100000"}, GameEnv())) return false;
        if (!p.WaitForLog("FirebaseDB: acting as the login of ", std::chrono::seconds(120)) ||
            !p.WaitForLog("GF: Comprobación de Session...", std::chrono::seconds(60))) {
            p.Kill();
            return false;
        }
        if (p.Terminate() != 0) return false;
        engine::Application::SetPersistentDataPath(p.Data());
        CipherSettings::Forget();
        Profile profile(1);
        profile = profile.Load();
        const bool ok = profile.User.has_value();
        if (ok) {
            profile.CurrentRank(rank);
            profile.NewProfile = false;
            profile.CompleteTutorial("AvatarTip");
            if (!profile.Currency) profile.Currency.emplace();
            (*profile.Currency)[CurrencyManager::TUTORIAL] = 4;
            (*profile.Currency)[CurrencyManager::GAMES] = 4;
            profile.Save();
        }
        CipherSettings::Forget();
        engine::Screen::Reset();
        return ok;
    }

    // The home screen's road to a search: its play button, then the booster cards' Play
    // (input origin bottom left, 1080x1920).
    static constexpr int kPlayFrame = 420;
    static std::string SearchInput(int frame = kPlayFrame) {
        return std::to_string(frame) + " tap 540 440\n" + std::to_string(frame + 90) + " tap 360 1234\n";
    }
    // A headless run held to real time for `frames` frames.
    static std::vector<std::string> RealtimeArgs(long frames) {
        return {"--headless", "--realtime", "--frames", std::to_string(frames)};
    }

    // A record read from the server ("production/..." paths, as the game writes them).
    std::optional<platform::DbValue> Read(const std::string& path) const {
        if (!backend_) return std::nullopt;
        platform::DbValue v;
        auto p = platform::DbPath::Parse(path, false, nullptr);
        if (!p || !backend_->Read(*p, &v).ok()) return std::nullopt;
        return v;
    }

    // Waits until the match's heartbeat moment ("alives/{id}/time") has been written anew
    // `rounds` times; false when it has not within `limit`.
    bool WaitForHeartbeats(const std::string& id, int rounds, std::chrono::seconds limit) const {
        const std::string path = "production/alives/" + id + "/time";
        const auto end = Clock::now() + limit;
        std::optional<std::int64_t> last;
        if (auto v = Read(path); v && v->IsInt()) last = v->AsInt();
        for (int seen = 0; seen < rounds;) {
            if (Clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (auto v = Read(path); v && v->IsInt() && v->AsInt() != last) {
                last = v->AsInt();
                ++seen;
            }
        }
        return true;
    }

    // Both processes watch one match: its id ("" when they do not within the limits).
    static std::string BothInTheMatch(const GameProcess& a, const GameProcess& b,
                                      std::chrono::seconds limit = std::chrono::seconds(90)) {
        if (!a.WaitForLog("AliveManager: watching match", limit)) return {};
        if (!b.WaitForLog("AliveManager: watching match", std::chrono::seconds(30))) return {};
        return a.MatchId() == b.MatchId() ? a.MatchId() : std::string();
    }

  private:
    fs::path dir_;
    platform::TestRedisServer redis_;
    pid_t matcher_ = -1;
    pid_t accounts_ = -1;
    std::shared_ptr<platform::RedisBackend> backend_;
};

}  // namespace two_games
