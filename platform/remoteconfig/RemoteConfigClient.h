#pragma once

// Our remote-configuration service client. It fetches one JSON document (an
// object of remote key -> value) from the URL of its settings, http(s) through
// libcurl or file:// (a relative file path is taken from the resources
// folder), and keeps the last activated values in the persistent-data folder
// ("remote_config_values.json"), so a later run without network still holds
// them. Values answer with their source: remote (activated), default (handed
// by the game) or static (unknown key).
//
//   auto& rc = platform::RemoteConfigClient::Instance();
//   rc.SetDefaults({{"LAST_APP_VERSION", int64_t{1}}, {"ADS", "{...}"}});
//   auto fetch = rc.FetchAsync(5.0);      // runs on a worker thread
//   ... once per frame: if (fetch->IsCompleted()) { if (fetch->Succeeded()) rc.ActivateFetched(); }
//   platform::ConfigValue v = rc.GetValue("ADS");

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace platform {

enum class ValueSource { Static = 0, Remote = 1, Default = 2 };

struct ConfigValue {
    std::string text;
    ValueSource source = ValueSource::Static;

    // Readings that may fail, as a real client's do.
    std::optional<bool> AsBool() const;
    std::optional<double> AsDouble() const;
    std::optional<int64_t> AsLong() const;
    std::vector<uint8_t> AsBytes() const { return {text.begin(), text.end()}; }
};

struct RemoteConfigClientSettings {
    std::string Url;               // http(s)://... or file://...
    double TimeoutSeconds = 10.0;  // network time-out of one fetch

    // "RemoteConfig/RemoteConfigClient.json" in the resources folder; the
    // environment variable "GAME_REMOTE_CONFIG_URL" replaces the URL.
    static RemoteConfigClientSettings Load();
};

// One fetch, completed on a worker thread.
class FetchTask {
  public:
    enum class Status { Running, Succeeded, Faulted, Cancelled };

    Status GetStatus() const { return status_.load(); }
    bool IsCompleted() const { return GetStatus() != Status::Running; }
    bool Succeeded() const { return GetStatus() == Status::Succeeded; }
    bool IsFaulted() const { return GetStatus() == Status::Faulted; }
    bool IsCanceled() const { return GetStatus() == Status::Cancelled; }
    std::string Error() const;

  private:
    friend class RemoteConfigClient;
    void Finish(Status status, std::string error);
    std::atomic<Status> status_{Status::Running};
    mutable std::mutex mutex_;
    std::string error_;
};

class RemoteConfigClient {
  public:
    using Default = std::variant<int64_t, std::string>;

    // The process-wide client; created with the shipped settings on first use.
    static RemoteConfigClient& Instance();
    // Replaces the process-wide client (tests, another source).
    static void Reset(RemoteConfigClientSettings settings);
    // Drops the process-wide client when the program ends: a fetch still running is
    // cancelled and its thread joined (Instance makes a new client if asked again).
    static void Shutdown();

    explicit RemoteConfigClient(RemoteConfigClientSettings settings);
    ~RemoteConfigClient();
    RemoteConfigClient(const RemoteConfigClient&) = delete;
    RemoteConfigClient& operator=(const RemoteConfigClient&) = delete;

    void SetDefaults(const std::map<std::string, Default>& defaults);
    void SetDeveloperMode(bool on) { developerMode_ = on; }
    bool DeveloperMode() const { return developerMode_; }

    // Fetches unless values fetched less than `cacheExpirySeconds` ago are held.
    std::shared_ptr<FetchTask> FetchAsync(double cacheExpirySeconds);
    // Makes the last fetched values active and keeps them for later runs; false
    // when nothing was fetched or the values did not change.
    bool ActivateFetched();

    // Keys of the active values and of the defaults, sorted.
    std::vector<std::string> Keys() const;
    ConfigValue GetValue(const std::string& key) const;

    // The file that keeps the activated values between runs.
    static std::filesystem::path ValuesFile();

  private:
    void LoadActivated();
    void SaveActivated() const;
    void RunFetch(std::shared_ptr<FetchTask> task);

    RemoteConfigClientSettings settings_;
    bool developerMode_ = false;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> defaults_;
    std::map<std::string, std::string> active_;
    std::optional<std::map<std::string, std::string>> fetched_;
    std::optional<std::chrono::steady_clock::time_point> lastFetch_;
    std::vector<std::thread> workers_;
    std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
};

// The document's key -> value texts (objects and arrays as their JSON text,
// numbers and booleans as written); nothing when it is not a JSON object or is
// nested deeper than engine::kMaxJsonDepth.
std::optional<std::map<std::string, std::string>> ParseRemoteDocument(const std::string& body,
                                                                      std::string& error);

}  // namespace platform
