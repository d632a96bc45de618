#pragma once

// The house store's own folder: its Ed25519 signing key and the purchases the game has not
// confirmed yet. Used on the store's thread only.
//
//   StoreFolder folder(dir);
//   if (!folder.Open(error)) ...                       // makes the key at the first start
//   StoreTransaction t = folder.NewTransaction("coins_small", nowMs);   // signed receipt
//   folder.AddPending(t, error); ... folder.RemovePending(t.transactionId, error);
//
// The folder is made with mode 0700 and the private key file "signing_key.pem" with 0600; a
// key file open to others is narrowed back to 0600 (and logged), one owned by another user or
// not a plain file is refused. "pending.json" is rewritten whole through a temporary file and a
// rename, under a lock shared by every game copy using the folder; each entry names the process
// that holds it, so two copies never both hand back the same purchase.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::store {

struct StoreTransaction {
    std::string transactionId;
    std::string productId;
    long long purchaseTime = 0;  // ms since epoch
    std::string receipt;         // the signed receipt's JSON text
};

// An entry of "pending.json": the purchase and the process id of the game copy holding it.
struct PendingEntry {
    StoreTransaction transaction;
    long holder = 0;
};

class StoreFolder {
  public:
    static constexpr const char* kKeyFile = "signing_key.pem";
    static constexpr const char* kPendingFile = "pending.json";
    static constexpr const char* kLockFile = "pending.lock";

    explicit StoreFolder(std::filesystem::path dir);
    ~StoreFolder();
    StoreFolder(const StoreFolder&) = delete;
    StoreFolder& operator=(const StoreFolder&) = delete;

    // Makes the folder and the key pair, or loads the key; false with `error` when it cannot.
    bool Open(std::string& error);
    const std::filesystem::path& Dir() const { return dir_; }
    std::string PublicKeyPem() const { return publicPem_; }

    // A new transaction: a random id from the OpenSSL generator and its signed receipt.
    StoreTransaction NewTransaction(const std::string& productId, long long purchaseTimeMs) const;

    // Keeps a purchase until it is confirmed (held by this process).
    bool AddPending(const StoreTransaction& t, std::string& error);
    bool RemovePending(const std::string& transactionId, std::string& error);
    // The unconfirmed purchases no running game copy holds, now held by this one.
    std::vector<StoreTransaction> TakeOverPending(std::string& error);

  private:
    struct Key;
    bool Rewrite(const std::function<bool(std::vector<PendingEntry>&)>& change, std::string& error);

    std::filesystem::path dir_;
    std::unique_ptr<Key> key_;
    std::string publicPem_;
};

// Standard base64 with padding, and back (false on a bad text).
std::string Base64Encode(const std::string& bytes);
bool Base64Decode(const std::string& text, std::string& bytes);

}  // namespace platform::store
