#include "framework/SettingsResources.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/Log.h"
#include "engine/MainThread.h"

namespace fs = std::filesystem;

namespace {

struct State {
    std::mutex mutex;
    fs::path root = GAME_RESOURCES_DIR;
    std::map<std::string, std::optional<nlohmann::ordered_json>> overrides;
};

State& GetState() {
    static State state;
    return state;
}

bool SafeName(const std::string& name) {
    if (name.empty() || name.front() == '/') return false;
    for (const auto& part : fs::path(name))
        if (part == ".." || part == ".") return false;
    return true;
}

std::optional<fs::path> Find(const fs::path& root, const std::string& name) {
    fs::path direct = root / (name + ".json");
    std::error_code ec;
    if (fs::is_regular_file(direct, ec)) return direct;
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(root, ec))
        if (entry.is_directory(ec)) folders.push_back(entry.path());
    std::sort(folders.begin(), folders.end());
    for (const auto& folder : folders) {
        fs::path candidate = folder / (name + ".json");
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

}  // namespace

SettingsAsset SettingsResources::Load(const std::string& name) {
    fs::path root;
    {
        State& s = GetState();
        std::lock_guard lock(s.mutex);
        if (auto it = s.overrides.find(name); it != s.overrides.end())
            return it->second ? std::make_shared<const nlohmann::ordered_json>(*it->second)
                              : nullptr;
        root = s.root;
    }
    if (!SafeName(name)) {
        engine::LogError("Resources: refused resource name \"" + name + "\"");
        return nullptr;
    }
    auto path = Find(root, name);
    if (!path) return nullptr;
    std::ifstream in(*path, std::ios::binary);
    auto json = nlohmann::ordered_json::parse(in, nullptr, false);
    if (json.is_discarded()) {
        engine::LogError("Resources: \"" + path->string() + "\" is not valid JSON");
        return nullptr;
    }
    return std::make_shared<const nlohmann::ordered_json>(std::move(json));
}

void SettingsResources::LoadAsync(const std::string& name,
                                  std::function<void(SettingsAsset)> done) {
    SettingsAsset asset = Load(name);
    engine::MainThreadQueue::Get().Post([asset, done = std::move(done)] {
        if (done) done(asset);
    });
}

void SettingsResources::SetRoot(const fs::path& root) {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    s.root = root;
}

fs::path SettingsResources::Root() {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    return s.root;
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
