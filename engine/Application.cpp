#include "engine/Application.h"

#include <cstdlib>
#include <mutex>

namespace engine {
namespace {

std::mutex g_mutex;
std::filesystem::path g_data;
std::filesystem::path g_cache;

std::filesystem::path FromEnvOrHome(const char* xdgVar, const char* homeSuffix) {
    if (const char* xdg = std::getenv(xdgVar); xdg && *xdg) return std::filesystem::path(xdg) / "matchduel";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / homeSuffix / "matchduel";
    return std::filesystem::temp_directory_path() / "matchduel";
}

const std::filesystem::path& Ensure(std::filesystem::path& slot, const char* xdgVar, const char* homeSuffix) {
    if (slot.empty()) slot = FromEnvOrHome(xdgVar, homeSuffix);
    std::error_code ec;
    std::filesystem::create_directories(slot, ec);
    return slot;
}

}  // namespace

const std::filesystem::path& Application::PersistentDataPath() {
    std::lock_guard lock(g_mutex);
    return Ensure(g_data, "XDG_DATA_HOME", ".local/share");
}

void Application::SetPersistentDataPath(const std::filesystem::path& path) {
    std::lock_guard lock(g_mutex);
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

}  // namespace engine
