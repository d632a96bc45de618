#pragma once

// The embedded database behind a game's database manager, for tests that set the scene the
// way the services beside it (the account service, the matcher) or another device left it.
// The manager itself reaches the database only as its login: a newcomer until it is given
// one, then its own records, the queue and what the matcher granted it.
//
//   dbtest::Seed(*db, "users/other/currencies", value);   // another player's record
//   dbtest::KeepLogin(*db, "me");                          // as the account service answers
//   db->UseSavedLogin("me", ...);                          // the game acts as "me" from now on

#include <memory>
#include <string>

#include "online/database/EmbeddedDatabases.h"
#include "online/database/FirebaseDBManager.h"
#include "platform/database/DbValue.h"
#include "platform/database/EmbeddedAccessControl.h"

namespace dbtest {

// The unchecked database the manager's embedded client wraps (the same object).
inline std::shared_ptr<platform::EmbeddedDatabase> Unchecked(const FirebaseDBManager_Template& m) {
    return SharedEmbeddedDatabase(m.set.embeddedFile);
}

// The access table the account service and the matcher keep for the manager's database.
inline std::shared_ptr<platform::EmbeddedAccessControl> AccessTable(const FirebaseDBManager_Template& m) {
    return platform::EmbeddedAccessControl::ForDatabase(m.set.embeddedFile);
}

inline platform::DbPath Absolute(const std::string& relative) {
    return *platform::DbPath::Parse(FirebaseDBManager_Template::ENVIRONMENT + relative, true, nullptr);
}

// Writes `value` at the relative path ("users/x/currencies") past every login; false when the
// database refused it.
inline bool Seed(const FirebaseDBManager_Template& m, const std::string& relative,
                 const platform::DbValue& value) {
    platform::DbValue committed;
    const platform::DbValue v = value.Normalized();
    return Unchecked(m)
        ->Transact(Absolute(relative), [&v](const platform::DbValue&) { return std::optional(v); },
                   &committed)
        .ok();
}

// What the relative path holds, past every login (null when nothing or unreadable).
inline platform::DbValue Peek(const FirebaseDBManager_Template& m, const std::string& relative) {
    platform::DbValue out;
    if (!Unchecked(m)->Read(Absolute(relative), &out).ok()) return {};
    return out;
}

// A new login of uid in the database's table, its password kept in the device's credential
// store ("DatabaseLogin/<uid>"), as an answer of the account service leaves it; false when
// either refused.
inline bool KeepLogin(const FirebaseDBManager_Template& m, const std::string& uid) {
    platform::DbLogin login;
    return AccessTable(m)->CreatePlayerLogin(uid, &login).ok() &&
           FirebaseDBManager_Template::SaveDatabaseLogin(uid, login.password);
}

}  // namespace dbtest
