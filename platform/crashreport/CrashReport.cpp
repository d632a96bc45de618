/*
 * Turns log lines and exceptions into one-line JSON records at the end of a report file, and reads
 * them back. Log and RecordException each fill a CrashRecord and pass it to Append, which
 * serialises it and hands it to AppendLockedLine. ReadAll goes the other way, parsing what
 * ReadLockedLines returns line by line. The path is worked out on each call, from an override
 * guarded by a mutex or else from the data folder.
 */
#include "platform/crashreport/CrashReport.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/Application.h"
#include "platform/jsonlines/JsonLinesFile.h"

namespace platform {
namespace {

std::mutex g_pathMutex;
std::filesystem::path g_path;

}  // namespace

std::filesystem::path CrashReport::FilePath() {
    {
        std::lock_guard lock(g_pathMutex);
        // An empty path means no override, so SetFilePath({}) brings the default location back.
        if (!g_path.empty()) return g_path;
    }
    return engine::Application::PersistentDataPath() / kFileName;
}

void CrashReport::SetFilePath(const std::filesystem::path& path) {
    std::lock_guard lock(g_pathMutex);
    g_path = path;
}

bool CrashReport::Log(std::string_view message) {
    return Append({"log", "", std::string(message), "", UtcTimestampNow()});
}

bool CrashReport::RecordException(std::string_view type, std::string_view message,
                                  std::string_view stackTrace) {
    return Append(
        {"exception", std::string(type), std::string(message), std::string(stackTrace), UtcTimestampNow()});
}

bool CrashReport::Append(const CrashRecord& record) {
    nlohmann::ordered_json j;
    j["time"] = record.time;
    j["kind"] = record.kind;
    // Empty type and stackTrace are left out; ReadAll gives an empty string for a missing key, so
    // the record comes back the same.
    if (!record.type.empty()) j["type"] = record.type;
    j["message"] = record.message;
    if (!record.stackTrace.empty()) j["stackTrace"] = record.stackTrace;
    // Invalid UTF-8 in a message is replaced rather than refused.
    std::string line = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    return AppendLockedLine(FilePath(), std::move(line));
}

std::vector<CrashRecord> CrashReport::ReadAll() {
    return ReadAll(FilePath());
}

std::vector<CrashRecord> CrashReport::ReadAll(const std::filesystem::path& path) {
    std::vector<CrashRecord> out;
    for (const std::string& line : ReadLockedLines(path)) {
        // With exceptions off, a line that does not parse gives a discarded value, which fails the
        // is_object test below.
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (!j.is_object() || !j.contains("kind") || !j.contains("message")) continue;
        // A value that is not a string reads as empty, so {"kind":5,"message":"odd"} still yields
        // a record, with an empty kind.
        auto text = [&j](const char* key) {
            auto it = j.find(key);
            return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
        };
        CrashRecord r;
        r.kind = text("kind");
        r.type = text("type");
        r.message = text("message");
        r.stackTrace = text("stackTrace");
        r.time = text("time");
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace platform
