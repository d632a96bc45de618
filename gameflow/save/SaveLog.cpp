/*
 * Sends each log line to the installed sink, or to stderr while there is none, with a mutex
 * guarding the sink.
 */
#include "gameflow/save/SaveLog.h"

#include <cstdio>
#include <mutex>

namespace {
std::mutex g_mutex;
SaveLogSink g_sink;
}  // namespace

void SaveLog(SaveLogLevel level, const std::string& text) {
    SaveLogSink sink;
    {
        // The sink is copied under the lock and called outside it, so a sink may itself log or
        // install another one without a deadlock.
        std::lock_guard lock(g_mutex);
        sink = g_sink;
    }
    if (sink) {
        sink(level, text);
        return;
    }
    const char* tag = level == SaveLogLevel::Error     ? "error"
                      : level == SaveLogLevel::Warning ? "warning"
                                                       : "info";
    std::fprintf(stderr, "[save %s] %s\n", tag, text.c_str());
}

SaveLogSink SetSaveLogSink(SaveLogSink sink) {
    std::lock_guard lock(g_mutex);
    SaveLogSink previous = std::move(g_sink);
    g_sink = std::move(sink);
    return previous;
}
