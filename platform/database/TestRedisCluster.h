#pragma once

// A private Redis Cluster for tests and benchmarks: three primaries and three
// replicas on free loopback ports, started by config/redis/start-cluster.sh in
// a temporary folder, with the game's users (random passwords) and functions.
// A guard process stops the nodes when this process ends, however it ends.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace platform {

class TestRedisCluster {
  public:
    static constexpr int kNodes = 6;

    TestRedisCluster();
    ~TestRedisCluster();
    TestRedisCluster(const TestRedisCluster&) = delete;
    TestRedisCluster& operator=(const TestRedisCluster&) = delete;

    // One cluster for the whole test binary, started on first use (null when
    // it could not be started), stopped when the binary exits.
    static TestRedisCluster* Shared();

    // Starts the nodes (again, with their data: the cluster keeps its shape);
    // false when it did not reach cluster_state:ok.
    bool Start();
    // Waits until no node saves in the background, rewrites its append-only
    // file or syncs with its primary (a new cluster's replicas do all of that
    // right after they join, and take disk and processor from the primaries
    // meanwhile); false when they were still at it after `budget`.
    // *busyNodes, when given, counts the nodes found at it on the first look.
    bool WaitQuiet(std::chrono::milliseconds budget, int* busyNodes = nullptr) const;
    // Stops every node (SIGTERM) and waits.
    void Stop();
    // Ends one node with SIGKILL.
    void Kill(int node);
    pid_t Pid(int node) const;
    int Port(int node) const { return base_ + node; }
    bool Running() const { return running_; }
    // "redis+cluster://127.0.0.1:P0,127.0.0.1:P1,127.0.0.1:P2"; a client
    // logs in with the user and password of its role set in the settings:
    // "matcher" or "accounts" (every "game:" key, the ACL: tests that act as a
    // service or need raw access), "newcomer", or a player's login made
    // through RedisAccessControl.
    std::string Url() const;
    const std::string& AccountsPassword() const { return accountsPassword_; }
    const std::string& MatcherPassword() const { return matcherPassword_; }
    const std::string& NewcomerPassword() const { return newcomerPassword_; }
    const std::string& AdminPassword() const { return adminPassword_; }
    // Runs redis-cli as admin against one node; its output.
    std::string Cli(int node, const std::string& args) const;
    const std::filesystem::path& Folder() const { return dir_; }

  private:
    std::string Env() const;

    std::filesystem::path dir_;
    int base_ = 0;
    bool running_ = false;
    std::string accountsPassword_;
    std::string matcherPassword_;
    std::string newcomerPassword_;
    std::string adminPassword_;
    int guardFd_ = -1;
    pid_t guard_ = -1;
};

}  // namespace platform
