#include "platform/database/TestRedisServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <thread>

extern char** environ;

namespace platform {

namespace {

constexpr int kTestServerPortBegin = 2000;
constexpr int kTestServerPortEnd = 10000;

// A free port below the range the kernel hands out to outgoing connections and to
// servers bound to port 0 (and below the test clusters' ports): while a server is stopped
// for a restart, no connection elsewhere on the machine can take its port.
int FreeLoopbackPort() {
    const int top = std::min(kTestServerPortEnd, TestRedisServer::EphemeralPorts().first);
    std::random_device rd;
    std::mt19937 rng(rd() ^ static_cast<unsigned>(getpid()));
    for (int tries = 0; tries < 500 && top > kTestServerPortBegin; ++tries) {
        const int port = kTestServerPortBegin + static_cast<int>(rng() % (top - kTestServerPortBegin));
        if (TestRedisServer::PortFree(port)) return port;
    }
    return 0;
}

bool Answers(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    if (ok) {
        const char ping[] = "PING\r\n";
        ok = write(fd, ping, sizeof(ping) - 1) == static_cast<ssize_t>(sizeof(ping) - 1);
        char buf[16] = {};
        ok = ok && read(fd, buf, sizeof(buf) - 1) > 0 && buf[0] == '+';
        // -NOAUTH or -LOADING: up but not serving this client yet.
        if (!ok && buf[0] == '-' && std::string(buf).rfind("-NOAUTH", 0) == 0) ok = true;
    }
    close(fd);
    return ok;
}

}  // namespace

std::filesystem::path TestRedisServer::ConfigDir() {
    return GAME_REDIS_CONFIG_DIR;
}

bool TestRedisServer::PortFree(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    close(fd);
    return ok;
}

std::pair<int, int> TestRedisServer::EphemeralPorts() {
    std::pair<int, int> range{32768, 60999};  // the kernel's default
    std::ifstream in("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 0, high = 0;
    if (in >> low >> high && low > 0 && high >= low) range = {low, high};
    return range;
}

bool TestRedisServer::Available() {
    return std::system("command -v redis-server >/dev/null 2>&1") == 0;
}

TestRedisServer::TestRedisServer(std::string extraConfig) : extra_(std::move(extraConfig)) {
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() /
           ("game-redis-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
    port_ = FreeLoopbackPort();
}

TestRedisServer::~TestRedisServer() {
    Stop();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

bool TestRedisServer::Start() {
    if (pid_ > 0) return true;
    auto conf = dir_ / "redis.conf";
    {
        std::ofstream out(conf);
        out << extra_ << "\n"
            << "port " << port_ << "\n"
            << "bind 127.0.0.1\n"
            << "protected-mode yes\n"
            << "dir " << dir_.string() << "\n"
            << "appendonly yes\n"
            << "appendfsync everysec\n"
            << "save \"\"\n"
            << "daemonize no\n"
            << "logfile " << (dir_ / "redis.log").string() << "\n"
            << after_ << "\n";
    }
    std::string confPath = conf.string();
    char arg0[] = "redis-server";
    char* argv[] = {arg0, confPath.data(), nullptr};
    if (posix_spawnp(&pid_, "redis-server", nullptr, nullptr, argv, environ) != 0) {
        pid_ = -1;
        return false;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Answers(port_)) {
            if (!loadFunctions_) return true;
            // The same script the operator runs; the secret stays in the folder.
            std::string cmd = "GAME_REDIS_ADMIN_USER='" + adminUser_ +
                              "' GAME_REDIS_ADMIN_PASSWORD='" + adminPassword_ + "' '" +
                              (ConfigDir() / "load-functions.sh").string() + "' 127.0.0.1 " +
                              std::to_string(port_) + " '" + (dir_ / "integrity.secret").string() +
                              "' >>'" + (dir_ / "load.log").string() + "' 2>&1";
            // A server still loading its append-only file refuses: try again.
            if (std::system(cmd.c_str()) == 0) return true;
        }
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Stop();
    return false;
}

void TestRedisServer::Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

void TestRedisServer::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
}

}  // namespace platform
