// The threads of a returning player's run at the home screen: every thread the game started
// carries a name, and none of them waits for a service the run never called (the matcher
// before a search, the computer opponent before a match, the store's thread between jobs).
// Each run is a fresh child process, so what a thread inherited from this test never counts.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "app/tests/GameRun.h"
#include "app/tests/HomeFixture.h"
#include "engine/Engine.h"
#include "engine/Object.h"
#include "engine/tests/TempDir.h"
#include "framework/GEvents.h"
#include "menus/MenuController.h"

namespace {

namespace fs = std::filesystem;

struct Task {
    int tid;
    std::string name;
};

std::vector<Task> OwnThreads() {
    std::vector<Task> out;
    for (const auto& t : fs::directory_iterator("/proc/self/task")) {
        std::ifstream in(t.path() / "comm");
        std::string name;
        std::getline(in, name);
        out.push_back({std::stoi(t.path().filename().string()), name});
    }
    std::sort(out.begin(), out.end(), [](const Task& a, const Task& b) { return a.tid < b.tid; });
    return out;
}

// Runs fn in a child process; true when it exited with 0.
bool InChild(const std::function<int()>& fn) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) ::_exit(fn());
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Threads of services a returning player's home never calls on.
const std::set<std::string> kIdleServices = {"matcher", "bot", "store", "ads", "gate-check", "db-watch",
                                             "db-acl-save", "db-service", "url-reap", "share-reap"};

bool AnyIdleService(const std::vector<Task>& tasks) {
    return std::any_of(tasks.begin(), tasks.end(), [](const Task& t) { return kIdleServices.count(t.name) > 0; });
}

TEST(HomeThreads, EveryThreadIsNamedAndNoneWaitsForAServiceTheHomeNeverCalled) {
    TempDir dir;
    const fs::path data = dir.Path() / "data";
    ASSERT_TRUE(InChild([&] {
        hometest::MakeReturningPlayer(data, 3);
        return ::testing::Test::HasFailure() ? 1 : 0;
    })) << "the returning player was not made";

    // The home screen's run: once its play button takes input, the threads are read each frame
    // until the idle services' threads have gone (a thread ending its last job may still be
    // leaving); the last reading is written for this process.
    const fs::path report = dir.Path() / "threads.json";
    ASSERT_TRUE(InChild([&] {
        int token = 0, hook = 0;
        bool done = false;
        nlohmann::json out = {{"home", false}};
        GEvent_GF_SceneChange::RegisterListener(
            [&](GEvent_GF_SceneChange&) {
                if (hook != 0) return;
                hook = engine::Engine::Current().AddPhaseHook(engine::FramePhase::EndOfFrame, [&] {
                    if (done) return;
                    auto* menu = engine::FindObjectOfType<MenuController>();
                    nlohmann::json state = nlohmann::json::object();
                    if (menu) menu->DumpState(state);
                    if (!state.value("play", false)) return;
                    const auto tasks = OwnThreads();
                    out["home"] = true;
                    out["threads"] = nlohmann::json::array();
                    for (const auto& t : tasks) out["threads"].push_back({{"tid", t.tid}, {"name", t.name}});
                    if (!AnyIdleService(tasks)) done = true;
                });
            },
            &token);
        const int rc = gametest::RunWith({"--headless", "--frames", "2400", "--data-dir", data.string()});
        std::ofstream(report) << out.dump(1);
        return rc;
    })) << "the home screen's run did not end well";

    std::ifstream in(report);
    const nlohmann::json got = nlohmann::json::parse(in);
    ASSERT_TRUE(got.value("home", false)) << "the home screen never took input";
    const auto& threads = got["threads"];
    ASSERT_FALSE(threads.empty());
    // The main thread is the process's first task and carries the program's name; a thread
    // started without a name of its own inherits that name.
    const int pid = threads[0]["tid"];
    const std::string program = threads[0]["name"];
    std::set<std::string> names;
    for (const auto& t : threads) {
        const std::string name = t["name"];
        names.insert(name);
        if (t["tid"] == pid) continue;
        EXPECT_NE(name, program) << "thread " << t["tid"] << " has no name of its own";
        EXPECT_EQ(kIdleServices.count(name), 0u) << "the home screen keeps the thread \"" << name << "\" waiting";
    }
    // The services the home does use are there, under their names.
    EXPECT_EQ(names.count("db-client"), 1u) << got.dump();
}

}  // namespace
