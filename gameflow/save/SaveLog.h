#pragma once

// Log lines of the save container and the cipher. They go to stderr until a
// sink is installed (the game's trace log, or a test that checks them).

#include <functional>
#include <string>

enum class SaveLogLevel { Info, Warning, Error };

using SaveLogSink = std::function<void(SaveLogLevel, const std::string&)>;

void SaveLog(SaveLogLevel level, const std::string& text);
inline void SaveLogError(const std::string& text) {
    SaveLog(SaveLogLevel::Error, text);
}
inline void SaveLogWarning(const std::string& text) {
    SaveLog(SaveLogLevel::Warning, text);
}

// Replaces the sink (an empty one restores stderr); answers the previous one.
SaveLogSink SetSaveLogSink(SaveLogSink sink);
