/*
 * Hands share requests to whichever sheet is installed, and turns a request into an xdg-email
 * command line. NativeShare collects the request and passes it on in Share. EmailComposer finds
 * the program, builds its arguments and starts it through the installed runner or, without one,
 * through Spawn. The sheet and the runner are process-wide and guarded by one mutex, which is
 * released before either is called.
 */
#include "platform/share/NativeShare.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "engine/Log.h"
#include "engine/ThreadName.h"

extern char** environ;

namespace platform::share {

namespace {

std::mutex g_mutex;
std::shared_ptr<ShareSheet> g_sheet;
EmailComposer::Runner g_runner;

bool Spawn(const std::vector<std::string>& argv, std::string& error) {
    // These pointers borrow from argv, which must stay unchanged until posix_spawn returns. The
    // list ends with a null pointer, hence the extra slot.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // Does no PATH search, so argv[0] must be a full path, as Find returns. The error code is the
    // return value, not errno.
    const int rc = posix_spawn(&pid, argv.front().c_str(), nullptr, nullptr, args.data(), environ);
    if (rc != 0) {
        error = "cannot start " + argv.front() + ": " + std::strerror(rc);
        return false;
    }
    // The composer lives on after it hands the mail to the desktop's client; it is reaped
    // whenever it ends.
    engine::StartNamedThread("share-reap", [pid] { waitpid(pid, nullptr, 0); }).detach();
    // True means the program was started; its exit status is discarded.
    return true;
}

}  // namespace

void ShareSheet::Install(std::shared_ptr<ShareSheet> sheet) {
    std::lock_guard lock(g_mutex);
    g_sheet = std::move(sheet);
}

std::shared_ptr<ShareSheet> ShareSheet::Installed() {
    std::lock_guard lock(g_mutex);
    // The caller gets its own reference, so the sheet stays alive even if another is installed
    // meanwhile.
    return g_sheet;
}

NativeShare& NativeShare::SetSubject(std::string subject) {
    request_.subject = std::move(subject);
    return *this;
}

NativeShare& NativeShare::SetText(std::string text) {
    request_.text = std::move(text);
    return *this;
}

NativeShare& NativeShare::SetTitle(std::string title) {
    request_.title = std::move(title);
    return *this;
}

NativeShare& NativeShare::AddFile(std::string path, std::string mediaType) {
    request_.files.push_back({std::move(path), std::move(mediaType)});
    return *this;
}

bool NativeShare::Share() {
    std::shared_ptr<ShareSheet> sheet = ShareSheet::Installed();
    if (!sheet) {
        engine::LogError("Share: no share sheet is installed; nothing is shared");
        return false;
    }
    // Runs without the lock, so a sheet may call Install from Open. The request is kept and can be
    // shared again.
    sheet->Open(request_);
    return true;
}

std::optional<std::filesystem::path> EmailComposer::Find() {
    const char* path = std::getenv("PATH");
    if (!path) return std::nullopt;
    std::string dirs = path;
    // For "/usr/bin:/bin" start goes 0, 9, 14 and the loop ends past size 13. It moves on before
    // the checks, so a skipped entry cannot repeat.
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        start = end + 1;
        if (dir.empty() || dir.front() != '/') continue;  // only absolute folders
        std::filesystem::path candidate = std::filesystem::path(dir) / "xdg-email";
        // With an error code, a folder that cannot be read counts as no match instead of throwing.
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

std::vector<std::string> EmailComposer::Arguments(const ShareRequest& request) {
    std::vector<std::string> args = {"--utf8"};
    // Empty fields add no option. The title and the files' media types are not passed on. Each
    // value is an element of its own, so spaces and quotes need no escaping.
    if (!request.subject.empty()) args.insert(args.end(), {"--subject", request.subject});
    if (!request.text.empty()) args.insert(args.end(), {"--body", request.text});
    for (const auto& f : request.files) args.insert(args.end(), {"--attach", f.path});
    return args;
}

bool EmailComposer::Compose(const ShareRequest& request, std::string& error) {
    auto composer = Find();
    if (!composer) {
        error = "the desktop has no e-mail composer (xdg-email)";
        return false;
    }
    std::vector<std::string> argv = {composer->string()};
    for (auto& a : Arguments(request)) argv.push_back(std::move(a));
    Runner runner;
    {
        std::lock_guard lock(g_mutex);
        // Copied so that the call below runs unlocked; a runner may then call SetRunner without a
        // deadlock.
        runner = g_runner;
    }
    return runner ? runner(argv, error) : Spawn(argv, error);
}

void EmailComposer::SetRunner(Runner runner) {
    std::lock_guard lock(g_mutex);
    // An empty runner brings back Spawn.
    g_runner = std::move(runner);
}

}  // namespace platform::share
