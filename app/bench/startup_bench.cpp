// Start-up of the real game binary for a returning player: from process start to the first
// frame the home screen takes input (--stop-at-menu ends the run there).
//
// The returning player is made on the real road, once per run: a newcomer's walk through the
// tutorial is played with a finger in a child process (app/tests/TutorialWalk.h), and the
// script it wrote is replayed by the game binary from a fresh data folder. That folder is then
// started from again and again.
//
// Measured, in the same run:
//   - the game headless (frame-locked: the splash's timed waits cost frames, not seconds),
//     against the plainest program that starts and ends (startup_baseline --no-window);
//   - the plainest program opening the game's window and drawing one frame (SDL's offscreen
//     video driver), the floor of a windowed start. The windowed game itself is not measured
//     here: on a real clock its home screen opens with the day's pop-ups waiting for the
//     player, so "the home takes input" is not one frame it reaches by itself.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/tests/GameRun.h"
#include "app/tests/RoadStops.h"
#include "app/tests/TutorialWalk.h"
#include "menus/MenuController.h"
#include "gameflow/flow/GameFlow.h"
#include "progression/challengescreens/ChallengesPopUp.h"
#include "progression/chest/ChestPopUp.h"
#include "tutorial/screen/AvatarTip.h"

// POSIX leaves this declaration to the program; no header is required to provide it.
extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path Folder() { return fs::temp_directory_path() / ("startup_bench_" + std::to_string(::getpid())); }

// Runs a program to its end with its output dropped; its exit code (-1: it did not exit).
int Run(const std::string& program, std::vector<std::string> args, const std::vector<std::string>& env = {}) {
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
    envStrings.insert(envStrings.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

const ChallengesPopUp* Track() {
    const auto* track = engine::FindObjectOfType<ChallengesPopUp>();
    return track && track->gameObject()->ActiveInHierarchy() ? track : nullptr;
}

// The newcomer's road through the tutorial to the home screen, walked in a child process (the
// game leaves threads and statics behind in the process that ran it); the script and the frame
// the home screen was reached at go into the folder.
bool WalkTheTutorial(const fs::path& folder) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        tutorialwalk::Road road;
        road.Plan();
        tutorialwalk::ScriptFinger finger;
        tutorialwalk::Walk walk(finger, {.frameBudget = 3000});
        road.AddMatch(walk, 0);
        road.AddMatch(walk, 1);
        road.AddBoosterLesson(walk);
        road.AddMatch(walk, 2);
        // The tutorial's wins reach the challenge's first step, and the home screen's start-up
        // opens the track at every start while it waits: the player claims it (the chest shows
        // the coins and closes by itself), closes the track, then the avatar tip.
        walk.Add({"the challenge track, its first step waiting",
                  [] {
                      const ChallengesPopUp* track = Track();
                      return track && track->Interactable() && tutorialwalk::Ready(track->closeBtn.Get()) &&
                             !track->rewardsUI.empty() && track->rewardsUI.front().Get() &&
                             tutorialwalk::Ready(track->rewardsUI.front().Get()->button.Get());
                  },
                  [](tutorialwalk::Walk& w) {
                      if (auto p = tutorialwalk::CentreOf(Track()->rewardsUI.front().Get()->button.Get()->gameObject()))
                          w.Tap(*p);
                  }});
        walk.Add({"the track after the chest",
                  [] {
                      const ChallengesPopUp* track = Track();
                      const auto* chest = engine::FindObjectOfType<ChestPopUp>();
                      const Profile* p = GameFlow_Template::i()->Profile.get();
                      return track && track->Interactable() && tutorialwalk::Ready(track->closeBtn.Get()) && p &&
                             p->RewardsClaimed().size() == 1 && !(chest && chest->gameObject()->ActiveInHierarchy());
                  },
                  [](tutorialwalk::Walk& w) {
                      if (auto p = tutorialwalk::CentreOf(Track()->closeBtn.Get()->gameObject())) w.Tap(*p);
                  }});
        walk.Add({"the avatar tip over the home screen",
                  [] {
                      const auto* tip = engine::FindObjectOfType<AvatarTipController>();
                      return tip && tip->Showing();
                  },
                  [](tutorialwalk::Walk& w) { w.Escape(); }});
        walk.Add({"the home screen takes input",
                  [] {
                      auto* menu = engine::FindObjectOfType<MenuController>();
                      nlohmann::json state = nlohmann::json::object();
                      if (menu) menu->DumpState(state);
                      return state.value("play", false);
                  },
                  [](tutorialwalk::Walk&) {}});
        const int rc = tutorialwalk::RunWalk(walk, (folder / "walk").string(), {}, {}, 40000);
        if (rc != 0 || !walk.Finished() || walk.reachedFrame.empty()) ::_exit(3);
        std::ofstream(folder / "road.txt") << finger.Script();
        std::ofstream(folder / "road.frames") << walk.reachedFrame.back();
        ::_exit(0);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The returning player's data folder, made once; empty with `why` when it could not be made.
const fs::path& ReturningPlayer(std::string& why) {
    static std::string error;
    static const fs::path data = [] {
        const fs::path folder = Folder();
        fs::remove_all(folder);
        fs::create_directories(folder);
        if (!WalkTheTutorial(folder)) {
            error = "the tutorial's walk did not reach the home screen";
            return fs::path();
        }
        long frames = 0;
        std::ifstream(folder / "road.frames") >> frames;
        const fs::path out = folder / "data";
        // The game binary replays the finger's script from a fresh folder, a little past home.
        if (Run(GAME_BINARY, {"--headless", "--frames", std::to_string(frames + 120), "--data-dir", out.string(),
                              "--input", (folder / "road.txt").string()}) != 0) {
            error = "the game binary did not replay the tutorial's road";
            return fs::path();
        }
        // The folder now starts at the home screen: checked on the game's own dump.
        const fs::path dump = folder / "check.json";
        if (Run(GAME_BINARY, {"--headless", "--frames", "3000", "--stop-at-menu", "--data-dir", out.string(),
                              "--dump-state", dump.string()}) != 0) {
            error = "the returning player's run failed";
            return fs::path();
        }
        const nlohmann::json state = gametest::LoadDump(dump);
        // --stop-at-menu ended the run at the home screen's first frame that takes input.
        if (state.value("frame", 3000) >= 3000) {
            error = "the returning player's home screen never took input by itself";
            return fs::path();
        }
        if (state.value("activeScene", std::string()) != "Menu" ||
            gametest::RequireComponent(state, "GameFlow_Template").value("tutorialStep", -1) != 4) {
            error = "the replayed road does not start at the home screen past the tutorial";
            return fs::path();
        }
        return out;
    }();
    why = error;
    return data;
}

const std::vector<std::string> kWindowEnv = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};

template <class F>
void Measure(benchmark::State& state, F run) {
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (run() != 0) {
            state.SkipWithError("the run did not end well");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
}

void BM_Baseline_BareWindowOneFrame(benchmark::State& state) {
    Measure(state, [] { return Run(BASELINE_BINARY, {}, kWindowEnv); });
}

void BM_Baseline_ProcessStartAndEnd(benchmark::State& state) {
    Measure(state, [] { return Run(BASELINE_BINARY, {"--no-window"}); });
}

void BM_GameHeadlessToHome(benchmark::State& state) {
    std::string why;
    const fs::path& data = ReturningPlayer(why);
    if (data.empty()) return state.SkipWithError(why.c_str());
    Measure(state, [&] {
        return Run(GAME_BINARY, {"--headless", "--frames", "3000", "--stop-at-menu", "--data-dir", data.string()});
    });
}

BENCHMARK(BM_Baseline_BareWindowOneFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)
    ->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Baseline_ProcessStartAndEnd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_GameHeadlessToHome)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(Folder());
    return 0;
}
