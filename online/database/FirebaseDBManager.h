#pragma once

// The online database wrapper. Every path given to an operation is relative:
// ENVIRONMENT ("production/") is put in front of it. Results and callbacks come
// on the main thread.
//
//   auto* db = FirebaseDBManager_Template::i();
//   db->SetValueAsync("alives/" + id + "/time", platform::DbValue(t), nullptr);
//   db->ReadData<GameData>("games/" + id, [](FirebaseDBResult<GameData> r) { ... });
//   auto token = db->dbReference.Child(FirebaseDBManager_Template::ENVIRONMENT + path)
//                    .AddValueChanged([](const platform::DataSnapshot& s) { ... });
//
// Settings ("FirebaseDBSettings"): databaseURL "embedded" (the in-process
// database, with the matching service beside it) or "redis://host:port"; the
// Redis login comes from GAME_REDIS_USER / GAME_REDIS_PASSWORD (or redisUser).
// GAME_DATABASE_URL, when set, replaces databaseURL.
//
// Logins: the client starts as the login saved for the profile record's uid
// (credential store "DatabaseLogin/<uid>", user "p:<uid>") or, with none, as
// the newcomer, which may only ask the account service for an account. The
// embedded database runs the account service beside it (embeddedAccounts).

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "framework/Signal.h"
#include "framework/Singleton.h"
#include "framework/Trace.h"
#include "framework/VelmorInitializer.h"
#include "player/user/VelmorUser.h"
#include "platform/database/DatabaseClient.h"
#include "platform/database/DatabaseReference.h"
#include "platform/social/ISocialServer.h"

class MatcherThread;
class AccountServiceThread;

// The outcome of a task-style operation: failed, or done with a value (none
// when nothing is stored).
template <typename T>
struct FirebaseDBResult {
    bool ok = false;
    std::string error;
    std::optional<T> value;
};

class FirebaseDBSettings {
  public:
    static constexpr const char* folder = "Assets/VelmorPlugins/FirebaseDB/Resources";
    static constexpr const char* fileName = "FirebaseDBSettings.asset";
    static std::string AssetLocation() { return std::string(folder) + "/" + fileName; }

    std::string databaseURL = "embedded";
    std::string keyPrefix = "game:";  // Redis keys and channels
    std::string redisUser;            // else GAME_REDIS_USER
    bool embeddedMatcher = true;      // match players inside the process
    bool embeddedAccounts = true;     // hand out accounts inside the process
    std::string embeddedFile;         // keep the embedded database in this file

    static FirebaseDBSettings FromJson(const nlohmann::ordered_json& j);
};

class FirebaseDBManager_Template
    : public engine::ComponentT<FirebaseDBManager_Template,
                                SingletonNonPersistant<FirebaseDBManager_Template>> {
  public:
    static inline const std::string ENVIRONMENT = "production/";
    static inline const std::string USERS_PATH = "users/";
    static inline const std::string LEADERBOARD_PATH = "Leaderboard/";
    static inline const std::string LEADERBOARD_INDEXED_PATH = "LeaderboardIndexed/";
    static constexpr const char* prefsPathFromResources = "FirebaseDBSettings";
    // Children of "users/{id}" that others write; a record write keeps them.
    static inline const std::vector<std::string> USER_CHILDREN_WRITTEN_BY_OTHERS = {"currentGame",
                                                                                    "deviceToken"};

    static inline std::function<void()> OnFirebaseDBInitialized;
    // Raised once the client is set up, before OnFirebaseDBInitialized (those who use its
    // backend directly: the analytics stream).
    static inline Signal<FirebaseDBManager_Template*> OnClientReady;
    // The uid of the profile's record when the module starts (the game fills
    // it; empty: none yet).
    static inline std::function<std::string()> ProfileUserId;
    static inline const std::string LOGIN_KEY_PREFIX = "DatabaseLogin/";
    static bool DependencyChecked();

    bool isInitialized = false;
    SettingsAsset FirebaseDB_Settings_Object;
    FirebaseDBSettings set;
    platform::DatabaseReference dbReference;

    FirebaseDBManager_Template() = default;
    FirebaseDBManager_Template(const FirebaseDBManager_Template&) = default;
    ~FirebaseDBManager_Template() override;

    void Awake() override;
    void Initialize(SettingsAsset settings);
    virtual void InitializeFirebaseDB();

    // ---- reads ----
    void ReadDataAsync(const std::string& path,
                       std::function<void(platform::DbStatus, platform::DataSnapshot)> done);
    template <typename T>
    void ReadData(const std::string& path, std::function<void(FirebaseDBResult<T>)> callback);
    template <typename T>
    void ReadDataRaw(const std::string& path, std::function<void(FirebaseDBResult<T>)> callback);
    template <typename T>
    void ReadDataList(const std::string& path,
                      std::function<void(FirebaseDBResult<std::vector<T>>)> callback) {
        ReadList<T>(path, -1, "", false, std::move(callback));
    }
    template <typename T>
    void ReadDataList(const std::string& path, int limit,
                      std::function<void(FirebaseDBResult<std::vector<T>>)> callback) {
        ReadList<T>(path, limit, "", false, std::move(callback));
    }
    template <typename T>
    void ReadDataListOrderBy(const std::string& path, const std::string& orderBy,
                             std::function<void(FirebaseDBResult<std::vector<T>>)> callback) {
        ReadList<T>(path, -1, orderBy, false, std::move(callback));
    }
    template <typename T>
    void ReadDataListOrderAscAndLimit(
        const std::string& path, int limit, const std::string& orderBy,
        std::function<void(FirebaseDBResult<std::vector<T>>)> callback) {
        ReadList<T>(path, limit, orderBy, false, std::move(callback));
    }
    template <typename T>
    void ReadDataListOrderDescAndLimit(
        const std::string& path, int limit, const std::string& orderBy,
        std::function<void(FirebaseDBResult<std::vector<T>>)> callback) {
        ReadList<T>(path, limit, orderBy, true, std::move(callback));
    }
    void GetNumChildren(const std::string& path,
                        std::function<void(FirebaseDBResult<std::int64_t>)> callback);
    // The first child (by key) of path whose child `key` equals value.
    void ExistsUser(const std::string& path, const std::string& key, const std::string& value,
                    std::function<void(FirebaseDBResult<VelmorUser>)> callback);

    // ---- writes ----
    template <typename T>
    void WriteData(const std::string& path, const T& record,
                   std::function<void(platform::DbStatus)> done = nullptr);
    virtual void SetValueAsync(const std::string& path, platform::DbValue value,
                               std::function<void(bool)> callback);
    virtual void SetValueAsyncWithPush(const std::string& path, platform::DbValue value,
                                       std::function<void(bool)> callback);
    // succeeded, and whether there was an entry to remove (a queue entry the
    // matching service already claimed is gone).
    virtual void RemoveValueAsync(const std::string& path,
                                  std::function<void(bool succeeded, bool existed)> callback);
    void RunTransaction(const std::string& path, platform::DatabaseClient::TransactionFunction fn,
                        platform::DatabaseClient::TransactionCallback done);

    // A counter transaction: a missing counter counts as 0; anything but an
    // integer aborts.
    static platform::TransactionResult IncrementCounter(platform::MutableData& data);

    // ---- accounts and logins ----
    // Asks a service beside the database; the answer map (read form) or the
    // refusal on the main thread.
    void CallService(const std::string& service, platform::DbValue request,
                     std::function<void(platform::DbStatus, platform::DbValue)> done);
    // Keeps the uid's database password in the credential store; false when
    // it could not be kept. The password is never logged.
    static bool SaveDatabaseLogin(const std::string& uid, const std::string& password);
    static bool HasSavedDatabaseLogin(const std::string& uid);
    // The login saved for uid ("p:<uid>" and its password), or the
    // newcomer's (empty) when none is.
    static platform::DbLogin SavedLoginFor(const std::string& uid);
    // Acts as the login saved for uid from now on (as the newcomer when none
    // is saved or uid is empty). done(true) also when the database has no
    // logins; false when it refused the login.
    void UseSavedLogin(const std::string& uid, std::function<void(bool)> done = nullptr);
    // Acts as the login saved for the profile record's uid (ProfileUserId)
    // unless the client already does: called again once the profile is read.
    void UseProfileLogin();
    // The social network's server side, reached through the account service.
    std::shared_ptr<platform::social::ISocialServer> SocialServer() const;

    // ---- completion handlers (main thread); true when the task succeeded ----
    virtual bool OnTaskCompleted(const platform::DbStatus& status);
    virtual bool OnTaskCompletedRaw(const platform::DbStatus& status);
    virtual bool OnTaskListCompleted(const platform::DbStatus& status);
    virtual void OnTaskSetValueAsync(const platform::DbStatus& status,
                                     const std::function<void(bool)>& callback);

    platform::DatabaseClient* Client() const { return client_.get(); }
    // The embedded database's matcher, when the settings ask for one, starts with the first
    // search (a run that never searches has no matcher polling an empty queue).
    void StartEmbeddedMatcher();
    bool EmbeddedMatcherRunning() const { return matcher_ != nullptr; }
    void DumpState(nlohmann::json& out) const override;

  protected:
    // A relative path checked for empty keys (a path must never collapse to a
    // whole collection); collections may end in "/". Refusals are logged.
    bool CheckPath(const std::string& path, bool collection, const char* operation) const;
    static bool IsUserRecordPath(const std::string& path);
    void StartMatcherForQueue(const std::string& path);

    template <typename T>
    void ReadList(const std::string& path, int limit, const std::string& orderBy, bool desc,
                  std::function<void(FirebaseDBResult<std::vector<T>>)> callback);
    template <typename T>
    static bool Parse(const std::string& raw, T* out, std::string* error);

    std::shared_ptr<platform::DatabaseClient> client_;
    std::shared_ptr<MatcherThread> matcher_;
    std::optional<std::string> matcherFile_;  // the embedded database a matcher may serve
    std::shared_ptr<AccountServiceThread> accounts_;
    std::shared_ptr<platform::IDatabaseBackend> backend_;
    std::optional<std::string> loginUid_;  // whose login the client was last given ("": the newcomer's)
};

class FirebaseDBManager : public engine::ComponentT<FirebaseDBManager, FirebaseDBManager_Template> {
};

class FirebaseDBInitializer : public VelmorInitializerT<FirebaseDBInitializer> {
  public:
    static constexpr const char* Name = "FirebaseDB";
    static constexpr bool isRequiredVelmor = false;
    static constexpr const char* ScriptingSymbol = "VM_FDB";
    static std::vector<std::string> Dependencies() { return {"Firebase", "Remote Config"}; }
    void Initialize(VelmorInitParameters parameters) override;
};

void RegisterOnlineDatabaseModules();

// Typed plain values, for ReadDataRaw.
bool DbValueAs(const platform::DbValue& v, bool* out);
bool DbValueAs(const platform::DbValue& v, std::int64_t* out);
bool DbValueAs(const platform::DbValue& v, int* out);
bool DbValueAs(const platform::DbValue& v, double* out);
bool DbValueAs(const platform::DbValue& v, float* out);
bool DbValueAs(const platform::DbValue& v, std::string* out);
bool DbValueAs(const platform::DbValue& v, platform::DbValue::Map* out);
bool DbValueAs(const platform::DbValue& v, platform::DbValue* out);
// Child order of queries by a child value: null, false, true, numbers, strings, maps.
int CompareDbValues(const platform::DbValue& a, const platform::DbValue& b);

// ---- templates ----

template <typename T>
bool FirebaseDBManager_Template::Parse(const std::string& raw, T* out, std::string* error) {
    try {
        *out = nlohmann::ordered_json::parse(raw).get<T>();
        return true;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
}

template <typename T>
void FirebaseDBManager_Template::ReadData(const std::string& path,
                                          std::function<void(FirebaseDBResult<T>)> callback) {
    if (!CheckPath(path, false, "ReadData") || !client_) {
        if (callback) callback({false, "refused", std::nullopt});
        return;
    }
    client_->Read(ENVIRONMENT + path,
                  [this, callback](platform::DbStatus st, platform::DataSnapshot snap) {
                      FirebaseDBResult<T> r;
                      r.ok = OnTaskCompleted(st);
                      r.error = st.message;
                      if (r.ok) {
                          if (auto raw = snap.GetRawJsonValue()) {
                              T value{};
                              if (Parse(*raw, &value, &r.error))
                                  r.value = std::move(value);
                              else
                                  r.ok = false;
                          }
                      }
                      if (callback) callback(std::move(r));
                  });
}

template <typename T>
void FirebaseDBManager_Template::ReadDataRaw(const std::string& path,
                                             std::function<void(FirebaseDBResult<T>)> callback) {
    if (!CheckPath(path, false, "ReadDataRaw") || !client_) {
        if (callback) callback({false, "refused", std::nullopt});
        return;
    }
    client_->Read(ENVIRONMENT + path,
                  [this, callback](platform::DbStatus st, platform::DataSnapshot snap) {
                      FirebaseDBResult<T> r;
                      r.ok = OnTaskCompletedRaw(st);
                      r.error = st.message;
                      if (r.ok && snap.Exists()) {
                          T value{};
                          if (DbValueAs(snap.Value(), &value)) {
                              r.value = std::move(value);
                          } else {
                              r.ok = false;
                              r.error = "stored value has another type";
                          }
                      }
                      if (callback) callback(std::move(r));
                  });
}

template <typename T>
void FirebaseDBManager_Template::ReadList(
    const std::string& path, int limit, const std::string& orderBy, bool desc,
    std::function<void(FirebaseDBResult<std::vector<T>>)> callback) {
    if (!CheckPath(path, true, "ReadDataList") || !client_) {
        if (callback) callback({false, "refused", std::nullopt});
        return;
    }
    client_->Read(ENVIRONMENT + path, [this, callback, limit, orderBy, desc](
                                          platform::DbStatus st, platform::DataSnapshot snap) {
        FirebaseDBResult<std::vector<T>> r;
        r.ok = OnTaskListCompleted(st);
        r.error = st.message;
        if (r.ok) {
            auto children = snap.Children();  // by key
            if (!orderBy.empty())
                std::stable_sort(
                    children.begin(), children.end(),
                    [&orderBy](const platform::DataSnapshot& a, const platform::DataSnapshot& b) {
                        return CompareDbValues(a.Value().At({orderBy}), b.Value().At({orderBy})) <
                               0;
                    });
            if (limit >= 0 && children.size() > static_cast<std::size_t>(limit)) {
                if (desc)
                    children.erase(children.begin(), children.end() - limit);
                else
                    children.resize(static_cast<std::size_t>(limit));
            }
            std::vector<T> out;
            for (const auto& c : children) {
                T value{};
                if (auto raw = c.GetRawJsonValue(); raw && Parse(*raw, &value, &r.error))
                    out.push_back(std::move(value));
            }
            r.value = std::move(out);
        }
        if (callback) callback(std::move(r));
    });
}

template <typename T>
void FirebaseDBManager_Template::WriteData(const std::string& path, const T& record,
                                           std::function<void(platform::DbStatus)> done) {
    nlohmann::ordered_json j = record;
    auto value = platform::DbValue::Parse(j.dump());
    if (!CheckPath(path, false, "WriteData") || !client_ || !value) {
        if (done) done(platform::DbStatus::Error(platform::DbErrorCode::Invalid, "refused"));
        return;
    }
    if (IsUserRecordPath(path))
        client_->SetKeepingChildren(ENVIRONMENT + path, *value, USER_CHILDREN_WRITTEN_BY_OTHERS,
                                    std::move(done));
    else
        client_->Set(ENVIRONMENT + path, *value, std::move(done));
}
