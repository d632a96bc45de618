#pragma once

// Base of the match scene's controller: the level-end flow. The game flow
// supplies the flow itself; the duel controller only reaches it through these
// hooks.
class GameController_Template {
  public:
    virtual ~GameController_Template() = default;

    // The match or level is over: read the result from the session and pick the
    // continuation.
    virtual void LevelFinished() { isLevelFinished = true; }
    // Runs the continuation chosen by LevelFinished (the result panel's end button).
    virtual void Post_LevelFinished() {}
    // The back key went down (`HayPopup`: a pop-up is open).
    virtual void AndroidBackButtonPressed(bool HayPopup) { (void)HayPopup; }

    bool isLevelFinished = false;
};
