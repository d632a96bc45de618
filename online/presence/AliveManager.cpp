/*
 * Watches over the connection of a running match and reports pauses and resumptions as events.
 * Online, each device writes its flag when the stored moment is reached; once both flags are seen
 * they are cleared and a new moment is written, which starts the next round. A missing opponent
 * flag or a lost network starts a timer, and only when that runs out is a pause considered.
 * Against the computer there are no flags, so the heartbeat merely checks the network and sets its
 * own next moment. Nearly every callback tests watching_ first, since answers can arrive after the
 * match has ended.
 */
#include "online/presence/AliveManager.h"

#include <exception>
#include <optional>

#include "engine/Application.h"
#include "framework/Trace.h"
#include "framework/time/TimeSystem.h"
#include "match3/duel/GameController.h"
#include "online/presence/AliveDBManager.h"
#include "match3/records/OnlineEvents.h"

namespace {

// Each hook is optional on its own: the queries below use one only if it is filled in and
// otherwise ask the real service.
std::optional<AliveManager::Hooks>& StoredHooks() {
    static std::optional<AliveManager::Hooks> hooks;
    return hooks;
}

const char* BoolText(bool b) { return b ? "True" : "False"; }

}  // namespace

void AliveManager::SetHooks(Hooks hooks) { StoredHooks() = std::move(hooks); }
void AliveManager::ResetHooks() { StoredHooks().reset(); }

bool AliveManager::NetworkReachable() const {
    if (StoredHooks() && StoredHooks()->networkReachable) return StoredHooks()->networkReachable();
    if (engine::Application::InternetReachability() == engine::NetworkReachability::NotReachable)
        return false;
    // A database that cannot reach its server is no network for the match.
    AliveDBManager* db = Database();
    // A missing database does not count as a lost network; only one that reports itself
    // disconnected does.
    return !db || db->Connected();
}

bool AliveManager::SinglePlayer() const {
    if (StoredHooks() && StoredHooks()->singlePlayer) return StoredHooks()->singlePlayer();
    GameController* gc = GameController::i();
    return gc && gc->IsSinglePlayer();
}

std::string AliveManager::UserId() const {
    if (StoredHooks() && StoredHooks()->userId) return StoredHooks()->userId();
    GameController* gc = GameController::i();
    return gc ? gc->Host().LocalUserId() : std::string();
}

AliveDBManager* AliveManager::Database() const {
    if (StoredHooks() && StoredHooks()->database) return StoredHooks()->database();
    return AliveDBManager::i();
}

void AliveManager::Awake() {
    initToken_ = GEvent_OnGameInitialized::RegisterListener(
        [this](GEvent_OnGameInitialized& e) { OnGameInitialized(e.currentGame); }, this);
}

// The match may never have started or may already be over, so each part is released only if it is
// still held. The registered callbacks capture `this` and must not outlive the object.
void AliveManager::OnDestroy() {
    if (initToken_) GEvent_OnGameInitialized::UnregisterListener(initToken_);
    initToken_ = {};
    if (watching_) Unsubscribe();
    StopTimeout();
}

void AliveManager::OnGameInitialized(const GameData& game) {
    // One instance follows one match: the listener goes with the first event, even if that event
    // has no match id.
    if (initToken_) GEvent_OnGameInitialized::UnregisterListener(initToken_);
    initToken_ = {};
    currentMatch = game;
    // A single-player level has no match id and no presence.
    if (currentMatch.id.empty()) return;
    watching_ = true;
    Trace::Log("AliveManager: watching match " + currentMatch.id);
    // The lowest date makes the first heartbeat due at the first answered tick. It is set before
    // subscribing so that it cannot overwrite a stored moment the time listener delivers.
    aliveTime = DateTime::MinValue();
    aliveTimeSent = false;
    if (!AgainstBot()) {
        if (AliveDBManager* db = Database()) {
            db->SuscribeAliveGamePaused(
                currentMatch.id, [this](const platform::DataSnapshot& s) { OnAliveListener(s); });
            db->SuscribeAliveTime(currentMatch.id,
                                  [this](const platform::DataSnapshot& s) { OnAliveTimeListener(s); });
        } else {
            Trace::LogError("AliveManager: no online database; presence of match '" +
                            currentMatch.id + "' cannot be watched");
        }
    }
    // A tick left registered would run the heartbeat twice per timer update.
    if (tickId_) TimeSystem::OnTimerUpdate.Remove(tickId_);
    tickId_ = TimeSystem::OnTimerUpdate.Add([this](DateTime) { OnTick(); });
    finishToken_ = GEvent_OnGameFinished::RegisterListener(
        [this](GEvent_OnGameFinished&) { OnGameFinished(); }, this);
}

void AliveManager::OnTick() {
    if (!watching_) return;
    TimeSystem::GetOnlineTime(
        [this](DateTime_Online record, TimeType type) {
            // The time may be answered after the match has ended, so the test at the top of the
            // method is not enough.
            if (!watching_) return;
            const DateTime now = AliveDBManager::UtcInstant(record.GMT, type == TimeType::GMT);
            // With aliveTime at 12:00:05, a tick at 12:00:04 does nothing, the one at 12:00:05
            // sends, and the one at 12:00:06 is held back by aliveTimeSent until a new moment
            // arrives.
            if (now >= aliveTime && !aliveTimeSent) {
                // Must come before SendAlive, which sets the flag back to false against the
                // computer. Set afterwards, it would stay true and no further check would follow.
                aliveTimeSent = true;
                SendAlive(now);
            }
        },
        false);
    // Online: a link lost between two heartbeats is noticed at the next tick, not only
    // at the next send (which needs a moment the lost link cannot bring).
    if (watching_ && !AgainstBot() && !ownLinkPaused_ && timerID == 0 && !linkCheck_ &&
        !NetworkReachable())
        StartTimeout(NoConnectionType::NO_INTERNET);
    // Against the computer: the first tick with the network back lets play go on.
    if (watching_ && AgainstBot() && networkLost_ && NetworkReachable()) {
        networkLost_ = false;
        // Sent even when the network returned before the timer ran out and no pause had been
        // reported, so listeners have to accept a resume without a pause.
        FireGamePausedChanged(false, NoConnectionType::OPPONENT_DISCONNECTED);
        StopTimeout();
    }
}

// Online, the flag is handed to the database before the network is checked, and the next moment
// comes from the database. Against the computer nothing is written and the next moment is set
// here.
void AliveManager::SendAlive(const DateTime& utcNow) {
    if (!AgainstBot()) {
        if (AliveDBManager* db = Database()) db->SendAlive(currentMatch.id);
    }
    if (!NetworkReachable()) {
        if (AgainstBot()) networkLost_ = true;
        // Already paused for it: no second report.
        if (!ownLinkPaused_) StartTimeout(NoConnectionType::NO_INTERNET);
    }
    if (AgainstBot()) {
        // The next check comes ALIVE_TIME seconds on, whatever this one found,
        // so a second network loss pauses again.
        aliveTime = utcNow + TimeSpan::FromSeconds(AliveDBManager::ALIVE_TIME);
        // Lets the next due tick check again; for a check at 12:00:00 that is the first tick from
        // 12:00:05 on.
        aliveTimeSent = false;
    }
}

void AliveManager::OnAliveListener(const platform::DataSnapshot& snapshot) {
    // While this device's own link is down, the flags say nothing about the opponent.
    if (!watching_ || !NetworkReachable()) return;
    // The node is missing once RemoveAlive has cleared a completed round, so this counts as a sign
    // of life and not as an absent opponent.
    if (!snapshot.Exists()) {
        FireGamePausedChanged(false, NoConnectionType::OPPONENT_DISCONNECTED);
        StopTimeout();
        return;
    }
    // Only the opponent of the match record counts as the other flag.
    const std::string own = UserId();
    const std::string opponent = currentMatch.Opponent(own).UserId();
    const auto& flags = snapshot.Value().AsMap();
    // An empty opponent id, or one equal to the own id, never counts, so this device's own flag
    // cannot pass for the opponent's.
    const bool opponentThere = !opponent.empty() && opponent != own && flags.count(opponent);
    const bool ownThere = flags.count(own) > 0;
    if (opponentThere) {
        FireGamePausedChanged(false, NoConnectionType::OPPONENT_DISCONNECTED);
        StopTimeout();
    } else {
        // Only the own flag or an unknown one is there. The opponent has until the timeout to
        // appear, and its flag then cancels the timer through this same listener.
        SetGamePaused();
    }
    // The round is complete. Clearing the flags makes the next ones fresh changes, and the new
    // moment reaches OnAliveTimeListener, which allows sending again.
    if (opponentThere && ownThere) {
        if (AliveDBManager* db = Database()) {
            db->RemoveAlive(currentMatch.id);
            db->SetAliveTime(currentMatch.id);
        }
    }
}

void AliveManager::OnAliveTimeListener(const platform::DataSnapshot& snapshot) {
    if (!watching_ || !snapshot.Exists() || !snapshot.Value().IsInt()) return;
    // Online, this is what allows the next heartbeat: without a new moment aliveTimeSent stays
    // true and nothing more is sent.
    aliveTime = AliveDBManager::MomentFromStored(snapshot.Value().AsInt());
    aliveTimeSent = false;
}

void AliveManager::SetGamePaused() { StartTimeout(NoConnectionType::OPPONENT_DISCONNECTED); }

// At most one timer runs: a new call drops the pending one and any link check, and the wait starts
// over. Without a time service there is no timer and so no pause from here.
void AliveManager::StartTimeout(NoConnectionType type) {
    StopTimeout();
    TimeSystem* ts = TimeSystem::i();
    if (!ts) {
        Trace::LogError(std::string("Error al intentar crear timer al pausar el juego (NullPointer): ") +
                        "no time service");
        return;
    }
    try {
        timerID = ts->StartTimerWithID(static_cast<float>(NO_CONNECTION_TIMEOUT), {},
                                       [this, type](Timer&) {
                                           // The timer has already fired, so its id is cleared
                                           // before anything else; StopTimeout then has nothing to
                                           // stop, and OnTick sees that no timer is pending.
                                           timerID = 0;
                                           if (!watching_) return;
                                           if (type == NoConnectionType::OPPONENT_DISCONNECTED) {
                                               CheckOwnLinkThenPause();
                                           } else if (!NetworkReachable()) {
                                               PauseForOwnLink();
                                           }
                                       });
    } catch (const std::exception& e) {
        timerID = 0;
        Trace::LogWarning(std::string("Error al intentar crear timer al pausar el juego: ") + e.what());
    }
}

void AliveManager::CheckOwnLinkThenPause() {
    if (!NetworkReachable()) {
        PauseForOwnLink();
        return;
    }
    // The flag sent again: taken by the server, the link carries and the opponent is the
    // one gone; found unreachable (Update), the pause is this device's own.
    linkCheck_ = true;
    // Numbers the checks so that a late answer cannot settle a newer one: if check 1 was dropped
    // and check 2 is running, the answer to 1 carries the wrong number and is ignored.
    const std::uint64_t check = ++linkCheckId_;
    // The write can be answered long after this call, even once the component is gone, so the
    // callback holds a weak reference and not `this`.
    engine::Weak<AliveManager> self(this);
    AliveDBManager* db = AgainstBot() ? nullptr : Database();
    const bool sent = db && db->SendAlive(currentMatch.id, [self, check] {
        AliveManager* me = self.Get();
        if (!me || !me->watching_ || !me->linkCheck_ || me->linkCheckId_ != check) return;
        me->linkCheck_ = false;
        me->FireGamePausedChanged(true, NoConnectionType::OPPONENT_DISCONNECTED);
    });
    // No answer will come, either because nothing could be written or because the match is against
    // the computer, so the check ends and the pause is reported at once.
    if (!sent) {
        linkCheck_ = false;
        FireGamePausedChanged(true, NoConnectionType::OPPONENT_DISCONNECTED);
    }
}

void AliveManager::Update() {
    // Ends a running check as soon as the network is found gone. The write's answer might
    // otherwise never come, and neither pause would be reported.
    if (linkCheck_ && watching_ && !NetworkReachable()) {
        linkCheck_ = false;
        PauseForOwnLink();
    }
}

void AliveManager::PauseForOwnLink() {
    if (ownLinkPaused_) return;  // already reported
    FireGamePausedChanged(true, NoConnectionType::NO_INTERNET);
    // Stays set until FireGamePausedChanged reports a resume, so one loss gives one pause event
    // however often it is noticed.
    ownLinkPaused_ = true;
}

void AliveManager::StopTimeout() {
    // Has to come before the early return: a link check begins after its timer has fired, when
    // timerID is already 0.
    linkCheck_ = false;
    if (timerID == 0) return;
    if (TimeSystem* ts = TimeSystem::i()) ts->StopTimerWithID(timerID, nullptr);
    timerID = 0;
}

void AliveManager::FireGamePausedChanged(bool gamePaused, NoConnectionType type) {
    // Any resume clears the mark, whatever its type, so that the next loss of the own link is
    // reported again.
    if (!gamePaused) ownLinkPaused_ = false;
    GEvent_OnGamePausedChanged e;
    e.gamePaused = gamePaused;
    e.type = type;
    e.Description = std::string("GE: Game paused: ") + BoolText(gamePaused);
    Trace::Log(e.Description);
    e.FireEvent();
}

void AliveManager::OnApplicationFocus(bool focused) {
    try {
        // Leaving the app counts only in a match against the computer that is not a single-player
        // level; other cases are left alone here.
        if (!watching_ || !AgainstBot() || SinglePlayer()) return;
        if (!focused) {
            focusLostTime = DateTime::UtcNow();
            focusLost_ = true;
            return;
        }
        // Focus gained without an earlier loss has no starting time to measure from.
        if (!focusLost_) return;
        focusLost_ = false;
        const double away = (DateTime::UtcNow() - focusLostTime).TotalSeconds();
        // An absence of exactly the limit is still accepted. Beyond it the match ends as a
        // technical loss, and the same event reaches OnGameFinished, which stops the watching.
        if (away > FOCUS_LOSS_LIMIT_SECONDS) {
            GEvent_OnGameFinished e;
            e.isTechnicalResult = true;
            e.result = ConnectionIssuesResult::TECHNICAL_LOSS;
            e.FireEvent();
        }
    } catch (const std::exception& e) {
        Trace::LogError(std::string("Error on aplication focus (") + BoolText(focused) + "): " + e.what());
    }
}

void AliveManager::OnGameFinished() {
    if (!watching_) return;
    Unsubscribe();
    StopTimeout();
}

void AliveManager::Unsubscribe() {
    // Cleared first, so that callbacks arriving during or after the clean-up return at their own
    // test.
    watching_ = false;
    ended_ = true;
    // Mirrors the condition in OnGameInitialized: database listeners were added only for a match
    // between two players.
    if (!AgainstBot()) {
        if (AliveDBManager* db = Database()) {
            db->UnsuscribeAliveGamePaused();
            db->UnsuscribeAliveTime();
        }
    }
    if (initToken_) GEvent_OnGameInitialized::UnregisterListener(initToken_);
    initToken_ = {};
    if (tickId_) TimeSystem::OnTimerUpdate.Remove(tickId_);
    tickId_ = 0;
    if (finishToken_) GEvent_OnGameFinished::UnregisterListener(finishToken_);
    finishToken_ = {};
}

// The next moment is given in milliseconds from now: 3000 for one three seconds ahead, negative
// once it has passed, and null while no moment has been set.
void AliveManager::DumpState(nlohmann::json& out) const {
    out["watching"] = watching_;
    out["ended"] = ended_;
    out["matchId"] = currentMatch.id;
    out["againstBot"] = currentMatch.data.isAgainstBot;
    out["timerPending"] = timerID != 0;
    out["checkingOwnLink"] = linkCheck_;
    out["aliveTimeSent"] = aliveTimeSent;
    // Relative to the clock: the moment itself is a wall-clock instant.
    if (aliveTime == DateTime::MinValue())
        out["nextAliveInMs"] = nullptr;
    else
        out["nextAliveInMs"] = (aliveTime - DateTime::UtcNow()).Ticks / TimeSpan::TicksPerMillisecond;
}
