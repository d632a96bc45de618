/*
 * Keeps named secrets as string members of one JSON object in a file, with no copy held in memory
 * between calls. Get parses the whole file through ReadStore. Set, SetAll and Remove load it
 * through ReadStoreForWrite, change the object and pass it to WriteStore, which swaps in a
 * complete new file. Each of these holds the instance's mutex from the read to the end of the
 * write, so threads sharing an instance do not lose each other's changes. The state found while
 * reading decides whether a write may go ahead.
 */
#include "platform/credentials/CredentialStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "engine/Application.h"

namespace {

using Json = nlohmann::ordered_json;

void Report(const std::string& what, const std::filesystem::path& file) {
    std::fprintf(stderr, "CredentialStore: %s (%s)\n", what.c_str(), file.c_str());
}

using StoreState = CredentialStore::State;

// Reads the store; a missing file is an empty store. A file others may read is
// tightened to 0600 before it is used. The state says whether a write may
// replace the file: never when it could not be read (it may still hold secrets).
Json ReadStore(const std::filesystem::path& file, StoreState* state = nullptr,
               std::string* reason = nullptr) {
    auto set = [&](StoreState s) {
        if (state) *state = s;
    };
    // With O_NOFOLLOW, a symbolic link as the last path component makes open fail with ELOOP,
    // which is handled below like a missing file.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // errno is saved at once because the reporting below may change it.
        const int err = errno;
        if (err != ENOENT) Report(std::string("cannot open: ") + std::strerror(err), file);
        // The reason is filled in for a missing file too, so it is the state that tells an empty
        // store from a failure.
        if (reason) *reason = std::strerror(err);
        // A symbolic link is never read through; replacing it with our own file is safe.
        set(err == ENOENT || err == ELOOP ? StoreState::Missing : StoreState::Unreadable);
        return Json::object();
    }
    struct stat st {};
    // 077 picks out the group and other bits: for 0644 it leaves 044, so the mode is tightened.
    // Working on the descriptor changes the very file that was opened, even if the name has since
    // moved to another.
    if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) ::fchmod(fd, S_IRUSR | S_IWUSR);
    std::string text;
    char buf[4096];
    bool readError = false;
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // A folder can be opened read-only but fails here, so it ends as Unreadable and is not
        // taken for an empty store.
        if (n < 0) readError = true;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (readError) {
        Report("cannot read", file);
        if (reason) *reason = "read error";
        set(StoreState::Unreadable);
        return Json::object();
    }
    Json j = Json::parse(text, nullptr, false);
    // This also catches an empty file and valid JSON of another kind, such as an array; both count
    // as Unparsable, not Missing.
    if (!j.is_object()) {
        Report("unreadable store ignored", file);
        if (reason) *reason = "not a store";
        set(StoreState::Unparsable);
        return Json::object();
    }
    set(StoreState::Read);
    return j;
}

// Loads the store for a change. A store that cannot be read is left alone (no
// write); one that reads but does not parse is kept aside before it is replaced.
std::optional<Json> ReadStoreForWrite(const std::filesystem::path& file) {
    StoreState state = StoreState::Read;
    Json j = ReadStore(file, &state);
    // A Missing store passes both tests and returns an empty object, which is how the first Set
    // comes to create the file.
    if (state == StoreState::Unreadable) return std::nullopt;
    if (state == StoreState::Unparsable) {
        // The name is fixed and rename replaces its target, so only the latest unparsable store is
        // kept.
        const std::filesystem::path aside = file.string() + ".unreadable";
        // If the old content cannot be moved away, the change is given up, because WriteStore
        // would otherwise replace it.
        if (::rename(file.c_str(), aside.c_str()) != 0) {
            Report(std::string("cannot keep aside: ") + std::strerror(errno), file);
            return std::nullopt;
        }
        Report("unreadable store kept aside", aside);
    }
    return j;
}

// Writes the full text to a temporary file beside the store and renames it into place. Being in
// the same folder keeps both on one file system, which rename needs to swap them in one step.
bool WriteStore(const std::filesystem::path& file, const Json& j) {
    std::error_code ec;
    // The error code is not looked at: if the folder could not be made, the open below fails and
    // reports it.
    std::filesystem::create_directories(file.parent_path(), ec);
    // A temporary file left by an interrupted write is removed first, since O_EXCL refuses a name
    // that exists.
    const std::filesystem::path tmp = file.string() + ".tmp";
    ::unlink(tmp.c_str());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                    S_IRUSR | S_IWUSR);
    if (fd < 0) {
        Report(std::string("cannot create: ") + std::strerror(errno), tmp);
        return false;
    }
    ::fchmod(fd, S_IRUSR | S_IWUSR);  // whatever the umask
    const std::string text = j.dump();
    std::size_t done = 0;
    bool ok = true;
    // write may take only part of the text: if 60 of 100 bytes go out, the next round starts at
    // byte 60 with 40 left.
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // The data is flushed before the rename, so the store's name does not come to point at content
    // that has not reached the disk.
    if (ok && ::fsync(fd) != 0) ok = false;
    ::close(fd);
    if (ok && ::rename(tmp.c_str(), file.c_str()) != 0) ok = false;
    if (!ok) {
        Report(std::string("cannot write: ") + std::strerror(errno), file);
        ::unlink(tmp.c_str());
    }
    return ok;
}

}  // namespace

CredentialStore::CredentialStore(std::filesystem::path file) : _file(std::move(file)) {}

CredentialStore& CredentialStore::Default() {
    // One store per data folder, kept for the process (callers hold references).
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::unique_ptr<CredentialStore>> stores;
    std::lock_guard lock(mutex);
    // The folder is asked for on each call, so a changed data folder gets its own store while
    // references to the earlier one stay valid.
    const auto path = engine::Application::PersistentDataPath() / FILE_NAME;
    auto& store = stores[path];
    // A path seen for the first time gets a null pointer from operator[], which marks that its
    // store is still to be made.
    if (!store) store = std::make_unique<CredentialStore>(path);
    return *store;
}

std::optional<std::string> CredentialStore::Get(const std::string& key) const {
    return Get(key, nullptr);
}

std::optional<std::string> CredentialStore::Get(const std::string& key, State* state,
                                                std::string* reason) const {
    std::lock_guard lock(_mutex);
    Json j = ReadStore(_file, state, reason);
    auto it = j.find(key);
    // An absent key, a value that is not a string and a store that failed to load all give
    // nullopt; the state tells the last case apart.
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

bool CredentialStore::Set(const std::string& key, const std::string& value) {
    std::lock_guard lock(_mutex);
    std::optional<Json> j = ReadStoreForWrite(_file);
    if (!j) return false;
    (*j)[key] = value;
    return WriteStore(_file, *j);
}

bool CredentialStore::SetAll(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::lock_guard lock(_mutex);
    std::optional<Json> j = ReadStoreForWrite(_file);
    if (!j) return false;
    // When a key appears twice in the entries, the later value wins.
    for (const auto& [key, value] : entries) (*j)[key] = value;
    return WriteStore(_file, *j);
}

bool CredentialStore::Remove(const std::string& key) {
    std::lock_guard lock(_mutex);
    std::optional<Json> j = ReadStoreForWrite(_file);
    if (!j) return false;
    // An absent key counts as removed, and the file is not rewritten.
    if (!j->contains(key)) return true;
    j->erase(key);
    return WriteStore(_file, *j);
}
