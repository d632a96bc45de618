/*
 * Keeps player records in the online directory and talks to the account service that hands out
 * guest accounts and ties social accounts to records. Requests go through the database client and
 * answer later through callbacks, which check a shared alive flag first and stay silent once the
 * manager is gone. Whole records are written through RegisterUser, while the connection time has a
 * narrower write of its own. Logins delivered by the service are saved before the account is
 * reported, so a later UseLoginOf can switch to them. Experience events update the profile's
 * record and store it without a call from outside.
 */
#include "online/multiplayer/VelmorUsersManager.h"

#include "framework/GEvents.h"
#include "framework/Trace.h"
#include "online/database/FirebaseDBManager.h"

using platform::DbValue;

// Both arguments are functions, not pointers, so the database and the profile's record can appear,
// change or vanish after construction. The listener holds its own copy of the alive flag, and its
// token is kept for the destructor.
VelmorUsersManager::VelmorUsersManager(std::function<FirebaseDBManager_Template*()> db,
                                       std::function<std::optional<VelmorUser>*()> profileUser)
    : db_(std::move(db)), profileUser_(std::move(profileUser)) {
    expToken_ = GEvent_Data_Exp::RegisterListener(
        [this, alive = alive_](GEvent_Data_Exp& e) {
            if (*alive) OnExp(e);
        });
}

// The flag is cleared first. Pending requests cannot be called back, but their callbacks share the
// flag and so can read it after this object is gone, before they touch any member.
VelmorUsersManager::~VelmorUsersManager() {
    *alive_ = false;
    GEvent_Data_Exp::UnregisterListener(expToken_);
}

// The current time goes into what is built, so two writes of an unchanged record can differ.
nlohmann::ordered_json VelmorUsersManager::GetNewUserData(const VelmorUser& user) {
    return user.GetDirectoryRecord(VelmorUser::NowLocalBinary());
}

// The steps run in order: the service creates the account, its login is saved, the database
// switches to that login, and only then is the user handed over. A failure at any step gives false
// and no user. The directory record is not written here.
void VelmorUsersManager::CreateNewGuestUser(UserDone done) {
    FirebaseDBManager_Template* db = Db();
    if (!db) {
        Trace::LogWarning("VelmorUsersManager: no online database; no guest account");
        if (done) done(false, std::nullopt);
        return;
    }
    DbValue::Map request{{"op", "guest.create"}};
    db->CallService(ACCOUNTS, DbValue(std::move(request)),
                    [this, done, alive = alive_](platform::DbStatus st, DbValue answer) {
                        // Must stay ahead of Db(), which uses this object.
                        if (!*alive) return;
                        const std::string uid = answer.At({"uid"}).AsString();
                        const std::string name = answer.At({"username"}).AsString();
                        // An id without a name, or a name without an id, is as useless as a failed
                        // call. The password may be missing; saving is then skipped and the saved
                        // login is tried directly.
                        if (!st.ok() || uid.empty() || name.empty()) {
                            Trace::LogWarning("VelmorUsersManager: no guest account: " +
                                              (st.ok() ? std::string("an incomplete answer")
                                                       : st.message));
                            if (done) done(false, std::nullopt);
                            return;
                        }
                        const std::string& password = answer.At({"password"}).AsString();
                        FirebaseDBManager_Template* db = Db();
                        // A login that could not be kept would be lost at the next start.
                        if (!db || (!password.empty() &&
                                    !FirebaseDBManager_Template::SaveDatabaseLogin(uid, password))) {
                            if (done) done(false, std::nullopt);
                            return;
                        }
                        // The user is reported only after the database accepted the login, so the
                        // caller does not start writing under an account that is not signed in.
                        db->UseSavedLogin(uid, [done, uid, name, alive](bool ok) {
                            if (!*alive || !done) return;
                            if (!ok) return done(false, std::nullopt);
                            done(true, VelmorUser(uid, name));
                        });
                    });
}

// Three answers are possible: false without a record when the look-up failed, true without a
// record when the account is unknown, and true with the record when it is known. Callers register
// the profile's record on the second, so a failure must not be reported that way.
void VelmorUsersManager::CheckUserByFacebookToken(
    const std::string& token, std::function<void(bool, std::optional<VelmorUser>)> done) {
    FirebaseDBManager_Template* db = Db();
    if (!db || token.empty()) {
        if (done) done(false, std::nullopt);
        return;
    }
    DbValue::Map request{{"op", "facebook.check"}, {"token", token}};
    db->CallService(ACCOUNTS, DbValue(std::move(request)),
                    [done, alive = alive_](platform::DbStatus st, DbValue answer) {
                        if (!*alive) return;
                        if (!st.ok()) {
                            Trace::LogWarning("VelmorUsersManager: social account look-up failed: " +
                                              st.message);
                            if (done) done(false, std::nullopt);
                            return;
                        }
                        if (!answer.At({"found"}).AsBool(false)) {
                            if (done) done(true, std::nullopt);
                            return;
                        }
                        VelmorUser user;
                        try {
                            // The answer is turned into text and parsed again because VelmorUser
                            // converts from nlohmann JSON, not from DbValue. A record that cannot
                            // be converted throws and counts as a failed look-up, not as an
                            // unknown account.
                            user = nlohmann::ordered_json::parse(answer.At({"user"}).Dump())
                                       .get<VelmorUser>();
                        } catch (const std::exception& e) {
                            Trace::LogWarning(std::string("VelmorUsersManager: the found record "
                                                          "cannot be read: ") + e.what());
                            if (done) done(false, std::nullopt);
                            return;
                        }
                        // This login belongs to the found record. It is only saved here; the login
                        // in use does not change until UseLoginOf is called with that id. If
                        // saving fails the record is withheld, since its login would be missing
                        // later.
                        const std::string& password = answer.At({"login", "password"}).AsString();
                        if (!password.empty() &&
                            !FirebaseDBManager_Template::SaveDatabaseLogin(user.UserId(), password)) {
                            if (done) done(false, std::nullopt);
                            return;
                        }
                        if (done) done(true, std::move(user));
                    });
}

// Success is judged by the call's status alone; the content of the answer is ignored. An empty
// token or id fails without a request.
void VelmorUsersManager::LinkFacebookAccount(const std::string& token, const std::string& uid,
                                             std::function<void(bool)> done) {
    FirebaseDBManager_Template* db = Db();
    if (!db || token.empty() || uid.empty()) {
        if (done) done(false);
        return;
    }
    DbValue::Map request{{"op", "facebook.link"}, {"token", token}, {"uid", uid}};
    db->CallService(ACCOUNTS, DbValue(std::move(request)),
                    [done, alive = alive_](platform::DbStatus st, DbValue) {
                        if (!*alive) return;
                        if (!st.ok())
                            Trace::LogWarning("VelmorUsersManager: the social account was not "
                                              "linked: " + st.message);
                        if (done) done(st.ok());
                    });
}

// Relies on a login saved earlier under this id, as guest creation and the token look-up do.
void VelmorUsersManager::UseLoginOf(const std::string& uid, std::function<void(bool)> done) {
    FirebaseDBManager_Template* db = Db();
    if (!db) {
        if (done) done(false);
        return;
    }
    db->UseSavedLogin(uid, [done, alive = alive_](bool ok) {
        if (*alive && done) done(ok);
    });
}

// Without a callback, a failed write goes unreported to the caller.
void VelmorUsersManager::UpdateUserProfileData(const VelmorUser& user) {
    RegisterUser(user, nullptr);
}

// Stores the whole record under its id. An empty id would leave USERS_PATH alone as the target,
// the directory and not one record in it, so it is refused. The callback gets back the record as
// passed in, on failure too.
void VelmorUsersManager::RegisterUser(const VelmorUser& user, UserDone done) {
    FirebaseDBManager_Template* db = Db();
    if (!db || user.UserId().empty()) {
        if (user.UserId().empty()) Trace::LogWarning("VelmorUsersManager: a record without an id is not written");
        if (done) done(false, user);
        return;
    }
    db->WriteData(USERS_PATH + user.UserId(), GetNewUserData(user),
                  [done, user, alive = alive_](platform::DbStatus st) {
                      if (*alive && done) done(st.ok(), user);
                  });
}

// Searches the directory by the "facebookID" field, where CheckUserByFacebookToken asks the
// account service. The answers have the same three meanings.
void VelmorUsersManager::CheckUserByFacebookID(
    const std::string& facebookID, std::function<void(bool, std::optional<VelmorUser>)> done) {
    FirebaseDBManager_Template* db = Db();
    if (!db || facebookID.empty()) {
        if (done) done(false, std::nullopt);
        return;
    }
    db->ExistsUser("users", "facebookID", facebookID,
                   [done, alive = alive_](FirebaseDBResult<VelmorUser> r) {
                       if (*alive && done) done(r.ok, r.ok ? r.value : std::nullopt);
                   });
}

// Answers only when the look-up worked; after a failure `done` is not called, so a caller must not
// wait for it.
void VelmorUsersManager::GetUserWithFacebookID(const std::string& facebookID, FoundDone done) {
    if (!done) return;
    CheckUserByFacebookID(facebookID, [done](bool ok, std::optional<VelmorUser> u) {
        if (ok) done(std::move(u));
    });
}

// The id serves only to recognise the profile's own record; any other case is decided by the
// token. With "42" in the profile, a call for "42" refreshes the connection and answers before
// returning, while "43" goes to the service and answers later.
void VelmorUsersManager::LoginUserWithFacebookID(const std::string& facebookID, const std::string& token,
                                                 FoundDone done) {
    std::optional<VelmorUser>* own = profileUser_ ? profileUser_() : nullptr;
    if (own && *own && !facebookID.empty() && (*own)->FacebookID() == facebookID) {
        UpdatePlayerConnection(&**own);
        if (done) done(**own);
        return;
    }
    // Another record of the account is only reported: it is written once it is the profile's.
    CheckUserByFacebookToken(token, [done, alive = alive_](bool ok, std::optional<VelmorUser> u) {
        if (!*alive || !ok) return;  // a failed look-up changes nothing
        if (done) done(std::move(u));
    });
}

// Memory is updated first, so the new time holds even without a database or an id. Online only
// this one value is set, which leaves the rest of the stored record untouched.
void VelmorUsersManager::UpdatePlayerConnection(VelmorUser* user) {
    if (!user) return;
    user->SetLastConnection(VelmorUser::NowLocalBinary());
    FirebaseDBManager_Template* db = Db();
    if (!db || user->UserId().empty()) return;
    db->SetValueAsync(USERS_PATH + user->UserId() + LASTCONNECTION,
                      DbValue(static_cast<long long>(user->LastConnectionRaw())), nullptr);
}

// False means the currencies could not be read, true without a map that none are stored, and true
// with a map that they were read. The map can be empty.
void VelmorUsersManager::GetCurrenciesFromDB(
    const std::string& userID,
    std::function<void(bool, std::optional<std::map<std::string, long long>>)> done) {
    FirebaseDBManager_Template* db = Db();
    if (!db || userID.empty()) {
        if (done) done(false, std::nullopt);
        return;
    }
    db->ReadDataAsync(USERS_PATH + userID + CURRENCIES,
                      [done, alive = alive_](platform::DbStatus st, platform::DataSnapshot snap) {
                          if (!*alive || !done) return;
                          if (!st.ok()) return done(false, std::nullopt);
                          if (!snap.Exists()) return done(true, std::nullopt);
                          if (!snap.Value().IsMap()) return done(false, std::nullopt);
                          std::map<std::string, long long> out;
                          // For example, "coins" 50 and "gems" as the text "7" give a map with
                          // only "coins".
                          for (const auto& [k, v] : snap.Value().AsMap())
                              if (v.IsInt()) out[k] = v.AsInt();  // anything else is skipped
                          done(true, std::move(out));
                      });
}

// Events that arrive while the profile has no record are ignored. Otherwise each event writes the
// whole record, for guests as well as linked accounts.
void VelmorUsersManager::OnExp(const GEvent_Data_Exp& e) {
    std::optional<VelmorUser>* own = profileUser_ ? profileUser_() : nullptr;
    if (!own || !*own) return;
    (*own)->SetExp(e.exp);
    (*own)->SetLevel(e.level);
    UpdateUserProfileData(**own);
}
