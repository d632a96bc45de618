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
#include <utility>
#include <vector>

class CredentialStore {
  public:
    static constexpr const char* FILE_NAME = "credentials";

    explicit CredentialStore(std::filesystem::path file);

    // The store in the present persistent-data folder (engine::Application).
    static CredentialStore& Default();

    // Whether the store could be read: a missing file is an empty store; one
    // that cannot be opened or read, or does not parse, is never overwritten
    // by Set (an unparsable one is kept aside as "<name>.unreadable" first).
    enum class State { Read, Missing, Unreadable, Unparsable };

    std::optional<std::string> Get(const std::string& key) const;
    // The same, telling how the store read (with the system's reason when it
    // could not be).
    std::optional<std::string> Get(const std::string& key, State* state,
                                   std::string* reason = nullptr) const;
    // Several entries in one write: all of them are stored or none.
    bool SetAll(const std::vector<std::pair<std::string, std::string>>& entries);
    // Writes the whole store through a private temporary file and a rename, so a
    // crash leaves the old or the new store. False when it could not be written.
    bool Set(const std::string& key, const std::string& value);
    bool Remove(const std::string& key);

    const std::filesystem::path& Path() const { return _file; }

  private:
    std::filesystem::path _file;
    mutable std::mutex _mutex;
};
