#pragma once

// A private redis-server for tests and benchmarks: a free loopback port (below the
// kernel's ephemeral range, so a restart finds it free), its own temporary folder,
// append-only persistence, the game's server functions (loaded by
// config/redis/load-functions.sh, with a secret kept in the folder), stopped when
// destroyed.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>

namespace platform {

class TestRedisServer {
  public:
    // extraConfig goes before the generated lines (which win), extraAfter
    // after them.
    explicit TestRedisServer(std::string extraConfig = {});
    void SetExtraAfter(std::string lines) { after_ = std::move(lines); }
    // The login that loads the functions (none: the default user).
    void SetAdmin(std::string user, std::string password) {
        adminUser_ = std::move(user);
        adminPassword_ = std::move(password);
    }
    void SetLoadFunctions(bool load) { loadFunctions_ = load; }
    // Runs with the shipped logins (config/redis/users.acl.template, random
    // passwords; the default user off): "admin" loads the functions, tests
    // log in as "accounts" or "matcher" (services, raw access to "game:"
    // keys), "newcomer", or players made through RedisAccessControl. The ACL
    // file is written at the first Start and kept (with what ACL SAVE adds)
    // across restarts.
    void UseShippedLogins();
    // The password of a fixed login ("admin", "accounts", "matcher",
    // "newcomer") after UseShippedLogins.
    std::string Password(const std::string& user) const;
    ~TestRedisServer();

    // Starts the server (again, same port and folder); false when it did not
    // answer within a few seconds or its functions could not be loaded.
    bool Start();
    void Stop();
    // Ends the server with SIGKILL: nothing is flushed or saved.
    void Kill();
    pid_t Pid() const { return pid_; }
    // config/redis in the source tree.
    static std::filesystem::path ConfigDir();
    bool Running() const { return pid_ > 0; }
    int Port() const { return port_; }
    std::string Url() const { return "redis://127.0.0.1:" + std::to_string(port_); }
    const std::filesystem::path& Folder() const { return dir_; }
    static bool Available();  // redis-server is installed
    // The ports the kernel picks for outgoing connections and port 0, first to last.
    static std::pair<int, int> EphemeralPorts();
    // Whether a TCP port on 127.0.0.1 can be bound now (the test clusters' ports too).
    static bool PortFree(int port);

  private:
    std::filesystem::path dir_;
    std::string extra_;
    std::string after_;
    std::string adminUser_;
    std::string adminPassword_;
    bool loadFunctions_ = true;
    bool shippedLogins_ = false;
    std::string accountsPassword_, matcherPassword_, newcomerPassword_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace platform
