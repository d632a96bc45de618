#pragma once

// The user directory: every read and write of player records under "users/".
//
//   VelmorUsersManager users(db, [] { return &profile.User; });
//   users.CreateNewGuestUser([](bool ok, std::optional<VelmorUser> u) { ... });
//   users.LoginUserWithFacebookID(link, token, [](std::optional<VelmorUser> u) { ... });
//
// Guest accounts come from the account service beside the database (numbered
// by its counter "users/count"; a missing counter counts as 0), each with a
// database login of its own: the password is kept in the credential store
// ("DatabaseLogin/<uid>") and the client acts as that login from then on.
// Social accounts are looked up and linked by their access token through the
// same service, which verifies it first. A record reaches the directory with the player's first experience change
// (GEvent_Data_Exp, heard for the whole life of the manager) or an explicit
// registration; record writes keep the children others write ("currentGame",
// "deviceToken"). Records without a user id are never written. Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "framework/GEvents.h"
#include "player/user/VelmorUser.h"

class FirebaseDBManager_Template;

class VelmorUsersManager {
  public:
    static inline const std::string USERS_PATH = "users/";
    static inline const std::string COUNT_PATH = "users/count";
    static inline const std::string LASTCONNECTION = "/lastConnection";
    static inline const std::string DEVICE_TOKEN = "/deviceToken";
    static inline const std::string CURRENCIES = "/currencies";
    static inline const std::string ACCOUNTS = "accounts";  // the account service

    using UserDone = std::function<void(bool ok, std::optional<VelmorUser> user)>;
    using FoundDone = std::function<void(std::optional<VelmorUser> user)>;

    // db: the database wrapper (nullptr: every operation fails); profileUser: the
    // profile's record slot, or nullptr when there is no profile.
    VelmorUsersManager(std::function<FirebaseDBManager_Template*()> db,
                       std::function<std::optional<VelmorUser>*()> profileUser);
    ~VelmorUsersManager();
    VelmorUsersManager(const VelmorUsersManager&) = delete;
    VelmorUsersManager& operator=(const VelmorUsersManager&) = delete;

    void CreateNewGuestUser(UserDone done);
    // The record linked to the social account of the token, or none; its
    // database login is kept for when that record becomes the profile's
    // (UseLoginOf). done(false) when the look-up failed or the token was refused.
    void CheckUserByFacebookToken(const std::string& token,
                                  std::function<void(bool ok, std::optional<VelmorUser>)> done);
    // Records that the record "users/<uid>" (already written with the
    // account's "facebookID") belongs to the token's social account, so later
    // look-ups find it. done(false) when refused or not reached.
    void LinkFacebookAccount(const std::string& token, const std::string& uid,
                             std::function<void(bool ok)> done);
    // Acts as the login kept for uid from now on (the newcomer's when none is).
    void UseLoginOf(const std::string& uid, std::function<void(bool ok)> done = nullptr);
    void UpdateUserProfileData(const VelmorUser& user);
    void RegisterUser(const VelmorUser& user, UserDone done);
    // The record of the smallest key whose "facebookID" equals the id; done(false) when
    // the look-up failed.
    void CheckUserByFacebookID(const std::string& facebookID,
                               std::function<void(bool ok, std::optional<VelmorUser>)> done);
    void GetUserWithFacebookID(const std::string& facebookID, FoundDone done);
    // The profile's own record when it carries the link (only its "lastConnection" is
    // refreshed), else the account service's verified look-up with the saved token.
    void LoginUserWithFacebookID(const std::string& facebookID, const std::string& token,
                                 FoundDone done);
    // Refreshes "lastConnection" alone (never the balances of this device).
    void UpdatePlayerConnection(VelmorUser* user);
    void GetCurrenciesFromDB(const std::string& userID,
                             std::function<void(bool ok, std::optional<std::map<std::string, long long>>)> done);

    // The directory form of a record written now.
    static nlohmann::ordered_json GetNewUserData(const VelmorUser& user);

  private:
    void OnExp(const GEvent_Data_Exp& e);
    FirebaseDBManager_Template* Db() const { return db_ ? db_() : nullptr; }

    std::function<FirebaseDBManager_Template*()> db_;
    std::function<std::optional<VelmorUser>*()> profileUser_;
    GEventListenerToken expToken_{};
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
