/*
 * Forks a child that saves one record over and over, kills it at a random moment and checks that
 * the parent loads a complete and newer state. The files stay from round to round, so each child
 * counts on from what its predecessor left.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "framework/save/tests/SaveTestSupport.h"

namespace {

// A record whose fields all follow from Counter, so a mix of two saves shows.
void Fill(TestRecord& r, int counter) {
    r.Counter = counter;
    r.Name = "profile-" + std::to_string(counter);
    // The length moves between 500 and 1199, so successive files differ in size: counter 650 gives
    // 1150 items, counter 700 gives 500 again.
    r.Items.assign(static_cast<size_t>(500 + counter % 700), counter);
}

bool Consistent(const TestRecord& r) {
    if (r.Name != "profile-" + std::to_string(r.Counter)) return false;
    if (r.Items.size() != static_cast<size_t>(500 + r.Counter % 700)) return false;
    for (int v : r.Items)
        if (v != r.Counter) return false;
    return true;
}

// Child: continue from what loads, tell the parent after the first save, then
// save changing states until killed.
[[noreturn]] void SaveForever(int readyFd) {
    TestRecord start;
    int counter = start.Load().Counter;
    bool told = false;
    for (;;) {
        TestRecord r;
        Fill(r, ++counter);
        r.Save();
        if (!told) {
            const char byte = 1;
            (void)!::write(readyFd, &byte, 1);
            told = true;
        }
    }
}

using CrashSafetyTest = SaveTest;

TEST_F(CrashSafetyTest, KilledWhileSavingAlwaysLeavesASavedState) {
    std::mt19937 rng(12345);
    int lastSeen = 0;
    constexpr int kKills = 50;
    for (int round = 0; round < kKills; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            SaveForever(fds[1]);
        }
        ::close(fds[1]);
        char byte = 0;
        // Blocks until the child's first save is done. If the child dies earlier, the read answers
        // 0, because the parent has already closed its own write end.
        ASSERT_EQ(::read(fds[0], &byte, 1), 1) << "child never saved";
        ::close(fds[0]);
        ::usleep(std::uniform_int_distribution<useconds_t>(0, 8000)(rng));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));

        logs.clear();
        TestRecord fresh;
        const TestRecord loaded = fresh.Load();
        SCOPED_TRACE("round " + std::to_string(round));
        // Strictly greater holds even for an immediate kill: after a load of 12 the child saves 13
        // before it sends its byte.
        ASSERT_GT(loaded.Counter, lastSeen) << "defaults or an older state came back";
        ASSERT_TRUE(Consistent(loaded)) << "a mix of two saves";
        lastSeen = loaded.Counter;
    }
}

}  // namespace
