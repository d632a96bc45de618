#pragma once

// A private redis-server for tests and benchmarks: a free loopback port, its
// own temporary folder, append-only persistence, stopped when destroyed.

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace platform {

class TestRedisServer {
  public:
    // extraConfig goes before the generated lines (which win), extraAfter
    // after them.
    explicit TestRedisServer(std::string extraConfig = {});
    void SetExtraAfter(std::string lines) { after_ = std::move(lines); }
    ~TestRedisServer();

    // Starts the server (again, same port and folder); false when it did not
    // answer within a few seconds.
    bool Start();
    void Stop();
    bool Running() const { return pid_ > 0; }
    int Port() const { return port_; }
    std::string Url() const { return "redis://127.0.0.1:" + std::to_string(port_); }
    const std::filesystem::path& Folder() const { return dir_; }
    static bool Available();  // redis-server is installed

  private:
    std::filesystem::path dir_;
    std::string extra_;
    std::string after_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace platform
