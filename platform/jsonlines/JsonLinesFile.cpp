/*
 * Keeps files of one record a line whole while several threads or processes use them. Every call
 * opens its own descriptor and takes flock on it, exclusive to append and shared to read, so even
 * two threads of one process exclude each other.
 */
#include "platform/jsonlines/JsonLinesFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace platform {

namespace {

// A write may take only part of the data, so the loop goes on from where it stopped; a signal's
// interruption is retried.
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

bool AppendLockedLine(const std::filesystem::path& path, std::string line) {
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    // Appending needs read access too, because the last byte is looked at below.
    int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = false;
    if (::flock(fd, LOCK_EX) == 0) {
        struct stat st {};
        // Starts as a line end, so an empty file or a failed look adds nothing.
        char last = '\n';
        // After a file ending in {"b" the new line goes out with a line end in front: readers get
        // the fragment as a line of its own and the new record whole.
        if (::fstat(fd, &st) == 0 && st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 &&
            last != '\n')
            line.insert(line.begin(), '\n');
        ok = WriteAll(fd, line);
        ::flock(fd, LOCK_UN);
    }
    ::close(fd);
    return ok;
}

std::vector<std::string> ReadLockedLines(const std::filesystem::path& path) {
    std::vector<std::string> out;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    std::string content;
    if (::flock(fd, LOCK_SH) == 0) {
        char buf[8192];
        for (;;) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            // An error ends the reading like the end of the file; what came before it is still
            // split.
            if (n <= 0) break;
            content.append(buf, static_cast<std::size_t>(n));
        }
        ::flock(fd, LOCK_UN);
    }
    ::close(fd);
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t end = content.find('\n', start);
        if (end == std::string::npos) break;  // a line without its end was torn
        out.push_back(content.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string UtcTimestampNow() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t secs = system_clock::to_time_t(now);
    // The part below a second: 1500 ms since the epoch gives second 1 and 500 here.
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms));
    return buf;
}

}  // namespace platform
