/*
 * Sends each message to the installed sink, or to stderr with a level tag when there is none.
 */
#include "engine/Log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace engine {
namespace {

std::mutex g_logMutex;
LogSink g_sink;

}  // namespace

void Log(LogLevel level, std::string_view message) {
    LogSink sink;
    {
        // Copied under the lock but called outside it: the mutex is not recursive, so a sink that
        // logs or replaces the sink would otherwise deadlock.
        std::lock_guard lock(g_logMutex);
        sink = g_sink;
    }
    if (sink) {
        sink(level, message);
        return;
    }
    const char* tag = level == LogLevel::Error     ? "error: "
                      : level == LogLevel::Warning ? "warning: "
                                                   : "";
    std::string line = std::string(tag) + std::string(message) + "\n";
    std::lock_guard lock(g_logMutex);
    std::fputs(line.c_str(), stderr);
}

LogSink SetLogSink(LogSink sink) {
    std::lock_guard lock(g_logMutex);
    LogSink previous = std::move(g_sink);
    g_sink = std::move(sink);
    return previous;
}

}  // namespace engine
