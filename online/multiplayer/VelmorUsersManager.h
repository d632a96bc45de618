#pragma once

// The user directory: every read and write of player records under "users/".
//
//   VelmorUsersManager users(db, [] { return &profile.User; });
//   users.CreateNewGuestUser([](bool ok, std::optional<VelmorUser> u) { ... });
//   users.LoginUserWithFacebookID(link, [](std::optional<VelmorUser> u) { ... });
//
// Guests are numbered by the counter "users/count" (a missing counter counts as
// 0). A record reaches the directory with the player's first experience change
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
    void UpdateUserProfileData(const VelmorUser& user);
    void RegisterUser(const VelmorUser& user, UserDone done);
    // The record of the smallest key whose "facebookID" equals the id; done(false) when
    // the look-up failed.
    void CheckUserByFacebookID(const std::string& facebookID,
                               std::function<void(bool ok, std::optional<VelmorUser>)> done);
    void GetUserWithFacebookID(const std::string& facebookID, FoundDone done);
    void LoginUserWithFacebookID(const std::string& facebookID, FoundDone done);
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
