/*
 * Keeps the process-wide settings in this file's globals and answers questions about the platform.
 * The two folders and the URL opener share one mutex, while the frame rate, quit flag and
 * reachability override are atomics that need no lock. A folder is worked out on first request and
 * then kept, unless a setter has put one in place. OpenURL first filters the address, then hands
 * it to the installed opener or to a child process that a background thread waits for.
 */
#include "engine/Application.h"

#include "engine/Resources.h"

#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <thread>

#include "engine/Log.h"
#include "engine/ThreadName.h"

extern char** environ;

namespace engine {
namespace {

std::mutex g_mutex;
std::filesystem::path g_data;
std::filesystem::path g_cache;
std::atomic<int> g_targetFrameRate{60};
std::atomic<bool> g_quit{false};
// -1 means no override. Values from 0 up are cast to NetworkReachability.
std::atomic<int> g_reachabilityOverride{-1};
Application::UrlOpener g_opener;

// An environment variable that is set but empty counts as missing. With no XDG variable,
// HOME=/home/me and the suffix .local/share, the result is /home/me/.local/share/matchduel.
std::filesystem::path FromEnvOrHome(const char* xdgVar, const char* homeSuffix) {
    if (const char* xdg = std::getenv(xdgVar); xdg && *xdg)
        return std::filesystem::path(xdg) / "matchduel";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / homeSuffix / "matchduel";
    return std::filesystem::temp_directory_path() / "matchduel";
}

// The caller must hold g_mutex, since the slot is a shared global. The folder is created again on
// each call if it has vanished. A failure to create it is not reported and the path is returned
// all the same; FolderWritable gives the real answer.
const std::filesystem::path& Ensure(std::filesystem::path& slot, const char* xdgVar,
                                    const char* homeSuffix) {
    if (slot.empty()) slot = FromEnvOrHome(xdgVar, homeSuffix);
    std::error_code ec;
    std::filesystem::create_directories(slot, ec);
    return slot;
}

bool AllowedUrl(std::string_view url) {
    // Bytes are read as unsigned so that UTF-8 text, with values from 0x80 up, is not taken for
    // control characters below 0x20.
    for (unsigned char ch : url)
        if (ch < 0x20 || ch == 0x7f) return false;
    for (std::string_view scheme : {"https://", "http://", "mailto:"})
        if (url.size() > scheme.size() && url.substr(0, scheme.size()) == scheme) return true;
    // The game's own pages: a file inside the resource folder.
    constexpr std::string_view file = "file://";
    if (url.size() > file.size() && url.substr(0, file.size()) == file) {
        std::error_code ec;
        // Both paths are made canonical, which resolves links and ".." parts, so the comparison
        // below is between real locations. A file that does not exist gives an error and is
        // refused.
        const auto root = std::filesystem::canonical(Resources::Root(), ec);
        if (ec) return false;
        const auto path = std::filesystem::canonical(std::filesystem::path(url.substr(file.size())), ec);
        if (ec || !std::filesystem::is_regular_file(path, ec)) return false;
        // With the root /res, /res/pages/a.html becomes pages/a.html and passes, while /etc/x
        // becomes ../etc/x and its first part gives it away.
        const auto rel = path.lexically_relative(root);
        return !rel.empty() && *rel.begin() != "..";
    }
    return false;
}

}  // namespace

const std::filesystem::path& Application::PersistentDataPath() {
    std::lock_guard lock(g_mutex);
    return Ensure(g_data, "XDG_DATA_HOME", ".local/share");
}

void Application::SetPersistentDataPath(const std::filesystem::path& path) {
    std::lock_guard lock(g_mutex);
    // An empty path brings the default back, because the next request finds the slot empty and
    // works it out again.
    g_data = path;
}

const std::filesystem::path& Application::TemporaryCachePath() {
    std::lock_guard lock(g_mutex);
    return Ensure(g_cache, "XDG_CACHE_HOME", ".cache");
}

void Application::SetTemporaryCachePath(const std::filesystem::path& path) {
    std::lock_guard lock(g_mutex);
    g_cache = path;
}

bool Application::FolderWritable(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const auto probe = dir / (".write-check-" + std::to_string(::getpid()));
    // O_EXCL makes the call fail if the name is already there, so the unlink below only ever
    // removes a file made here.
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

int Application::TargetFrameRate() {
    return g_targetFrameRate;
}
void Application::SetTargetFrameRate(int framesPerSecond) {
    g_targetFrameRate = framesPerSecond;
}

void Application::Quit() {
    g_quit = true;
}
bool Application::QuitRequested() {
    return g_quit;
}
void Application::ResetQuit() {
    g_quit = false;
}

bool Application::OpenURL(std::string_view url) {
    if (!AllowedUrl(url)) {
        LogError("Application: refused to open URL '" + std::string(url.substr(0, 200)) +
                 "' (only http, https, mailto and the game's own pages)");
        return false;
    }
    std::string target(url);
    // The opener is copied under the lock and called outside it. One that itself calls
    // SetUrlOpener or asks for a folder would otherwise block on the mutex.
    UrlOpener opener;
    {
        std::lock_guard lock(g_mutex);
        opener = g_opener;
    }
    if (opener) return opener(target);
    // The URL is one argv entry: no shell ever sees it.
    std::string program = "xdg-open";
    char* argv[] = {program.data(), target.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns an error number, not -1. True from here on means that the opener was
    // started, not that a page was shown.
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
        LogError("Application: cannot start xdg-open to open '" + target + "'");
        return false;
    }
    // Reap it in the background so no zombie is left.
    StartNamedThread("url-reap", [pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

void Application::SetUrlOpener(UrlOpener opener) {
    std::lock_guard lock(g_mutex);
    g_opener = std::move(opener);
}

NetworkReachability Application::InternetReachability() {
    if (int o = g_reachabilityOverride; o >= 0) return static_cast<NetworkReachability>(o);
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return NetworkReachability::NotReachable;
    bool up = false;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // Entries without an address are legal in this list, so the null test must come before the
        // family is read.
        if (!a->ifa_addr || !(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK)) continue;
        int family = a->ifa_addr->sa_family;
        if (family == AF_INET || family == AF_INET6) up = true;
    }
    freeifaddrs(list);
    // The interface list does not tell a mobile connection apart, so the carrier value can come
    // only from the override.
    return up ? NetworkReachability::ReachableViaLocalAreaNetwork
              : NetworkReachability::NotReachable;
}

void Application::SetReachabilityOverride(int reachability) {
    g_reachabilityOverride = reachability;
}

}  // namespace engine
