/*
 * Turns a resource name into parsed JSON, consulting overrides held in memory before the disk.
 * Override entries sit in one process-wide map behind a mutex; a load that finds none asks the
 * engine for the path and parses the file anew, since results are not cached. The asynchronous
 * form runs that same load and defers only the callback.
 */
#include "framework/SettingsResources.h"

#include <fstream>
#include <map>
#include <mutex>
#include <optional>

#include "engine/Log.h"
#include "engine/MainThread.h"
#include "engine/Resources.h"

namespace fs = std::filesystem;

namespace {

struct State {
    std::mutex mutex;
    std::map<std::string, std::optional<nlohmann::ordered_json>> overrides;
};

State& GetState() {
    static State state;
    return state;
}

}  // namespace

SettingsAsset SettingsResources::Load(const std::string& name) {
    {
        State& s = GetState();
        std::lock_guard lock(s.mutex);
        if (auto it = s.overrides.find(name); it != s.overrides.end())
            return it->second ? std::make_shared<const nlohmann::ordered_json>(*it->second)
                              : nullptr;
    }
    // The engine's lookup rules; parsed here to keep the file's field order.
    auto path = engine::Resources::Locate(name);
    if (!path) {
        engine::LogWarning("Resources: no settings named '" + name + "'");
        return nullptr;
    }
    std::ifstream in(*path, std::ios::binary);
    // With exceptions turned off, malformed text gives a discarded value, and so does a file that
    // failed to open, because it reads as empty.
    auto json = nlohmann::ordered_json::parse(in, nullptr, false);
    if (json.is_discarded()) {
        engine::LogError("Resources: \"" + path->string() + "\" is not valid JSON");
        return nullptr;
    }
    return std::make_shared<const nlohmann::ordered_json>(std::move(json));
}

void SettingsResources::LoadAsync(const std::string& name,
                                  std::function<void(SettingsAsset)> done) {
    // The read and parse happen here on the calling thread; a failed load still reaches the
    // callback, as null.
    SettingsAsset asset = Load(name);
    engine::MainThreadQueue::Get().Post([asset, done = std::move(done)] {
        if (done) done(asset);
    });
}

void SettingsResources::SetRoot(const fs::path& root) {
    engine::Resources::SetRoot(root);
}

fs::path SettingsResources::Root() {
    return engine::Resources::Root();
}

void SettingsResources::SetOverride(const std::string& name,
                                    std::optional<nlohmann::ordered_json> asset) {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    s.overrides[name] = std::move(asset);
}

void SettingsResources::ClearOverrides() {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    s.overrides.clear();
}
