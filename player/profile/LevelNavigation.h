#pragma once

// What the match scene's level-end flow needs of the game flow: the current session, the
// settings and the navigation operations. The game flow installs itself as the one
// navigation (`LevelNavigation::Current`); without it the level-end flow does nothing.

#include <functional>
#include <memory>

#include "player/settings/GameBehaviour.h"

class LevelSession;
class Profile;

class ILevelNavigation {
  public:
    virtual ~ILevelNavigation() = default;
    // The current session; a fresh one is made (with a warning) when none exists.
    virtual LevelSession* Session() = 0;
    // The same session, kept alive for a holder that outlives its replacement (a match).
    virtual std::shared_ptr<LevelSession> SharedSession() = 0;
    virtual ::Profile* LiveProfile() = 0;
    virtual const GameBehaviour& Settings() const = 0;
    virtual void FinishSession(bool discardOldSession) = 0;
    virtual void SessionDiscard(bool store) = 0;
    virtual void GoToGame(int level_id) = 0;
    virtual void GoToGame_Internal(int level_id, bool discardOldSession, int level_relative,
                                   int tile, bool finalLevel) = 0;
    virtual void BackToMenu(bool discard) = 0;
    virtual void BackToLevelsMenu(bool discard) = 0;
    virtual int NumberOfLevels() = 0;
    // The level table: the highest tile (-1: none) and the number of levels on a tile.
    virtual int MaxTile() = 0;
    virtual int LevelsAtTile(int tile) = 0;
    // Back-key listeners (the bool: a pop-up is open); answers a token for the removal.
    virtual int AddBackKeyListener(std::function<void(bool)> fn) = 0;
    virtual void RemoveBackKeyListener(int token) = 0;
};

struct LevelNavigation {
    static ILevelNavigation*& Current() {
        static ILevelNavigation* current = nullptr;
        return current;
    }
};
