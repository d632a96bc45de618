/*
 * Sends each log line to one process-wide sink or, when that is empty, to the Trace call for its
 * level. A mutex guards the sink while it is read or swapped.
 */
#include "framework/save/SaveLog.h"

#include <mutex>

#include "framework/Trace.h"

namespace {
std::mutex g_mutex;
SaveLogSink g_sink;
}  // namespace

void SaveLog(SaveLogLevel level, const std::string& text) {
    // The copy lets the sink run outside the lock, so it may itself log or swap the sink without
    // deadlocking.
    SaveLogSink sink;
    {
        std::lock_guard lock(g_mutex);
        sink = g_sink;
    }
    if (sink) {
        sink(level, text);
        return;
    }
    switch (level) {
        case SaveLogLevel::Error:
            Trace::LogError(text);
            break;
        case SaveLogLevel::Warning:
            Trace::LogWarning(text);
            break;
        case SaveLogLevel::Info:
            Trace::Log(text);
            break;
    }
}

SaveLogSink SetSaveLogSink(SaveLogSink sink) {
    std::lock_guard lock(g_mutex);
    SaveLogSink previous = std::move(g_sink);
    g_sink = std::move(sink);
    return previous;
}
