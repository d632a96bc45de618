/*
 * Connects the game to its database: picks a backend, wraps it in one client and passes
 * path-checked requests on to it. Initialize reads the settings and either opens the database at
 * once or waits for the gate's signal; InitializeFirebaseDB then builds backend, client and login
 * in that order before it announces that the manager is ready. Until then there is no client_, and
 * the data operations answer their callbacks with a refusal. Paths come in without ENVIRONMENT,
 * which is put in front just before the client gets them. Embedded databases, their matcher and
 * their account service are shared by file name across the process. The free functions at the end
 * convert and order database values.
 */
#include "online/database/FirebaseDBManager.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>

#include "engine/Application.h"
#include "online/accounts/AccountServiceHost.h"
#include "online/database/EmbeddedDatabases.h"
#include "online/gate/Firebase_Template.h"
#include "online/matcher/MatchingService.h"
#include "platform/credentials/CredentialStore.h"
#include "platform/database/AccessCheckedBackend.h"
#include "platform/database/EmbeddedAccessControl.h"
#include "platform/database/EmbeddedDatabase.h"
#include "platform/database/RedisBackend.h"
#include "platform/social/SocialAccountStore.h"

using platform::DbStatus;
using platform::DbValue;

namespace {

// One embedded database per file (and one in memory) for the whole process, so
// several game instances in one process meet in it; one matcher beside each.
struct EmbeddedHost {
    // A strong reference, so a database once opened stays for the whole process, while the matcher
    // and account threads below may end and be started again on it.
    std::shared_ptr<platform::EmbeddedDatabase> db;
    // Run while some manager holds them.
    std::weak_ptr<MatcherThread> matcher;
    std::weak_ptr<AccountServiceThread> accounts;
};

// Entries are never erased and std::map keeps references valid when others are inserted, so the
// returned reference outlives the lock. The lock covers only the lookup and the making of db; the
// two weak pointers are guarded by the mutexes of EmbeddedMatcher and EmbeddedAccounts.
EmbeddedHost& Embedded(const std::string& file) {
    static std::mutex mutex;
    static std::map<std::string, EmbeddedHost> hosts;
    std::lock_guard lock(mutex);
    auto& host = hosts[file];
    // Made only while the slot is empty, so a second caller with the same file name gets the same
    // object. The empty name stands for the in-memory database.
    if (!host.db)
        host.db = file.empty() ? platform::EmbeddedDatabase::Shared()
                               : std::make_shared<platform::EmbeddedDatabase>(file);
    return host;
}

// Its own mutex makes "look, then create" one step: without it two managers could both find the
// weak pointer expired and start two matchers on one database. Embedded's mutex is taken inside
// this one and never the other way round.
std::shared_ptr<MatcherThread> EmbeddedMatcher(const std::string& file) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    auto& host = Embedded(file);
    auto matcher = host.matcher.lock();
    if (!matcher) {
        MatcherSettings s;
        std::string error;
        s.LoadRemoteDefaults(
            std::string(GAME_RESOURCES_DIR) + "/RemoteConfig/RemoteConfigSettings.json", &error);
        // It grants the players their games in the database's access table.
        matcher = std::make_shared<MatcherThread>(
            host.db, s, [](const std::string& text) { Trace::LogError(text); },
            platform::EmbeddedAccessControl::ForDatabase(file));
        // Only a weak reference is kept, so the caller must hold the result. When the last holder
        // lets go, the next call makes a new matcher.
        host.matcher = matcher;
    }
    return matcher;
}

// Follows the pattern of EmbeddedMatcher with a mutex of its own. The service and its thread get
// the same host.db the managers use, so the records they touch are the players' records.
std::shared_ptr<AccountServiceThread> EmbeddedAccounts(const std::string& file) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    auto& host = Embedded(file);
    auto accounts = host.accounts.lock();
    if (!accounts) {
        // The logins go into the table the matcher grants in; the social network's tokens
        // are kept in the data folder, so a saved token outlives the run. A test may give
        // parts of its own (AccountServiceParts).
        std::shared_ptr<platform::IAccessControl> access =
            AccountServiceParts::access ? MakeAccountAccess(host.db)
                                        : platform::EmbeddedAccessControl::ForDatabase(file);
        // The two makers take different arguments: the replaceable one gets the data folder, the
        // default one the full path of its file inside that folder.
        std::shared_ptr<platform::social::ISocialServer> social =
            AccountServiceParts::social
                ? MakeAccountSocialServer(engine::Application::PersistentDataPath())
                : platform::social::SocialAccountStore::FromResources(
                      engine::Application::PersistentDataPath() /
                      platform::social::SocialAccountStore::FILE_NAME);
        auto service = std::make_shared<AccountService>(host.db, access, social);
        // Set before the thread object receives the service, so the function is not assigned while
        // another thread may be using it.
        service->log = [](const std::string& text) { Trace::Log(text); };
        accounts = std::make_shared<AccountServiceThread>(host.db, service);
        host.accounts = accounts;
    }
    return accounts;
}

// The order between types used by CompareDbValues: null, false, true, numbers, strings, then
// everything else. A bool's value is part of its rank, so two bools of one rank are equal and need
// no further comparison. Int and double share rank 3 so that they are compared by value.
int TypeRank(const DbValue& v) {
    switch (v.type()) {
        case DbValue::Type::Null:
            return 0;
        case DbValue::Type::Bool:
            return v.AsBool() ? 2 : 1;
        case DbValue::Type::Int:
        case DbValue::Type::Double:
            return 3;
        case DbValue::Type::String:
            return 4;
        default:
            return 5;
    }
}

}  // namespace

std::shared_ptr<platform::EmbeddedDatabase> SharedEmbeddedDatabase(const std::string& file) {
    return Embedded(file).db;
}

// Each field is taken only when it is present with the expected type; otherwise its default stays
// and nothing is reported. JSON that is not an object gives all defaults.
FirebaseDBSettings FirebaseDBSettings::FromJson(const nlohmann::ordered_json& j) {
    FirebaseDBSettings s;
    if (!j.is_object()) return s;
    if (j.contains("databaseURL") && j["databaseURL"].is_string())
        s.databaseURL = j["databaseURL"].get<std::string>();
    if (j.contains("keyPrefix") && j["keyPrefix"].is_string())
        s.keyPrefix = j["keyPrefix"].get<std::string>();
    if (j.contains("redisUser") && j["redisUser"].is_string())
        s.redisUser = j["redisUser"].get<std::string>();
    if (j.contains("embeddedMatcher") && j["embeddedMatcher"].is_boolean())
        s.embeddedMatcher = j["embeddedMatcher"].get<bool>();
    if (j.contains("embeddedAccounts") && j["embeddedAccounts"].is_boolean())
        s.embeddedAccounts = j["embeddedAccounts"].get<bool>();
    if (j.contains("embeddedFile") && j["embeddedFile"].is_string())
        s.embeddedFile = j["embeddedFile"].get<std::string>();
    return s;
}

bool FirebaseDBManager_Template::DependencyChecked() {
    return Firebase_Template::DependenciesValid;
}

// The handler added in Initialize captures this, so it has to leave the static signal before the
// manager is gone.
FirebaseDBManager_Template::~FirebaseDBManager_Template() {
    Firebase_Template::OnDependenciesValid.Remove(this);
}

void FirebaseDBManager_Template::Awake() {
    SingletonNonPersistant::Awake();
}

// Without settings the manager stays uninitialized and has no client. A second call after the
// database is open replaces `set` but leaves the open client as it is.
void FirebaseDBManager_Template::Initialize(SettingsAsset settings) {
    FirebaseDB_Settings_Object = settings;
    if (!settings) {
        Trace::LogError(
            "ERROR:Firebase authentication Settings Scriptable Object is null o wrong Scriptable "
            "Object");
        return;
    }
    set = FirebaseDBSettings::FromJson(*settings);
    if (isInitialized) return;
    if (DependencyChecked()) {
        InitializeFirebaseDB();
    } else {
        // Removing first keeps a single registration when Initialize is called again while still
        // waiting for the gate.
        Firebase_Template::OnDependenciesValid.Remove(this);
        Firebase_Template::OnDependenciesValid.Add([this] { InitializeFirebaseDB(); }, this);
    }
}

// Runs straight from Initialize or later from the gate's signal. It unsubscribes first and checks
// isInitialized, so the client is built once whichever way it is reached.
void FirebaseDBManager_Template::InitializeFirebaseDB() {
    Firebase_Template::OnDependenciesValid.Remove(this);
    if (isInitialized) return;
    std::string url = set.databaseURL;
    // A non-empty environment variable wins over the settings; one that is set but empty counts as
    // absent.
    if (const char* env = std::getenv("GAME_DATABASE_URL"); env && *env) url = env;

    std::shared_ptr<platform::IDatabaseBackend> backend;
    // rfind with position 0 tests only the start of the string. If the address cannot be parsed,
    // backend stays null and the embedded database is chosen further down.
    if (url.rfind("redis://", 0) == 0) {
        std::string error;
        auto redis = platform::RedisSettings::FromUrl(url, &error);
        if (redis) {
            // A user named in the address wins over the one in the settings, which only fills the
            // gap. The environment is applied after both.
            if (redis->user.empty()) redis->user = set.redisUser;
            redis->ApplyEnvironment();
            redis->keyPrefix = set.keyPrefix;
            Trace::Log("FirebaseDB: Redis at " + redis->Describe());
            backend = std::make_shared<platform::RedisBackend>(*redis);
        } else {
            Trace::LogError("FirebaseDB: " + error + "; using the embedded database");
        }
    } else if (!url.empty() && url != "embedded") {
        // The address may carry credentials: they never reach the log.
        std::string shown = url;
        if (const auto at = shown.rfind('@'); at != std::string::npos) {
            const auto scheme = shown.find("://");
            shown =
                (scheme != std::string::npos && scheme < at ? shown.substr(0, scheme + 3) : "") +
                "***@" + shown.substr(at + 1);
        }
        Trace::LogError("FirebaseDB: unknown databaseURL \"" + shown +
                        "\"; using the embedded database");
    }
    // Reached with no backend for an empty address, for "embedded", for an unknown scheme and for
    // a Redis address that could not be parsed.
    if (!backend) {
        auto& host = Embedded(set.embeddedFile);
        // Only the file name is remembered here; the matcher starts with the first write into a
        // queue, while the account service starts now. matcherFile_ has to tell "unset" from
        // "empty", because the empty name is a valid file name here: the in-memory database.
        if (set.embeddedMatcher) matcherFile_ = set.embeddedFile;
        if (set.embeddedAccounts) accounts_ = EmbeddedAccounts(set.embeddedFile);
        // This copy is one player among the others on the shared database: it
        // reaches what its login reaches in the table the account service and
        // the matcher keep. Only a test that gives the service a table of its
        // own (AccountServiceParts) acts on the database as it is.
        if (AccountServiceParts::access)
            backend = host.db;
        else
            backend = std::make_shared<platform::AccessCheckedBackend>(
                host.db, platform::EmbeddedAccessControl::ForDatabase(set.embeddedFile));
    }
    // Kept beside the client because SocialServer builds its adapter directly on the backend.
    backend_ = backend;

    // Offline persistence: writes made while the server cannot be reached are
    // kept here, in order, and sent when it is back.
    static std::mutex countMutex;
    // Numbers the managers of this process so that no two share a queue file: the first uses
    // "offline_writes.jsonl", the third "offline_writes_2.jsonl". Counting restarts at 0 with each
    // run, so the first manager finds the file name it used before.
    static int instances = 0;
    int n;
    {
        std::lock_guard lock(countMutex);
        n = instances++;
    }
    platform::DatabaseClientOptions options;
    const auto queueDir = engine::Application::PersistentDataPath() / "FirebaseDB";
    // A read-only data folder turns offline persistence off instead of stopping the module.
    if (engine::Application::FolderWritable(queueDir))
        options.offlineQueueFile =
            queueDir / (n == 0 ? std::string("offline_writes.jsonl")
                               : "offline_writes_" + std::to_string(n) + ".jsonl");
    else
        Trace::LogWarning("FirebaseDB: " + queueDir.string() +
                          " cannot be written; writes made offline last only for this run");
    // The client must exist before UseProfileLogin below, since UseSavedLogin gives up without
    // one.
    client_ = std::make_shared<platform::DatabaseClient>(backend, options);
    dbReference = platform::DatabaseReference(client_, "");
    // The first operations already run under the profile's own login.
    UseProfileLogin();
    // Set before the listeners are told, so a handler that uses the manager at once finds it
    // ready.
    isInitialized = true;
    OnClientReady.Invoke(this);
    if (OnFirebaseDBInitialized) {
        // Called through a copy: the callback may replace or clear the static member while it
        // runs, which would otherwise destroy the function being executed.
        auto ready = OnFirebaseDBInitialized;
        ready();
    }
}

// Does nothing when matcherFile_ is unset, as with Redis or with embeddedMatcher off, or when a
// matcher is already held. Holding matcher_ is what keeps the shared thread running.
void FirebaseDBManager_Template::StartEmbeddedMatcher() {
    if (matcherFile_ && !matcher_) matcher_ = EmbeddedMatcher(*matcherFile_);
}

// A write into a queue is a search: the matcher must be there to pair it.
void FirebaseDBManager_Template::StartMatcherForQueue(const std::string& path) {
    // Matches "queue" and "queue/x" but not "queues/x". The path must still be without the
    // ENVIRONMENT prefix.
    if (path == "queue" || path.rfind("queue/", 0) == 0) StartEmbeddedMatcher();
}

// Refuses empty paths, a slash at either end and "//", since each of them means an empty key. For
// a collection one closing slash is forgiven: "users/" passes, but "users//" still ends in a slash
// after the cut and is refused, and "/" becomes empty. The caller's path itself is not changed.
bool FirebaseDBManager_Template::CheckPath(const std::string& path, bool collection,
                                           const char* operation) const {
    std::string_view p = path;
    if (collection && !p.empty() && p.back() == '/') p.remove_suffix(1);
    bool bad =
        p.empty() || p.front() == '/' || p.back() == '/' || p.find("//") != std::string_view::npos;
    if (bad)
        Trace::LogError(std::string("FirebaseDB: ") + operation +
                        " refused a path with an empty key: \"" + path + "\"");
    return !bad;
}

// True only for exactly one key below USERS_PATH: the key "ab12" matches, while "ab12/name" lies
// deeper and "count" is a plain value beside the records. SetValueAsync uses this to choose how it
// writes.
bool FirebaseDBManager_Template::IsUserRecordPath(const std::string& path) {
    if (path.rfind(USERS_PATH, 0) != 0) return false;
    std::string id = path.substr(USERS_PATH.size());
    return !id.empty() && id.find('/') == std::string::npos && id != "count";
}

// A refusal calls `done` before this method returns, so the caller's state must be ready for the
// answer before the call.
void FirebaseDBManager_Template::ReadDataAsync(
    const std::string& path, std::function<void(DbStatus, platform::DataSnapshot)> done) {
    if (!CheckPath(path, false, "ReadDataAsync") || !client_) {
        if (done) done(DbStatus::Error(platform::DbErrorCode::Invalid, "refused"), {});
        return;
    }
    client_->Read(ENVIRONMENT + path, std::move(done));
}

// Reads the node itself and counts the children in the snapshot; no stored counter is consulted.
// The path is checked as a collection, so it may end in one slash.
void FirebaseDBManager_Template::GetNumChildren(
    const std::string& path, std::function<void(FirebaseDBResult<std::int64_t>)> callback) {
    if (!CheckPath(path, true, "GetNumChildren") || !client_) {
        if (callback) callback({false, "refused", std::nullopt});
        return;
    }
    client_->Read(ENVIRONMENT + path, [callback](DbStatus st, platform::DataSnapshot snap) {
        if (!callback) return;
        if (!st.ok()) return callback({false, st.message, std::nullopt});
        callback({true, {}, snap.ChildrenCount()});
    });
}

// The answer has three cases: ok with a value is a match, ok without a value means nobody matched,
// and not ok means the request was refused, the query failed or the record found could not be
// parsed. Callers must check ok before taking a missing value for "no such user".
void FirebaseDBManager_Template::ExistsUser(
    const std::string& path, const std::string& key, const std::string& value,
    std::function<void(FirebaseDBResult<VelmorUser>)> callback) {
    if (!CheckPath(path, true, "ExistsUser") || !client_ || key.empty()) {
        if (callback) callback({false, "refused", std::nullopt});
        return;
    }
    client_->QueryEqual(
        ENVIRONMENT + path, key, DbValue(value),
        [callback](DbStatus st, platform::DataSnapshot snap) {
            if (!callback) return;
            if (!st.ok()) return callback({false, st.message, std::nullopt});
            FirebaseDBResult<VelmorUser> r{true, {}, std::nullopt};
            auto children = snap.Children();  // smaller key first
            // With several matches only the first child counts. A child without raw JSON is parsed
            // as "{}", and a parse failure leaves its message in r.error.
            if (!children.empty()) {
                VelmorUser user;
                if (Parse(children.front().GetRawJsonValue().value_or("{}"), &user, &r.error))
                    r.value = std::move(user);
                else
                    r.ok = false;
            }
            callback(std::move(r));
        });
}

void FirebaseDBManager_Template::SetValueAsync(const std::string& path, DbValue value,
                                               std::function<void(bool)> callback) {
    if (!CheckPath(path, false, "SetValueAsync") || !client_) {
        if (callback) callback(false);
        return;
    }
    StartMatcherForQueue(path);
    auto done = [this, callback](DbStatus st) { OnTaskSetValueAsync(st, callback); };
    // A whole user record, or its deletion by null, is written with the request to keep the
    // children listed in USER_CHILDREN_WRITTEN_BY_OTHERS; a plain Set would put this client's copy
    // in place of them. Other paths, and plain values at a record's path, use Set.
    if (IsUserRecordPath(path) && (value.IsMap() || value.IsNull()))
        client_->SetKeepingChildren(ENVIRONMENT + path, std::move(value),
                                    USER_CHILDREN_WRITTEN_BY_OTHERS, done);
    else
        client_->Set(ENVIRONMENT + path, std::move(value), done);
}

// The path names the parent of the new entry, yet it is checked as a single node, so a closing
// slash is refused here.
void FirebaseDBManager_Template::SetValueAsyncWithPush(const std::string& path, DbValue value,
                                                       std::function<void(bool)> callback) {
    if (!CheckPath(path, false, "SetValueAsyncWithPush") || !client_) {
        if (callback) callback(false);
        return;
    }
    StartMatcherForQueue(path);
    client_->Push(ENVIRONMENT + path, std::move(value),
                  [this, callback](DbStatus st) { OnTaskSetValueAsync(st, callback); });
}

// The two flags are separate answers: whether the operation worked, and whether there was anything
// to remove. A failure of the database is logged even when no callback was given.
void FirebaseDBManager_Template::RemoveValueAsync(
    const std::string& path, std::function<void(bool succeeded, bool existed)> callback) {
    if (!CheckPath(path, false, "RemoveValueAsync") || !client_) {
        if (callback) callback(false, false);
        return;
    }
    client_->Remove(ENVIRONMENT + path, [callback](DbStatus st, bool existed) {
        if (!st.ok())
            Trace::LogError("Remove value async task encountered an error: " + st.message);
        if (callback) callback(st.ok(), existed);
    });
}

void FirebaseDBManager_Template::RunTransaction(
    const std::string& path, platform::DatabaseClient::TransactionFunction fn,
    platform::DatabaseClient::TransactionCallback done) {
    if (!CheckPath(path, false, "RunTransaction") || !client_) {
        if (done) done(DbStatus::Error(platform::DbErrorCode::Invalid, "refused"), false, {});
        return;
    }
    // A transaction may write, so one on a queue path starts the matcher just as a set or a push
    // does.
    StartMatcherForQueue(path);
    client_->RunTransaction(ENVIRONMENT + path, std::move(fn), std::move(done));
}

// A transaction step for RunTransaction. A missing value counts as 0, so the first increment
// stores 1, and 41 becomes 42. A string or a double such as 2.5 aborts instead of being replaced
// by a number.
platform::TransactionResult FirebaseDBManager_Template::IncrementCounter(
    platform::MutableData& data) {
    const DbValue& v = data.Value();
    if (!v.IsNull() && !v.IsInt()) return platform::TransactionResult::Abort();
    if (v.AsInt(0) == INT64_MAX) return platform::TransactionResult::Abort();  // would wrap
    data.SetValue(DbValue(static_cast<long long>(v.AsInt(0) + 1)));
    return platform::TransactionResult::Success(data);
}

// Takes a service name and not a data path, so neither CheckPath nor the ENVIRONMENT prefix
// applies.
void FirebaseDBManager_Template::CallService(const std::string& service, DbValue request,
                                             std::function<void(DbStatus, DbValue)> done) {
    if (!client_) {
        if (done) done(DbStatus::Error(platform::DbErrorCode::Unavailable, "no database"), {});
        return;
    }
    client_->Call(service, std::move(request), std::move(done));
}

// Each uid has its own entry in the credential store, so several players' logins can be kept side
// by side. An empty uid or password is refused without a log line; saving does not change the
// login in use.
bool FirebaseDBManager_Template::SaveDatabaseLogin(const std::string& uid,
                                                   const std::string& password) {
    if (uid.empty() || password.empty()) return false;
    if (CredentialStore::Default().Set(LOGIN_KEY_PREFIX + uid, password)) return true;
    Trace::LogError("FirebaseDB: the database login of " + uid + " could not be kept");
    return false;
}

bool FirebaseDBManager_Template::HasSavedDatabaseLogin(const std::string& uid) {
    return !uid.empty() && CredentialStore::Default().Get(LOGIN_KEY_PREFIX + uid).has_value();
}

// An empty login.user is the sign for "newcomer", and UseSavedLogin relies on it. It is returned
// when the uid is empty or no non-empty password is kept.
platform::DbLogin FirebaseDBManager_Template::SavedLoginFor(const std::string& uid) {
    platform::DbLogin login;  // the newcomer's
    if (uid.empty()) return login;
    if (auto password = CredentialStore::Default().Get(LOGIN_KEY_PREFIX + uid);
        password && !password->empty()) {
        login.user = AccountService::LoginUser(uid);
        login.password = std::move(*password);
    }
    return login;
}

void FirebaseDBManager_Template::UseSavedLogin(const std::string& uid,
                                               std::function<void(bool)> done) {
    if (!client_) {
        if (done) done(false);
        return;
    }
    platform::DbLogin login = SavedLoginFor(uid);
    // Worked out before the login is moved into SetLogin, after which login.user can no longer be
    // relied on.
    const bool own = !login.user.empty();
    // loginUid_ has three states: unset before any login was chosen, empty for the newcomer,
    // otherwise the player's uid. It records the login asked for and is set before the database
    // answers, so a UseProfileLogin call in between does not ask again.
    loginUid_ = own ? uid : std::string();
    Trace::Log(own            ? "FirebaseDB: acting as the login of " + uid
               : uid.empty() ? std::string("FirebaseDB: acting as a newcomer (no record yet)")
                             : "FirebaseDB: acting as a newcomer (no login kept for " + uid + ")");
    client_->SetLogin(std::move(login), [uid, own, done](DbStatus st) {
        // A backend that does not support logins has nothing to switch, so Unsupported counts as
        // success.
        const bool ok = st.ok() || st.code == platform::DbErrorCode::Unsupported;
        if (!ok)
            Trace::LogError(std::string("FirebaseDB: the database refused the ") +
                            (own ? "login of " + uid : std::string("newcomer login")) + ": " +
                            st.message);
        if (done) done(ok);
    });
}

// Compares the login the profile should have with the one last asked for, so repeated calls cost
// no request. A player without a kept password is wanted as "", the newcomer; once
// SaveDatabaseLogin has stored one, the wanted uid differs and the next call switches. A new
// password for the same uid goes unnoticed here and needs UseSavedLogin.
void FirebaseDBManager_Template::UseProfileLogin() {
    const std::string uid = ProfileUserId ? ProfileUserId() : std::string();
    const std::string wanted = HasSavedDatabaseLogin(uid) ? uid : std::string();
    if (loginUid_ && *loginUid_ == wanted) return;
    UseSavedLogin(uid);
}

// Makes a new adapter on each call over the same backend; null until the database has been set up.
std::shared_ptr<platform::social::ISocialServer> FirebaseDBManager_Template::SocialServer() const {
    if (!backend_) return nullptr;
    return std::make_shared<AccountsSocialServer>(backend_);
}

bool FirebaseDBManager_Template::OnTaskCompleted(const DbStatus& status) {
    if (status.ok()) return true;
    Trace::LogError("OnTaskCompleted encountered an error: " + status.message);
    return false;
}

bool FirebaseDBManager_Template::OnTaskCompletedRaw(const DbStatus& status) {
    return OnTaskCompleted(status);
}

bool FirebaseDBManager_Template::OnTaskListCompleted(const DbStatus& status) {
    return OnTaskCompleted(status);
}

// The common end of SetValueAsync and SetValueAsyncWithPush: the reason for a failure goes to the
// log, the caller learns only true or false.
void FirebaseDBManager_Template::OnTaskSetValueAsync(const DbStatus& status,
                                                     const std::function<void(bool)>& callback) {
    if (!status.ok())
        Trace::LogError("Set value async task encountered an error: " + status.message);
    if (callback) callback(status.ok());
}

void FirebaseDBManager_Template::DumpState(nlohmann::json& out) const {
    out["isInitialized"] = isInitialized;
    out["connected"] = client_ ? client_->IsConnected() : false;
    out["pendingWrites"] = client_ ? client_->PendingWriteCount() : 0;
    // Whose login the client acts as: the player's own or the newcomer's (never the password).
    out["login"] = !loginUid_ ? "none" : loginUid_->empty() ? "newcomer" : "player " + *loginUid_;
}

void FirebaseDBInitializer::Initialize(VelmorInitParameters parameters) {
    // Stored before the manager is initialized, because Initialize may open the database at once
    // and call it.
    FirebaseDBManager_Template::OnFirebaseDBInitialized = parameters.Callback;
    auto* manager = parameters.gameObject->AddComponent<FirebaseDBManager>();
    if (!parameters.ScriptableObjectLoaderHelper) {
        manager->Initialize(nullptr);
        return;
    }
    // The loader may answer after the manager has been destroyed; the weak reference then turns
    // the answer into nothing.
    engine::Weak<FirebaseDBManager> weak = manager;
    parameters.ScriptableObjectLoaderHelper(FirebaseDBManager_Template::prefsPathFromResources,
                                            [weak](SettingsAsset asset) {
                                                if (auto* m = weak.Get()) m->Initialize(asset);
                                            });
}

void RegisterOnlineDatabaseModules() {
    FirebaseDBInitializer::AttachToInitialization();
}

// The DbValueAs overloads return true only when the value has a fitting type, and leave *out
// untouched otherwise. Bools and numbers are never converted into each other.
bool DbValueAs(const DbValue& v, bool* out) {
    if (!v.IsBool()) return false;
    *out = v.AsBool();
    return true;
}
bool DbValueAs(const DbValue& v, std::int64_t* out) {
    // Takes stored integers only: a double is refused even when it is whole, such as 3.0.
    if (!v.IsInt()) return false;
    *out = v.AsInt();
    return true;
}
bool DbValueAs(const DbValue& v, int* out) {
    // The range is checked before narrowing, so 2147483648 is refused instead of turning into a
    // negative number.
    if (!v.IsInt() || v.AsInt() < INT32_MIN || v.AsInt() > INT32_MAX) return false;
    *out = static_cast<int>(v.AsInt());
    return true;
}
bool DbValueAs(const DbValue& v, double* out) {
    if (!v.IsNumber()) return false;
    *out = v.AsDouble();
    return true;
}
bool DbValueAs(const DbValue& v, float* out) {
    // Integers are accepted as well. Large ones are rounded to what a float can hold: 16777217
    // becomes 16777216.
    if (!v.IsNumber()) return false;
    *out = static_cast<float>(v.AsDouble());
    return true;
}
bool DbValueAs(const DbValue& v, std::string* out) {
    if (!v.IsString()) return false;
    *out = v.AsString();
    return true;
}
bool DbValueAs(const DbValue& v, DbValue::Map* out) {
    if (!v.IsMap()) return false;
    *out = v.AsMap();
    return true;
}
// Accepts every value, null included, so callers that want the raw value can use the same call.
bool DbValueAs(const DbValue& v, DbValue* out) {
    *out = v;
    return true;
}

// Returns -1, 0 or 1, deciding by type first: every number comes before every string, whatever
// they contain.
int CompareDbValues(const DbValue& a, const DbValue& b) {
    int ra = TypeRank(a), rb = TypeRank(b);
    if (ra != rb) return ra < rb ? -1 : 1;
    if (ra == 3) {
        // Two integers are compared as integers because a double cannot tell 9007199254740992 from
        // 9007199254740993. A mixed pair goes through double, so 2 comes before 2.5. The last
        // comparison yields 1 for greater and 0 for equal.
        if (a.IsInt() && b.IsInt()) return a.AsInt() < b.AsInt() ? -1 : a.AsInt() > b.AsInt();
        double x = a.AsDouble(), y = b.AsDouble();
        return x < y ? -1 : x > y;
    }
    // Strings are ordered character by character and not by numeric value, so "10" comes before
    // "9".
    if (ra == 4) return a.AsString().compare(b.AsString()) < 0 ? -1 : a.AsString() != b.AsString();
    // Nulls, equal bools and the types of rank 5 end here: two maps tie whatever they hold, so 0
    // does not mean equal content.
    return 0;
}
