#pragma once

// What the rooms below the game flow (gameflow/flow) ask of it, as narrow hooks the flow
// installs (InstallGameFlowHooks, called by RegisterGameFlowModules). The live profile and
// the flow's settings are ProfileServices::CurrentProfile and ::Behaviour; the back key is
// BackKey (framework/BackKey.h). Unset, every hook answers as when no flow exists.
//
//   if (!GameFlowHooks::Get().FlowExists()) return;        // the module waits for the flow
//   ResolutionChecker::InitializeResChecker(GameFlowHooks::Get().StartOrientation());

#include <functional>

#include "player/settings/GameBehaviour.h"

class LevelSession;

struct GameFlowHooks {
    // Whether a game flow exists (GameFlow_Template::isInstaceNull, negated).
    std::function<bool()> Exists;
    // Whether the flow is the development test instance (GameFlow_Template::isThisInstanceTest).
    std::function<bool()> IsTestInstance;
    // The screen orientation the game starts in (GameFlow_Template::GB_Default_Orientation).
    std::function<Orientation()> DefaultOrientation;
    // The flow's current level session as it is (none is made); nullptr without one.
    std::function<LevelSession*()> CurrentSession;
    // The flow's change to the match scene ("Game") in this mode; false when nothing started.
    std::function<bool(LoadingMode)> ChangeToGameScene;

    static GameFlowHooks& Get();
    // Back to the defaults (tests).
    static void Reset();

    bool FlowExists() const { return Exists && Exists(); }
    bool TestInstance() const { return IsTestInstance && IsTestInstance(); }
    // Unset: the settings file's orientation, else portrait.
    Orientation StartOrientation() const;
    LevelSession* Session() const { return CurrentSession ? CurrentSession() : nullptr; }
    bool ChangeToGame(LoadingMode mode) const {
        return ChangeToGameScene && ChangeToGameScene(mode);
    }
};
