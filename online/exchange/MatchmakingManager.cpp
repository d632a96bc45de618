/*
 * Runs one search for an opponent as a chain of database callbacks and timers that ends in
 * GEvent_OnMatchGameFound. AddPlayerToQueue writes the queue entry, clears an old assignment and
 * starts the timer; then either OnCurrentGame announces a game id or PlayAgainstBot takes the
 * entry back and announces the computer. Pending callbacks are outdated rather than cancelled:
 * they compare a captured search or timer number with the present one, and check alive_ before
 * touching the object. A listener_ of 0 means nothing is listened to.
 */
#include "online/exchange/MatchmakingManager.h"

#include "framework/GEvents.h"
#include "framework/Trace.h"
#include "online/exchange/MatchRecordChecks.h"

using platform::DbValue;

MatchmakingManager::MatchmakingManager(platform::DatabaseClient* client, MatchmakingHooks hooks,
                                       std::string environment)
    : client_(client), hooks_(std::move(hooks)), env_(std::move(environment)) {}

// Pending timers and database callbacks hold their own copy of the shared flag, so they can still
// read it once the object is gone and return before using a dangling this.
MatchmakingManager::~MatchmakingManager() {
    *alive_ = false;
    UnsuscribeGameFoundEvent();
}

// Replaces the first "{0}" and the first "{1}": "queue/{0}/{1}" with "3" and "abc" gives
// "queue/3/abc". A template without "{1}" ignores b.
std::string MatchmakingManager::Fill(std::string tmpl, const std::string& a,
                                     const std::string& b) {
    if (auto at = tmpl.find("{0}"); at != std::string::npos) tmpl.replace(at, 3, a);
    if (auto at = tmpl.find("{1}"); at != std::string::npos) tmpl.replace(at, 3, b);
    return tmpl;
}

DbValue MatchmakingManager::GetUserData(const VelmorUser& user) {
    VelmorUser u = user;
    DbValue::Map m;
    m["uid"] = DbValue(u.UserId());
    m["username"] = DbValue(u.Username());
    m["photoURL"] = DbValue(u.PhotoURL());
    m["level"] = DbValue(u.Level());
    m["exp"] = DbValue(u.Exp());
    m["boosterID"] = DbValue(u.BoosterID());
    m["avatarName"] = DbValue(u.AvatarName());
    m["countryCode"] = DbValue(u.CountryCode());
    return DbValue(std::move(m));
}

platform::TransactionResult MatchmakingManager::AddPlayerToQueueTransaction(
    platform::MutableData& data, const std::string& uid, const DbValue& entry) {
    DbValue node = data.Value();
    // The first player of an empty queue finds null here, which becomes an empty map so the entry
    // can be added.
    if (node.IsNull()) node = DbValue(DbValue::Map{});
    if (!node.IsMap()) return platform::TransactionResult::Abort();
    if (node.AsMap().count(uid)) return platform::TransactionResult::Success(data);
    node.MutableMap()[uid] = entry;
    data.SetValue(std::move(node));
    return platform::TransactionResult::Success(data);
}

void MatchmakingManager::Initialize() {
    const std::string own = hooks_.localUser ? hooks_.localUser().UserId() : std::string();
    if (!own.empty()) RemoveCurrentGame(own);
    userID_.clear();
}

void MatchmakingManager::RemoveCurrentGame(const std::string& uid) {
    if (client_ && !uid.empty()) client_->Remove(env_ + Fill(CURRENT_GAME_PATH, uid), nullptr);
}

void MatchmakingManager::StartTimer(float seconds) {
    // 0 is kept for "no timer", so a counter that wraps from 4294967295 to 0 moves on to 1. A new
    // id also outdates the timer before it.
    const std::uint32_t id = ++nextTimer_ == 0 ? ++nextTimer_ : nextTimer_;
    timerID_ = id;
    if (!hooks_.after) return;
    hooks_.after(seconds, [this, id, alive = alive_] {
        if (!*alive || timerID_ != id) return;  // stopped meanwhile
        PlayAgainstBot();
    });
}

void MatchmakingManager::AddPlayerToQueue() {
    // Callbacks of an earlier search carry the old number and drop out from here on.
    ++search_;
    secondWait_ = false;
    leaving_ = false;
    rank_ = hooks_.currentRank ? hooks_.currentRank() : 1;
    // Rank 1 writes nothing to the database, so it needs neither a user id nor a client.
    if (rank_ == 1) {
        StartTimer(hooks_.coachWaitTime ? hooks_.coachWaitTime() : 0.f);
        return;
    }
    const VelmorUser user = hooks_.localUser ? hooks_.localUser() : VelmorUser();
    if (user.UserId().empty() || !client_) {
        Trace::LogWarning("Matchmaking: no user id, the search is dropped");
        SendMatchGameFoundEvent("", false);
        return;
    }
    userID_ = user.UserId();
    if (hooks_.beforeQueue) hooks_.beforeQueue();
    const DbValue entry = GetUserData(user);
    client_->RunTransaction(
        env_ + Fill(QUEUE_PATH, std::to_string(rank_)),
        [uid = userID_, entry](platform::MutableData& d) {
            return AddPlayerToQueueTransaction(d, uid, entry);
        },
        nullptr);
    // A leftover assignment is gone before the listener reports its first value:
    // listening starts once the removal is done (offline, when it is sent).
    const std::uint64_t search = search_;
    client_->Remove(env_ + Fill(CURRENT_GAME_PATH, userID_),
                    [this, search, alive = alive_](platform::DbStatus, bool) {
                        // leaving_ is checked besides the user id because LeaveQueue keeps userID_
                        // until its own removal completes; a cancel in that gap must not start a
                        // listener.
                        if (!*alive || search != search_ || userID_.empty() || leaving_) return;
                        SuscribeGameFoundEvent();
                    });
    // Started without waiting for the two writes above, so a search that cannot reach the server
    // still ends.
    StartTimer(hooks_.botWaitTime ? hooks_.botWaitTime() : 0.f);
}

void MatchmakingManager::SuscribeGameFoundEvent() {
    UnsuscribeGameFoundEvent();
    if (!client_ || userID_.empty()) return;
    listener_ = client_->AddValueListener(
        env_ + Fill(CURRENT_GAME_PATH, userID_),
        [this, search = search_, alive = alive_](const platform::DataSnapshot& s) {
            if (*alive) OnCurrentGame(search, s);
        });
}

void MatchmakingManager::UnsuscribeGameFoundEvent() {
    if (listener_ && client_) client_->RemoveValueListener(listener_);
    listener_ = 0;
}

void MatchmakingManager::OnCurrentGame(std::uint64_t search, const platform::DataSnapshot& snap) {
    // A value that arrives after unsubscribing, or for an older search, is ignored.
    if (search != search_ || listener_ == 0) return;
    const DbValue& v = snap.Value();
    // Null only means that no assignment has been made yet; the listener stays.
    if (v.IsNull()) return;
    if (!v.IsString() || !matchchecks::IsGameId(v.AsString())) {
        Trace::LogWarning("Matchmaking: an assignment that is no game id is removed");
        RemoveCurrentGame(userID_);
        return;
    }
    const std::string gameID = v.AsString();
    // Timer and listener end before the event fires, so neither can produce a second outcome for
    // this search while its handlers run.
    StopGameFoundTimeOut();
    UnsuscribeGameFoundEvent();
    SendMatchGameFoundEvent(gameID, false);
    RemoveCurrentGame(userID_);
}

// Marks the search as cancelled. The timed fallback calls LeaveQueue directly instead, so a first
// subscription still pending can go ahead.
void MatchmakingManager::RemovePlayerFromQueue(std::function<void(bool)> done) {
    leaving_ = true;
    LeaveQueue(std::move(done));
}

void MatchmakingManager::LeaveQueue(std::function<void(bool)> done) {
    StopGameFoundTimeOut();
    // Nothing is queued, so done runs before this call returns; PlayAgainstBot allows for that.
    if (rank_ == 1 || userID_.empty() || !client_) {
        UnsuscribeGameFoundEvent();
        userID_.clear();
        if (done) done(true);
        return;
    }
    const std::uint64_t search = search_;
    client_->Remove(
        env_ + Fill(PLAYER_QUEUE_PATH, std::to_string(rank_), userID_),
        [this, search, done, alive = alive_](platform::DbStatus st, bool existed) {
            if (!*alive) return;
            // A newer search owns listener_ and userID_ by now, so only the result is reported and
            // both stay untouched.
            if (search != search_) {
                if (done) done(st.ok());
                return;
            }
            // An entry already gone while still listening means the player was taken from the
            // queue, so listener and user id are kept for the assignment. With no listener there
            // is nothing to wait for and the leave counts as done.
            if (!st.ok() || (!existed && listener_ != 0)) {
                // Claimed by the matching service: its assignment is on its way.
                if (done) done(false);
                return;
            }
            UnsuscribeGameFoundEvent();
            userID_.clear();
            if (done) done(true);
        });
}

void MatchmakingManager::PlayAgainstBot() {
    timerID_ = 0;
    const std::uint64_t search = search_;
    // Shared by the removal's callback and the kRemovalWait timer: whichever comes first decides,
    // the other does nothing.
    auto settled = std::make_shared<bool>(false);
    auto finish = [this, search, settled, alive = alive_](bool left) {
        if (!*alive || *settled || search != search_) return;
        *settled = true;
        if (left) {
            SendMatchGameFoundEvent("", true);
            return;
        }
        // Claimed as the timer fired: wait for the assignment once more, then
        // the computer (the entry is gone either way).
        if (!secondWait_ && listener_ != 0) {
            secondWait_ = true;
            // With a wait of 10 seconds, a claimed entry gives the assignment until about 20; the
            // second firing finds secondWait_ set and goes on to the computer.
            StartTimer(hooks_.botWaitTime ? hooks_.botWaitTime() : 0.f);
            return;
        }
        UnsuscribeGameFoundEvent();
        userID_.clear();
        SendMatchGameFoundEvent("", true);
    };
    LeaveQueue(finish);
    // settled is already true here when LeaveQueue finished at once, as for rank 1, and no second
    // timer is needed.
    if (!*settled && hooks_.after) {
        // Offline the removal completes only once sent: play the computer meanwhile.
        hooks_.after(kRemovalWait, [this, search, settled, alive = alive_] {
            if (!*alive || *settled || search != search_) return;
            *settled = true;
            UnsuscribeGameFoundEvent();
            userID_.clear();
            SendMatchGameFoundEvent("", true);
        });
    }
}

void MatchmakingManager::OnApplicationPause(bool paused) {
    if (!paused || userID_.empty()) return;
    // The removal comes first because it needs userID_ for its path. Raising search_ afterwards
    // makes its late completion leave the state alone, and the empty event ends the search at
    // once.
    RemovePlayerFromQueue();
    ++search_;
    UnsuscribeGameFoundEvent();
    userID_.clear();
    SendMatchGameFoundEvent("", false);
}

void MatchmakingManager::SendMatchGameFoundEvent(const std::string& gameID, bool isAgainstBot) {
    GEvent_OnMatchGameFound e;
    e.Description = "GE: Match game found";
    e.gameID = gameID;
    e.isAgainstBot = isAgainstBot;
    e.FireEvent();
}
