/*
 * Runs one redis-server child process for a test: the constructor picks a folder and a port, Start
 * writes the configuration, spawns the server and polls until it answers, and Stop or Kill ends
 * and reaps it. pid_ carries the state between them: above zero a child is held, -1 means none, so
 * a second Start or Stop returns at once. Folder and port stay fixed for the object's life, so a
 * later Start finds the same data at the same address. Logins and extra lines are read when Start
 * writes the files, so they must be set before it.
 */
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
#include <sstream>
#include <thread>

#include <openssl/evp.h>

extern char** environ;

namespace platform {

namespace {

constexpr int kTestServerPortBegin = 2000;
constexpr int kTestServerPortEnd = 10000;

// A free port below the range the kernel hands out to outgoing connections and to
// servers bound to port 0 (and below the test clusters' ports): while a server is stopped
// for a restart, no connection elsewhere on the machine can take its port.
int FreeLoopbackPort() {
    // With the kernel's default range top is 10000 and the picks run from 2000 to 9999. Where the
    // range starts at or below 2000 the loop never runs and the result is 0.
    const int top = std::min(kTestServerPortEnd, TestRedisServer::EphemeralPorts().first);
    std::random_device rd;
    std::mt19937 rng(rd() ^ static_cast<unsigned>(getpid()));
    for (int tries = 0; tries < 500 && top > kTestServerPortBegin; ++tries) {
        const int port = kTestServerPortBegin + static_cast<int>(rng() % (top - kTestServerPortBegin));
        if (TestRedisServer::PortFree(port)) return port;
    }
    return 0;
}

// Sends an inline PING on a fresh connection. "+PONG" counts as up, and so does "-NOAUTH", which a
// server with the default user off gives; "-LOADING" does not, so Start keeps polling.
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
        // Reads one byte less than the zeroed buffer holds, so the text stays terminated for the
        // std::string below.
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

// Tries a real bind and gives the port up again at once, so the answer holds only for this moment.
// SO_REUSEADDR is not set, so on Linux a port with connections in TIME_WAIT counts as taken too.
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
    // A file that is missing or makes no sense leaves the default range in place.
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
    // The server must be gone before its folder is removed, since it writes its log and
    // append-only file there. The error_code keeps the destructor from throwing.
    Stop();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

namespace {

// 32 hex digits, so a password can stand between single quotes in the shell command of Start.
std::string RandomHex() {
    std::random_device rd;
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 32; ++i) s.push_back(digits[rd() % 16]);
    return s;
}

// Lowercase hex, two digits a byte (0xa7 gives "a7"), 64 in all: the form in which a Redis ACL
// file holds a password.
std::string Sha256Of(const std::string& text) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), md, &n, EVP_sha256(), nullptr);
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < n; ++i) {
        out.push_back(digits[md[i] >> 4]);
        out.push_back(digits[md[i] & 15]);
    }
    return out;
}

}  // namespace

// Each call draws new passwords, but Start keeps a users.acl that exists, so call this once,
// before the first Start.
void TestRedisServer::UseShippedLogins() {
    shippedLogins_ = true;
    adminUser_ = "admin";
    adminPassword_ = RandomHex();
    accountsPassword_ = RandomHex();
    matcherPassword_ = RandomHex();
    newcomerPassword_ = RandomHex();
}

std::string TestRedisServer::Password(const std::string& user) const {
    if (user == "admin") return adminPassword_;
    if (user == "accounts") return accountsPassword_;
    if (user == "matcher") return matcherPassword_;
    if (user == "newcomer") return newcomerPassword_;
    return {};
}

bool TestRedisServer::Start() {
    if (pid_ > 0) return true;
    auto conf = dir_ / "redis.conf";
    const auto aclFile = dir_ / "users.acl";
    if (shippedLogins_ && !std::filesystem::exists(aclFile)) {
        std::ifstream in(ConfigDir() / "users.acl.template");
        std::stringstream ss;
        ss << in.rdbuf();
        std::string acl = ss.str();
        // Each search starts again from the front and still ends: a hex digest has no "@", so a
        // replacement can't bring a placeholder back.
        for (const auto& [name, password] :
             {std::pair{"@ADMIN_PASSWORD_SHA256@", adminPassword_},
              std::pair{"@ACCOUNTS_PASSWORD_SHA256@", accountsPassword_},
              std::pair{"@MATCHER_PASSWORD_SHA256@", matcherPassword_},
              std::pair{"@NEWCOMER_PASSWORD_SHA256@", newcomerPassword_}})
            for (auto at = acl.find(name); at != std::string::npos; at = acl.find(name))
                acl.replace(at, std::string(name).size(), Sha256Of(password));
        std::ofstream(aclFile) << acl;
    }
    {
        // The block closes the stream, so the file is complete before the server reads it.
        // "daemonize no" keeps the server a direct child, which waitpid needs.
        std::ofstream out(conf);
        out << extra_ << "\n"
            << "port " << port_ << "\n"
            << "bind 127.0.0.1\n"
            << "protected-mode yes\n"
            << "dir " << dir_.string() << "\n"
            << "appendonly yes\n"
            << "appendfsync always\n"  // as shipped: what was answered survives a kill
            << "save \"\"\n"
            << "daemonize no\n"
            << "logfile " << (dir_ / "redis.log").string() << "\n"
            << (shippedLogins_ ? "aclfile " + aclFile.string() + "\n" : std::string())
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
        // A server that exited by itself, on a bad setting for example, ends the wait early. It is
        // reaped here, so pid_ must be cleared: the system may give that number to another
        // process.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Time ran out: the child is stopped so that a later Start begins afresh.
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
    // Zero means still running. After ten seconds SIGKILL ends it, and the blocking waitpid leaves
    // no zombie.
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
