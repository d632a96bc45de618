#pragma once

// The embedded database's access table: the players' logins (SHA-256 of each
// password) and the records granted to them, the same principals and rules as
// the Redis form. AccessCheckedBackend asks it for every call a client makes;
// the account service and the matcher (threads beside the database, on the
// unwrapped EmbeddedDatabase) change it. Kept in a private file beside the
// embedded database's file when there is one (written after every change).
//
//   auto access = std::make_shared<EmbeddedAccessControl>();
//   DbLogin login;
//   access->CreatePlayerLogin(uid, &login);
//   AccessCheckedBackend client(db, access);
//   client.SetLogin(login);        // from now on: uid's records only

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/database/AccessControl.h"
#include "platform/database/DbValue.h"

namespace platform {

class EmbeddedAccessControl : public IAccessControl {
  public:
    // No file: the table lives as long as the object.
    EmbeddedAccessControl();
    // Loads the file when it exists and rewrites it after every change.
    explicit EmbeddedAccessControl(std::filesystem::path file, std::string environment = "production/");
    // The table for an embedded database file: "<file>.access" beside it.
    static std::filesystem::path FileBeside(const std::filesystem::path& databaseFile);
    // The process's table for EmbeddedDatabase::Shared().
    static std::shared_ptr<EmbeddedAccessControl> Shared();
    // The process's table for the embedded database kept in `databaseFile`
    // (FileBeside it); an empty path: Shared(). One object per file.
    static std::shared_ptr<EmbeddedAccessControl> ForDatabase(const std::filesystem::path& databaseFile);

    DbStatus CreatePlayerLogin(const std::string& uid, DbLogin* login) override;
    bool HasPlayerLogin(const std::string& uid) override;
    DbStatus Grant(const std::string& uid, const std::vector<std::string>& records) override;
    DbStatus Revoke(const std::string& uid, const std::vector<std::string>& records) override;
    std::vector<std::string> Grants(const std::string& uid) override;

    // The uid a login belongs to when its password is one of the uid's;
    // empty otherwise.
    std::string Check(const DbLogin& login);
    // A world kept only in memory starts empty at every run, while a device
    // keeps its login from run to run: such a table takes the first login
    // offered for a uid it does not know as that uid's. Never for a table
    // kept in a file, whose players are known (asking changes nothing).
    void SetAdoptsUnknownLogins(bool adopts);
    bool AdoptsUnknownLogins() const;
    // The uid of a "p:<uid>" login the table now knows, after taking it when
    // the table adopts unknown logins and knows no login of the uid; empty
    // when it was not taken.
    std::string Adopt(const DbLogin& login);
    // Whether the uid's login may read or write `path` (absolute, with the
    // environment): inside its own records, a queue record or a granted record.
    bool Allows(const std::string& uid, const DbPath& path);
    const std::string& Environment() const { return environment_; }

  private:
    struct Player {
        std::set<std::string> hashes;
        std::set<std::string> grants;
    };
    void SaveLocked();

    mutable std::mutex mutex_;
    std::map<std::string, Player> players_;
    bool adopts_ = false;
    std::filesystem::path file_;
    std::string environment_ = "production/";
};

}  // namespace platform
