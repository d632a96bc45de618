/*
 * Fetches a JSON document of settings on a worker thread and answers lookups from it, with the
 * game's defaults behind it. Values pass through two stages: a successful fetch only fills a
 * waiting set, and ActivateFetched makes that set the one lookups see and saves it for the next
 * start. The caller follows a fetch through its task object, whose status changes last. One mutex
 * guards the value sets shared by workers and readers; a separate one guards the process-wide
 * instance, whose destruction cancels and joins its workers.
 */
#include "platform/remoteconfig/RemoteConfigClient.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "engine/Application.h"
#include "engine/JsonLimits.h"
#include "engine/MainThread.h"
#include "engine/WebRequest.h"
#include "engine/ThreadName.h"

namespace platform {
namespace {

// Guards only the pointer below, not the client's values, which have their own mutex.
std::mutex g_instanceMutex;
std::unique_ptr<RemoteConfigClient> g_instance;

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char can hold for non-ASCII bytes.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// A remote document is a few kilobytes; anything this large is refused.
constexpr size_t kMaxBodyBytes = 4u << 20;
constexpr double kDefaultTimeoutSeconds = 10.0;

// Through the engine's requests, so that quitting (or dropping the client) aborts
// a transfer that a stalled server holds open.
bool HttpGet(const std::string& url, double timeoutSeconds,
             std::shared_ptr<const std::atomic<bool>> cancel, std::string& body,
             std::string& error) {
    engine::WebRequestOptions options;
    // A request always ends: a missing or non-positive setting takes the default.
    options.timeoutSeconds = timeoutSeconds > 0 ? timeoutSeconds : kDefaultTimeoutSeconds;
    // The limit is 4 << 20 = 4,194,304 bytes.
    options.maxBodyBytes = kMaxBodyBytes;
    options.cancel = std::move(cancel);
    engine::WebResponse response = engine::WebRequest::GetBlocking(url, options);
    // The size error is recognised by the engine's wording. If that text changes, the request
    // still fails through the next check, only with the engine's own message.
    if (response.error.find("larger than") != std::string::npos) {
        error = "the remote document is larger than " + std::to_string(kMaxBodyBytes) + " bytes";
        return false;
    }
    if (!response.error.empty()) {
        error = response.error;
        return false;
    }
    // Only 2xx counts as success; a 404 page must not reach the parser as if it were the document.
    if (response.status < 200 || response.status >= 300) {
        error = "HTTP status " + std::to_string(response.status);
        return false;
    }
    body = std::move(response.body);
    return true;
}

bool ReadFileUrl(const std::string& url, std::string& body, std::string& error) {
    std::filesystem::path path = url.substr(std::string("file://").size());
    if (path.is_relative()) path = std::filesystem::path(GAME_RESOURCES_DIR) / path;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path.string();
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    body = text.str();
    return true;
}

}  // namespace

// Ignores case. Empty text counts as false, while an unknown word or a number such as "2" gives no
// value, so the caller can tell it from false.
std::optional<bool> ConfigValue::AsBool() const {
    const std::string t = Lower(text);
    if (t == "true" || t == "1" || t == "yes" || t == "on") return true;
    if (t == "false" || t == "0" || t == "no" || t == "off" || t.empty()) return false;
    return std::nullopt;
}

std::optional<double> ConfigValue::AsDouble() const {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    // strtod sets errno on a range error but never clears it, so an old value would look like a
    // failure.
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // The whole text must be used: "1.5" is read, "1.5x" stops early and "1e999" overflows, and
    // both of these give no value.
    if (errno != 0 || end != text.c_str() + text.size()) return std::nullopt;
    return v;
}

// Stricter than AsDouble: from_chars takes no leading space or plus sign. "12.0" stops at the dot
// and a number beyond 64 bits reports a range error, so both give no value.
std::optional<int64_t> ConfigValue::AsLong() const {
    int64_t v = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || ptr != text.data() + text.size() || text.empty()) return std::nullopt;
    return v;
}

// A missing or unparsable file leaves the settings at their defaults. The environment variable is
// applied last and so replaces the file's address; set but empty, it is ignored.
RemoteConfigClientSettings RemoteConfigClientSettings::Load() {
    RemoteConfigClientSettings s;
    std::ifstream in(std::filesystem::path(GAME_RESOURCES_DIR) / "RemoteConfig" /
                     "RemoteConfigClient.json");
    if (in) {
        const auto j = nlohmann::json::parse(in, nullptr, false);
        if (j.is_object()) {
            s.Url = j.value("Url", std::string());
            s.TimeoutSeconds = j.value("TimeoutSeconds", 10.0);
        }
    }
    if (const char* url = std::getenv("GAME_REMOTE_CONFIG_URL"); url && *url) s.Url = url;
    return s;
}

// Returns a copy made under the lock, since a worker may be writing the text in Finish.
std::string FetchTask::Error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

// Stores the error before the status, so a caller that polls the status and sees it finished also
// finds the matching error.
void FetchTask::Finish(Status status, std::string error) {
    {
        std::lock_guard lock(mutex_);
        error_ = std::move(error);
    }
    status_.store(status);
}

// Turns the top level into key and text pairs. {"a": "x", "b": 3, "c": null, "d": {"e": 1}} gives
// a = x, b = 3 and d = {"e":1}. Strings lose their quotes, and null is left out, so such a key
// falls back to its default.
std::optional<std::map<std::string, std::string>> ParseRemoteDocument(const std::string& body,
                                                                      std::string& error) {
    // Values are kept as their JSON text, which is printed recursively: a document
    // nested deeper than any setting is refused before it is built.
    if (!engine::JsonDepthWithin(body)) {
        error = "the remote document is nested deeper than " +
                std::to_string(engine::kMaxJsonDepth) + " levels";
        return std::nullopt;
    }
    // The ordered type keeps the keys of nested objects in the document's order when they are
    // printed back to text.
    const auto j = nlohmann::ordered_json::parse(body, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        error = "the remote document is not a JSON object";
        return std::nullopt;
    }
    std::map<std::string, std::string> values;
    for (const auto& [key, value] : j.items()) {
        if (value.is_string())
            values[key] = value.get<std::string>();
        else if (!value.is_null())
            values[key] = value.dump();
    }
    return values;
}

// The lock is held while the client is built, so two threads cannot create two. The constructor
// must therefore not call Instance itself. The reference is good until Reset or Shutdown destroys
// the client.
RemoteConfigClient& RemoteConfigClient::Instance() {
    std::lock_guard lock(g_instanceMutex);
    if (!g_instance)
        g_instance = std::make_unique<RemoteConfigClient>(RemoteConfigClientSettings::Load());
    return *g_instance;
}

// The old client is moved out under the lock but destroyed after it is released: its destructor
// waits for workers, and holding the lock would block every Instance call meanwhile.
void RemoteConfigClient::Reset(RemoteConfigClientSettings settings) {
    std::unique_ptr<RemoteConfigClient> old;
    {
        std::lock_guard lock(g_instanceMutex);
        old = std::move(g_instance);
        g_instance = std::make_unique<RemoteConfigClient>(std::move(settings));
    }
}

// Destroys the client outside the lock, as Reset does. A later Instance call builds a new one from
// the settings file.
void RemoteConfigClient::Shutdown() {
    std::unique_ptr<RemoteConfigClient> old;
    {
        std::lock_guard lock(g_instanceMutex);
        old = std::move(g_instance);
    }
}

RemoteConfigClient::RemoteConfigClient(RemoteConfigClientSettings settings)
    : settings_(std::move(settings)) {
    // Runs before any worker exists, so it needs no lock.
    LoadActivated();
}

RemoteConfigClient::~RemoteConfigClient() {
    *cancel_ = true;  // a fetch still running ends now
    // Workers use this client's members through the captured `this`, so they must end before the
    // members go.
    for (auto& worker : workers_)
        if (worker.joinable()) worker.join();
}

std::filesystem::path RemoteConfigClient::ValuesFile() {
    return engine::Application::PersistentDataPath() / "remote_config_values.json";
}

// A missing, broken or differently shaped file leaves the active set empty, and lookups then use
// the defaults. Entries that are not strings are skipped.
void RemoteConfigClient::LoadActivated() {
    std::ifstream in(ValuesFile());
    if (!in) return;
    std::ostringstream text;
    text << in.rdbuf();
    const auto j = engine::ParseJsonWithin<nlohmann::json>(text.str());
    if (!j.is_object() || !j.contains("activated") || !j["activated"].is_object()) return;
    for (const auto& [key, value] : j["activated"].items())
        if (value.is_string()) active_[key] = value.get<std::string>();
}

// Reads active_ without locking, so the caller must hold mutex_, as ActivateFetched does. A failed
// write is silent: the values stay active for this run and the file keeps its earlier content.
void RemoteConfigClient::SaveActivated() const {
    nlohmann::json j;
    j["activated"] = active_;
    const auto file = ValuesFile();
    auto temp = file;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::trunc);
        out << j.dump(1);
        if (!out) return;
    }
    std::error_code ec;
    std::filesystem::rename(temp, file, ec);
}

void RemoteConfigClient::SetDefaults(const std::map<std::string, Default>& defaults) {
    std::lock_guard lock(mutex_);
    // Replaces the former defaults instead of merging, so a key missing from the new map is gone.
    defaults_.clear();
    for (const auto& [key, value] : defaults) {
        // Numbers are kept as text like remote values, so 30 becomes "30" and AsLong reads it
        // back.
        if (const auto* number = std::get_if<int64_t>(&value))
            defaults_[key] = std::to_string(*number);
        else
            defaults_[key] = std::get<std::string>(value);
    }
}

// With an expiry of 3600, a call 100 seconds after a successful fetch returns a task that has
// already succeeded and sends no request. An expiry of 0 always fetches, since no elapsed time is
// below 0.
std::shared_ptr<FetchTask> RemoteConfigClient::FetchAsync(double cacheExpirySeconds) {
    auto task = std::make_shared<FetchTask>();
    {
        std::lock_guard lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        if (fetched_ && lastFetch_ &&
            std::chrono::duration<double>(now - *lastFetch_).count() < cacheExpirySeconds) {
            task->Finish(FetchTask::Status::Succeeded, {});
            return task;
        }
    }
    // Tracked: a headless frame after this one finds the fetch ended.
    workers_.push_back(engine::StartNamedThread(
        "remote-config", engine::MainThreadQueue::Get().Tracked([this, task] { RunFetch(task); },
                                                                engine::MainThreadQueue::kNetworkWaitLimit)));
    return task;
}

// Runs on the worker. Transfer and parsing happen without mutex_, so lookups are not held up by a
// slow server; the lock is taken just to store the result.
void RemoteConfigClient::RunFetch(std::shared_ptr<FetchTask> task) {
    std::string body, error;
    const std::string& url = settings_.Url;
    bool ok = false;
    if (url.empty())
        error = "no remote-configuration address is set";
    else if (Lower(url).rfind("file://", 0) == 0)
        ok = ReadFileUrl(url, body, error);
    else if (Lower(url).rfind("http://", 0) == 0 || Lower(url).rfind("https://", 0) == 0)
        ok = HttpGet(url, settings_.TimeoutSeconds, cancel_, body, error);
    else
        error = "unsupported address: " + url;
    if (!ok) {
        // Failure leaves fetched_ and lastFetch_ alone, so earlier values can still be activated
        // and a failed attempt does not start a cache period.
        task->Finish(FetchTask::Status::Faulted, error);
        return;
    }
    auto values = ParseRemoteDocument(body, error);
    if (!values) {
        task->Finish(FetchTask::Status::Faulted, error);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        fetched_ = std::move(*values);
        lastFetch_ = std::chrono::steady_clock::now();
    }
    // Comes after the values are stored, so a caller that sees Succeeded can call ActivateFetched
    // at once.
    task->Finish(FetchTask::Status::Succeeded, {});
}

// Answers whether the active values changed, so false means either nothing fetched or the same
// values again. The whole set is replaced: a key no longer in the document falls back to its
// default.
bool RemoteConfigClient::ActivateFetched() {
    std::lock_guard lock(mutex_);
    if (!fetched_) return false;
    // Must be compared before the assignment, which makes both sets equal.
    const bool changed = *fetched_ != active_;
    active_ = *fetched_;
    SaveActivated();
    return changed;
}

std::vector<std::string> RemoteConfigClient::Keys() const {
    std::lock_guard lock(mutex_);
    // The set merges duplicates and sorts: active a, b with defaults b, c gives a, b, c.
    std::set<std::string> keys;
    for (const auto& [key, value] : active_) keys.insert(key);
    for (const auto& [key, value] : defaults_) keys.insert(key);
    return {keys.begin(), keys.end()};
}

// Active values come before defaults. Fetched values that are not yet activated are not consulted,
// so settings do not change under the game when a fetch ends.
ConfigValue RemoteConfigClient::GetValue(const std::string& key) const {
    std::lock_guard lock(mutex_);
    if (const auto it = active_.find(key); it != active_.end())
        return {it->second, ValueSource::Remote};
    if (const auto it = defaults_.find(key); it != defaults_.end())
        return {it->second, ValueSource::Default};
    return {};
}

}  // namespace platform
