#pragma once

// Base of the match scene's controller: the level-end flow. When the match or level is over
// the controller calls LevelFinished, which books the session through the game flow
// (`LevelNavigation`) and picks the continuation by the game-flow settings; the result
// screen's end button runs it with Post_LevelFinished.
//
//   gc.LevelFinished();        // session finished or discarded, continuation chosen
//   gc.Post_LevelFinished();   // e.g. BackToMenu(false)
//
// A controller subscribes to the back key while enabled (from creation until destruction,
// or Enable/Disable in between).

#include <functional>
#include <string>

class GameController_Template {
  public:
    GameController_Template();
    virtual ~GameController_Template();
    GameController_Template(const GameController_Template&) = delete;
    GameController_Template& operator=(const GameController_Template&) = delete;

    // The match or level is over: read the result from the session and pick the continuation.
    virtual void LevelFinished();
    // Runs the continuation chosen by LevelFinished (the result panel's end button).
    virtual void Post_LevelFinished();
    // The back key went down (`HayPopup`: a pop-up is open).
    virtual void AndroidBackButtonPressed(bool HayPopup) { (void)HayPopup; }
    // Leaving the level from a button of the match scene.
    virtual void PlayerBackToMenu();

    virtual void PlayerWon_NoLevelsMenu_GoToNextLevel();
    virtual void PlayerWon_LevelsMenu_GoToNextLevel();
    virtual void PlayerWon_NoLevelsMenu_BackToMenu();
    virtual void PlayerWon_LevelsMenu_BackToMenu();
    virtual void PlayerLost_NoLevelsMenu_BackToMenu();
    virtual void PlayerLost_LevelsMenu_BackToMenu();
    virtual void PlayerLost_NoLevelsMenu_RestartLevel();
    virtual void PlayerLost_LevelsMenu_RestartLevel();
    virtual void PlayerLost_NoLevelsMenu_GoToNextLevel();

    // Back-key subscription while enabled.
    void Enable();
    void Disable();
    bool Enabled() const { return backToken_ != 0; }

    // Id of the level that finished last.
    static int LastIDLevel;
    // The continuation's name (empty until chosen), for tests and the state dump.
    const std::string& AfterLevelName() const { return afterLevelName_; }

    bool isLevelFinished = false;
    int temporal_myLevelID = 1;
    int temporal_Level = 0;
    int temporal_tile = 0;
    bool temporal_LastLevelOnTile = false;

  protected:
    std::function<void()> AfterLevel_Callback;

  private:
    void Store(const char* name, std::function<void()> action);
    std::string afterLevelName_;
    int backToken_ = 0;
};
