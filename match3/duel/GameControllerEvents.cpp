// The duel controller: the match record this device writes, and the replay of received
// records one event at a time.
#include "match3/duel/GameController.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "framework/GEvents.h"
#include "framework/Trace.h"
#include "player/boosters/BoosterBase.h"
#include "match3/duel/MatchSeed.h"
#include "match3/levels/SinglePlayerController.h"
#include "match3/records/OnlineEvents.h"

namespace {

const char* StateName(GameController::GameStates s) {
    switch (s) {
        case GameController::GameStates::Initialize:
            return "Initialize";
        case GameController::GameStates::Play:
            return "Play";
        case GameController::GameStates::Pause:
            return "Pause";
        case GameController::GameStates::End:
            return "End";
        case GameController::GameStates::Moving:
            return "Moving";
        case GameController::GameStates::ChangeTurn:
            return "ChangeTurn";
        case GameController::GameStates::Special:
            return "Special";
        case GameController::GameStates::Tutorial:
            return "Tutorial";
    }
    return "?";
}

}  // namespace

// ---------------------------------------------------------------- event log

void GameController::WriteEvent(std::shared_ptr<MatchEvent> event) {
    if (IsSinglePlayerMatch()) return;
    if (matchEventID == INT64_MAX) {
        Trace::LogError("GC: event ids exhausted");
        return;
    }
    event->id = ++matchEventID;
    const bool surrender = dynamic_cast<MatchSurrender*>(event.get()) != nullptr;
    if (!surrender) currentGame.data.turnTime = leftTime;
    if (dynamic_cast<MatchTurnFinish*>(event.get()) != nullptr)
        currentGame.data.player = currentGame.Opponent(host_.LocalUserId()).UserId();
    currentGame.data.events.push_back(std::move(event));
    if (sink_ != nullptr) sink_->SendMatchDataToDB(currentGame);
}

void GameController::OnMatchDataUpdateListener(const GameData& received) {
    if (finished_) return;
    if (received.id != currentGame.id) {
        Trace::LogWarning("GC: ignored a record of match '" + received.id + "' (this match is '" +
                          currentGame.id + "')");
        return;
    }
    for (const auto& e : received.data.events)
        if (dynamic_cast<const MatchUnfollowable*>(e.get()) != nullptr) {
            // The other device could not follow the record: both end alike.
            Trace::LogError("GC: the other device cannot follow the record of match '" +
                            currentGame.id + "'; the match ends with no result");
            EndWithoutResult();
            return;
        }
    if (const std::string why = ForeignPlayers(received); !why.empty()) {
        EndUnfollowable(why);
        return;
    }
    if (!received.HasPlayer(host_.LocalUserId())) {
        Trace::LogError("GC: received a match record without the local player; dropped");
        return;
    }
    // A finished record is replayed too: its last events may not have reached this board.
    if (received.data.gameFinished) finishedRecordReceived_ = true;
    AddToGameQueue(received);
}

std::string GameController::ForeignPlayers(const GameData& received) const {
    // The matcher fixed them when it made the game; a record naming others is not this match's.
    for (std::size_t i = 0; i < 2; ++i)
        if (received.players[i].UserId() != startPlayers_[i].UserId())
            return "its player " + std::to_string(i + 1) + " is '" +
                   received.players[i].UserId().substr(0, 64) + "', not '" +
                   startPlayers_[i].UserId() + "' the match started with";
    return {};
}

bool GameController::FinishedRecordReceived() const { return finishedRecordReceived_; }

bool GameController::HasUnplayedEvents() const {
    auto unplayed = [this](const GameData& g) {
        for (const auto& e : g.data.events)
            if (e && e->id > matchEventID) return true;
        return false;
    };
    if (currentExecution && unplayed(*currentExecution)) return true;
    for (const auto& g : eventsQueue)
        if (unplayed(g)) return true;
    return false;
}

void GameController::AddToGameQueue(GameData game) {
    eventsQueue.push_back(std::move(game));
    ExecuteGameData();
}

void GameController::ExecuteGameData() {
    if (gameState.load() == GameStates::Pause || currentExecution || finished_) return;
    if (eventsQueue.empty()) {
        currentExecution.reset();
        return;
    }
    const bool againstBot = currentGame.data.isAgainstBot;
    currentExecution = std::move(eventsQueue.front());
    eventsQueue.pop_front();
    replayCursor_ = 0;
    replayBeyond_ = 0;
    replayBeyondSeen_ = false;
    const std::size_t count = currentExecution->data.events.size();
    if (count > MatchData::kMaxEvents) {
        EndUnfollowable("it holds " + std::to_string(count) + " events, more than the " +
                        std::to_string(MatchData::kMaxEvents) + " a match can hold");
        return;
    }
    currentGame = *currentExecution;
    currentGame.players = startPlayers_;  // later writes carry the match's own players
    currentGame.data.isAgainstBot = againstBot;
    CheckEvents();
}

bool GameController::ActionEvent(const MatchEvent& e) const {
    return dynamic_cast<const MatchSurrender*>(&e) == nullptr &&
           dynamic_cast<const MatchUnknown*>(&e) == nullptr &&
           dynamic_cast<const MatchUnfollowable*>(&e) == nullptr;
}

bool GameController::ValidateEvent(const MatchEvent& e, std::string* why) const {
    if (auto u = dynamic_cast<const MatchUnknown*>(&e)) {
        *why = u->problem.empty() ? "kind '" + u->type + "' is not known here" : u->problem;
        return false;
    }
    if (dynamic_cast<const MatchSurrender*>(&e) != nullptr) return true;
    if (player != 1) return *why = "not the opponent's turn", false;
    auto inBoard = [&](int x, int y) { return board_->InBoard(x, y); };
    if (auto m = dynamic_cast<const MatchMove*>(&e)) {
        if (!inBoard(m->x, m->y)) return *why = "move cell outside the board", false;
        if (m->direction == Board::Directions::None)
            return *why = "move without a direction", false;
        if (actionsLeft <= 0) return *why = "no action left for a move", false;
    } else if (auto t = dynamic_cast<const MatchTennisBall*>(&e)) {
        if (!inBoard(t->x, t->y)) return *why = "tennis ball outside the board", false;
        if (board_->JailAt(t->x, t->y)) return *why = "tennis ball on the jail", false;
        if (!CanUseHelper(Helpers::TennisBall, 1, true))
            return *why = "no tennis ball to play", false;
    } else if (dynamic_cast<const MatchShuffle*>(&e) != nullptr) {
        if (!CanUseHelper(Helpers::Shuffle, 1, true)) return *why = "no shuffle to play", false;
    } else if (auto b = dynamic_cast<const MatchBooster*>(&e)) {
        const bool noTarget = b->x == -1 && b->y == -1;
        const bool picks = boosters[1] != nullptr && boosters[1]->PickPosition();
        if (!(inBoard(b->x, b->y) || (noTarget && !picks)))
            return *why = "booster target outside the board", false;
        if (!CanUseBooster(1)) return *why = "opponent booster not charged", false;
        if (actionsLeft <= 0) return *why = "no action left for a booster", false;
    }
    return true;
}

void GameController::RejectEvent(const MatchEvent* e, const std::string& why) {
    if (rejected_.count == 0) {
        rejected_.first = e != nullptr ? EventLabel(*e) : std::string("an element");
        rejected_.why = why;
    }
    ++rejected_.count;
}

std::string GameController::EventLabel(const MatchEvent& e) {
    const auto* u = dynamic_cast<const MatchUnknown*>(&e);
    const std::string kind = !e.type.empty() ? e.type : std::string(e.Kind());
    if (u != nullptr && !u->hasId) return "an element without id (" + kind + ")";
    return "event " + std::to_string(e.id) + " (" + kind + ")";
}

void GameController::FlushRejected() {
    if (rejected_.count == 0) return;
    // One line a batch: a crafted record may hold thousands.
    Trace::LogError("GC: " + std::to_string(rejected_.count) +
                    " received event(s) played nothing; the first, " + rejected_.first + ": " +
                    rejected_.why);
    rejected_ = {};
}

void GameController::EndUnfollowable(const std::string& why) {
    FlushRejected();
    Trace::LogError("GC: the received record of match '" + currentGame.id +
                    "' cannot be followed (" + why + "); the match ends with no result");
    // Into the record both devices read, so the other one ends the same way. It takes
    // the next id (the merged write renumbers it past whatever the record holds) and
    // is not counted as played.
    if (!IsSinglePlayerMatch()) {
        auto mark = std::make_shared<MatchUnfollowable>();
        mark->id = matchEventID < INT64_MAX ? matchEventID + 1 : matchEventID;
        currentGame.data.events.push_back(std::move(mark));
        if (sink_ != nullptr) sink_->SendMatchDataToDB(currentGame);
    }
    EndWithoutResult();
}

void GameController::EndWithoutResult() {
    currentExecution.reset();
    eventsQueue.clear();
    waitingForPlay_ = false;
    waitingCompletion_ = false;
    noResult_ = true;
    FinishGame(true, MatchConnection::ConnectionIssuesResult::TECHNICAL_LOSS);
}

void GameController::CheckEvents() {
    // Completions that arrive while an event is being started come back here;
    // the loop replaces recursion.
    if (checking_) {
        checkAgain_ = true;
        return;
    }
    checking_ = true;
    // The record is walked once, from a cursor: the counter moves only over the
    // event with the next id. Events at or below it (played, or this device's
    // own) are passed over; one above the next is never adopted.
    for (;;) {
        checkAgain_ = false;
        if (!currentExecution || waitingCompletion_ || finished_) break;
        const auto& events = currentExecution->data.events;
        const MatchEvent* next = nullptr;
        while (replayCursor_ < events.size()) {
            const MatchEvent* e = events[replayCursor_].get();
            // Played, this device's own, or without a readable id (id 0; the
            // reader reported it): passed over without more work.
            if (e == nullptr || e->id <= matchEventID) {
                // But a surrender: the waiting player's can cross this device's
                // own unstored events and take an id they held here (the merged
                // write renumbers the later one). It is never this device's own
                // while its match goes on, so it is the opponent's and ends it.
                if (e != nullptr && e->id > 0 && !opponentSurrendered_ &&
                    dynamic_cast<const MatchSurrender*>(e) != nullptr) {
                    next = e;
                    break;
                }
                ++replayCursor_;
                continue;
            }
            if (e->id != matchEventID + 1 || e->id == INT64_MAX) {
                RejectEvent(e, "the next id is " + std::to_string(matchEventID + 1));
                replayBeyond_ = replayBeyondSeen_ ? std::max(replayBeyond_, e->id) : e->id;
                replayBeyondSeen_ = true;
                ++replayCursor_;
                continue;
            }
            next = e;
            break;
        }
        if (next == nullptr) {
            if (replayBeyondSeen_ && replayBeyond_ > matchEventID) {
                checking_ = false;
                EndUnfollowable("event " + std::to_string(replayBeyond_) + " follows " +
                                std::to_string(matchEventID) + " with no event between");
                return;
            }
            FlushRejected();
            currentExecution.reset();
            checking_ = false;
            ExecuteGameData();
            return;
        }
        const GameStates s = gameState.load();
        if (ActionEvent(*next) && (s != GameStates::Play || inAction_)) {
            // Not now: played when the match is back in Play and the last action
            // (a cascade still ending on this board) is over.
            waitingForPlay_ = true;
            FlushRejected();
            break;
        }
        std::string why;
        if (!ValidateEvent(*next, &why)) {
            // Taken in order; it plays nothing.
            RejectEvent(next, why);
            matchEventID = next->id;
            ++replayCursor_;
            continue;
        }
        FlushRejected();
        const std::int64_t idBefore = matchEventID;
        const float timeBefore = leftTime;
        matchEventID = std::max(matchEventID, next->id);  // a crossing surrender keeps it
        ++replayCursor_;
        leftTime = currentExecution->data.turnTime;
        waitingCompletion_ = true;
        std::shared_ptr<MatchEvent> keep = next->Clone();
        const Started started = StartEvent(*keep);
        if (started == Started::Never) {
            waitingCompletion_ = false;
            continue;
        }
        if (started == Started::NotNow) {
            // The screen still shows the previous action: the same event is
            // offered again on a later frame, never dropped.
            waitingCompletion_ = false;
            matchEventID = idBefore;
            --replayCursor_;
            leftTime = timeBefore;
            waitingForPlay_ = true;
            if (++refusals_ > kMaxRefusals) {
                waitingForPlay_ = false;
                refusals_ = 0;
                Trace::LogError("GC: the screen did not take " + EventLabel(*keep) + " for " +
                                std::to_string(kMaxRefusals) + " tries; it is skipped");
                matchEventID = std::max(matchEventID, next->id);
                ++replayCursor_;
                continue;
            }
            break;
        }
        refusals_ = 0;
        if (!checkAgain_) break;
    }
    checking_ = false;
}

GameController::Started GameController::StartEvent(const MatchEvent& e) {
    // The event has passed ValidateEvent, so a screen that does not take a swap
    // or a helper now (it ignores input while the last action's show ends)
    // takes it on a later frame; only the board's own refusal is final.
    if (auto m = dynamic_cast<const MatchMove*>(&e)) {
        const int r = screen_.Move(m->x, m->y, m->direction);
        if (r == Board::ERROR) {
            Trace::LogError("GC: replayed move (" + std::to_string(m->x) + "," +
                            std::to_string(m->y) + ") refused by the board in state " +
                            StateName(gameState.load()));
            return Started::Never;
        }
        return r < 0 ? Started::NotNow : Started::Yes;
    }
    if (dynamic_cast<const MatchTurnFinish*>(&e) != nullptr) {
        TurnFinished();
        return Started::Yes;
    }
    if (dynamic_cast<const MatchShuffle*>(&e) != nullptr)
        return screen_.UseHelper(1, Helpers::Shuffle, -1, -1) ? Started::Yes : Started::NotNow;
    if (auto t = dynamic_cast<const MatchTennisBall*>(&e))
        return screen_.UseHelper(1, Helpers::TennisBall, t->x, t->y) ? Started::Yes
                                                                       : Started::NotNow;
    if (auto b = dynamic_cast<const MatchBooster*>(&e)) {
        UseBooster(b->x, b->y);
        return Started::Yes;
    }
    if (dynamic_cast<const MatchSurrender*>(&e) != nullptr) {
        opponentSurrendered_ = true;
        gameState.store(GameStates::Pause);
        screen_.ShowSurrenderPanel(false, nullptr);
        return Started::Yes;  // no completion follows: the replay stops here
    }
    return Started::Never;
}

void GameController::RetryWaitingEvent() {
    if (!waitingForPlay_ || waitingCompletion_ || inAction_ || finished_) return;
    if (gameState.load() != GameStates::Play) return;
    waitingForPlay_ = false;
    CheckEvents();
}

void GameController::OnExecutionEventCompleted() {
    if (!waitingCompletion_) return;
    waitingCompletion_ = false;
    CheckEvents();
}

