#pragma once

// The one cascade loop of an action, shared by the match screen and the
// headless driver. Each Next() makes exactly one model step and says which, so
// a screen animates it before asking for the next while a driver runs them
// back to back: the order of model calls is the same either way.
//
//   loop.BeginSwap();                       // after GameController::Move returned 1
//   while (loop.Running()) {
//       auto step = loop.Next();            // Resolved, Fell, Filled, ActionFinished, Shuffled,
//       Done animate(step, loop.Matches());
//   }
//
// Order: resolve the matches, fall, refill, find matches again, until none;
// then the action is reported (GameController::ActionDone, and Play when the
// same side keeps the turn); then a shuffle when no swap is left; after a
// booster, BoosterMatchAnimationEnded; at the very end one completion event,
// so a replayed event never starts before its predecessor is fully played.

#include "match3/board/Board.h"

class GameController;

class CascadeLoop {
  public:
    enum class Step { Resolved, Fell, Filled, ActionFinished, Shuffled, Done };

    explicit CascadeLoop(GameController& controller) : gc_(controller) {}

    // After a valid swap: the board's current matches.
    void BeginSwap();
    // A thrown tennis ball: the hit cell alone as the first match.
    void BeginTennisBall(int x, int y);
    // After a booster's effect: its queued one-cell matches; with none, the
    // board falls and refills first.
    void BeginBooster(Board::MatchList queued);

    bool Running() const { return phase_ != Phase::Idle; }
    Step Next();
    // Runs every remaining step (the headless driver).
    void RunToEnd();
    // The matches of the last Resolved step (transforms set by the board).
    const Board::MatchList& Matches() const { return matches_; }

  private:
    enum class Phase { Idle, PreFall, PreFill, Loop, Fall, Fill, Shuffle, End };
    void Start(Board::MatchList matches, bool booster);

    GameController& gc_;
    Phase phase_ = Phase::Idle;
    bool booster_ = false;
    Board::MatchList matches_;
};
