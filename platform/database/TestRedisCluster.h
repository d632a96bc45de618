#pragma once

// A private Redis Cluster for tests and benchmarks: three primaries and three
// replicas on free loopback ports, started by config/redis/start-cluster.sh in
// a temporary folder, with the game's users (random passwords) and functions.
// A guard process stops the nodes when this process ends, however it ends.

#include <sys/types.h>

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
    // Stops every node (SIGTERM) and waits.
    void Stop();
    // Ends one node with SIGKILL.
    void Kill(int node);
    pid_t Pid(int node) const;
    int Port(int node) const { return base_ + node; }
    bool Running() const { return running_; }
    // "redis+cluster://127.0.0.1:P0,127.0.0.1:P1,127.0.0.1:P2": logs in as
    // the game's user when the password is set in the settings (GameUser()).
    std::string Url() const;
    const std::string& GamePassword() const { return gamePassword_; }
    const std::string& AdminPassword() const { return adminPassword_; }
    // Runs redis-cli as admin against one node; its output.
    std::string Cli(int node, const std::string& args) const;
    const std::filesystem::path& Folder() const { return dir_; }

  private:
    std::string Env() const;

    std::filesystem::path dir_;
    int base_ = 0;
    bool running_ = false;
    std::string gamePassword_;
    std::string adminPassword_;
    int guardFd_ = -1;
    pid_t guard_ = -1;
};

}  // namespace platform
