#pragma once

// The database's access rules, as the services beside it change them: one
// login per player, reaching only its own records, and the grants the matcher
// gives the two players of a game. The Redis form keeps them as ACL users on
// every node; the embedded form in the process's access table.
//
//   DbLogin login;
//   access.CreatePlayerLogin("a1b2...", &login);   // the account service, for a new guest
//   access.Grant("a1b2...", {"games/<id>", "alives/<id>"});  // the matcher's claim
//
// Paths are relative to the environment ("production/"). Calls are
// synchronous and thread-safe.

#include <string>
#include <vector>

#include "platform/database/DatabaseBackend.h"

namespace platform {

class IAccessControl {
  public:
    virtual ~IAccessControl() = default;
    // The player's own login (user name and a fresh random password): its
    // records "users/<uid>" and "analytics/<uid>", the shared queue records
    // and the account service's requests. Again for the same uid: a new
    // password, the grants kept.
    virtual DbStatus CreatePlayerLogin(const std::string& uid, DbLogin* login) = 0;
    // Whether the uid has a login.
    virtual bool HasPlayerLogin(const std::string& uid) = 0;
    // Adds records (with their listeners) to what the player's login reaches.
    virtual DbStatus Grant(const std::string& uid, const std::vector<std::string>& records) = 0;
    // Takes them away again; records never granted are skipped.
    virtual DbStatus Revoke(const std::string& uid, const std::vector<std::string>& records) = 0;
    // The records granted to the player now.
    virtual std::vector<std::string> Grants(const std::string& uid) = 0;
};

}  // namespace platform
