// Headless runs of the game binary with the same arguments and data give the same state
// dump and screenshot: two runs one after the other, and twenty of a long match against
// the computer at once, half of them on one busy core.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/GameRun.h"
#include "engine/gfx/Random.h"

namespace fs = std::filesystem;

namespace {
using gametest::ReadText;

struct Outcome {
    std::string dump, shot;
};

Outcome RunGame(const fs::path& dir, int frames, const std::string& extra = "") {
    fs::path data = dir / "data";
    fs::remove_all(data);
    fs::create_directories(data);
    // Both runs of a pair start their clocks at the same time: the dates they show agree.
    std::vector<std::string> args{"--headless", "--frames", std::to_string(frames), "--clock-start", "1798000000"};
    for (auto& w : gametest::Words(extra)) args.push_back(w);
    args.insert(args.end(),
                {"--data-dir", data.string(), "--dump-state", (dir / "dump.json").string(),
                 "--screenshot", (dir / "shot.png").string()});
    int rc = gametest::ExecGame(GAME_BINARY, args,
                                {.log = dir / "log.txt", .logOutput = true, .leakCheck = true});
    EXPECT_EQ(rc, 0) << ReadText(dir / "log.txt");
    return {ReadText(dir / "dump.json"), ReadText(dir / "shot.png")};
}
}  // namespace

// A new player's first match is the coach match, whose id (and so its board) comes from
// the device clock: the plain start is compared until then, and a match with a pinned id
// (the developer start against the computer) through its first turns.
TEST(GameBinary, TwoHeadlessRunsGiveTheSameDumpAndScreenshot) {
    fs::path dir = fs::temp_directory_path() / ("game_repeat_" + std::to_string(getpid()));
    fs::create_directories(dir);
    struct Case {
        int frames;
        std::string extra;
    };
    const std::string pinned = " --match computer --match-id repeat-check";
    for (const Case& c : {Case{20, ""}, Case{60, ""}, Case{20, pinned}, Case{60, pinned},
                          Case{600, pinned}}) {
        SCOPED_TRACE(std::to_string(c.frames) + c.extra);
        Outcome first = RunGame(dir, c.frames, c.extra);
        Outcome second = RunGame(dir, c.frames, c.extra);
        ASSERT_FALSE(first.dump.empty());
        ASSERT_FALSE(first.shot.empty());
        EXPECT_TRUE(first.dump == second.dump) << "the state dumps differ";
        EXPECT_TRUE(first.shot == second.shot) << "the screenshots differ";
    }
    fs::remove_all(dir);
}

// Draws outside a match's own seed (a tip among several, the computer opponent's profile
// when no player turns up, particles) come from the engine's shared generator: a headless
// run seeds it, so every run draws alike from its first frame on.
TEST(GameBinary, AHeadlessRunSeedsTheSharedGenerator) {
    const fs::path data = fs::temp_directory_path() / ("game_repeat_seed_" + std::to_string(getpid()));
    const std::vector<std::string> args{"--headless", "--frames", "30", "--data-dir", data.string()};
    fs::remove_all(data);
    ASSERT_EQ(gametest::RunAndReset(args), 0);
    const int first = engine::Random::Range(0, 1 << 30);
    engine::Random::InitState(12345);  // whatever state the process is in
    fs::remove_all(data);
    ASSERT_EQ(gametest::RunAndReset(args), 0);
    EXPECT_EQ(engine::Random::Range(0, 1 << 30), first);
    fs::remove_all(data);
}

namespace {

// The board's cells on a 1080x1920 screen, input origin bottom left: column c, row r from
// the top.
constexpr int kCellX0 = 132, kCellY0 = 1218, kCell = 136;

// A swipe every `step` frames from `from` to `to`, over every swap of the board but the
// bottom row's, visited in a stride so that neighbouring swipes are far apart. Swipes in
// the computer's turn or during an animation are ignored, as a player's would be.
std::string Swipes(int from, int to, int step) {
    struct Swap {
        int c, r, dc, dr;
    };
    std::vector<Swap> all;
    const int dirs[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
    for (int c = 0; c < 7; ++c)
        for (int r = 0; r < 6; ++r)
            for (const auto& d : dirs)
                if (c + d[0] >= 0 && c + d[0] < 7 && r + d[1] >= 0 && r + d[1] < 6)
                    all.push_back({c, r, d[0], d[1]});
    std::string out;
    std::size_t i = 0;
    for (int f = from; f + 3 < to; f += step, ++i) {
        const Swap& s = all[(i * 37) % all.size()];
        const int x = kCellX0 + kCell * s.c, y = kCellY0 - kCell * s.r;
        const int tx = x + kCell * s.dc, ty = y - kCell * s.dr;
        out += std::to_string(f) + " down " + std::to_string(x) + " " + std::to_string(y) + "\n";
        out += std::to_string(f + 1) + " move " + std::to_string((x + tx) / 2) + " " +
               std::to_string((y + ty) / 2) + "\n";
        out += std::to_string(f + 2) + " move " + std::to_string(tx) + " " + std::to_string(ty) + "\n";
        out += std::to_string(f + 3) + " up " + std::to_string(tx) + " " + std::to_string(ty) + "\n";
    }
    return out;
}

// The first processor this process may run on.
int FirstCpu() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) return c;
    return 0;
}

// Holds the calling thread (and the processes it starts) to one processor.
bool PinTo(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

// A thread that keeps one processor busy until it is destroyed.
class BusyLoop {
  public:
    explicit BusyLoop(int cpu)
        : thread_([this, cpu] {
              PinTo(cpu);
              volatile std::uint64_t spin = 0;
              while (!stop_.load(std::memory_order_relaxed)) spin = spin + 1;
          }) {}
    ~BusyLoop() {
        stop_ = true;
        thread_.join();
    }

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace

// A long match against the computer with scripted swipes on the player's turns: the
// computer's turns, its refused swap and the turn changes. Twenty runs at once, ten of them
// sharing one processor with a busy loop, end on the same dump and screenshot: the
// computer's decisions, the start-up's worker threads and the game's clocks follow the
// frames, never the machine's speed.
TEST(GameBinary, ALongMatchAgainstTheComputerRepeatsOnABusyMachine) {
    constexpr int kFrames = 1300, kRuns = 20, kPinned = 10, kFreeAtOnce = 5;
    const fs::path dir =
        fs::temp_directory_path() / ("game_repeat_load_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path input = dir / "swipes.txt";
    std::ofstream(input) << Swipes(250, kFrames, 23);

    std::vector<Outcome> outcomes(kRuns);
    std::vector<int> codes(kRuns, -1);
    auto run = [&](int i) {
        const fs::path own = dir / std::to_string(i);
        fs::create_directories(own / "data");
        const std::vector<std::string> args{
            "--headless", "--frames", std::to_string(kFrames), "--clock-start", "1798000000", "--match", "computer",
            "--match-id", "repeat-8", "--input", input.string(),
            "--data-dir", (own / "data").string(), "--dump-state", (own / "dump.json").string(),
            "--screenshot", (own / "shot.png").string()};
        codes[static_cast<std::size_t>(i)] = gametest::ExecGame(
            GAME_BINARY, args, {.log = own / "log.txt", .logOutput = true, .leakCheck = true});
        outcomes[static_cast<std::size_t>(i)] = {ReadText(own / "dump.json"),
                                                 ReadText(own / "shot.png")};
    };
    {
        const int cpu = FirstCpu();
        BusyLoop busy(cpu);
        std::vector<std::thread> pinned;
        for (int i = 0; i < kPinned; ++i)
            pinned.emplace_back([&, i] {
                EXPECT_TRUE(PinTo(cpu));
                run(i);
            });
        for (int first = kPinned; first < kRuns; first += kFreeAtOnce) {
            std::vector<std::thread> batch;
            for (int i = first; i < std::min(first + kFreeAtOnce, kRuns); ++i)
                batch.emplace_back(run, i);
            for (auto& t : batch) t.join();
        }
        for (auto& t : pinned) t.join();
    }
    // Runs that end alike are counted together: one group when the match repeats.
    std::map<std::pair<std::string, std::string>, std::vector<int>> groups;
    for (int i = 0; i < kRuns; ++i) {
        const auto& o = outcomes[static_cast<std::size_t>(i)];
        EXPECT_EQ(codes[static_cast<std::size_t>(i)], 0)
            << "run " << i << ": " << ReadText(dir / std::to_string(i) / "log.txt");
        EXPECT_FALSE(o.dump.empty()) << "run " << i;
        EXPECT_FALSE(o.shot.empty()) << "run " << i;
        groups[{o.dump, o.shot}].push_back(i);
    }
    std::string report;
    for (const auto& [outcome, runs] : groups) {
        report += "\n  runs";
        for (int i : runs) report += " " + std::to_string(i) + (i < kPinned ? "*" : "");
    }
    EXPECT_EQ(groups.size(), 1u) << "the runs end in " << groups.size()
                                 << " different ways (* held to one busy processor):" << report;
    // The match got going: the turn went round, and both sides scored.
    const auto dump = nlohmann::json::parse(outcomes.front().dump, nullptr, false);
    ASSERT_FALSE(dump.is_discarded());
    const nlohmann::json screen = gametest::RequireComponent(dump, "InGameUIController");
    EXPECT_GE(screen.value("round", 0), 2);
    EXPECT_GT(screen.value("points", std::vector<int>{0, 0}).at(0), 0);
    EXPECT_GT(screen.value("points", std::vector<int>{0, 0}).at(1), 0);
    if (groups.size() == 1) fs::remove_all(dir);
}
