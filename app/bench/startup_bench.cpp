// Start-up of the real game binary for a returning player, headless: from process start to
// the first frame the menu takes input (--stop-at-menu ends the run there).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "player/profile/Profile.h"
#include "framework/save/CipherSettings.h"

// POSIX leaves this declaration to the program; no header is required to provide it.
extern char** environ;

namespace {

// Returns the folder with the saved profile, or an empty path when saving failed. The process id
// in the name keeps benchmarks running side by side apart, and a leftover folder of the same name
// is cleared first.
std::filesystem::path PrepareReturningPlayer() {
    const auto dir = std::filesystem::temp_directory_path() / ("startup_bench_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    engine::Application::SetPersistentDataPath(dir);
    // One pair for this process and the game it starts (the game reads the same variables).
    setenv("GAME_SAVE_PASSPHRASE", "startup-bench-passphrase-32chars", 1);
    setenv("GAME_SAVE_IV", "1234567890123456", 1);
    if (auto pair = CipherSettings::FromEnvironment()) CipherSettings::Set(*pair);
    Profile p(1);
    p.NewProfile = false;
    p.User = VelmorUser("bench", "Guest 0007");
    p.CurrentRank(3);
    p.GDPRAnswer = GDPRAnswerEnum::AnswerYes;
    p.Currency.emplace();
    p.Currency->Add("Money", 500);
    if (!p.Save()) return {};
    return dir;
}

// Gives the game's exit code, or -1 when it could not be started or was ended by a signal.
int RunGameBinary(const std::filesystem::path& data) {
    std::vector<std::string> args{GAME_BINARY, "--headless", "--frames", "2000", "--stop-at-menu",
                                  "--data-dir", data.string()};
    // These pointers lead into the strings of `args`, which must stay unchanged until the spawn;
    // the closing null marks the end of the list.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Passing environ hands the child the variables set with setenv above. Failure comes back as
    // the return value, not through errno.
    const int rc = posix_spawn(&pid, GAME_BINARY, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The profile is prepared once, outside the timed part. The iterations share its folder, so
// whatever one run writes there is present for the next.
void BM_StartUpToTheMenu(benchmark::State& state) {
    setenv("GAME_EU_USER", "0", 1);
    const auto data = PrepareReturningPlayer();
    if (data.empty()) {
        state.SkipWithError("the returning player's profile could not be saved");
        return;
    }
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (RunGameBinary(data) != 0) {
            state.SkipWithError("the game did not reach the menu");
            break;
        }
        // The time spans the spawn up to the child's exit, so process shutdown counts too.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    std::filesystem::remove_all(data);
}
// Each repetition calls the function anew with a fresh folder: 3 iterations times 5 repetitions
// make 15 launches, reported only as aggregates.
BENCHMARK(BM_StartUpToTheMenu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
