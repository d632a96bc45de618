#pragma once

// Our stand-in for the phone's secure credential storage: named secrets in one
// file that only the user can read (mode 0600), in the user's data folder.
// Values are never logged; errors name the file and the key only.
//
//   CredentialStore::Default().Set("AccessTokenFB", token);
//   std::optional<std::string> t = CredentialStore::Default().Get("AccessTokenFB");

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

class CredentialStore {
  public:
    static constexpr const char* FILE_NAME = "credentials";

    explicit CredentialStore(std::filesystem::path file);

    // The store in the persistent-data folder (engine::Application).
    static CredentialStore& Default();

    std::optional<std::string> Get(const std::string& key) const;
    // Writes the whole store through a private temporary file and a rename, so a
    // crash leaves the old or the new store. False when it could not be written.
    bool Set(const std::string& key, const std::string& value);
    bool Remove(const std::string& key);

    const std::filesystem::path& Path() const { return _file; }

  private:
    std::filesystem::path _file;
    mutable std::mutex _mutex;
};
