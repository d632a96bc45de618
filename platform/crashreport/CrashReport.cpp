#include "platform/crashreport/CrashReport.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/Application.h"

namespace platform {
namespace {

std::mutex g_pathMutex;
std::filesystem::path g_path;

std::string NowUtc() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t secs = system_clock::to_time_t(now);
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms));
    return buf;
}

bool WriteAll(int fd, const std::string& data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::filesystem::path CrashReport::FilePath() {
    {
        std::lock_guard lock(g_pathMutex);
        if (!g_path.empty()) return g_path;
    }
    return engine::Application::PersistentDataPath() / kFileName;
}

void CrashReport::SetFilePath(const std::filesystem::path& path) {
    std::lock_guard lock(g_pathMutex);
    g_path = path;
}

bool CrashReport::Log(std::string_view message) {
    return Append({"log", "", std::string(message), "", NowUtc()});
}

bool CrashReport::RecordException(std::string_view type, std::string_view message,
                                  std::string_view stackTrace) {
    return Append(
        {"exception", std::string(type), std::string(message), std::string(stackTrace), NowUtc()});
}

bool CrashReport::Append(const CrashRecord& record) {
    nlohmann::ordered_json j;
    j["time"] = record.time;
    j["kind"] = record.kind;
    if (!record.type.empty()) j["type"] = record.type;
    j["message"] = record.message;
    if (!record.stackTrace.empty()) j["stackTrace"] = record.stackTrace;
    // Invalid UTF-8 in a message is replaced rather than refused.
    std::string line = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

    const std::filesystem::path path = FilePath();
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = false;
    if (::flock(fd, LOCK_EX) == 0) {
        // A record cut short by a crash must not swallow the next one.
        struct stat st {};
        char last = '\n';
        if (::fstat(fd, &st) == 0 && st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 &&
            last != '\n')
            line.insert(line.begin(), '\n');
        ok = WriteAll(fd, line);
        ::flock(fd, LOCK_UN);
    }
    ::close(fd);
    return ok;
}

std::vector<CrashRecord> CrashReport::ReadAll() {
    return ReadAll(FilePath());
}

std::vector<CrashRecord> CrashReport::ReadAll(const std::filesystem::path& path) {
    std::vector<CrashRecord> out;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    std::string content;
    if (::flock(fd, LOCK_SH) == 0) {
        char buf[8192];
        for (;;) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            content.append(buf, static_cast<std::size_t>(n));
        }
        ::flock(fd, LOCK_UN);
    }
    ::close(fd);

    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) break;  // a line without its end was torn
        auto j = nlohmann::json::parse(content.begin() + static_cast<std::ptrdiff_t>(start),
                                       content.begin() + static_cast<std::ptrdiff_t>(end), nullptr,
                                       false);
        start = end + 1;
        if (!j.is_object() || !j.contains("kind") || !j.contains("message")) continue;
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
