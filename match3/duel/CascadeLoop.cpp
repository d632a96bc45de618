/*
 * Runs an action's cascade as a state machine over the game controller. A Begin call stores the
 * first matches and marks the controller as in action, and Next() then performs the current phase
 * and sets the following one. A swap with one match and no shuffle gives Resolved, Fell, Filled,
 * ActionFinished, Done.
 */
#include "match3/duel/CascadeLoop.h"

#include "match3/duel/GameController.h"

void CascadeLoop::Start(Board::MatchList matches, bool booster) {
    matches_ = std::move(matches);
    booster_ = booster;
    gc_.SetInAction(true);
    phase_ = Phase::Loop;
}

void CascadeLoop::BeginSwap() {
    Start(gc_.GetBoard().FindMatches(), false);
}

void CascadeLoop::BeginTennisBall(int x, int y) {
    Board& board = gc_.GetBoard();
    Board::MatchList first;
    first.emplace_back(board.CellValue(x, y), Board::CellList{{x, y}});
    Start(std::move(first), false);
}

void CascadeLoop::BeginBooster(Board::MatchList queued) {
    gc_.GetBoard().ClearBoosterTilesCounted();
    const bool empty = queued.empty();
    Start(std::move(queued), true);
    // PreFall replaces the Loop phase set by Start; with no matches, Loop would finish the action
    // before the board had fallen and refilled.
    if (empty) phase_ = Phase::PreFall;
}

CascadeLoop::Step CascadeLoop::Next() {
    switch (phase_) {
        case Phase::PreFall:
            gc_.FallTiles();
            phase_ = Phase::PreFill;
            return Step::Fell;
        case Phase::PreFill:
            gc_.FillTiles();
            matches_ = gc_.GetBoard().FindMatches();
            phase_ = Phase::Loop;
            return Step::Filled;
        case Phase::Loop:
            if (matches_.empty()) {
                // The side is read before ActionDone, which may pass the turn; Play is called here
                // only if the side is unchanged and the game has not ended.
                const int side = gc_.PlayerSide();
                gc_.ActionDone();
                if (gc_.PlayerSide() == side && gc_.GameState() != GameController::GameStates::End)
                    gc_.Play();
                phase_ = Phase::Shuffle;
                return Step::ActionFinished;
            }
            gc_.ResolveMatches(matches_);
            phase_ = Phase::Fall;
            return Step::Resolved;
        case Phase::Fall:
            gc_.FallTiles();
            phase_ = Phase::Fill;
            return Step::Fell;
        case Phase::Fill:
            gc_.FillTiles();
            // This overwrites the resolved matches, so a caller must finish using Matches() before
            // asking for this step.
            matches_ = gc_.GetBoard().FindMatches();
            phase_ = Phase::Loop;
            return Step::Filled;
        case Phase::Shuffle:
            // End is set first, so after a shuffle the next call goes straight to completion and
            // the board is not tested again.
            phase_ = Phase::End;
            if (gc_.GameState() != GameController::GameStates::End && !gc_.IsBoardPlayable()) {
                const auto before = gc_.GameState();
                gc_.gameState.store(GameController::GameStates::Moving);
                gc_.ShuffleBoard(false);
                // Back to Play, but never out of an ended, paused or changing turn.
                const bool keep = before == GameController::GameStates::End ||
                                  before == GameController::GameStates::Pause ||
                                  before == GameController::GameStates::ChangeTurn;
                gc_.gameState.store(keep ? before : GameController::GameStates::Play);
                return Step::Shuffled;
            }
            [[fallthrough]];
        case Phase::End:
            // Idle is set before the controller calls, so Running() is already false while they
            // execute.
            phase_ = Phase::Idle;
            if (booster_) gc_.BoosterMatchAnimationEnded();
            gc_.SetInAction(false);
            return Step::Done;
        case Phase::Idle:
            break;
    }
    return Step::Done;
}

void CascadeLoop::RunToEnd() {
    while (Running()) Next();
}
