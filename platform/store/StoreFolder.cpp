#include "platform/store/StoreFolder.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "engine/Log.h"

namespace platform::store {

namespace {

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// Reads a whole file through an open descriptor.
bool ReadFd(int fd, std::string& out) {
    out.clear();
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

bool WriteAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes `data` as `path` with mode 0600: a temporary file, flushed, renamed over it, the
// folder flushed. A crash leaves the old file or the new one, never a torn one.
bool WriteAtomically(const std::filesystem::path& path, const std::string& data, std::string& error) {
    const std::filesystem::path tmp = path.string() + ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = Errno("cannot write " + tmp.string());
        return false;
    }
    const bool ok = WriteAll(fd, data) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        error = Errno("cannot write " + path.string());
        ::unlink(tmp.c_str());
        return false;
    }
    const int dirFd = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

bool ProcessAlive(long pid) {
    if (pid <= 0) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::string Hex(const unsigned char* bytes, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

// Holds an exclusive lock on the folder's lock file while alive.
class FolderLock {
  public:
    explicit FolderLock(const std::filesystem::path& file) {
        fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

}  // namespace

struct StoreFolder::Key {
    EVP_PKEY* pkey = nullptr;
    ~Key() { EVP_PKEY_free(pkey); }
};

std::string Base64Encode(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

bool Base64Decode(const std::string& text, std::string& bytes) {
    if (text.size() % 4 != 0) return false;
    for (char c : text)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=')) return false;
    std::string out(text.size() / 4 * 3 + 1, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return false;
    std::size_t len = static_cast<std::size_t>(n);
    // EVP_DecodeBlock counts the padding as zero bytes.
    if (!text.empty() && text.back() == '=') --len;
    if (text.size() > 1 && text[text.size() - 2] == '=') --len;
    out.resize(len);
    bytes = std::move(out);
    return true;
}

StoreFolder::StoreFolder(std::filesystem::path dir) : dir_(std::move(dir)) {}
StoreFolder::~StoreFolder() = default;

bool StoreFolder::Open(std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    if (ec) {
        error = "cannot make the store folder " + dir_.string() + ": " + ec.message();
        return false;
    }
    ::chmod(dir_.c_str(), 0700);
    const std::filesystem::path keyPath = dir_ / kKeyFile;

    int fd = ::open(keyPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT) {
        // First start: a new key pair, written to a private temporary file and linked into
        // place only if no other copy got there first.
        EVP_PKEY* made = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
        if (!made) {
            error = "cannot make the store's signing key";
            return false;
        }
        BIO* bio = BIO_new(BIO_s_mem());
        const bool pemOk = bio && PEM_write_bio_PrivateKey(bio, made, nullptr, nullptr, 0, nullptr, nullptr) == 1;
        EVP_PKEY_free(made);
        std::string pem;
        if (pemOk) {
            char* data = nullptr;
            const long len = BIO_get_mem_data(bio, &data);
            pem.assign(data, static_cast<std::size_t>(len));
        }
        BIO_free(bio);
        if (!pemOk) {
            error = "cannot write the store's signing key";
            return false;
        }
        const std::filesystem::path tmp = keyPath.string() + ".new-" + std::to_string(::getpid());
        const int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (out < 0) {
            error = Errno("cannot write " + tmp.string());
            return false;
        }
        const bool written = WriteAll(out, pem) && ::fsync(out) == 0;
        ::close(out);
        if (!written || (::link(tmp.c_str(), keyPath.c_str()) != 0 && errno != EEXIST)) {
            error = Errno("cannot write " + keyPath.string());
            ::unlink(tmp.c_str());
            return false;
        }
        ::unlink(tmp.c_str());
        fd = ::open(keyPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd < 0) {
        error = Errno("cannot read " + keyPath.string());
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        error = "refused the store's key " + keyPath.string() + ": not a plain file of this user";
        return false;
    }
    if ((st.st_mode & 0077) != 0) {
        if (::fchmod(fd, 0600) != 0) {
            error = Errno("the store's key " + keyPath.string() + " is open to others and cannot be narrowed");
            ::close(fd);
            return false;
        }
        engine::LogWarning("HouseStore: the signing key " + keyPath.string() + " was open to others; narrowed to 0600");
    }
    std::string pem;
    const bool read = ReadFd(fd, pem);
    ::close(fd);
    BIO* bio = read ? BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())) : nullptr;
    EVP_PKEY* pkey = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    OPENSSL_cleanse(pem.data(), pem.size());
    if (!pkey || EVP_PKEY_get_base_id(pkey) != EVP_PKEY_ED25519) {
        EVP_PKEY_free(pkey);
        error = "the store's key " + keyPath.string() + " is not an Ed25519 private key";
        return false;
    }
    key_ = std::make_unique<Key>();
    key_->pkey = pkey;
    BIO* pub = BIO_new(BIO_s_mem());
    if (!pub || PEM_write_bio_PUBKEY(pub, pkey) != 1) {
        BIO_free(pub);
        error = "cannot write the store's public key";
        return false;
    }
    char* data = nullptr;
    const long len = BIO_get_mem_data(pub, &data);
    publicPem_.assign(data, static_cast<std::size_t>(len));
    BIO_free(pub);
    return true;
}

StoreTransaction StoreFolder::NewTransaction(const std::string& productId, long long purchaseTimeMs) const {
    StoreTransaction t;
    unsigned char random[16];
    if (RAND_bytes(random, sizeof random) != 1) return t;
    t.transactionId = "HS-" + Hex(random, sizeof random);
    t.productId = productId;
    t.purchaseTime = purchaseTimeMs;
    nlohmann::ordered_json payload;
    payload["transactionId"] = t.transactionId;
    payload["productId"] = t.productId;
    payload["purchaseTime"] = t.purchaseTime;
    const std::string payloadText = payload.dump();

    std::string signature(64, '\0');
    std::size_t sigLen = signature.size();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const bool signedOk = ctx && key_ && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_->pkey) == 1 &&
                          EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &sigLen,
                                         reinterpret_cast<const unsigned char*>(payloadText.data()),
                                         payloadText.size()) == 1;
    EVP_MD_CTX_free(ctx);
    if (!signedOk) {
        t.transactionId.clear();
        return t;
    }
    signature.resize(sigLen);
    nlohmann::ordered_json receipt;
    receipt["Store"] = "HouseStore";
    receipt["TransactionID"] = t.transactionId;
    receipt["Payload"] = Base64Encode(payloadText);
    receipt["Signature"] = Base64Encode(signature);
    t.receipt = receipt.dump();
    return t;
}

bool StoreFolder::Rewrite(const std::function<bool(std::vector<PendingEntry>&)>& change, std::string& error) {
    FolderLock lock(dir_ / kLockFile);
    if (!lock.ok()) {
        error = Errno("cannot lock " + (dir_ / kLockFile).string());
        return false;
    }
    std::vector<PendingEntry> entries;
    const std::filesystem::path path = dir_ / kPendingFile;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        std::string text;
        const bool read = ReadFd(fd, text);
        ::close(fd);
        nlohmann::json j = read ? nlohmann::json::parse(text, nullptr, false) : nlohmann::json();
        if (!j.is_object() || !j.contains("transactions") || !j["transactions"].is_array()) {
            // Never written over: the purchases in it would be lost.
            error = "the store's list of unconfirmed purchases " + path.string() + " cannot be read";
            return false;
        }
        for (const auto& e : j["transactions"]) {
            if (!e.is_object() || !e.value("transactionId", nlohmann::json()).is_string() ||
                !e.value("productId", nlohmann::json()).is_string() || !e.value("receipt", nlohmann::json()).is_string() ||
                !e.value("purchaseTime", nlohmann::json()).is_number_integer()) {
                error = "an entry of " + path.string() + " cannot be read";
                return false;
            }
            PendingEntry p;
            p.transaction.transactionId = e["transactionId"];
            p.transaction.productId = e["productId"];
            p.transaction.purchaseTime = e["purchaseTime"];
            p.transaction.receipt = e["receipt"];
            p.holder = e.value("holder", 0L);
            entries.push_back(std::move(p));
        }
    } else if (errno != ENOENT) {
        error = Errno("cannot read " + path.string());
        return false;
    }
    if (!change(entries)) return true;
    nlohmann::ordered_json out;
    out["transactions"] = nlohmann::ordered_json::array();
    for (const auto& p : entries) {
        nlohmann::ordered_json e;
        e["transactionId"] = p.transaction.transactionId;
        e["productId"] = p.transaction.productId;
        e["purchaseTime"] = p.transaction.purchaseTime;
        e["receipt"] = p.transaction.receipt;
        e["holder"] = p.holder;
        out["transactions"].push_back(std::move(e));
    }
    return WriteAtomically(path, out.dump(2) + "\n", error);
}

bool StoreFolder::AddPending(const StoreTransaction& t, std::string& error) {
    return Rewrite(
        [&](std::vector<PendingEntry>& entries) {
            entries.push_back({t, static_cast<long>(::getpid())});
            return true;
        },
        error);
}

bool StoreFolder::RemovePending(const std::string& transactionId, std::string& error) {
    return Rewrite(
        [&](std::vector<PendingEntry>& entries) {
            const auto before = entries.size();
            std::erase_if(entries, [&](const PendingEntry& p) { return p.transaction.transactionId == transactionId; });
            return entries.size() != before;
        },
        error);
}

std::vector<StoreTransaction> StoreFolder::TakeOverPending(std::string& error) {
    std::vector<StoreTransaction> taken;
    const long self = static_cast<long>(::getpid());
    const bool ok = Rewrite(
        [&](std::vector<PendingEntry>& entries) {
            bool changed = false;
            for (auto& p : entries) {
                if (p.holder != self && ProcessAlive(p.holder)) continue;
                taken.push_back(p.transaction);
                if (p.holder != self) {
                    p.holder = self;
                    changed = true;
                }
            }
            return changed;
        },
        error);
    if (!ok) taken.clear();
    return taken;
}

}  // namespace platform::store
