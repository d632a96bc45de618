#pragma once

// The tutorial on the match screen of a tutorial match: the queue of phases of the
// step's script, the driver that takes them one at a time, and the actions the
// phases use as flag and end actions. It lives on the match screen's object, as
// long as the match scene, and fills the screen's tutorial entries.
//
//   TutorialDriver* d = TutorialDriver::Attach(ui);      // the driver's step on the screen
//   d->Add(std::make_shared<HintPhase>(from, to, "", true, false))
//       .SetFlagAction(d->Bind(&TutorialDriver::SetTutorialExecuteAfterTurnAnimation))
//       .SetEndAction(d->Bind(&TutorialDriver::ExecuteNextTutorialPhase));
//
// The script of each match (InitializeTutorial, InitializePartida1 to 3) and the lessons the
// cascade triggers are in TutorialScripts.cpp; InstallTutorial() (InstallTutorial.h) puts the
// whole of it on every tutorial match.

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "engine/Object.h"
#include "match3/board/Board.h"
#include "tutorial/TutorialPhase.h"

class InGameUIController;
class GameController;

class TutorialDriver : public engine::ComponentT<TutorialDriver> {
  public:
    using Action = TutorialPhase::Action;
    using Cell = Board::Cell;

    // Adds the driver to the screen's object (once) and sets the screen's ExecuteNextTutorialPhase.
    static TutorialDriver* Attach(InGameUIController& ui);

    // Phases still to run, the head first; a phase leaves it the moment it is taken.
    std::deque<std::shared_ptr<TutorialPhase>> TutorialPhases;

    // Appends a phase; the result chains its setters.
    TutorialPhase& Add(std::shared_ptr<TutorialPhase> phase);
    // One of the driver's operations as a phase action; a no-op once the driver is gone.
    Action Bind(void (TutorialDriver::*operation)());

    // The driver's step: nothing on an empty queue; otherwise the match state becomes
    // Tutorial, the head is taken, the computer opponent starts when the queue is now empty
    // (else the new head arms its hook), and the taken phase executes.
    void ExecuteNextTutorialPhase();
    // Releases the screen's waiting hook point (the end action of every waiting overlay).
    void SetTutorialRefBool();
    // Flag actions: each arms one of the screen's one-shot hook points.
    void SetTutorialExecuteBeforeEverything();
    void SetTutorialExecuteAfterTurnAnimation();
    void SetTutorialExecuteBeforeTurnAnimation();
    void SetTutorialExecuteWhileMove();
    void SetTutorialExecuteAfterMove();

    // ---- The scripts and lessons (TutorialScripts.cpp)
    // The locked booster slot and the script of the Tutorial step (0, 1 or 3; any other: none).
    void InitializeTutorial();
    void InitializePartida1();
    void InitializePartida2();
    void InitializePartida3();
    // The first special tile of the match: the extra-move highlight over the match's cells.
    void ExecuteTutorialTransform(const Board::CellList& cells);
    // The first green match: the highlight of cells (1, 3) to (1, 6) with the booster bar.
    void ExecuteTutorialRompeVerde(const Board::CellList& cells);
    // The full booster bar: the hand and the highlight on the booster button, until pressed.
    void ExecuteTutorialBooster();
    // The idle hint switches on (the end action of each script's last highlight).
    void SetHintAutomatic();

    InGameUIController* Screen() const { return ui_; }
    GameController* Controller() const;
    int Taken() const { return taken_; }

    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override;

  private:
    // Writes the colour of a cell of the model (no transform).
    void SetCell(int x, int y, Board::Colores colour);
    InGameUIController* ui_ = nullptr;
    int taken_ = 0;
};
