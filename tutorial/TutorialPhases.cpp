/*
 * Turns each kind of phase into a call on its overlay, after the base class has handled the
 * analytics id. Coach and highlight phases hand endAction to the overlay; the two hand phases run
 * it themselves.
 */
#include "tutorial/TutorialPhases.h"

#include "tutorial/coach/CoachDialog.h"
#include "tutorial/coach/HighlightMove.h"
#include "tutorial/hint/Hint.h"

void CoachDialogPhase::Execute() {
    TutorialPhase::Execute();
    CoachDialog::Show(endAction, texts);
}

void HintPhase::Execute() {
    TutorialPhase::Execute();
    Hint::Show(from, to, text, obligatory, mask);
    // This may take and execute the driver's next phase before returning.
    if (endAction) endAction();
}

void HighlightMovePhase::Execute() {
    TutorialPhase::Execute();
    HighlightMove::Show(endAction, from, to, text, permanent, blockInput, highlightBoosterBar);
}

void BoostersCoachDialogPhase::Execute() {
    TutorialPhase::Execute();
    TutorialBoostersCoachDialog::Show(endAction, texts);
}

void BoostersScreenPhase::Execute() {
    TutorialPhase::Execute();
    TutorialBoostersHint::ShowHintBooster(position, text, obligatory);
    if (endAction) endAction();
}
