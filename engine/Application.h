#pragma once

// Process-wide application facts and services.
//   auto file = engine::Application::PersistentDataPath() / "ProfileFile.dat";
//   engine::Application::SetTargetFrameRate(60);
//   engine::Application::OpenURL("https://example.org/terms");   // the desktop's browser
//   engine::Application::Quit();                                 // Engine::Run ends after this
//   frame

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class NetworkReachability {
    NotReachable,
    ReachableViaCarrierDataNetwork,
    ReachableViaLocalAreaNetwork
};

class Application {
  public:
    // The persistent-data folder (created on first use). Defaults to the
    // platform's per-user data folder; --data-dir or SetPersistentDataPath
    // replaces it.
    static const std::filesystem::path& PersistentDataPath();
    static void SetPersistentDataPath(const std::filesystem::path& path);
    static const std::filesystem::path& TemporaryCachePath();
    static void SetTemporaryCachePath(const std::filesystem::path& path);
    // Whether a file can be made in the folder, which is created when missing (a read-only
    // mount or missing rights say no; root's rights alone are not taken for it). Probes with a
    // ".write-check-<pid>" file it removes again.
    static bool FolderWritable(const std::filesystem::path& dir);

    static int TargetFrameRate();
    static void SetTargetFrameRate(int framesPerSecond);

    // Asks the frame loop to stop after the current frame (any thread).
    static void Quit();
    static bool QuitRequested();
    static void ResetQuit();

    // Opens an http(s) or mailto URL with the desktop's opener (xdg-open), the URL passed as a
    // single argument, never through a shell. Other schemes and URLs with control characters are
    // refused (false). A file URL is opened only when it names a file inside the resource folder
    // (the game's own pages). An opener installed with SetUrlOpener replaces the desktop's (tests,
    // headless runs).
    static bool OpenURL(std::string_view url);
    using UrlOpener = std::function<bool(const std::string& url)>;
    static void SetUrlOpener(UrlOpener opener);

    // Whether a network interface other than loopback is up with an address. A value set with
    // SetReachabilityOverride wins (tests, --offline).
    static NetworkReachability InternetReachability();
    static void SetReachabilityOverride(int reachability);  // -1 clears

    static bool IsMobilePlatform() { return false; }
};

}  // namespace engine
