/*
 * Drives a six-node Redis Cluster through shell scripts and redis-cli. The constructor fixes the
 * folder, passwords and base port for the object's lifetime, so every Start after a Stop finds the
 * same nodes and data. The nodes run as daemons, not as children of this process; they are reached
 * by port or through the pid files in the folder. Their cleanup hangs on a pipe: a guard shell
 * blocks on the read end, and the write end closes when this object or the whole process goes.
 */
#include "platform/database/TestRedisCluster.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <thread>

#include "platform/database/TestRedisServer.h"

extern char** environ;

namespace platform {

namespace {

// Uses one draw per digit; 16 divides the generator's range evenly, so every digit is equally
// likely.
std::string RandomHex(std::mt19937_64& rng) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 32; ++i) s.push_back(digits[rng() % 16]);
    return s;
}

}  // namespace

TestRedisCluster::TestRedisCluster() {
    std::random_device rd;
    std::mt19937_64 rng((static_cast<std::uint64_t>(rd()) << 32) ^ rd() ^ getpid());
    dir_ = std::filesystem::temp_directory_path() /
           ("game-cluster-" + std::to_string(getpid()) + "-" + std::to_string(rng() % 1000000));
    accountsPassword_ = RandomHex(rng);
    matcherPassword_ = RandomHex(rng);
    newcomerPassword_ = RandomHex(rng);
    adminPassword_ = RandomHex(rng);
    // Six client ports and their bus ports (+10000), all free, and all below the range the
    // kernel hands out to outgoing connections and to servers bound to port 0: while the
    // nodes are stopped for a restart, nothing else on the machine can take their ports.
    for (int tries = 0; tries < 200 && base_ == 0; ++tries) {
        // Bases run from 10000 to 21999, so the highest client port is 22004 and the highest bus
        // port 32004, under Linux's usual ephemeral start of 32768.
        int base = 10000 + static_cast<int>(rng() % 12000);
        bool free = true;
        for (int i = 0; i < kNodes && free; ++i)
            free = TestRedisServer::PortFree(base + i) &&
                   TestRedisServer::PortFree(base + i + 10000);
        // After 200 failed tries base_ stays 0, which Start takes as a refusal.
        if (free) base_ = base;
    }
}

TestRedisCluster::~TestRedisCluster() {
    Stop();
    if (guardFd_ >= 0) {
        // The guard stops whatever still runs and removes the folder.
        close(guardFd_);
        int status = 0;
        // Waiting here reaps the guard and lets its rm -rf finish before the removal below walks
        // the same folder.
        waitpid(guard_, &status, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    std::filesystem::remove(dir_.string() + ".log", ec);
}

// The static is initialized once, so a failed start is remembered as null and later calls do not
// retry.
TestRedisCluster* TestRedisCluster::Shared() {
    static std::unique_ptr<TestRedisCluster> cluster = [] {
        if (!TestRedisServer::Available()) return std::unique_ptr<TestRedisCluster>();
        auto c = std::make_unique<TestRedisCluster>();
        if (!c->Start()) c.reset();
        return c;
    }();
    return cluster.get();
}

// The trailing space lets the result stand directly before a command, which alone gets these
// variables.
std::string TestRedisCluster::Env() const {
    // Hex passwords: safe between single quotes.
    return "GAME_REDIS_ADMIN_PASSWORD='" + adminPassword_ + "' GAME_REDIS_ACCOUNTS_PASSWORD='" +
           accountsPassword_ + "' GAME_REDIS_MATCHER_PASSWORD='" + matcherPassword_ +
           "' GAME_REDIS_NEWCOMER_PASSWORD='" + newcomerPassword_ + "' ";
}

bool TestRedisCluster::Start() {
    if (running_) return true;
    if (base_ == 0) return false;
    const auto config = TestRedisServer::ConfigDir();
    if (guardFd_ < 0) {
        // Reads until this process is gone, then stops the nodes.
        int fds[2];
        // Close-on-exec matters: a node that inherited the write end would hold the pipe open, and
        // the guard would never see its end.
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        // The guard ignores signals sent to the whole process group, such as Ctrl-C, so it
        // outlives this process long enough to clean up. The read returns at end of file, which
        // comes even after a SIGKILL.
        std::string script = "trap '' TERM INT HUP; read -r _; '" + (config / "stop-cluster.sh").string() + "' '" +
                             dir_.string() + "' >/dev/null 2>&1; rm -rf '" + dir_.string() + "' '" +
                             dir_.string() + ".log'";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The copy on descriptor 0 loses the close-on-exec flag, so the shell keeps it as its
        // standard input.
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
        char sh[] = "sh", dashC[] = "-c";
        char* argv[] = {sh, dashC, script.data(), nullptr};
        int rc = posix_spawnp(&guard_, "sh", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[0]);
        if (rc != 0) {
            close(fds[1]);
            return false;
        }
        guardFd_ = fds[1];
    }
    std::string cmd = Env() + "'" + (config / "start-cluster.sh").string() + "' '" +
                      dir_.string() + "' " + std::to_string(base_) + " >>'" +
                      dir_.string() + ".log' 2>&1";
    // A busy machine can miss one of the script's waits; the nodes are stopped and the
    // same folder started once more (a restart keeps the cluster's data and slots).
    for (int attempt = 0; attempt < 2 && !running_; ++attempt) {
        running_ = std::system(cmd.c_str()) == 0;
        if (!running_) Stop();
    }
    return running_;
}

bool TestRedisCluster::WaitQuiet(std::chrono::milliseconds budget, int* busyNodes) const {
    const auto deadline = std::chrono::steady_clock::now() + budget;
    bool first = true;
    while (true) {
        int busy = 0;
        for (int node = 0; node < kNodes; ++node) {
            const std::string info = Cli(node, "INFO persistence") + Cli(node, "INFO replication");
            bool quiet = !info.empty();
            for (const char* field : {"rdb_bgsave_in_progress:", "aof_rewrite_in_progress:",
                                      "aof_rewrite_scheduled:", "master_sync_in_progress:"}) {
                auto at = info.find(field);
                // A replica alone reports master_sync_in_progress, so a missing field counts as
                // quiet.
                if (at != std::string::npos && info.compare(at + std::strlen(field), 1, "0") != 0)
                    quiet = false;
            }
            if (!quiet) ++busy;
        }
        if (first && busyNodes) *busyNodes = busy;
        first = false;
        if (busy == 0) return true;
        // Checked after a full look, so even a zero budget examines every node once.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void TestRedisCluster::Stop() {
    if (!std::filesystem::exists(dir_)) return;
    std::string cmd = "'" + (TestRedisServer::ConfigDir() / "stop-cluster.sh").string() + "' '" +
                      dir_.string() + "' >/dev/null 2>&1";
    [[maybe_unused]] int rc = std::system(cmd.c_str());
    running_ = false;
}

// Gives -1 when the pid file cannot be opened.
pid_t TestRedisCluster::Pid(int node) const {
    std::ifstream in(dir_ / ("node-" + std::to_string(Port(node))) / "redis.pid");
    pid_t pid = -1;
    in >> pid;
    return pid;
}

// Leaves running_ as it was, so Start does nothing until Stop has been called.
void TestRedisCluster::Kill(int node) {
    pid_t pid = Pid(node);
    // A pid of 0 or -1 must not reach kill, which would signal this process group or every process
    // it may signal.
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    // Not our child (the node daemonized): wait until it is gone.
    for (int i = 0; i < 500 && kill(pid, 0) == 0; ++i) usleep(10000);
}

// Names just nodes 0 to 2: base 12000 gives ports 12000, 12001 and 12002.
std::string TestRedisCluster::Url() const {
    return "redis+cluster://127.0.0.1:" + std::to_string(Port(0)) + ",127.0.0.1:" +
           std::to_string(Port(1)) + ",127.0.0.1:" + std::to_string(Port(2));
}

// The shell splits args into words, so the caller quotes special characters. Error text is mixed
// into the result, which is empty if the shell cannot be started.
std::string TestRedisCluster::Cli(int node, const std::string& args) const {
    std::string cmd = "REDISCLI_AUTH='" + adminPassword_ +
                      "' redis-cli --no-auth-warning --user admin -h 127.0.0.1 -p " +
                      std::to_string(Port(node)) + " " + args + " 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        std::array<char, 4096> buf;
        size_t n;
        while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
        pclose(p);
    }
    return out;
}

}  // namespace platform
