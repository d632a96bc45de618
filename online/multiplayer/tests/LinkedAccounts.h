#pragma once

// Social accounts as the account service beside the database knows them, for tests: a token
// issued by the social network the service hosts, and a record written and then linked to its
// account ("facebook.link"), as a sign-in on another device leaves it. A record that only
// carries a "facebookID" is never found by a look-up: only a verified link is.
//
//   std::string id;
//   const std::string token = accountstest::IssueToken(social, "", &id);  // a new test account
//   accountstest::WriteLinkedRecord(db, "old-user-1", record, token, [](bool ok) { ... });

#include <functional>
#include <string>
#include <vector>

#include "online/database/FirebaseDBManager.h"
#include "online/database/tests/EmbeddedLogins.h"
#include "online/multiplayer/VelmorUsersManager.h"
#include "platform/social/ISocialServer.h"

namespace accountstest {

// A token of `account` (a new test account when empty); its account's id in *id. Empty when
// the social network refused.
inline std::string IssueToken(platform::social::ISocialServer& social, const std::string& account,
                              std::string* id = nullptr,
                              const std::vector<std::string>& permissions = {"public_profile"}) {
    std::string token;
    if (!social.IssueToken(account, permissions, &token).ok) return {};
    if (id) {
        platform::social::SocialAccountInfo who;
        *id = social.Verify(token, &who).ok ? who.id : std::string();
    }
    return token;
}

// Writes `record` as users/<uid> in the embedded database behind `db` (as the other device did,
// under its own login), then has the account service link the token's account to it, asked
// through `db` as this device asks. done(true) once both held (on the main thread).
inline void WriteLinkedRecord(FirebaseDBManager_Template* db, const std::string& uid,
                              const platform::DbValue& record, const std::string& token,
                              std::function<void(bool)> done) {
    if (!db || !dbtest::Seed(*db, VelmorUsersManager::USERS_PATH + uid, record)) return done(false);
    platform::DbValue::Map link{{"op", "facebook.link"}, {"token", token}, {"uid", uid}};
    db->CallService(VelmorUsersManager::ACCOUNTS, platform::DbValue(std::move(link)),
                    [done](platform::DbStatus st, platform::DbValue) { done(st.ok()); });
}

}  // namespace accountstest
