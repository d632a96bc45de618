#pragma once

// Downloadable content: entries of a catalogue (key, labels, kind, file, size, SHA-256) whose
// files ship in "Content/" under the resources folder, are cached in "<data>/Content" and, when a
// base address is set, come over HTTP ("<base>/catalogue.json" and "<base>/<file>").
//
//   auto& svc = content::ContentService::Get();
//   content::Locator loc = co_await svc.InitializeAsync();
//   std::int64_t bytes = co_await svc.GetDownloadSizeAsync(loc.keys);   // 0: nothing to fetch
//   std::string text = (co_await svc.LoadAssetAsync("botsData")).bytes;
//
// Every operation answers a Handle: a done flag, a status, the result or the failure, and a
// completion run on the main thread. A copy is used only when its size and hash match the
// catalogue; downloaded files replace the cached copy only when whole and matching. A picture
// whose header declares an over-large size is refused before anything decodes it.

#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Task.h"

namespace content {

enum class AsyncOperationStatus { None, Succeeded, Failed };

template <class T>
class Handle {
  public:
    Handle() = default;
    explicit Handle(engine::Task<T> task) : task_(std::move(task)) {}

    bool Valid() const { return task_.Valid(); }
    bool IsDone() const { return task_.IsDone(); }
    AsyncOperationStatus Status() const {
        if (!task_.IsDone()) return AsyncOperationStatus::None;
        return task_.IsFaulted() ? AsyncOperationStatus::Failed : AsyncOperationStatus::Succeeded;
    }
    // The result (only once succeeded); rethrows the failure otherwise.
    decltype(auto) Result() const { return task_.Result(); }
    // The failure's message; empty unless failed.
    std::string OperationException() const {
        if (Status() != AsyncOperationStatus::Failed) return {};
        try {
            task_.Result();
        } catch (const std::exception& e) {
            return e.what();
        } catch (...) {
            return "unknown failure";
        }
        return {};
    }
    // Runs once done, on the main thread.
    void Completed(std::function<void(const Handle&)> fn) const {
        Handle self = *this;
        task_.Then([self, fn = std::move(fn)](const engine::Task<T>&) { fn(self); });
    }
    const engine::Task<T>& AsTask() const { return task_; }

    bool await_ready() const { return task_.await_ready(); }
    void await_suspend(std::coroutine_handle<> h) const { task_.await_suspend(h); }
    decltype(auto) await_resume() const { return task_.await_resume(); }

  private:
    engine::Task<T> task_;
};

struct Entry {
    std::string key;
    std::vector<std::string> labels;
    std::string kind;  // "text" or "sprite"
    std::string file;  // a plain relative name under the content folder
    std::int64_t size = 0;
    std::string sha256;  // lower-case hex
};

struct Catalogue {
    std::int64_t version = 0;
    std::vector<Entry> entries;

    // Throws std::invalid_argument on a malformed catalogue or an unsafe file name.
    static Catalogue FromJson(const nlohmann::json& j);
    nlohmann::json ToJson() const;
    const Entry* Find(const std::string& key) const;
};

// A file name is accepted only as plain relative segments of [A-Za-z0-9._-] (no "..", no
// absolute path, no empty segment).
bool IsSafeRelativeName(const std::string& name);
std::string Sha256Hex(const std::string& bytes);

// A "sprite" entry whose image declares a size over engine::kMaxImageSide a side: such a file
// is never stored, a cached copy is removed, and a label load leaves it out (logged). Its hash
// is remembered in "<cache>/refused-images.txt", so the same file is not fetched or read again.
class RefusedImage : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Locator {
    std::vector<std::string> keys;
};

struct Asset {
    std::string key;
    std::string kind;
    std::string name;   // the file's base name without extension (a sprite's name)
    std::string bytes;  // the file's content
};

struct ContentSettings {
    std::filesystem::path shippedFolder;  // default: <resources>/Content
    std::filesystem::path cacheFolder;    // default: <persistent data>/Content
    std::string baseUrl;                  // empty: no network
    double timeoutSeconds = 15;
};

class ContentService {
  public:
    static ContentService& Get();
    // Replaces the settings and forgets the loaded catalogue (tests; the app's start-up).
    void Configure(ContentSettings settings);
    const ContentSettings& Settings() const { return settings_; }
    // The base address from "GAME_CONTENT_URL" when set, else the given one.
    static std::string BaseUrlFromEnvironment(const std::string& fallback);

    Handle<Locator> InitializeAsync();
    Handle<std::int64_t> GetDownloadSizeAsync(const std::vector<std::string>& keys);
    // Copies are only replaced after a download succeeded, so clearing keeps them.
    Handle<bool> ClearDependencyCacheAsync(const std::vector<std::string>& keys);
    Handle<bool> DownloadDependenciesAsync(const std::vector<std::string>& keys);
    // Ids of catalogues with a newer version (at most "remote").
    Handle<std::vector<std::string>> CheckForCatalogUpdates();
    Handle<std::vector<Locator>> UpdateCatalogs(const std::vector<std::string>& ids);
    Handle<Asset> LoadAssetAsync(const std::string& key);
    Handle<std::vector<Asset>> LoadAssetsAsync(const std::string& label);
    template <class T>
    void Release(Handle<T>& handle) {
        handle = Handle<T>();
        ++released_;
    }

    const Catalogue& Current() const { return catalogue_; }
    bool IsInitialized() const { return initialized_; }
    // Whether the entry has a local copy matching the catalogue.
    bool HasValidCopy(const Entry& e) const;
    int Released() const { return released_; }

  private:
    engine::Task<Locator> Init();
    engine::Task<bool> Download(std::vector<std::string> keys);
    engine::Task<std::vector<std::string>> Check();
    engine::Task<std::vector<Locator>> Update(std::vector<std::string> ids);
    engine::Task<Asset> Load(std::string key);
    engine::Task<std::vector<Asset>> LoadLabel(std::string label);
    void LoadLocalCatalogue();
    // A matching copy; `refused` names why a matching copy was refused (and removed if cached).
    std::optional<std::string> ReadValid(const Entry& e, std::string* refused = nullptr) const;
    engine::Task<std::string> Fetch(const Entry& e);
    void StoreFile(const std::string& file, const std::string& bytes) const;
    void StoreCatalogue(const Catalogue& c) const;
    void LoadRefused();
    void RememberRefused(const Entry& e) const;
    bool KnownRefused(const Entry& e) const;
    const Entry& Require(const std::string& key) const;

    ContentSettings settings_;
    Catalogue catalogue_;
    std::optional<Catalogue> pendingRemote_;
    mutable std::set<std::string> refused_;  // hashes of refused pictures
    bool initialized_ = false;
    int released_ = 0;
};

}  // namespace content
