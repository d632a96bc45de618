/*
 * Reads and writes the presence nodes of a match below one root reference. Each write builds its
 * full path from a pattern and goes to the database client directly, and a failure ends up in the
 * log. Reading is by two independent subscriptions, one for the flags and one for the next
 * heartbeat moment, each with a single slot that a new subscription replaces. The shared instance
 * is either one set from outside or one built on demand for the wrapper's database.
 */
#include "online/presence/AliveDBManager.h"

#include <memory>
#include <optional>

#include "framework/Trace.h"
#include "framework/time/TimeSystem.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "online/database/FirebaseDBManager.h"

namespace {

// Returned by reference so that SetCurrent and the destructor can assign to the same pointer that
// i() reads.
AliveDBManager*& Current() {
    static AliveDBManager* current = nullptr;
    return current;
}

void LogFailure(const std::string& what, const std::string& path, platform::DbStatus s) {
    if (!s.ok()) Trace::LogWarning("AliveDBManager: " + what + " " + path + " failed: " + s.message);
}

}  // namespace

AliveDBManager::AliveDBManager(platform::DatabaseReference root,
                               std::function<std::string()> userId)
    : root_(std::move(root)), userId_(std::move(userId)) {}

// Both listeners are removed while their references still exist. Clearing Current() keeps i() from
// handing out a destroyed manager; it then falls back to its own.
AliveDBManager::~AliveDBManager() {
    UnsuscribeAliveGamePaused();
    UnsuscribeAliveTime();
    if (Current() == this) Current() = nullptr;
}

AliveDBManager* AliveDBManager::i() {
    if (Current()) return Current();
    // One made on the wrapper's database, kept while that database lives.
    static std::unique_ptr<AliveDBManager> own;
    static platform::DatabaseClient* ownClient = nullptr;
    auto* wrapper = FirebaseDBManager_Template::i();
    if (!wrapper || !wrapper->dbReference.Valid()) return nullptr;
    // Rebuilt when the wrapper's client changes, because the old instance refers to the former
    // database. Pointers obtained earlier from i() end with it, so callers should ask again and
    // not store the result.
    if (!own || ownClient != wrapper->dbReference.Client()) {
        std::string env = FirebaseDBManager_Template::ENVIRONMENT;
        // Drops one trailing slash, so "env/" becomes "env". The empty test comes first because
        // back() needs at least one character.
        if (!env.empty() && env.back() == '/') env.pop_back();
        // The user is looked up at each call, so a profile that arrives or changes later is picked
        // up without a new manager.
        own = std::make_unique<AliveDBManager>(wrapper->dbReference.Child(env), [] {
            Profile* p = ProfileServices::Get().Profile_();
            return p && p->User ? p->User->UserId() : std::string();
        });
        ownClient = wrapper->dbReference.Client();
    }
    return own.get();
}

// Takes no ownership: the caller keeps the manager alive while it is set. Null returns i() to the
// instance it makes itself.
void AliveDBManager::SetCurrent(AliveDBManager* manager) { Current() = manager; }

// Replaces the first "{0}" and the first "{1}": "alives/{0}/alives/{1}" with m1 and u1 becomes
// "alives/m1/alives/u1". A pattern without "{1}" ignores the user.
std::string AliveDBManager::Path(const std::string& pattern, const std::string& match,
                                 const std::string& user) {
    std::string out = pattern;
    if (auto at = out.find("{0}"); at != std::string::npos) out.replace(at, 3, match);
    if (auto at = out.find("{1}"); at != std::string::npos) out.replace(at, 3, user);
    return out;
}

// Without a client there is no link that could be lost, so the answer is true.
bool AliveDBManager::Connected() const {
    return root_.Client() == nullptr || root_.Client()->IsConnected();
}

void AliveDBManager::SuscribeAliveGamePaused(const std::string& matchID, Listener listener) {
    // There is one slot for the reference and the listener id; overwriting them without this would
    // leave the old listener with no way to remove it.
    UnsuscribeAliveGamePaused();
    dbReference_ = root_.Child(Path(ALIVES_GAME_PATH, matchID));
    dbListener_ = dbReference_.AddValueChanged(std::move(listener));
}

void AliveDBManager::UnsuscribeAliveGamePaused() {
    if (dbListener_) dbReference_.RemoveValueChanged(dbListener_);
    // Zero means no listener, so a second call does nothing.
    dbListener_ = 0;
}

void AliveDBManager::SuscribeAliveTime(const std::string& matchID, Listener listener) {
    UnsuscribeAliveTime();
    dbReferenceAliveTime_ = root_.Child(Path(ALIVE_TIME_PATH, matchID));
    timeListener_ = dbReferenceAliveTime_.AddValueChanged(std::move(listener));
}

void AliveDBManager::UnsuscribeAliveTime() {
    if (timeListener_) dbReferenceAliveTime_.RemoveValueChanged(timeListener_);
    timeListener_ = 0;
}

void AliveDBManager::SendAlive(const std::string& matchID) { SendAlive(matchID, nullptr); }

// True means only that the write was handed to the client. Its outcome arrives in the callback,
// which holds its own copies of the path and of `sent` because it can run after this method has
// returned.
bool AliveDBManager::SendAlive(const std::string& matchID, std::function<void()> sent) {
    auto* client = root_.Client();
    const std::string user = userId_ ? userId_() : std::string();
    if (!client || user.empty()) return false;
    const std::string path = root_.Child(Path(USER_ALIVES_PATH, matchID, user)).Path();
    client->Set(path, platform::DbValue(true), [path, sent = std::move(sent)](platform::DbStatus s) {
        LogFailure("writing", path, s);
        if (s.ok() && sent) sent();
    });
    return true;
}

// Removes the parent node and so the flags of both players at once. AliveManager's flag listener
// takes the missing node as a reason to resume play.
void AliveDBManager::RemoveAlive(const std::string& matchID) {
    auto* client = root_.Client();
    if (!client) return;
    const std::string path = root_.Child(Path(ALIVES_GAME_PATH, matchID)).Path();
    client->Remove(path, [path](platform::DbStatus s, bool) { LogFailure("removing", path, s); });
}

void AliveDBManager::SetAliveTime(const std::string& matchID) {
    TimeSystem::GetOnlineTime(
        [this, matchID](DateTime_Online record, TimeType type) {
            SetOnlineAliveTime(matchID, UtcInstant(record.GMT, type == TimeType::GMT));
        },
        false);
}

void AliveDBManager::SetOnlineAliveTime(const std::string& matchID, DateTime utcNow) {
    auto* client = root_.Client();
    if (!client) return;
    // The ticks are kept and only marked as UTC, with no conversion; then the interval is added. A
    // time of 12:00:00 is stored as 12:00:05.
    const DateTime moment = DateTime(utcNow.Ticks(), DateTimeKind::Utc) + TimeSpan::FromSeconds(ALIVE_TIME);
    const std::string path = root_.Child(Path(ALIVE_TIME_PATH, matchID)).Path();
    client->Set(path, platform::DbValue(static_cast<long long>(moment.ToBinary())),
                [path](platform::DbStatus s) { LogFailure("writing", path, s); });
}

DateTime AliveDBManager::UtcInstant(const DateTime& gmt, bool fromOnlineTime) {
    if (fromOnlineTime) return DateTime(gmt.Ticks(), DateTimeKind::Utc);
    return DateTime::UtcNow();
}

// The counterpart of the ToBinary call in SetOnlineAliveTime; the result can be compared directly
// with what UtcInstant returns.
DateTime AliveDBManager::MomentFromStored(std::int64_t binary) {
    return DateTime(DateTime::UtcTicksFromBinary(binary), DateTimeKind::Utc);
}
