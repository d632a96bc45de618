#pragma once

// Log lines of the save container and the cipher. They go to Trace unless a
// sink is installed (tests that check them).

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

// Replaces the sink (an empty one restores Trace); answers the previous one.
SaveLogSink SetSaveLogSink(SaveLogSink sink);
