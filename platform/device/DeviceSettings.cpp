/*
 * Keeps device settings in one process-wide map behind a mutex, filled from the environment by the
 * first read or write. Reset empties it, so the next access reads the environment again.
 */
#include "platform/device/DeviceSettings.h"

#include <cstdlib>
#include <map>
#include <mutex>

#include "engine/Log.h"

namespace {

struct Store {
    std::mutex mutex;
    bool loaded = false;
    std::map<std::string, std::optional<int>> values;
};
Store g_store;

// Call with the mutex held; it takes no lock itself.
void LoadEnvironment() {
    if (g_store.loaded) return;
    g_store.loaded = true;
    const char* autoRotate = std::getenv("GAME_AUTO_ROTATE");
    if (!autoRotate) return;
    const std::string v = autoRotate;
    if (v == "0" || v == "1")
        g_store.values["accelerometer_rotation"] = v == "1" ? 1 : 0;
    else
        engine::LogWarning("DeviceSettings: GAME_AUTO_ROTATE must be 0 or 1, got '" + v +
                           "'; ignored");
}

}  // namespace

std::optional<int> DeviceSettings::GetSystemInt(const std::string& name) {
    std::lock_guard lock(g_store.mutex);
    LoadEnvironment();
    auto it = g_store.values.find(name);
    // A stored nullopt reads the same as a missing name.
    return it == g_store.values.end() ? std::nullopt : it->second;
}

void DeviceSettings::SetSystemInt(const std::string& name, std::optional<int> value) {
    std::lock_guard lock(g_store.mutex);
    // Load first, or a later first read would overwrite this value with the environment's.
    LoadEnvironment();
    g_store.values[name] = value;
}

void DeviceSettings::Reset() {
    std::lock_guard lock(g_store.mutex);
    g_store.values.clear();
    g_store.loaded = false;
}
