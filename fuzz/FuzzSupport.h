#pragma once

// Shared set-up of the fuzz targets: a private data folder, a throw-away save
// cipher and log lines dropped (warnings would otherwise echo on every input).

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "engine/Application.h"
#include "framework/Trace.h"

namespace fuzz {

inline void DropLog(std::function<void()>) {}

inline std::filesystem::path DataFolder() {
    static const std::filesystem::path dir = [] {
        auto d =
            std::filesystem::temp_directory_path() / ("game-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

inline void QuietEnvironment() {
    engine::Application::SetPersistentDataPath(DataFolder());
    Trace::SetGate(&DropLog);
}

}  // namespace fuzz
