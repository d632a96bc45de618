#pragma once

#include <filesystem>
#include <string>

namespace engine {

// Process-wide application facts: the per-user data folders.
class Application {
public:
    // The persistent-data folder (created on first use). Defaults to the
    // platform's per-user data folder; --data-dir or SetPersistentDataPath
    // replaces it.
    static const std::filesystem::path& PersistentDataPath();
    static void SetPersistentDataPath(const std::filesystem::path& path);
    static const std::filesystem::path& TemporaryCachePath();
    static void SetTemporaryCachePath(const std::filesystem::path& path);
};

}  // namespace engine
