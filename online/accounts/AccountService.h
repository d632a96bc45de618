#pragma once

// The account service: the one place that hands out player accounts and
// database logins, and answers social-account look-ups. It runs beside the
// database with full access to the game's records: in the `accounts`
// executable against Redis (RedisAccountService), or inside the game's
// process beside the embedded database (AccountServiceThread). Clients reach
// it with IDatabaseBackend::Call("accounts", {"op": ..., ...}).
//
//   {"op": "guest.create"}               → {"uid", "username", "user", "password"}
//   {"op": "facebook.check", "token"}    → {"found": false} or
//                                          {"found": true, "user": record, "login": {"user", "password"}}
//   {"op": "facebook.link", "token", "uid"} → {}
//   {"op": "social.accounts"}            → {"accounts": [{"id", "name", "photoUrl"}, ...]}
//   {"op": "social.token", "account", "permissions": [...]} → {"token"}
//   {"op": "social.verify", "token"}     → {"account": {"id", "name", "photoUrl"}}
//   {"op": "social.revoke", "token"}     → {}
//   {"op": "social.graph", "token", "query"} → {"json"}
//
// Guests are numbered by the counter "users/count" (a missing counter counts
// as 0: the first guest is "Guest 0001"); a drawn id already taken (a record,
// a login or a reservation of another guest) is drawn again. The social
// index ("facebookIndex/<social id>": the uids linked to that account) is
// written only here, and only after "facebook.link" verified the token and
// found the record carrying that social id; "facebook.check" answers only a
// verified token, with the smallest linked uid whose record still carries the
// id. A database without logins (its access control answers Unsupported)
// gives accounts without a login. Tokens and passwords are never logged.
// Handle is thread-safe: the embedded database calls it from every client.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/database/AccessControl.h"
#include "platform/database/DatabaseBackend.h"
#include "platform/social/ISocialServer.h"

class AccountService {
  public:
    static constexpr const char* NAME = "accounts";
    // Service-only records, relative to the environment.
    static inline const std::string FACEBOOK_INDEX = "facebookIndex/";
    static inline const std::string GUEST_IDS = "accountIds/";
    static inline const std::string COUNT_PATH = "users/count";
    // The login user name of a player's uid.
    static std::string LoginUser(const std::string& uid) { return "p:" + uid; }

    AccountService(std::shared_ptr<platform::IDatabaseBackend> db,
                   std::shared_ptr<platform::IAccessControl> access,
                   std::shared_ptr<platform::social::ISocialServer> social,
                   std::string environment = "production/");

    // One request; a refusal is an error status with a text for the caller.
    platform::DbStatus Handle(const platform::DbValue& request, platform::DbValue* answer);

    // Where new user ids come from (default: VelmorUser::GenerateUserID).
    void SetIdSource(std::function<std::string()> source);
    // Where the service says what it did (never a token or a password); set
    // before the first request.
    std::function<void(const std::string&)> log;

  private:
    platform::DbStatus GuestCreate(platform::DbValue* answer);
    platform::DbStatus FacebookCheck(const platform::DbValue& request, platform::DbValue* answer);
    platform::DbStatus FacebookLink(const platform::DbValue& request, platform::DbValue* answer);
    platform::DbStatus Social(const std::string& op, const platform::DbValue& request,
                              platform::DbValue* answer);
    // The social account of a live token; Invalid otherwise.
    platform::DbStatus VerifiedAccount(const platform::DbValue& request,
                                       platform::social::SocialAccountInfo* account);
    // Reserves a free id; false with the status when none could be had.
    platform::DbStatus ReserveId(std::string* uid);
    // A login for the uid into answer["login"] form; Unsupported leaves it out.
    platform::DbStatus NewLogin(const std::string& uid, platform::DbLogin* login, bool* made);
    platform::DbPath Path(const std::string& relative) const;
    void Log(const std::string& text) const;

    std::string NewId();

    std::mutex idMutex_;
    std::function<std::string()> newId_;
    std::shared_ptr<platform::IDatabaseBackend> db_;
    std::shared_ptr<platform::IAccessControl> access_;
    std::shared_ptr<platform::social::ISocialServer> social_;
    std::string environment_;
};
