/*
 * Decides where the player goes once a level ends or is left. LevelFinished reads the result,
 * keeps the level's details in the temporal_ fields, closes the session and picks a continuation
 * from the settings. The chosen PlayerWon_ or PlayerLost_ method does not navigate itself but
 * hands an action to Store. With AutoLevelFinished that action runs at once; otherwise it waits
 * for Post_LevelFinished, which therefore has to be called after LevelFinished. The back key
 * listener is tied to the life of the object.
 */
#include "match3/duel/GameController_Template.h"

#include "framework/Trace.h"
#include "player/profile/LevelNavigation.h"
#include "player/profile/LevelSession.h"
#include "player/profile/Profile.h"

// Shared by all controllers, so the id of the last finished level outlives the scene that set it.
int GameController_Template::LastIDLevel = 0;

namespace {
// Fetched anew at each use instead of being stored, because stored actions may run much later.
// Callers must handle null.
ILevelNavigation* Nav() {
    return LevelNavigation::Current();
}
}  // namespace

GameController_Template::GameController_Template() {
    if (ILevelNavigation* nav = Nav()) {
        // A session made for this scene counts as started.
        if (LevelSession* s = nav->Session()) s->NewSession = false;
        if (Profile* p = nav->LiveProfile()) p->UnlockTileAnimation(-1);
    }
    Enable();
}

// The listener captures this, so it must be gone before the object is.
GameController_Template::~GameController_Template() {
    Disable();
}

void GameController_Template::Enable() {
    // A token of 0 means not registered. Calling Enable twice adds no second listener, and if
    // there was no navigation yet a later call can still register.
    if (backToken_) return;
    if (ILevelNavigation* nav = Nav())
        backToken_ = nav->AddBackKeyListener([this](bool popUp) { AndroidBackButtonPressed(popUp); });
}

void GameController_Template::Disable() {
    if (!backToken_) return;
    if (ILevelNavigation* nav = Nav()) nav->RemoveBackKeyListener(backToken_);
    // Cleared even when the navigation is already gone, so a later Enable can register again.
    backToken_ = 0;
}

// The action is stored before the setting is checked, because Post_LevelFinished runs whatever is
// stored. With AutoLevelFinished the navigation thus happens inside the LevelFinished call.
void GameController_Template::Store(const char* name, std::function<void()> action) {
    afterLevelName_ = name;
    AfterLevel_Callback = std::move(action);
    ILevelNavigation* nav = Nav();
    if (nav && nav->Settings().AutoLevelFinished) Post_LevelFinished();
}

void GameController_Template::LevelFinished() {
    ILevelNavigation* nav = Nav();
    if (!nav) {
        // Without navigation there is no session to close and nowhere to go, so the level is just
        // marked as finished.
        isLevelFinished = true;
        return;
    }
    const GameBehaviour& gb = nav->Settings();
    if (AfterLevel_Callback && gb.AutoLevelFinished) {
        Trace::LogWarning(
            "GC: LevelFinished ha sido llamado dos veces! Hay que llamar a Post_LevelFinished despues!");
        return;
    }
    isLevelFinished = true;
    LevelSession* session = nav->Session();
    if (!session) return;
    // Result and id are taken before the session is finished, discarded or replaced further down.
    const bool won = session->PlayerWon();
    session->FinishedSession = true;
    LastIDLevel = session->Parameters().ID;

    bool discarded = false;
    // The constructor clears this flag on the session it finds, so a flag still set means the
    // session was made while the scene was running. It is discarded and the pointer fetched again,
    // as the old one no longer counts. The discarded flag then keeps the replacement from being
    // finished or discarded too.
    if (session->NewSession) {
        Trace::LogError(
            "GC: La session está sin estrenar!\nFue generada durante esta Escena por un agente externo!");
        nav->SessionDiscard(false);
        discarded = true;
        session = nav->Session();
    }
    // Copied now because the session is closed before the continuation reads them.
    temporal_myLevelID = session->Parameters().ID;
    temporal_Level = session->Level();
    temporal_tile = session->Tile();
    temporal_LastLevelOnTile = session->LastLevelOnTile;

    const char* finishing = gb.AutoLevelFinished ? "GC: Finishing Session now, Scene Finishes now"
                                                 : "GC: Finishing Session now, Scene Continues...";
    if (won) {
        Trace::Log("GC: Player Won..");
        Trace::Log(finishing);
        if (!discarded) nav->FinishSession(false);
        if (gb.UseMenuLevels) {
            // Each choice ends in one of two continuations: the levels menu or the next level.
            // ContinueUntilTileCompleted goes on within the tile and returns to the menu after its
            // last level.
            switch (gb.WinGameBehaviourMenuLevels) {
                case WinGameBehaviourMenuLevelsEnum::BackToMenuAfterLevel:
                    PlayerWon_LevelsMenu_BackToMenu();
                    break;
                case WinGameBehaviourMenuLevelsEnum::ContinueToNextLevel:
                    PlayerWon_LevelsMenu_GoToNextLevel();
                    break;
                case WinGameBehaviourMenuLevelsEnum::ContinueUntilTileCompleted:
                    if (temporal_LastLevelOnTile) {
                        Trace::Log("GC: (levelsMenu) Last Level on this TILE!");
                        PlayerWon_LevelsMenu_BackToMenu();
                    } else {
                        PlayerWon_LevelsMenu_GoToNextLevel();
                    }
                    break;
            }
        } else if (gb.WinGameBehaviour == WinGameBehaviourEnum::BackToMenuAfterLevel) {
            PlayerWon_NoLevelsMenu_BackToMenu();
        } else if (gb.WinGameBehaviour == WinGameBehaviourEnum::ContinueToNextLevel) {
            PlayerWon_NoLevelsMenu_GoToNextLevel();
        }
        return;
    }
    Trace::Log("GC: Player Lost...");
    // With MergeBenefits a lost session is finished just like a won one; otherwise it is discarded
    // with its gains. Either way this happens before the continuation is chosen.
    if (gb.MergeWhenLoseBehaviour == MergeWhenLoseGameBehaviourEnum::MergeBenefits) {
        Trace::Log(finishing);
        if (!discarded) nav->FinishSession(false);
    } else {
        Trace::Log("GC: Discarding Session...");
        if (!discarded) nav->SessionDiscard(true);
        if (!gb.AutoLevelFinished) Trace::Log("GC: Scene Continues...");
    }
    switch (gb.LoseGameBehaviour) {
        case LoseGameBehaviourEnum::BackToMenu:
            if (gb.UseMenuLevels)
                PlayerLost_LevelsMenu_BackToMenu();
            else
                PlayerLost_NoLevelsMenu_BackToMenu();
            break;
        case LoseGameBehaviourEnum::RestartLevel:
            if (gb.UseMenuLevels)
                PlayerLost_LevelsMenu_RestartLevel();
            else
                PlayerLost_NoLevelsMenu_RestartLevel();
            break;
        case LoseGameBehaviourEnum::GoToNextLevel:
            // Used with and without the levels menu, unlike the other two choices.
            PlayerLost_NoLevelsMenu_GoToNextLevel();
            break;
    }
}

void GameController_Template::Post_LevelFinished() {
    // Nothing stored means LevelFinished has not chosen a continuation yet, so there is nothing to
    // run.
    if (!AfterLevel_Callback) {
        Trace::LogWarning(
            "GC: Post_LevelFinished ha sido llamado antes de que LevelFinished sea llamado... "
            "debes llamar a LevelFinished antes!");
        return;
    }
    // A copy: the continuation may replace the stored one.
    auto action = AfterLevel_Callback;
    action();
}

void GameController_Template::PlayerWon_NoLevelsMenu_GoToNextLevel() {
    Store("PlayerWon_NoLevelsMenu_GoToNextLevel", [] {
        Trace::Log("GC: Next Level...");
        if (ILevelNavigation* nav = Nav()) nav->GoToGame(-1);
    });
}

void GameController_Template::PlayerWon_LevelsMenu_GoToNextLevel() {
    Store("PlayerWon_LevelsMenu_GoToNextLevel", [this] {
        Trace::Log("GC: (levelsMenu) Next Level...");
        ILevelNavigation* nav = Nav();
        if (!nav) return;
        const int maxTile = nav->MaxTile();
        int tile = temporal_tile;
        int relative = 0;
        // After level 4 of tile 3 comes level 5 of the same tile. If level 4 was the tile's last,
        // level 1 of tile 4 follows, and past the highest tile the levels menu opens instead.
        if (temporal_LastLevelOnTile) {
            ++tile;
            if (tile > maxTile) {
                nav->BackToLevelsMenu(false);
                return;
            }
            relative = 1;
        } else {
            relative = temporal_Level + 1;
        }
        const int onTile = nav->LevelsAtTile(tile);
        // The id grows by one across tiles while relative starts over on each. With 40 levels, id
        // 39 leads on to 40, but id 40 has no successor and takes the other branch. The last
        // argument marks the final level of a tile: relative 5 on a tile with 5 levels gives true.
        if (nav->NumberOfLevels() >= temporal_myLevelID + 1) {
            nav->GoToGame_Internal(temporal_myLevelID + 1, false, relative, tile, relative == onTile);
        } else {
            LevelSession* s = nav->Session();
            // A session still marked as finished is closed before another game is requested.
            if (s && s->FinishedSession) nav->FinishSession(false);
            nav->GoToGame(-1);
        }
    });
}

void GameController_Template::PlayerWon_NoLevelsMenu_BackToMenu() {
    Store("PlayerWon_NoLevelsMenu_BackToMenu", [] {
        Trace::Log("GC: Back To Menu...");
        if (ILevelNavigation* nav = Nav()) nav->BackToMenu(false);
    });
}

void GameController_Template::PlayerWon_LevelsMenu_BackToMenu() {
    Store("PlayerWon_LevelsMenu_BackToMenu", [] {
        Trace::Log("GC: (levelsMenu) Back To LevelsMenu...");
        if (ILevelNavigation* nav = Nav()) nav->BackToLevelsMenu(false);
    });
}

void GameController_Template::PlayerLost_NoLevelsMenu_BackToMenu() {
    Store("PlayerLost_NoLevelsMenu_BackToMenu", [] {
        Trace::Log("GC: Back To Menu...");
        if (ILevelNavigation* nav = Nav()) nav->BackToMenu(false);
    });
}

void GameController_Template::PlayerLost_LevelsMenu_BackToMenu() {
    Store("PlayerLost_LevelsMenu_BackToMenu", [] {
        Trace::Log("GC: (LevelsMenu) Back To MenuLevels...");
        if (ILevelNavigation* nav = Nav()) nav->BackToLevelsMenu(false);
    });
}

void GameController_Template::PlayerLost_NoLevelsMenu_RestartLevel() {
    Store("PlayerLost_NoLevelsMenu_RestartLevel", [this] {
        Trace::Log("GC: Restarting Level...");
        // Level and tile are passed as 0 because without the levels menu the id alone names the
        // level to repeat.
        if (ILevelNavigation* nav = Nav()) nav->GoToGame_Internal(temporal_myLevelID, false, 0, 0, false);
    });
}

void GameController_Template::PlayerLost_LevelsMenu_RestartLevel() {
    Store("PlayerLost_LevelsMenu_RestartLevel", [this] {
        Trace::Log("GC: (LevelsMenu) Restarting Level...");
        // The saved place on the tile goes along with the id, so that after the repeated level
        // LevelFinished can again tell whether the tile is done.
        if (ILevelNavigation* nav = Nav())
            nav->GoToGame_Internal(temporal_myLevelID, false, temporal_Level, temporal_tile,
                                   temporal_LastLevelOnTile);
    });
}

void GameController_Template::PlayerLost_NoLevelsMenu_GoToNextLevel() {
    Store("PlayerLost_NoLevelsMenu_GoToNextLevel", [] {
        if (ILevelNavigation* nav = Nav()) nav->GoToGame_Internal(-1, false, 0, 0, false);
    });
}

// Leaves a level without going through LevelFinished, so nothing is stored and the navigation
// happens at once.
void GameController_Template::PlayerBackToMenu() {
    Trace::Log("GC: Jugador vuelve a Menu");
    ILevelNavigation* nav = Nav();
    if (!nav) return;
    const GameBehaviour& gb = nav->Settings();
    // Both conditions must hold: the settings throw away the gains of a lost level, and the
    // session either does not persist or is dropped by going back. With MergeBenefits it is left
    // alone here.
    if ((!gb.SessionPersists || gb.BackFromGameDiscardsSession) &&
        gb.MergeWhenLoseBehaviour == MergeWhenLoseGameBehaviourEnum::DiscardSessionBenefits) {
        nav->SessionDiscard(true);
        Trace::Log("GC: Sesion descartada");
    }
    Profile* p = nav->LiveProfile();
    // Once the game is beaten, with the map button removed and level 0 loaded at the end, the
    // player goes to the main menu even if the levels menu is in use. Without a live profile this
    // is false.
    const bool beatenToHome = p && p->GameBeated() &&
                              gb.EndGame_Behaviour == EndGameBehaviourEnum::LoadLevel0 &&
                              gb.EndGame_RemoveMapButton;
    if (!gb.UseMenuLevels || gb.BackButtonTakesToMenu || beatenToHome)
        nav->BackToMenu(false);
    else
        nav->BackToLevelsMenu(false);
}
