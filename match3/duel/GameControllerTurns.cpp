// The duel controller: the turn timer, actions and turns, and the board's draws and steps.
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

// ---------------------------------------------------------------- timer and actions

void GameController::UpdateTime(float dt) {
    // A received event the screen could not take on an earlier frame.
    RetryWaitingEvent();
    // The timer stands still in every state but Play, so pauses, running moves and turn changes
    // cost no time.
    if (gameState.load() != GameStates::Play) return;
    const bool single = IsSinglePlayerMatch();
    if (single) return;  // the turn timer runs only online
    leftTime -= dt;
    if (leftTime > 0) return;
    if (player != 0 && !IsAgainstBot()) return;  // the remote device ends its own turn
    screen_.HideHint();
    screen_.PickTileOut();
    screen_.TennisBallHelperStop();
    if (blackTableroBooster) blackTableroBooster->value = false;
    // Has to come before TurnFinished, which switches player and refills leftTime: the record must
    // carry the time of the turn that ran out. A bot's timeout writes no event here.
    if (player == 0) WriteEvent(std::make_shared<MatchTurnFinish>());
    char games[16];
    std::snprintf(games, sizeof games, "%03d", host_.GetCurrency("Games"));
    host_.AnalyticsExtra(std::string("RunOutOfTime_") + games);
    TurnFinished();
}

bool GameController::IsLocalOnlineTurn() const {
    return player == 0 && !IsSinglePlayerMatch();
}

// The board decides first, and on ERROR neither state nor record changes. Any other result of a
// local online turn is written, so the other device replays it too, but only VALID enters Moving.
int GameController::Move(int x, int y, Board::Directions direction) {
    const int result = board_->Move(x, y, direction, false);
    if (result == Board::ERROR) return result;
    if (result == Board::VALID) gameState.store(GameStates::Moving);
    if (IsLocalOnlineTurn()) WriteEvent(std::make_shared<MatchMove>(x, y, direction));
    return result;
}

void GameController::ActionDone() {
    // The flag covers one action and is used up here, so the next ordinary move costs an action
    // again.
    if (specialAction_) {
        // Boosters and helpers cost no action.
        specialAction_ = false;
        return;
    }
    --actionsLeft;
    if (IsSinglePlayerMatch()) {
        screen_.UpdateActionsLeft();
        // Goals are checked before the moves, so a last move that meets them wins instead of
        // opening the panel.
        if (IsSinglePlayerCompleted()) {
            FinishGame(false, MatchConnection::ConnectionIssuesResult::TECHNICAL_WIN);
        } else if (actionsLeft <= 0) {
            // The panel either grants 10 more moves or ends the level; the match stays open until
            // one of the callbacks runs.
            screen_.ShowRewardedPanel(
                [this] {
                    actionsLeft += 10;
                    screen_.UpdateActionsLeft();
                },
                [this] { FinishGame(false, MatchConnection::ConnectionIssuesResult::TECHNICAL_WIN); });
        }
        return;
    }
    if (actionsLeft == 0) TurnFinished();
}

// Turns a side, 0 local and 1 opponent, into a role that both devices see alike. If the opponent
// started, side 0 has role 1 and side 1 has role 0.
int GameController::RoleOf(int side) const {
    const std::string local = host_.LocalUserId();
    const std::string uid = side == 0 ? local : currentGame.Opponent(local).UserId();
    return uid == initialPlayer ? 0 : 1;
}

int GameController::MaxActionsFor(int side) const {
    if (maxActions.empty()) return 0;
    if (IsSinglePlayerMatch()) return maxActions[0];
    // By role (entry 0 the starting player), so both devices agree.
    const std::size_t role = static_cast<std::size_t>(RoleOf(side));
    // The index is held inside the list: with one entry, role 1 also gets entry 0.
    return maxActions[std::min(role, maxActions.size() - 1)];
}

// Extra actions stop at one above the turn's allowance: with 2 allowed, 2 left becomes 3, and a
// further special match adds nothing.
void GameController::SpecialMatchMade(Board::Transforms) {
    const int cap = MaxActionsFor(player) + 1;
    if (actionsLeft < cap) ++actionsLeft;
}

// The player is switched first because MaxActionsFor and CheckRoundFinished must see the new one.
void GameController::TurnFinished() {
    const int last = player;
    player = 1 - player;
    turnSerial_.fetch_add(1);
    actionsLeft = MaxActionsFor(player);
    leftTime = static_cast<float>(host_.InGameSettings().TURN_MAX_TIME);
    screen_.ActionSlot().Clear();
    const bool newRound = CheckRoundFinished();
    // Read after CheckRoundFinished, which may have ended the match. End must survive, and during
    // a pause the new state is left for the resume to restore.
    const GameStates s = gameState.load();
    if (s == GameStates::Pause)
        stateBeforePause_ = GameStates::ChangeTurn;
    else if (s != GameStates::End)
        gameState.store(GameStates::ChangeTurn);
    screen_.TurnFinished(player, last, newRound);
    screen_.ComboInit();
    GEvent_ChangeTurn change;
    change.lastPlayer = last;
    change.newPlayer = player;
    change.FireEvent();
    // The replay waits for this completion before it takes the next event. Reporting it in the
    // middle of an action would start that event while the board is still busy.
    if (inAction_) {
        completionPending_ = true;  // the action's end reports it once
    } else {
        GEvent_OnExecutionEventCompleted completed;
        completed.FireEvent();
    }
}
// Each draw moves rng on, so one draw more or less changes the tiles that follow.
int GameController::Random(int min, int max) {
    return rng.NextInt(min, max);
}
float GameController::RandomFloat(float min, float max) {
    return rng.NextFloat(min, max);
}

void GameController::ResolveMatches(Board::MatchList& matches) {
    board_->ResolveMatches(matches);
}
void GameController::FallTiles() {
    board_->Fall();
}
void GameController::FillTiles() {
    board_->Fill();
}
bool GameController::IsBoardPlayable() {
    return board_->IsPlayable();
}
void GameController::ShuffleBoard(bool fillRandomly) {
    board_->Shuffle(fillRandomly);
}
