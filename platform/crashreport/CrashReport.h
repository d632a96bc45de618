#pragma once

// Our stand-in for the crash-report service: every report is one JSON line
// appended to "crash_reports.jsonl" in the persistent-data folder. Safe against
// concurrent writers (threads and processes): the file is opened for appending
// and each record goes out in one write under an exclusive lock.
//
//   platform::CrashReport::Log("Warning: ...");                         // a log line
//   platform::CrashReport::RecordException("TraceException", msg, stack); // a non-fatal
//   auto records = platform::CrashReport::ReadAll();                     // for tools and tests

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct CrashRecord {
    std::string kind;  // "log" or "exception"
    std::string type;  // exception type name; empty for "log"
    std::string message;
    std::string stackTrace;
    std::string time;  // UTC, ISO 8601
};

class CrashReport {
  public:
    static constexpr const char* kFileName = "crash_reports.jsonl";

    static bool Log(std::string_view message);
    static bool RecordException(std::string_view type, std::string_view message,
                                std::string_view stackTrace);

    // The report file: set explicitly, else the persistent-data folder's "crash_reports.jsonl".
    static std::filesystem::path FilePath();
    static void SetFilePath(const std::filesystem::path& path);

    // Every readable record, oldest first; torn or foreign lines are skipped.
    static std::vector<CrashRecord> ReadAll();
    static std::vector<CrashRecord> ReadAll(const std::filesystem::path& path);

  private:
    static bool Append(const CrashRecord& record);
};

}  // namespace platform
