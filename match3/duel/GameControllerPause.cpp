// The duel controller: pauses for the connection, the surrender and the back key.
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

// Stores the state alone and leaves stateBeforePause_ as it is. With nothing recorded there, the
// resume in OnGamePauseListener goes back to Play.
void GameController::Pause() {
    gameState.store(GameStates::Pause);
}

void GameController::OnGamePauseListener(bool paused, MatchConnection::NoConnectionType noConnection) {
    if (IsSinglePlayerMatch()) return;
    const GameStates s = gameState.load();
    if (paused) {
        if (s == GameStates::Play) {
            GEvent_ShowConnectionIssues show;
            show.gamePausedData.gamePaused = true;
            show.gamePausedData.type = noConnection;
            show.FireEvent();
        }
        // A second pause that arrives while already paused must not record Pause itself, or the
        // resume would lead back into Pause. End is final and is neither recorded nor overwritten.
        if (s != GameStates::Pause && s != GameStates::End) stateBeforePause_ = s;
        if (s != GameStates::End) gameState.store(GameStates::Pause);
        type = noConnection;
        return;
    }
    // A replayed surrender has put the match in Pause for good, so a restored connection must not
    // set it going again.
    if (s != GameStates::Pause || opponentSurrendered_) return;
    // Back to what the pause interrupted: an animation still running hands
    // control back itself.
    const GameStates back = stateBeforePause_.value_or(GameStates::Play);
    stateBeforePause_.reset();
    gameState.store(back);
    if (back == GameStates::Play) PublishSnapshot();
    GEvent_ShowConnectionIssues show;
    show.gamePausedData.gamePaused = false;
    show.gamePausedData.type = noConnection;
    show.FireEvent();
    // ExecuteGameData does nothing while the state is Pause, so records that arrived meanwhile
    // stay queued until this call, which has to follow the store of the new state.
    ExecuteGameData();
    // With a record already in progress ExecuteGameData returns early, so an event parked in that
    // record is offered again here. CheckEvents sets the flag anew if the event still has to wait.
    if (back == GameStates::Play && waitingForPlay_ && !waitingCompletion_) {
        waitingForPlay_ = false;
        CheckEvents();
    }
}
// ---------------------------------------------------------------- surrender and back key

void GameController::Surrender() {
    // The event is written while the match is still running, so the opponent's replay can end on
    // it; the local side then takes the loss.
    if (!IsSinglePlayerMatch()) WriteEvent(std::make_shared<MatchSurrender>());
    FinishGame(true, MatchConnection::ConnectionIssuesResult::TECHNICAL_LOSS);
}

void GameController::AndroidBackButtonPressed(bool) {
    if (round >= 5 || IsTutorialMatch() || finished_) return;
    if (player != 0) {
        screen_.ShowToast(host_.Translate("<SURRENDER_TURN>"));
        return;
    }
    screen_.ShowSurrenderPanel(true, [this] { Surrender(); });
}
