// Quitting is not held up by online services that stall: a time server and a
// settings server that accept the connection and never answer.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/Application.h"
#include "engine/tests/TempDir.h"
#include "platform/remoteconfig/tests/LoopbackHttpServer.h"

extern char** environ;

namespace {

struct Exit {
    int status = -1;
    double seconds = 0;
};

// Runs the game headless for a few frames with extra environment entries; gives
// up (and kills it) after a minute.
Exit RunGame(const TempDir& dir, const std::vector<std::string>& extraEnv) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("GAME_ONLINE_TIME_URL=", 0) == 0 ||
            entry.rfind("GAME_REMOTE_CONFIG_URL=", 0) == 0)
            continue;
        env.push_back(entry);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args{GAME_EXECUTABLE, "--headless",
                                  "--frames",      "20",
                                  "--data-dir",    (dir.Path() / "data").string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    Exit exit;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (::posix_spawn(&pid, GAME_EXECUTABLE, nullptr, nullptr, argv.data(), envp.data()) != 0)
        return exit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            status = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    exit.status = status;
    exit.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return exit;
}

TEST(Quit, StalledTimeAndSettingsServersDoNotDelayTheExit) {
    TempDir dir;
    const Exit baseline = RunGame(dir, {});
    ASSERT_EQ(baseline.status, 0);

    StalledHttpServer time, settings;
    const Exit stalled = RunGame(dir, {"GAME_ONLINE_TIME_URL=" + time.Url(),
                                       "GAME_REMOTE_CONFIG_URL=" + settings.Url("/config.json")});
    ASSERT_EQ(stalled.status, 0);
    // Both services were asked (where a network is up: offline, the online
    // services' check fails and the game asks neither)...
    if (engine::Application::InternetReachability() != engine::NetworkReachability::NotReachable) {
        EXPECT_EQ(settings.Accepted(), 1);
        EXPECT_EQ(time.Accepted(), 1);
    }
    // ... and quitting did not wait for their answers (10 s and 30 s limits).
    EXPECT_LT(stalled.seconds, baseline.seconds + 1.0)
        << "baseline " << baseline.seconds << " s, stalled " << stalled.seconds << " s";
    std::printf("exit with stalled servers: %.2f s (baseline %.2f s)\n", stalled.seconds,
                baseline.seconds);
}

// A headless run told to stop (SIGTERM) ends as a quit does: exit code 0, with its dump.
TEST(Quit, AStopSignalEndsAHeadlessRunWithItsDump) {
    TempDir dir;
    const std::string log = (dir.Path() / "log.txt").string();
    const std::string dump = (dir.Path() / "dump.json").string();
    std::vector<std::string> args{GAME_EXECUTABLE, "--headless", "--realtime", "--frames", "100000",
                                  "--data-dir", (dir.Path() / "data").string(), "--dump-state", dump};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, GAME_EXECUTABLE, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);
    // The frames run once the splash traces its start.
    const auto start = std::chrono::steady_clock::now();
    auto running = [&] {
        std::ifstream in(log);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text.find("[Trace] ") != std::string::npos;
    };
    while (!running() && std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::kill(pid, SIGTERM);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(90)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            FAIL() << "the run did not stop";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(dump);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"frame\""), std::string::npos);
}

}  // namespace
