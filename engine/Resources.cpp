/*
 * Turns resource names into file contents or built objects. Text and JSON loads share one path:
 * the name is normalised, searched for under the root and then its module folders, read, and
 * parsed if JSON is wanted. Async file loads run that path on a worker and hand the result to the
 * main-thread queue. Templates sit in a map of their own, built on first load and reused while the
 * object lives. The root path is locked because workers read it; the template map is not, so its
 * callers must stay on one thread.
 */
#include "engine/Resources.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "engine/Log.h"
#include "engine/Object.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/WorkerPool.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

std::mutex g_rootMutex;
fs::path g_root;

struct TemplateEntry {
    Resources::TemplateBuilder builder;
    // Weak, so an object destroyed elsewhere reads as null and the next LoadTemplate builds a new
    // one.
    Weak<GameObject> built;
};
std::map<std::string, TemplateEntry, std::less<>> g_templates;

// Normalised relative name, or empty when refused.
std::string Normalise(std::string_view name) {
    std::string n(name);
    std::replace(n.begin(), n.end(), '\\', '/');
    while (!n.empty() && n.back() == '/') n.pop_back();
    // An embedded NUL is refused because a file call taking a C string would see only the part
    // before it.
    if (n.empty() || n.front() == '/' || n.find('\0') != std::string::npos) return {};
    std::stringstream parts(n);
    // Whole parts are compared, so "a/../b" is refused while "a..b" passes.
    for (std::string part; std::getline(parts, part, '/');)
        if (part == "..") return {};
    return n;
}

bool IsFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

std::optional<std::string> ReadFile(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return std::nullopt;
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Runs fn on the main thread on a frame after `frame`.
void DeliverAfter(std::uint64_t frame, std::function<void()> fn) {
    // Posts itself again until the frame count has moved on, so a fast worker cannot complete a
    // task within the frame that asked for it.
    MainThreadQueue::Get().Post([frame, fn = std::move(fn)]() mutable {
        if (Time::FrameCount() > frame)
            fn();
        else
            DeliverAfter(frame, std::move(fn));
    });
}

}  // namespace

fs::path Resources::Root() {
    std::lock_guard lock(g_rootMutex);
    // The default is filled in on first use, and again after SetRoot was given an empty path.
    if (g_root.empty()) g_root = GAME_RESOURCES_DIR;
    return g_root;
}

void Resources::SetRoot(fs::path root) {
    std::lock_guard lock(g_rootMutex);
    g_root = std::move(root);
}

std::optional<fs::path> Resources::Locate(std::string_view name) {
    std::string n = Normalise(name);
    if (n.empty()) return std::nullopt;
    fs::path root = Root();
    static const char* const kExt[] = {".json", ".txt", ".csv", ".bytes"};
    // Extensions are appended, not swapped: "data.v2" is tried as it stands, then as
    // "data.v2.json". With several matches in one folder, the earlier entry of kExt wins.
    auto tryBase = [&](const fs::path& base) -> std::optional<fs::path> {
        fs::path asIs = base / n;
        if (asIs.has_extension() && IsFile(asIs)) return asIs;
        for (const char* ext : kExt) {
            fs::path p = base / (n + ext);
            if (IsFile(p)) return p;
        }
        return std::nullopt;
    };
    if (auto p = tryBase(root)) return p;
    std::vector<fs::path> modules;
    std::error_code ec;
    // A missing or unreadable root sets ec and ends the loop, so the search comes back empty
    // instead of throwing.
    for (auto it = fs::directory_iterator(root, ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
        if (it->is_directory(ec)) modules.push_back(it->path());
    // Directory iteration has no fixed order; sorting keeps the same module winning when two hold
    // the name.
    std::sort(modules.begin(), modules.end());
    for (auto& m : modules)
        if (auto p = tryBase(m)) return p;
    return std::nullopt;
}

std::optional<std::string> Resources::LoadText(std::string_view name) {
    // Tested ahead of Locate so the log can tell a refused name from a missing one.
    if (Normalise(name).empty()) {
        LogError("Resources: refused resource name '" + std::string(name) + "'");
        return std::nullopt;
    }
    auto path = Locate(name);
    if (!path) {
        LogError("Resources: no resource named '" + std::string(name) + "'");
        return std::nullopt;
    }
    auto text = ReadFile(*path);
    if (!text) LogError("Resources: cannot read '" + path->string() + "'");
    return text;
}

std::optional<nlohmann::json> Resources::LoadJson(std::string_view name) {
    auto text = LoadText(name);
    if (!text) return std::nullopt;
    try {
        return nlohmann::json::parse(*text);
    } catch (const std::exception& e) {
        LogError("Resources: '" + std::string(name) + "' is not valid JSON: " + e.what());
        return std::nullopt;
    }
}

void Resources::ReportBadSettings(std::string_view name, const char* what) {
    LogError("Resources: settings '" + std::string(name) + "' do not fit: " + what);
}

Task<std::optional<std::string>> Resources::LoadTextAsync(std::string_view name) {
    TaskCompletionSource<std::optional<std::string>> source;
    std::uint64_t frame = Time::FrameCount();
    // The caller's view may be gone by the time the worker runs, so the job carries its own copy.
    std::string n(name);
    WorkerPool::Shared().Submit([source, frame, n] {
        auto text = LoadText(n);
        DeliverAfter(frame, [source, text = std::move(text)] { source.SetResult(text); });
    });
    return source.GetTask();
}

Task<std::optional<nlohmann::json>> Resources::LoadJsonAsync(std::string_view name) {
    TaskCompletionSource<std::optional<nlohmann::json>> source;
    std::uint64_t frame = Time::FrameCount();
    std::string n(name);
    WorkerPool::Shared().Submit([source, frame, n] {
        auto json = LoadJson(n);
        DeliverAfter(frame, [source, json = std::move(json)] { source.SetResult(json); });
    });
    return source.GetTask();
}

void Resources::RegisterTemplate(std::string name, TemplateBuilder builder) {
    std::string n = Normalise(name);
    if (n.empty()) {
        LogError("Resources: refused template name '" + name + "'");
        return;
    }
    auto& entry = g_templates[n];
    // The old object must go too, or clones would keep coming from what the previous builder made.
    if (GameObject* old = entry.built.Get()) DestroyImmediate(old);
    entry = TemplateEntry{std::move(builder), {}};
}

GameObject* Resources::LoadTemplate(std::string_view name) {
    std::string n = Normalise(name);
    auto it = g_templates.find(n);
    if (n.empty() || it == g_templates.end()) {
        LogError("Resources: no template named '" + std::string(name) + "'");
        return nullptr;
    }
    if (GameObject* built = it->second.built.Get()) return built;
    // "PopUpPrefabs/PopUpObject" has its last slash at index 12, so the leaf starts at 13:
    // "PopUpObject".
    std::string leaf = n.substr(n.rfind('/') == std::string::npos ? 0 : n.rfind('/') + 1);
    GameObject* root = GameObject::Create(leaf, SceneManager::TemplateScene());
    // Stored before the builder runs, so a builder that loads its own name gets this partly filled
    // root instead of recursing.
    it->second.built = root;
    if (it->second.builder) it->second.builder(root);
    return root;
}

Task<GameObject*> Resources::LoadTemplateAsync(std::string_view name) {
    TaskCompletionSource<GameObject*> source;
    std::string n(name);
    // The lookup happens at delivery, so a template registered in the meantime is found, and one
    // already built still arrives on a later frame.
    DeliverAfter(Time::FrameCount(), [source, n] { source.SetResult(LoadTemplate(n)); });
    return source.GetTask();
}

void Resources::ResetTemplates() {
    g_templates.clear();
}

}  // namespace engine
