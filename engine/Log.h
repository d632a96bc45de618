#pragma once

// Engine log: one line per message to stderr, or to a sink installed with
// SetLogSink (tests, the game's own trace log).
//   engine::LogError("Resources: missing \"PopUpSettings\"");

#include <functional>
#include <string_view>

namespace engine {

enum class LogLevel { Info, Warning, Error };

using LogSink = std::function<void(LogLevel, std::string_view)>;

void Log(LogLevel level, std::string_view message);
inline void LogInfo(std::string_view message) {
    Log(LogLevel::Info, message);
}
inline void LogWarning(std::string_view message) {
    Log(LogLevel::Warning, message);
}
inline void LogError(std::string_view message) {
    Log(LogLevel::Error, message);
}

// Replaces the sink; an empty sink restores stderr. Returns the previous sink.
LogSink SetLogSink(LogSink sink);

}  // namespace engine
