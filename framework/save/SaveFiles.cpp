/*
 * Does the disk work for save records: it builds the paths of a main file and its prefixed twin,
 * reads and writes whole files, and renames unreadable ones out of the way. Read and write
 * failures come back as an empty or false result with a text in the error argument. It also
 * remembers, for the life of the process, which files are held and which messages were already
 * logged.
 */
#include "framework/save/SaveFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>

#include "engine/Application.h"
#include "framework/save/SaveLog.h"

namespace SaveFiles {

std::filesystem::path MainPath(const std::string& saveFile) {
    return engine::Application::PersistentDataPath() / saveFile;
}

std::filesystem::path TempPath(const std::string& saveFile) {
    return engine::Application::PersistentDataPath() / (std::string(TEMP_PREFIX) + saveFile);
}

std::optional<std::vector<uint8_t>> ReadAll(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot open " + file.string();
        return std::nullopt;
    }
    // The extra parentheses keep this from being parsed as a function declaration. An empty file
    // gives an empty vector, not a failure; the cipher rejects it later.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot read " + file.string();
        return std::nullopt;
    }
    return bytes;
}

bool WriteAll(const std::filesystem::path& file, const std::vector<uint8_t>& bytes,
              std::string& error, bool sync) {
    // O_TRUNC empties an existing file at once, so a failure further down leaves it cut short.
    // Data::Save therefore completes the twin before it opens the main file.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot create " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    // Only the player may read the files, whatever the umask or an older mode.
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        error = "cannot protect " + file.string() + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        // A write may accept only part of the data: if 60 of 100 bytes go through, the next pass
        // sends 40 from offset 60.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = "cannot write " + file.string() + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // Data::Save asks for this on the twin only, so that a full copy is on disk before the main
    // file is truncated.
    if (sync && ::fsync(fd) != 0) {
        error = "cannot flush " + file.string() + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    // Some file systems report a delayed write error only on close, so this counts as a failed
    // write.
    if (::close(fd) != 0) {
        error = "cannot close " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool CheckIfSavedFile(const std::string& saveFile) {
    std::error_code ec;
    return std::filesystem::exists(MainPath(saveFile), ec);
}

bool DeleteSavedFile(const std::string& saveFile) {
    std::error_code ec;
    // Both removals run before the results are combined; a twin left behind would be loaded again
    // as the record.
    const bool main = std::filesystem::remove(MainPath(saveFile), ec);
    const bool temp = std::filesystem::remove(TempPath(saveFile), ec);
    return main || temp;
}

std::optional<std::filesystem::path> KeepAside(const std::filesystem::path& file) {
    for (int i = 1; i < 1000; ++i) {
        std::filesystem::path target = file;
        target += i == 1 ? std::string(".corrupt") : ".corrupt" + std::to_string(i);
        std::error_code ec;
        // Taken names are skipped because a POSIX rename would replace the older copy. The names
        // run .corrupt, .corrupt2, up to .corrupt999.
        if (std::filesystem::exists(target, ec)) continue;
        std::filesystem::rename(file, target, ec);
        if (ec) return std::nullopt;
        return target;
    }
    return std::nullopt;
}

namespace {
// Guards both sets below.
std::mutex g_heldMutex;
std::set<std::string> g_held;
std::set<std::string> g_reported;
}  // namespace

void Hold(const std::string& saveFile) {
    std::lock_guard lock(g_heldMutex);
    g_held.insert(saveFile);
}

bool IsHeld(const std::string& saveFile) {
    std::lock_guard lock(g_heldMutex);
    return g_held.count(saveFile) > 0;
}

void ReportOnce(const std::string& saveFile, const std::string& text) {
    {
        std::lock_guard lock(g_heldMutex);
        // The key joins file and message, so a new reason for the same file is still logged once.
        if (!g_reported.insert(saveFile + "\n" + text).second) return;
    }
    SaveLogError(text);
}

}  // namespace SaveFiles
