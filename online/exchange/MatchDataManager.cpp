#include "online/exchange/MatchDataManager.h"

#include <cstdio>

#include "framework/GEvents.h"
#include "framework/Trace.h"
#include "online/exchange/MatchRecordChecks.h"
#include "online/exchange/MatchRecordMerge.h"
#include "match3/records/OnlineEvents.h"

namespace {

// A failure fills why and gives nullopt. Two things are no failure here: a missing or non-string
// id, which the id comparison in CheckAnnouncedGame then judges, and a data node that is absent or
// does not read, which leaves g.data as constructed.
std::optional<GameData> ParseGame(const platform::DataSnapshot& snap, std::string* why) {
    auto raw = snap.GetRawJsonValue();
    if (!raw) {
        *why = "the match is not stored";
        return std::nullopt;
    }
    try {
        const auto j = nlohmann::ordered_json::parse(*raw);
        if (!j.is_object()) {
            *why = "the match is not an object";
            return std::nullopt;
        }
        GameData g;
        if (auto it = j.find("id"); it != j.end() && it->is_string()) g.id = it->get<std::string>();
        auto players = j.find("players");
        if (players == j.end() || !players->is_array() || players->size() != 2) {
            *why = "the match has not two players";
            return std::nullopt;
        }
        for (std::size_t i = 0; i < 2; ++i) {
            if (!(*players)[i].is_object()) {
                *why = "a player is not a record";
                return std::nullopt;
            }
            // A conversion that throws lands in the catch below, so one unreadable player rejects
            // the whole match.
            g.players[i] = (*players)[i].get<VelmorUser>();
        }
        // Only the scalar fields: the events come with the listened state.
        if (auto d = j.find("data"); d != j.end() && d->is_object()) {
            nlohmann::json scalars = nlohmann::json::parse(d->dump());
            scalars.erase("events");
            std::string error;
            if (auto data = MatchData::Read(scalars, &error)) g.data = std::move(*data);
        }
        return g;
    } catch (const std::exception& e) {
        *why = std::string("the match does not read: ") + e.what();
        return std::nullopt;
    }
}

}  // namespace

MatchDataManager::MatchDataManager(platform::DatabaseClient* client, MatchDataManagerHooks hooks,
                                   std::string environment)
    : client_(client), hooks_(std::move(hooks)), env_(std::move(environment)) {}

// Pending callbacks hold their own copy of the alive_ pointer, so they can still read false from
// it after this object is gone and return before touching a member.
MatchDataManager::~MatchDataManager() {
    *alive_ = false;
    if (foundToken_) GEvent_OnMatchGameFound::UnregisterListener(foundToken_);
    StopListeningToFinish();
    if (dataListener_ && client_) client_->RemoveValueListener(dataListener_);
}

// Replaces the first "{0}" only: "games/{0}/data" with "ab12" gives "games/ab12/data". A template
// without the mark comes back unchanged.
std::string MatchDataManager::Path(const std::string& tmpl, const std::string& id) {
    std::string out = tmpl;
    auto at = out.find("{0}");
    if (at != std::string::npos) out.replace(at, 3, id);
    return out;
}

// There is no padding: 255 gives "ff" and 0 gives "0". A negative count is printed as its unsigned
// pattern, at most 16 digits, so an id made here does not pass IsGameId, which wants 32.
std::string MatchDataManager::TicksId(std::int64_t ticks) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(ticks));
    return buf;
}

std::string MatchDataManager::OwnId() const {
    return hooks_.localUser ? hooks_.localUser().UserId() : std::string();
}

void MatchDataManager::Initialize() {
    // A second call would otherwise overwrite the token and leave the first listener registered
    // with no way to remove it.
    if (foundToken_) return;
    foundToken_ = GEvent_OnMatchGameFound::RegisterListener(
        [this](GEvent_OnMatchGameFound& e) { OnMatchGameFound(e.gameID, e.isAgainstBot); }, this);
}

void MatchDataManager::OnMatchGameFound(const std::string& gameID, bool isAgainstBot) {
    // Empty announcements count as well. If the read for announcement 4 is still running when 5
    // arrives, its callback finds 4 != 5 and leaves the current match alone.
    const std::uint64_t mine = ++announcement_;
    if (!gameID.empty()) {
        GetMatchData(gameID, [this, mine, gameID, alive = alive_](std::optional<GameData> game,
                                                                   std::string why) {
            if (!*alive || mine != announcement_) return;  // a later announcement won
            if (!game) {
                DropBadGame(gameID, why);
                return;
            }
            // The token is overwritten below, so the previous match's finish listener has to be
            // unregistered first.
            StopListeningToFinish();
            currentMatch_ = std::move(*game);
            // currentMatch_ is set before this event fires, so whoever hears it can read
            // CurrentMatch(). Listening to the state starts only after it.
            GEvent_OnMatchGameFoundSuccess ready;
            ready.gameID = gameID;
            ready.FireEvent();
            SuscribeGameDataUpdate();
            finishedGame_ = gameID;
            finishedToken_ = GEvent_OnGameFinished::RegisterListener(
                [this, gameID](GEvent_OnGameFinished&) { OnGameFinished(gameID); }, this);
        });
        return;
    }
    // The listeners of an earlier online match go before currentMatch_ is replaced, so its later
    // values and its end no longer reach this class. An empty id without the bot flag falls
    // through and leaves the current match in place.
    if (isAgainstBot) {
        StopListeningToFinish();
        if (dataListener_ && client_) client_->RemoveValueListener(dataListener_);
        dataListener_ = 0;
        listenedGame_.clear();
        currentMatch_ = CreateGameAgaintsBot();
        GEvent_OnMatchGameFoundSuccess ready;
        ready.gameID = currentMatch_->id;
        ready.FireEvent();
    }
}

void MatchDataManager::DropBadGame(const std::string& gameID, const std::string& why) {
    Trace::LogWarning("MatchDataManager: game " + gameID + " dropped: " + why);
    const float wait = hooks_.botWaitTime ? hooks_.botWaitTime() : 0.f;
    // The announcement number is copied when the game is dropped, so a game announced during the
    // wait cancels both the removal and the empty announcement. Without the after hook the release
    // runs at once.
    auto release = [this, gameID, alive = alive_, mine = announcement_] {
        if (!*alive || mine != announcement_) return;
        const std::string own = OwnId();
        if (client_ && !own.empty())
            client_->Remove(env_ + "users/" + own + "/currentGame", nullptr);
        GEvent_OnMatchGameFound empty;
        empty.FireEvent();
    };
    if (hooks_.after)
        hooks_.after(wait, std::move(release));
    else
        release();
}

// A malformed id or a missing client calls done before this method returns, so callers must be
// ready for that. The read callback works on copies of the own id and the turn limit and does not
// use this, which is why it carries no alive_ check.
void MatchDataManager::GetMatchData(
    const std::string& gameID,
    std::function<void(std::optional<GameData>, std::string why)> done) {
    if (!client_ || !matchchecks::IsGameId(gameID)) {
        done(std::nullopt, "not a game id: " + matchchecks::BoundText(gameID, 64));
        return;
    }
    const std::string own = OwnId();
    const float maxTime = hooks_.turnMaxTime ? hooks_.turnMaxTime() : 0.f;
    client_->Read(env_ + Path(GAMES_PATH, gameID),
                  [done, gameID, own, maxTime](platform::DbStatus st, platform::DataSnapshot snap) {
                      if (!st.ok()) {
                          done(std::nullopt, "the match cannot be read: " + st.message);
                          return;
                      }
                      std::string why;
                      auto game = ParseGame(snap, &why);
                      // A failed check empties game, so an unreadable record and an unplayable one
                      // leave through the same branch, each with its own why.
                      if (game && !matchchecks::CheckAnnouncedGame(*game, gameID, own, &why))
                          game.reset();
                      if (!game) {
                          done(std::nullopt, why);
                          return;
                      }
                      for (auto& p : game->players)
                          if (p.UserId() != own) matchchecks::SanitizeOpponent(p);
                      game->data.turnTime = matchchecks::ClampTurnTime(game->data.turnTime, maxTime);
                      // The stored flag is overruled: if it were true, SendMatchData would take
                      // the match for a local one and stop writing it.
                      game->data.isAgainstBot = false;
                      done(std::move(game), {});
                  });
}

void MatchDataManager::SuscribeGameDataUpdate() {
    if (!client_ || !currentMatch_) return;
    if (dataListener_) client_->RemoveValueListener(dataListener_);
    const std::string gameID = currentMatch_->id;
    // Set before the listener is added, because OnMatchDataChanged ignores values while
    // listenedGame_ names another match.
    listenedGame_ = gameID;
    dataListener_ = client_->AddValueListener(
        env_ + Path(GAMES_DATA_PATH, gameID),
        [this, gameID, alive = alive_](const platform::DataSnapshot& snap) {
            if (*alive) OnMatchDataChanged(gameID, snap);
        });
}

// This also forgets the match itself: CurrentMatch() is empty afterwards, and a late value or
// finish event finds nothing to change.
void MatchDataManager::UnsuscribeGameDataUpdate() {
    if (dataListener_ && client_) client_->RemoveValueListener(dataListener_);
    dataListener_ = 0;
    listenedGame_.clear();
    currentMatch_.reset();
}

void MatchDataManager::OnMatchDataChanged(const std::string& gameID,
                                          const platform::DataSnapshot& snap) {
    // A value still on its way when the match was changed or unsubscribed is ignored here.
    if (!currentMatch_ || currentMatch_->id != gameID || listenedGame_ != gameID) return;
    auto raw = snap.GetRawJsonValue();
    if (!raw) return;
    std::string error;
    std::optional<MatchData> data;
    // Malformed JSON throws while Read reports through its error text; both end in error. The last
    // good state then stays and no event is fired.
    try {
        data = MatchData::Read(nlohmann::json::parse(*raw), &error);
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (!data) {
        Trace::LogWarning("MatchDataManager: state of " + gameID + " not read: " + error);
        return;
    }
    data->turnTime =
        matchchecks::ClampTurnTime(data->turnTime, hooks_.turnMaxTime ? hooks_.turnMaxTime() : 0.f);
    data->isAgainstBot = false;
    // Only the state is replaced. The id and the players remain those that passed the checks in
    // GetMatchData.
    currentMatch_->data = std::move(*data);
    SendMatchDataUpdatedEvent();
}

// Clearing the token makes repeated calls harmless, which matters because a finished match, a new
// match and the destructor all come through here.
void MatchDataManager::StopListeningToFinish() {
    if (finishedToken_) GEvent_OnGameFinished::UnregisterListener(finishedToken_);
    finishedToken_ = {};
    finishedGame_.clear();
}

// The event is tied to a match only by the captured id. finishWritten_ outlives
// StopListeningToFinish, so the same match announced again does not have its end written a second
// time.
void MatchDataManager::OnGameFinished(const std::string& gameID) {
    if (finishedGame_ != gameID) return;
    StopListeningToFinish();
    if (!currentMatch_ || currentMatch_->id != gameID || finishWritten_ == gameID) return;
    finishWritten_ = gameID;
    currentMatch_->data.gameFinished = true;
    Trace::Log("MatchDataManager: game " + gameID + " marked finished");
    SendMatchData(*currentMatch_);
}

void MatchDataManager::SendMatchDataUpdatedEvent() {
    if (!currentMatch_) return;
    GEvent_OnMatchDataUpdated e;
    e.Description = "GE: Match data updated";
    e.currentGame = *currentMatch_;
    e.FireEvent();
}

void MatchDataManager::SendMatchData(const GameData& match) {
    // A match against the computer, or one without an id, has no node to write to, so the caller's
    // copy simply becomes the current match.
    if (match.data.isAgainstBot || match.id.empty()) {
        currentMatch_ = match;
        return;
    }
    if (!client_ || !matchchecks::IsGameId(match.id)) return;
    if (currentMatch_ && currentMatch_->id == match.id) {
        // The end of a match is sticky: it is read before the state is overwritten, so a caller's
        // older copy with gameFinished false cannot reopen a match already marked finished here.
        const bool finished = currentMatch_->data.gameFinished;
        currentMatch_->data = match.data;
        currentMatch_->data.gameFinished = finished || match.data.gameFinished;
    }
    Write(match);
}

void MatchDataManager::Write(const GameData& match) {
    ++writesSent_;
    // Serials order the writes, since their answers are compared by age below. A resend takes a
    // new serial too.
    const std::uint64_t serial = ++writeSerial_;
    const std::string path = env_ + Path(GAMES_DATA_PATH, match.id);
    client_->RunTransaction(
        path, MergeTransaction(match.data),
        [this, path, match, serial, alive = alive_](platform::DbStatus st, bool, platform::DataSnapshot) {
            if (!*alive) return;
            if (st.ok()) {
                // A stored state holds every event of the states written before it.
                if (unsent_ && unsent_->id == match.id && unsentSerial_ <= serial) unsent_.reset();
                return;
            }
            Trace::LogWarning("MatchDataManager: write of " + path + " failed: " + st.message);
            // Other failures are logged and given up; only an unreachable server leads to a
            // resend.
            if (st.code != platform::DbErrorCode::Unavailable) return;
            // Offline: the newest state of the match is sent again once the server answers.
            if (!unsent_ || unsent_->id != match.id || unsentSerial_ < serial) {
                unsent_ = match;
                unsentSerial_ = serial;
            }
            ScheduleResend();
        });
}

void MatchDataManager::SendMatchTurn(const GameData& match) {
    if (match.data.isAgainstBot || match.id.empty()) {
        currentMatch_ = match;
        return;
    }
    if (!client_ || !matchchecks::IsGameId(match.id)) return;
    ++writesSent_;
    const std::string path = env_ + Path(GAMES_DATA_PATH, match.id);
    client_->RunTransaction(
        path,
        [mine = match.data](platform::MutableData& data) {
            platform::DbValue merged = MergeMatchData(data.Value(), mine);
            platform::DbValue::Map node = merged.IsMap() ? merged.AsMap() : platform::DbValue::Map{};
            node["player"] = platform::DbValue(mine.player);
            node["turnTime"] = platform::DbValue(static_cast<double>(mine.turnTime));
            data.SetValue(platform::DbValue(std::move(node)));
            return platform::TransactionResult::Success(data);
        },
        [path](platform::DbStatus st, bool, platform::DataSnapshot) {
            if (!st.ok()) Trace::LogWarning("MatchDataManager: write of " + path + " failed: " + st.message);
        });
}

void MatchDataManager::ScheduleResend() {
    if (resendPending_ || !hooks_.after) return;
    resendPending_ = true;
    hooks_.after(kResendSeconds, [this, alive = alive_] {
        if (!*alive) return;
        // Cleared before writing, so that a renewed failure can schedule the next attempt. If a
        // later write was stored meanwhile, unsent_ is empty and the retries end here.
        resendPending_ = false;
        if (unsent_ && client_) Write(*unsent_);
    });
}

// Sets the single turnTime node without a transaction, so events and the other state fields are
// not touched. For an online match currentMatch_ is left as it is.
void MatchDataManager::UpdateMatchTime(const GameData& match) {
    if (match.data.isAgainstBot || match.id.empty()) {
        currentMatch_ = match;
        return;
    }
    if (!client_ || !matchchecks::IsGameId(match.id)) return;
    client_->Set(env_ + Path(GAMES_DATA_TURN_TIME_PATH, match.id),
                 platform::DbValue(match.data.turnTime), nullptr);
}

void MatchDataManager::OnApplicationFocus(bool focused) {
    if (!focused || !currentMatch_) return;
    const std::string own = OwnId();
    // Only the device whose turn it is publishes; otherwise the waiting one would overwrite the
    // turn-holder's time with its own copy.
    if (!own.empty() && currentMatch_->data.player == own) UpdateMatchTime(*currentMatch_);
}

// Returns the match without making it current. Rank 1 gets the coach, other ranks a generated
// opponent. A draw of 1 lets the opponent start, 0 the local player, who also starts when there is
// no generator.
GameData MatchDataManager::CreateGameAgaintsBot() {
    GameData g;
    const bool coach = hooks_.currentRank && hooks_.currentRank() == 1;
    g.players[0] = hooks_.localUser ? hooks_.localUser() : VelmorUser();
    g.players[1] = coach ? (hooks_.coachBot ? hooks_.coachBot() : VelmorUser())
                         : (hooks_.createBot ? hooks_.createBot() : VelmorUser());
    g.id = TicksId(hooks_.localTicks ? hooks_.localTicks() : 0);
    const int who = hooks_.randomRange ? hooks_.randomRange(0, 1) : 0;
    g.data.player = g.players[who == 1 ? 1 : 0].UserId();
    g.data.isAgainstBot = true;
    g.data.turnTime = hooks_.turnMaxTime ? hooks_.turnMaxTime() : 0.f;
    return g;
}

// Becomes the current match at once, without an event, and with no id, starting player or turn
// time set here.
void MatchDataManager::CreateSinglePlayerMatchData() {
    GameData g;
    g.players[0] = hooks_.localUser ? hooks_.localUser() : VelmorUser();
    g.players[1] = hooks_.createBot ? hooks_.createBot() : VelmorUser();
    currentMatch_ = std::move(g);
}
